/*
 * Runs one headless program as a child process with its standard output on a pipe, and turns what
 * it prints into round figures. Start forks and executes it with a trimmed environment;
 * WaitForLine, WaitForFiles, Drain and Stop then all read that one pipe. They share pending_,
 * which carries a partial line from one read to the next, and monitorLines_, which counts complete
 * lines whichever method read them. Start must come first; Stop ends the process and closes the
 * pipe, and the destructor kills a process that was never stopped.
 */
#include "HeadlessRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

// The parent's environment, which ProgramEnvironment copies entry by entry.
extern char** environ;

namespace benche2e {
namespace {

using Clock = std::chrono::steady_clock;

// Pause between reads in WaitForFiles, so several monitor lines arrive per wake-up.
constexpr useconds_t kBunchUs = 2000;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

bool Contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

// The bench's environment for the program: its own libraries only (no LD_LIBRARY_PATH),
// the given home, no display needed.
std::vector<std::string> ProgramEnvironment(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // rfind(prefix, 0) == 0 tests for a prefix; these entries are dropped so that the values
        // pushed below are the only ones the child sees.
        if (entry.rfind("LD_LIBRARY_PATH=", 0) == 0 || entry.rfind("QUILLON_HOME=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("QUILLON_HOME=" + home);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

// Waits up to `timeoutS` for the child; its exit status, or -1 (then it is killed).
int WaitForExit(pid_t pid, double timeoutS) {
    // With `timeoutS` 0, as Stop passes it, one WNOHANG check is made and a child still running is
    // killed at once.
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutS);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // An end by a signal also counts as -1.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(20000);
    }
}

}  // namespace

HeadlessProcess::~HeadlessProcess() {
    // pid_ is positive only between a successful Start and Stop.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
}

std::string HeadlessProcess::Start(const std::string& program, const std::string& home,
                                   const std::string& errorFile) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the dup2 copy on standard
    // output survives, so the parent reads end of file once the program exits.
    if (pipe2(out, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    std::vector<std::string> env = ProgramEnvironment(home);
    std::vector<char*> envp;
    // The pointers point into `env`, which stays alive in this frame until execve.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = "--headless";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    // Taken before fork, so StartupS includes the fork and the program's loading.
    started_ = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing >= 0) dup2(nothing, STDIN_FILENO);
        // Exit codes 126 (chdir failed) and 127 (execve failed) reach the caller through Stop's
        // exit status.
        if (chdir(home.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // The parent's write end must be closed, or read would never see end of file.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return std::string("fork: ") + std::strerror(errno);
    }
    pid_ = pid;
    out_ = out[0];
    return {};
}

RoundFigures HeadlessProcess::WaitForFiles(int files, double timeoutS, Clock::time_point handedOver) {
    RoundFigures round;
    if (pid_ <= 0) {
        round.error = "the program is not running";
        return round;
    }
    Clock::time_point firstFile{}, lastCompleted{};
    bool roundStarted = false, failed = false, ended = false;
    char buffer[1 << 16];
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutS);
    while (!ended && round.files < files && !failed) {
        if (Clock::now() > deadline) {
            round.error = "timed out after " + std::to_string(static_cast<int>(timeoutS)) + " s";
            break;
        }
        pollfd p{out_, POLLIN, 0};
        // A poll limited to 200 ms lets the deadline be checked even when the program is silent.
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) {
            // A return of 0 is end of file; any error other than EINTR also ends the wait.
            ended = got == 0 || errno != EINTR;
            continue;
        }
        // All lines of one read share this time, so figures are as fine as the bunching.
        const auto at = Clock::now();
        pending_.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            const std::string line = pending_.substr(start, nl - start);
            ++monitorLines_;
            if (Contains(line, "Processing line \"")) {
                ++round.lines;
            } else if (Contains(line, "Processing file \"")) {
                // Set once per process, on the first file of the first round.
                if (!sawFile_) startupS_ = Seconds(started_, at);
                sawFile_ = true;
                if (!roundStarted) firstFile = at;
                roundStarted = true;
            } else if (Contains(line, "Completed processing file \"")) {
                ++round.files;
                lastCompleted = at;
            } else if (Contains(line, "Error while processing file") || Contains(line, "Error starting channel")) {
                failed = true;
                round.error = line;
            }
        }
        // The unfinished last line stays for the next read.
        pending_.erase(0, start);
        // The lines are read in bunches rather than one wake-up per line: the reader's
        // own work then hardly competes with the program for the two cores, and the
        // times it takes are still within a few milliseconds of the lines.
        if (round.files < files) usleep(kBunchUs);
    }
    if (ended && round.error.empty() && round.files < files) round.error = "the program ended early";
    if (round.files > 0 && roundStarted)
        round.roadS = Seconds(handedOver != Clock::time_point{} ? handedOver : firstFile, lastCompleted);
    round.ok = round.error.empty() && round.files >= files;
    return round;
}

bool HeadlessProcess::WaitForLine(const std::string& text, double timeoutS) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeoutS);
    char buffer[1 << 16];
    while (Clock::now() < deadline && out_ >= 0) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(got));
        size_t start = 0;
        bool found = false;
        for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            ++monitorLines_;
            // The search may find `text` past this line; `at < nl` limits the match to the current
            // line.
            const size_t at = pending_.find(text, start);
            found = found || (at != std::string::npos && at < nl);
        }
        pending_.erase(0, start);
        if (found) return true;
    }
    return false;
}

long HeadlessProcess::Drain() {
    long lines = 0;
    char buffer[1 << 16];
    for (;;) {
        pollfd p{out_, POLLIN, 0};
        if (out_ < 0 || poll(&p, 1, 0) <= 0) break;
        const ssize_t got = read(out_, buffer, sizeof buffer);
        if (got <= 0) break;
        pending_.append(buffer, static_cast<size_t>(got));
        // Only complete lines are counted; a trailing partial line stays in pending_.
        const size_t end = pending_.rfind('\n');
        if (end == std::string::npos) continue;
        // Example: pending_ "a\nb\nc" gives end 3, two lines counted and "c" kept.
        for (size_t i = 0; i <= end; ++i) lines += pending_[i] == '\n';
        pending_.erase(0, end + 1);
    }
    monitorLines_ += lines;
    return lines;
}

int HeadlessProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    // Thirty seconds for an orderly stop before the child is killed.
    const auto stopDeadline = Clock::now() + std::chrono::seconds(30);
    char buffer[1 << 16];
    int status = 0, exitStatus = -1;
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (Clock::now() > stopDeadline) {
            // A zero timeout makes WaitForExit kill the child and reap it.
            exitStatus = WaitForExit(pid_, 0);
            break;
        }
        pollfd p{out_, POLLIN, 0};
        // Reading keeps the pipe from filling while the program stops; at end of file poll keeps
        // reporting readable, so the 20 ms sleep stops the loop spinning.
        if (poll(&p, 1, 20) > 0 && read(out_, buffer, sizeof buffer) <= 0) usleep(20000);
    }
    // Reset so that the destructor neither kills nor closes anything again.
    pid_ = -1;
    close(out_);
    out_ = -1;
    return exitStatus;
}

}  // namespace benche2e
