// A MariaDB server that stops answering in the middle of a session: statements give up
// after the statement timeout and are reported failed, and the connection is re-opened
// once the server answers again. The test MariaDB server is reached through a relay of
// this process that can stop passing bytes on, so the server itself never hangs for
// the other tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "DataAccessFixture.h"

namespace datest {
namespace {

// A TCP relay on 127.0.0.1 to the test server. While held, it passes nothing on in either
// direction and accepts no new connection: to a client it is a server that hangs.
class Relay {
public:
    explicit Relay(int targetPort) : targetPort_(targetPort) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Relay() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : fds_) close(fd);
        close(listener_);
    }
    int Port() const { return port_; }
    void Hold(bool hold) { held_ = hold; }

private:
    int Connect() const {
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
    // fds_ holds pairs: client, server.
    void Run() {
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
                const std::size_t index = i - 1, peer = index ^ 1u;
                char buffer[16384];
                const ssize_t n = read(fds_[index], buffer, sizeof buffer);
                if (n <= 0) {
                    // One side closed: the pair ends (the sockets stay until the relay goes).
                    shutdown(fds_[peer], SHUT_RDWR);
                    shutdown(fds_[index], SHUT_RDWR);
                    continue;
                }
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = write(fds_[peer], buffer + sent, static_cast<std::size_t>(n - sent));
                    if (w <= 0) break;
                    sent += w;
                }
            }
        }
    }

    int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fds_;  // only the relay thread touches it until the destructor joins
    std::atomic<bool> held_{false}, done_{false};
    std::thread thread_;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(HangingMariaDbServer, StatementsGiveUpAfterTheTimeoutAndTheConnectionComesBack) {
    const auto t = testsupport::TestMySql();
    if (!t) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    // Two seconds instead of a minute.
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);
    Relay relay(t->port);
    ASSERT_GT(relay.Port(), 0);
    const std::string database = "127.0.0.1/" + std::to_string(relay.Port()) + ":" + t->schema;
    const int32_t h = ConnectDB(database.c_str(), t->user.c_str(), t->password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(UpdateRecords(h, "CREATE TEMPORARY TABLE HANG (ID INTEGER)", 1), 0);

    relay.Hold(true);
    const char* names[] = {"ID"};
    const char* values[] = {"1"};
    struct Case {
        const char* what;
        std::function<bool()> failed;
    } cases[] = {
        // Sent, no answer: given up, and not sent again since the server may have run it.
        {"insert", [&] { return InsertRecord(h, "HANG", names, 1, values, 1, 1) == 0; }},
        // The connection is re-opened once, which gives up after the timeout as well.
        {"query", [&] { return QueryIfRecordExists(h, "SELECT 1", 1) == -1; }},
        {"transaction", [&] { return BeginTransaction(h) == 0; }},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        bool failed = false;
        const auto lines = StderrLines([&] { failed = c.failed(); });
        const double seconds = SecondsSince(start);
        EXPECT_TRUE(failed) << c.what;
        // At most the statement and one re-open, each giving up after the timeout.
        EXPECT_GE(seconds, 1.5) << c.what;
        EXPECT_LE(seconds, 2 * 2 + 1.5) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines.back().find("Lost connection"), std::string::npos) << lines.back();
    }

    // Once the server answers again, the handle is usable (re-opened); the temporary
    // table went with the old session.
    relay.Hold(false);
    EXPECT_EQ(QueryIfRecordExists(h, "SELECT 1", 1), 1);
    EXPECT_EQ(DisconnectDB(h, 1), 1);
    unsetenv("QUILLON_TEST_DB_TIMEOUT");
}

}  // namespace
}  // namespace datest
