// A TCP relay on 127.0.0.1 to a local server port, for tests of a server that stops
// answering: while held, it passes nothing on in either direction and accepts no new
// connection, so the real server never hangs for the other tests.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class TcpRelay {
public:
    // Listens on a free port of 127.0.0.1 (Port() is 0 when that failed).
    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return port_; }
    void Hold(bool hold) { held_ = hold; }

private:
    int Connect() const;
    void Run();

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fds_;  // pairs client, server; only the relay thread touches it until the destructor joins
    std::atomic<bool> held_{false}, done_{false};
    std::thread thread_;
};

}  // namespace testsupport
