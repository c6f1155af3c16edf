/*
 * Runs the test servers' start and stop scripts as detached children, and a guard remembers a stop
 * it made. Stop marks the guard as stopped before its script runs. Start clears the mark only when
 * its script exits with 0. The destructor runs Start while the mark is set, so a failed stop or a
 * failed restart still leads to a start when the guard goes.
 */
#include "ServerControl.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace testsupport {

int RunDetached(const std::vector<std::string>& argv) {
    // The argument array is built before fork: the child may make only async-signal-safe calls, so
    // it must not allocate.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        setsid();
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        // Closes every descriptor from 3 up; 0 is now /dev/null, and 1 and 2 are inherited.
        close_range(3, UINT_MAX, 0);
        execv(args[0], args.data());
        // Reached only when execv failed (it does not search PATH, so args[0] must be a path); the
        // parent then sees 127.
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerGuard ServerGuard::MariaDb(const MySqlTarget& target, std::string folder) {
    return ServerGuard("mariadb-test-server.sh", "QUILLON_TEST_MYSQL_PORT", target.port, std::move(folder));
}

ServerGuard ServerGuard::Firebird(const FirebirdServerTarget& target) {
    return ServerGuard("firebird-test-server.sh", "QUILLON_TEST_FIREBIRD_PORT", target.port, target.folder);
}

ServerGuard::ServerGuard(std::string script, std::string portVariable, int port, std::string folder)
    : script_(std::move(script)), portVariable_(std::move(portVariable)), folder_(std::move(folder)), port_(port) {}

ServerGuard::ServerGuard(ServerGuard&& other) noexcept
    : script_(std::move(other.script_)),
      portVariable_(std::move(other.portVariable_)),
      folder_(std::move(other.folder_)),
      port_(other.port_),
      stopped_(other.stopped_) {
    // The moved-from guard must not restart the server from its own destructor as well.
    other.stopped_ = false;
}

ServerGuard::~ServerGuard() {
    if (stopped_) Start();
}

int ServerGuard::Stop() {
    stopped_ = true;
    return Script("stop");
}

int ServerGuard::Start() {
    const int status = Script("start");
    stopped_ = status != 0;
    return status;
}

int ServerGuard::Script(const std::string& command) const {
    return RunDetached({"/usr/bin/env", portVariable_ + "=" + std::to_string(port_),
                        SourceDir() + "/scripts/" + script_, command, folder_});
}

}  // namespace testsupport
