/*
 * Keeps one instance per instance name and user, and carries texts to it. Acquire takes an
 * exclusive flock on "<name>.lock" in every command socket folder, then listens on the Unix socket
 * "<name>" in each, through a QLocalServer given a socket bound by hand. Connections from another
 * user are dropped; each accepted one gets an IncomingText, which reads up to a NUL, answers
 * through the guard and only then emits TextReceived. SendToInstance walks the same folders under
 * one shared deadline and stops at the first folder whose result is not NotRunning.
 */
#include "SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "ExePath.h"

namespace quillon {

namespace {

// Set only by a successful Acquire and never cleared, not even when the guard is destroyed.
bool firstInstance = false;

// A message of more than this is not ours: the connection is dropped.
constexpr qsizetype kMaxMessage = 64 * 1024;
// A sender that neither finishes nor goes away is dropped after this.
constexpr int kConnectionTimeoutMs = 5000;
// The first byte of an answer.
constexpr char kKnownText = '\x06';
constexpr char kUnknownText = '\x15';

// The user of the process at the other end of `fd`; -1 when it cannot be told.
uid_t PeerUser(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    // A failed query gives (uid_t)-1, which never equals geteuid(), so the peer counts as another
    // user.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return static_cast<uid_t>(-1);
    return peer.uid;
}

// Reads one NUL-terminated text from a sender, answers and hands a known text on.
class IncomingText : public QObject {
public:
    // Parented to the socket, so it is deleted with it.
    IncomingText(QLocalSocket* socket, SingleInstanceGuard* guard)
        : QObject(socket), socket_(socket), guard_(guard) {
        connect(socket, &QLocalSocket::readyRead, this, &IncomingText::Read);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context object, so the lambda does not run once the socket is
        // gone.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected, so it is read at once.
        Read();
    }

private:
    void Read() {
        // done_ keeps a second answer from going out when bytes follow the NUL; the QPointer is
        // null once the guard is destroyed.
        if (done_ || !guard_) return;
        buffer_ += socket_->readAll();
        const qsizetype end = buffer_.indexOf('\0');
        if (end < 0) {
            // The limit is checked only while no NUL has been seen: 70000 bytes without one drop
            // the connection.
            if (buffer_.size() > kMaxMessage) {
                done_ = true;
                socket_->abort();
                socket_->deleteLater();
            }
            return;
        }
        done_ = true;
        // Anything after the first NUL is ignored.
        const QByteArray text = buffer_.left(end);
        const InstanceAnswer answer = guard_->Answer(text);
        // Answer first: acting on the text may end this process.
        QByteArray reply(1, answer.known ? kKnownText : kUnknownText);
        reply += answer.text;
        socket_->write(reply);
        socket_->flush();
        // The sender reads until this close (recv returning 0) before it looks at the reply.
        socket_->disconnectFromServer();
        if (answer.known) emit guard_->TextReceived(text);
    }

    QLocalSocket* socket_;
    QPointer<SingleInstanceGuard> guard_;
    QByteArray buffer_;
    bool done_ = false;
};

// Waits until `fd` is ready for `events` or the time is up.
bool WaitFor(int fd, short events, QElapsedTimer& clock, int timeoutMs) {
    // The deadline covers every call made with the same clock: with 5000 ms allowed and 4200
    // elapsed, poll waits at most 800 ms, and an EINTR retries with what is left.
    for (;;) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Closes its descriptor when it goes out of scope, unless release() has handed it on; -1 means
// nothing is owned.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { if (fd_ >= 0) ::close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { const int fd = fd_; fd_ = -1; return fd; }

private:
    int fd_;
};

// Reads errno when called, so nothing may change it between the failing call and this one.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::string InstanceProgramPath() {
    return HomeOverridden() ? ExePath() + "quillon" : ExecutablePath();
}

std::string InstanceName(const std::string& programPath) {
    // Upper-cased as a QString so that letters beyond ASCII change too, then turned back into the
    // file name encoding.
    QString upper = QFile::decodeName(QByteArray::fromStdString(programPath)).toUpper();
    upper.replace(QLatin1Char('/'), QLatin1Char('_'));
    std::string name = "APPLICATION-" + QFile::encodeName(upper).toStdString();
    if (name.size() > kMaxInstanceNameLength) {
        const QByteArray hash =
            QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha1)
                .toHex();
        // SHA-1 in hex is 40 characters, so the start keeps 80 - 1 - 40 = 39 bytes, and the result
        // is exactly 80.
        name = name.substr(0, kMaxInstanceNameLength - 1 - hash.size()) + "~" + hash.toStdString();
    }
    return name;
}

