/*
 * Serves HTTP pages through libmicrohttpd on a socket it binds itself. Requests are handled on the
 * library's own polling thread, but pages are built on the server object's thread: Answer queues
 * the page function there and waits for it at most kAnswerWaitMs. Start parses the address, binds
 * and hands the socket to the daemon; Stop ends the daemon and sets stopping_, which makes waiting
 * requests give up and queued calls skip building the page.
 */
#include "MetricsServer.h"

#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSemaphore>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace quillon {

namespace {

// "host:port" or "[v6]:port" into host and port; a bare port (or ":port") is one on
// loopback. False when it is none of these.
bool SplitAddress(const std::string& address, std::string& host, std::string& port) {
    if (!address.empty() && address.find_first_not_of("0123456789") == std::string::npos) {
        host = "127.0.0.1";
        port = address;
        return true;
    }
    // ":9100" is read as "9100"; a lone ":" falls through and fails below for lack of a port.
    if (address.size() > 1 && address.front() == ':') return SplitAddress(address.substr(1), host, port);
    // The last colon splits off the port, so "[::1]:9100" gives the host "[::1]", whose brackets
    // are then removed.
    const std::size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 >= address.size()) return false;
    host = address.substr(0, colon);
    port = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    else if (host.find(':') != std::string::npos) return false;  // a v6 address needs its brackets
    return !host.empty() && port.find_first_not_of("0123456789") == std::string::npos;
}

// A listening socket on `address`, or -1 with `error` set; `url` is where it serves.
int Listen(const std::string& address, std::string& url, std::string& error) {
    std::string host, port;
    if (!SplitAddress(address, host, port)) {
        error = "not of the form host:port or [address]:port";
        return -1;
    }
    url = "http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        error = gai_strerror(rc);
        return -1;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    // Only the first address getaddrinfo returns is tried; SOCK_CLOEXEC keeps programs this
    // process starts from inheriting the socket.
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    // SO_REUSEADDR lets a restarted server bind the port while old connections to it linger; up to
    // 16 connections may wait to be accepted.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

MHD_Result Respond(MHD_Connection* connection, const MetricsServer::Page& page) {
    MHD_Response* response = MHD_create_response_from_buffer(
        page.body.size(), const_cast<char*>(page.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, page.contentType.c_str());
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(page.status), response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result Handle(void* server, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*upload*/, size_t* uploadSize, void** /*state*/) {
    // A call carrying body bytes marks them consumed and returns without answering; the page is
    // answered on a call with no body pending.
    if (*uploadSize != 0) {  // a body is not ours to read
        *uploadSize = 0;
        return MHD_YES;
    }
    // `server` is the MetricsServer that Start passed to MHD_start_daemon.
    return Respond(connection, static_cast<MetricsServer*>(server)->Answer(method, url));
}

}  // namespace

MetricsServer::MetricsServer(Pages pages, QObject* parent) : QObject(parent), pages_(std::move(pages)) {}

MetricsServer::~MetricsServer() { Stop(); }

bool MetricsServer::Start(const std::string& address, std::string& error) {
    // Starting again first stops the running daemon, so at most one listens.
    Stop();
    std::string url;
    const int fd = Listen(address, url, error);
    if (fd < 0) return false;
    stopping_ = false;
    // Handle runs on the library's internal polling thread, not the main thread; MHD_USE_AUTO lets
    // the library pick its polling call. Connections idle for 10 seconds are closed, and at most
    // 32 are open at once.
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO, 0, nullptr, nullptr, &Handle, this,
                               MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
                               MHD_OPTION_CONNECTION_LIMIT, 32u, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(fd);
        error = "the HTTP server did not start";
        return false;
    }
    address_ = address;
    url_ = url;
    return true;
}

void MetricsServer::Stop() {
    if (daemon_ == nullptr) return;
    stopping_ = true;  // requests in flight stop waiting for the main thread
    MHD_stop_daemon(daemon_);  // closes the listening socket as well
    daemon_ = nullptr;
    address_.clear();
    url_.clear();
}

MetricsServer::Page MetricsServer::Answer(const std::string& method, const std::string& path) {
    // HEAD gets the same answer as GET.
    if (method != "GET" && method != "HEAD") return Page{405, "text/plain; charset=utf-8", "Only GET is served.\n"};
    // Made on the main thread; the shared state outlives a request that gave up waiting.
    struct Exchange {
        QSemaphore done;
        Page page;
    };
    auto exchange = std::make_shared<Exchange>();
    // Queued to the object's thread, where pages_ reads the channels' state; once stopping_ is set
    // the page is left empty, but the semaphore is still released.
    QMetaObject::invokeMethod(
        this, [this, exchange, path] {
            if (!stopping_) exchange->page = pages_(path);
            exchange->done.release();
        },
        Qt::QueuedConnection);
    // Waits in 100 ms steps up to kAnswerWaitMs, so a Stop is noticed within about one step.
    for (int waited = 0; waited < kAnswerWaitMs; waited += 100) {
        if (exchange->done.tryAcquire(1, 100)) return exchange->page;
        if (stopping_) break;
    }
    // Reached on a time-out or a stop; the queued call may still fill the shared state later,
    // which nobody reads.
    return Page{503, "text/plain; charset=utf-8", "The program is busy; try again.\n"};
}

}  // namespace quillon
