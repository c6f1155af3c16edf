// Stopping and starting the private test servers of test.sh in the middle of a test,
// through the same scripts test.sh uses.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// Runs `argv` and waits for it; its exit status, -1 when it could not run or was killed.
// The child gets a session of its own and none of this process's descriptors beyond
// standard output and error: a server it starts outlives this process and must not hold
// the Firebird engine's lock files or the pipes of whoever runs the tests, nor die of a
// signal meant for this process group.
int RunDetached(const std::vector<std::string>& argv);

// One test server, stopped and started by its script. Whatever happens in the test, a
// server the guard stopped is started again when the guard goes.
class ServerGuard {
public:
    // The servers of test.sh; folder is the server's folder (QUILLON_TEST_MYSQL_DIR,
    // QUILLON_TEST_FIREBIRD_DIR).
    static ServerGuard MariaDb(const MySqlTarget& target, std::string folder);
    static ServerGuard Firebird(const FirebirdServerTarget& target);
    ~ServerGuard();
    ServerGuard(ServerGuard&& other) noexcept;
    ServerGuard(const ServerGuard&) = delete;
    ServerGuard& operator=(const ServerGuard&) = delete;

    // The script's exit status.
    int Stop();
    int Start();

private:
    ServerGuard(std::string script, std::string portVariable, int port, std::string folder);
    int Script(const std::string& command) const;

    std::string script_, portVariable_, folder_;
    int port_ = 0;
    bool stopped_ = false;
};

}  // namespace testsupport