bool IsFirstInstance() { return firstInstance; }

SingleInstanceGuard::SingleInstanceGuard(std::string instanceName, QObject* parent)
    : QObject(parent), name_(std::move(instanceName)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    // The sockets go while the locks are still held.
    for (std::size_t i = 0; i < servers_.size(); ++i) {
        // servers_[i] belongs to folders_[i]: Listen runs in folder order, and Acquire clears
        // servers_ at the first failure.
        servers_[i]->close();
        ::unlinkat(folders_[i]->Descriptor(), name_.c_str(), 0);
    }
    // Releasing the locks before the unlink would let a newer instance take them and create its
    // socket, which this unlink by name would then remove.
    for (const int fd : lockFds_) ::close(fd);
}

bool SingleInstanceGuard::Acquire() {
    // A second call after success does nothing.
    if (!servers_.empty()) return true;
    folders_ = CommandSocketFolders(error_);
    if (folders_.empty()) return false;
    const std::string lockName = name_ + ".lock";
    // Every lock is taken before any socket is touched, so the unlink in Listen only ever removes
    // a socket whose instance has ended.
    for (const auto& folder : folders_) {
        Descriptor lock(::openat(folder->Descriptor(), lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (lock.get() < 0) {
            error_ = Reason(("\"" + folder->File(lockName) + "\" cannot be opened").c_str());
            return false;
        }
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            // EWOULDBLOCK means another process holds the lock: error_ stays as it was, and the
            // caller reads that as another instance running.
            if (errno != EWOULDBLOCK) error_ = Reason("the instance lock cannot be taken");
            return false;
        }
        lockFds_.push_back(lock.release());  // released by the destructor, whatever follows
    }
    for (const auto& folder : folders_) {
        if (Listen(*folder)) continue;
        // Sockets already made in earlier folders are removed and their servers closed; the locks
        // stay held until the destructor.
        for (std::size_t i = 0; i < servers_.size(); ++i)
            ::unlinkat(folders_[i]->Descriptor(), name_.c_str(), 0);
        servers_.clear();
        return false;
    }
    firstInstance = true;
    return true;
}

bool SingleInstanceGuard::Listen(const CommandSocketFolder& folder) {
    // Holding the lock, whatever socket is there belongs to an instance that has ended.
    if (::unlinkat(folder.Descriptor(), name_.c_str(), 0) != 0 && errno != ENOENT) {
        error_ = Reason("the old command socket cannot be removed");
        return false;
    }
    sockaddr_un address;
    socklen_t length = 0;
    if (!folder.Address(name_, address, length)) {
        error_ = "the command socket's address is too long";
        return false;
    }
    // The socket is made by hand so that it can be bound through the folder's own address; the
    // server only gets a descriptor that already listens.
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        error_ = Reason(("\"" + folder.File(name_) + "\" cannot be made").c_str());
        return false;
    }
    // Only this user may connect, whatever the umask made of the socket's mode.
    ::fchmodat(folder.Descriptor(), name_.c_str(), 0600, 0);
    auto server = std::make_unique<QLocalServer>();
    // On failure the Descriptor closes the socket and the server is destroyed with its unique_ptr.
    if (::listen(fd.get(), 16) != 0 || !server->listen(fd.get())) {
        error_ = Reason(("\"" + folder.File(name_) + "\" cannot listen").c_str());
        ::unlinkat(folder.Descriptor(), name_.c_str(), 0);
        return false;
    }
    fd.release();  // the server owns it now
    QLocalServer* raw = server.get();
    // raw stays valid for as long as the connection exists: the connection ends when the server,
    // its sender, is destroyed.
    connect(raw, &QLocalServer::newConnection, this, [this, raw] { AcceptConnections(raw); });
    servers_.push_back(std::move(server));
    return true;
}

InstanceAnswer SingleInstanceGuard::Answer(const QByteArray& text) const {
    if (answerer_) return answerer_(text);
    // Without an answerer only an exact kExitCommand is known, and the answer text is empty.
    return InstanceAnswer{text == kExitCommand, {}};
}

