/*
 * A background thread polls the listener and every relayed socket, with a 20 ms timeout, until the
 * destructor sets done_. Each accepted client is paired with a new connection to the target port,
 * and both go into fds_ as neighbours; bytes read on one are written to the other. While held_ is
 * set, no descriptor asks for POLLIN, so nothing new is accepted or read and data waits in the
 * kernel buffers.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

TcpRelay::TcpRelay(int targetPort) : targetPort_(targetPort) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the address lets the kernel pick a free port, and getsockname reads it back. On
    // any failure port_ stays 0 and no thread starts.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

TcpRelay::~TcpRelay() {
    // The thread notices done_ within one 20 ms poll; the descriptors are closed only after the
    // join, once it no longer uses them.
    done_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : fds_) close(fd);
    close(listener_);
}

int TcpRelay::Connect() const {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(targetPort_));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void TcpRelay::Run() {
    while (!done_) {
        std::vector<pollfd> polled{{listener_, static_cast<short>(held_ ? 0 : POLLIN), 0}};
        for (int fd : fds_) polled.push_back({fd, static_cast<short>(held_ ? 0 : POLLIN), 0});
        if (poll(polled.data(), polled.size(), 20) <= 0) continue;
        if (polled[0].revents & POLLIN) {
            const int client = accept(listener_, nullptr, nullptr);
            const int server = client >= 0 ? Connect() : -1;
            if (server >= 0) {
                fds_.push_back(client);
                fds_.push_back(server);
            } else if (client >= 0) {
                close(client);
            }
        }
        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // polled[0] is the listener, so poll entry i is fds_[i - 1]. Pairs sit at even and odd
            // places: index 2 is a client and 2 ^ 1 = 3 its server, and 3 ^ 1 = 2 leads back.
            const std::size_t index = i - 1, peer = index ^ 1u;
            char buffer[16384];
            const ssize_t n = read(fds_[index], buffer, sizeof buffer);
            if (n <= 0) {
                // One side closed: the pair ends (the sockets stay until the relay goes).
                shutdown(fds_[peer], SHUT_RDWR);
                shutdown(fds_[index], SHUT_RDWR);
                continue;
            }
            // Loops until the whole chunk is out, since write may take only part of it.
            for (ssize_t sent = 0; sent < n;) {
                const ssize_t w = write(fds_[peer], buffer + sent, static_cast<std::size_t>(n - sent));
                if (w <= 0) break;
                sent += w;
            }
        }
    }
}

}  // namespace testsupport
