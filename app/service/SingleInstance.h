// The single-instance guard and the way texts reach the running instance.
//
// A running instance holds an exclusive lock on the file "<instance name>.lock" in each of
// its command socket folders (CommandSocketFolder.h: folders only this user can write,
// $XDG_RUNTIME_DIR and the data folder), and listens on the Unix socket "<instance name>"
// in each of them: one instance per program folder and user, and a sender reaches it,
// whether or not a session's $XDG_RUNTIME_DIR is set on either side. A sender tries the
// folders in the same order. The lock is the whole test for "already running": the kernel drops it
// with the process, so an instance killed outright leaves no lock behind, and its stale
// socket is removed by the next instance while that holds the lock (no two starting
// instances can both take it over). The lock files themselves stay; they are empty.
//
// Each end checks the other's user (SO_PEERCRED): the instance listens only to processes
// of its own user, and a sender talks only to an instance of its own user.
//
// Protocol: the sender writes the text followed by one NUL byte. The instance answers with
// one byte, kKnownText when it acts on the text or kUnknownText when it does not know it,
// then with the text of its answer (for example the status), and closes.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandSocketFolder.h"
#include "InstanceCommands.h"

namespace quillon {

// The program path that names this process's instance: ExePath() + "quillon" when
// QUILLON_HOME is set (so two homes are two instances, and --send reaches the instance of
// its own home), otherwise the executable's resolved path.
std::string InstanceProgramPath();

// Longest instance name: a socket address holds 107 bytes, and the name follows the
// folder's "/proc/self/fd/N/".
inline constexpr std::size_t kMaxInstanceNameLength = 80;

// "APPLICATION-" + `programPath` upper-cased, every '/' turned into '_'. A longer name than
// kMaxInstanceNameLength keeps its start and ends in a hash of the whole name, so that
// deep program folders still get a guard of their own.
std::string InstanceName(const std::string& programPath);

// True once this process holds its instance name (read by the rest of the program).
bool IsFirstInstance();

// What the instance makes of a text it was sent.
struct InstanceAnswer {
    bool known = false;  // false: the sender is told that the text means nothing here
    QByteArray text;     // sent back after the first byte
};

class SingleInstanceGuard : public QObject {
    Q_OBJECT

public:
    // Answers the texts of other processes; without one, only "Exit" is known.
    using Answerer = std::function<InstanceAnswer(const QByteArray& text)>;

    explicit SingleInstanceGuard(std::string instanceName, QObject* parent = nullptr);
    // Removes the socket while the lock is still held, then releases the lock.
    ~SingleInstanceGuard() override;

    // Takes the instance name. False when another process of this user holds it, and also
    // when the name could not be taken for any other reason (Error() says which): the
    // caller then behaves as if another instance ran.
    bool Acquire();
    // Why Acquire failed when it was not another instance (empty otherwise).
    const std::string& Error() const { return error_; }

    void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
    // The answerer's answer to `text` ("Exit" alone is known without one).
    InstanceAnswer Answer(const QByteArray& text) const;

signals:
    // A text that another process sent and the answerer knew, up to its first NUL;
    // emitted after the sender has its answer (acting on it may end this process).
    void TextReceived(const QByteArray& text);

private:
    void AcceptConnections(QLocalServer* server);

    std::string name_;
    // Listens on the socket in `folder`; false with error_ set.
    bool Listen(const CommandSocketFolder& folder);

    std::vector<std::unique_ptr<CommandSocketFolder>> folders_;
    std::vector<int> lockFds_;
    std::vector<std::unique_ptr<QLocalServer>> servers_;  // one per folder, once acquired
    Answerer answerer_;
    std::string error_;
};

enum class SendResult {
    Delivered,    // the instance acted on the text
    Unknown,      // the instance does not know the text
    NotRunning,   // no instance of this user runs
    Failed,       // no answer (see the reply's error)
};

struct SendReply {
    SendResult result = SendResult::Failed;
    QByteArray text;    // the instance's answer
    std::string error;  // NotRunning or Failed: why, for the message
};

// Hands `text` (up to its first NUL) to the instance called `instanceName` of this user
// and waits for its answer. Does not take the name itself.
SendReply SendToInstance(const std::string& instanceName, const QByteArray& text, int timeoutMs = 5000);

}  // namespace quillon