void SingleInstanceGuard::AcceptConnections(QLocalServer* server) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        // A process of another user is cut off without any answer.
        if (PeerUser(static_cast<int>(socket->socketDescriptor())) != ::geteuid()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        new IncomingText(socket, this);  // owned by the socket
    }
}

namespace {

// Hands `text` to the instance whose socket may be in `folder`.
SendReply SendThrough(const CommandSocketFolder& folder, const std::string& instanceName, const QByteArray& text,
                      QElapsedTimer& clock, int timeoutMs) {
    SendReply reply;
    // Captures reply by reference and returns a copy of it, so each failure is a single return.
    const auto fail = [&reply](SendResult result, std::string error) {
        reply.result = result;
        reply.error = std::move(error);
        return reply;
    };
    const std::string where = "\"" + folder.File(instanceName) + "\"";
    sockaddr_un address;
    socklen_t length = 0;
    if (!folder.Address(instanceName, address, length))
        return fail(SendResult::Failed, "the command socket's address is too long");
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return fail(SendResult::Failed, Reason("no socket"));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
        // ENOENT means no socket file, ECONNREFUSED a socket left by an ended instance: both count
        // as NotRunning, so the next folder is tried.
        if (errno == ECONNREFUSED || errno == ENOENT)
            return fail(SendResult::NotRunning, "nothing listens on " + where);
        // On a non-blocking Unix socket EAGAIN means the listener's backlog is full; both cases
        // wait for writability and then read the outcome.
        if (errno != EINPROGRESS && errno != EAGAIN) return fail(SendResult::Failed, Reason(where.c_str()));
        if (!WaitFor(fd.get(), POLLOUT, clock, timeoutMs))
            return fail(SendResult::Failed, "no answer from " + where);
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the result of the non-blocking connect.
        getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == ECONNREFUSED) return fail(SendResult::NotRunning, "nothing listens on " + where);
        if (error != 0) return fail(SendResult::Failed, where + ": " + std::strerror(error));
    }
    // Only an instance of this same user is told anything.
    if (PeerUser(fd.get()) != ::geteuid())
        return fail(SendResult::NotRunning, where + " belongs to another user");

    // Cut at the first NUL, then exactly one NUL is added: "Exit\0x" goes out as "Exit\0".
    QByteArray message = text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    message.append('\0');
    qsizetype sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL makes an instance that has already closed give EPIPE, a Failed result,
        // rather than SIGPIPE ending this process.
        const ssize_t n = ::send(fd.get(), message.constData() + sent,
                                 static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd.get(), POLLOUT, clock, timeoutMs))
                return fail(SendResult::Failed, "no answer from " + where);
        } else {
            return fail(SendResult::Failed, Reason(where.c_str()));
        }
    }
    // The answer is whatever arrives until the instance closes; one that never closes runs into
    // the deadline.
    QByteArray answer;
    for (;;) {
        char buffer[4096];
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            answer.append(buffer, n);
            continue;
        }
        if (n == 0) break;
        if (errno != EAGAIN && errno != EINTR) return fail(SendResult::Failed, Reason(where.c_str()));
        if (!WaitFor(fd.get(), POLLIN, clock, timeoutMs))
            return fail(SendResult::Failed, "no answer from " + where);
    }
    // An empty answer or one with an unexpected first byte counts as no answer.
    if (answer.isEmpty() || (answer[0] != kKnownText && answer[0] != kUnknownText))
        return fail(SendResult::Failed, "no answer from " + where);
    reply.result = answer[0] == kKnownText ? SendResult::Delivered : SendResult::Unknown;
    reply.text = answer.mid(1);
    return reply;
}

}  // namespace

SendReply SendToInstance(const std::string& instanceName, const QByteArray& text, int timeoutMs) {
    // One clock for every folder: timeoutMs bounds the whole send, not each attempt.
    QElapsedTimer clock;
    clock.start();
    SendReply reply;
    // With no folder at all the result stays NotRunning, with whatever error CommandSocketFolders
    // gave.
    reply.result = SendResult::NotRunning;
    const auto folders = CommandSocketFolders(reply.error);
    for (const auto& folder : folders) {
        SendReply tried = SendThrough(*folder, instanceName, text, clock, timeoutMs);
        if (tried.result != SendResult::NotRunning) return tried;
        // The reasons of all folders are joined with "; ", so the message covers each place that
        // was tried.
        reply.error += (reply.error.empty() ? "" : "; ") + tried.error;
    }
    return reply;
}

}  // namespace quillon
