// The one way a test runs a program as a process: started, waited for (a line of its
// output, a condition, its end), signalled and killed. Its waits are WaitFor's, with the
// process's output read and its end noticed while they last.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ProgramFolder;

namespace testsupport {

// A process to start, for a program that is not run from a program folder copy (the
// build's own program, isql-fb) or not as those are run.
struct Launch {
    std::string program;
    QStringList arguments;
    std::string workingFolder;  // empty: the test's own
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QByteArray input;  // when given: written to standard input, which is closed then
    // Standard output and error appended to this file (Output() and Errors() stay empty);
    // empty: read by the test.
    std::string outputFile;
};

// Who runs a program folder's program, for the tests of a deployment where it does not
// own the files it reads, and what its environment holds beyond the test's.
struct RunAs {
    // Run through `runuser -u USER --` (the test runs as root); empty: the test's own user.
    // Signals go to the program itself, not to runuser (see ProgramProcess::Signal).
    std::string user;
    // With `user`: run through setpriv instead, with CAP_LEASE as an ambient capability,
    // as the service unit grants it.
    bool leaseCapability = false;
    std::vector<std::pair<std::string, std::string>> environment;
};

// One run of a program. Killed at destruction if it still runs.
class ProgramProcess {
public:
    explicit ProgramProcess(const Launch& launch);
    // The program of `folder`, in that folder. Its environment is the test's without
    // LD_LIBRARY_PATH (the folder's own libraries must be the only ones found) and without
    // QUILLON_HOME unless `home` names one.
    ProgramProcess(const ProgramFolder& folder, const QStringList& arguments, const std::string& home = {});
    // Run as `as` says (without QUILLON_HOME).
    ProgramProcess(const ProgramFolder& folder, const QStringList& arguments, const RunAs& as);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Waits until standard output has a line containing `text`; false when the process
    // ended or the time ran out first.
    bool WaitForOutput(const QString& text, int timeoutMs = 30000);
    // Waits until `done` holds or the process has ended; the last value of `done`.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
    // Waits until the process ends; its exit code, or -1 when it did not end normally (or
    // not in time).
    int WaitForExit(int timeoutMs = 30000);
    // Lets `ms` pass, reading the output (Pump's counterpart: to see that the process does
    // not end by itself in that time); whether it still runs.
    bool StaysRunning(int ms);
    // Whether the process runs, as of now. Through runuser: runuser runs until it has
    // reaped the program, so this holds for the program as well.
    bool Running();
    qint64 Pid() const { return process_.processId(); }
    // The process that runs the program: runuser's child when run through it (0 while
    // runuser has not started it yet), otherwise Pid().
    pid_t ProgramPid() const;
    // Sends `signalNumber` to the program. Through runuser it goes to runuser's child: a
    // runuser that is signalled itself passes the signal on, gives the program 2 s, kills
    // it and ends at once, without reaping it, so that its end would say neither how the
    // program ended nor that it has (its files, its inotify instances may still be held).
    // Signalled directly, the program stops in its own time and runuser ends with its
    // status once it has gone.
    void Signal(int signalNumber);
    // Kills the program (SIGKILL) and waits until it has gone.
    void Kill();

    QStringList Output();  // standard output, by lines
    QStringList Errors();  // standard error, by lines

private:
    void Start(const QString& program, const QStringList& arguments);
    // Reads what the process has written, waiting up to `waitMs` for more (or its end).
    void Collect(int waitMs = 0);
    // Waits until the process has ended (reading its output meanwhile); whether it has.
    bool Ended(int timeoutMs);

    QProcess process_;
    QByteArray out_, err_;
    bool throughRunuser_ = false;
    bool toFile_ = false;
};

// A run from start to end (for short runs such as --send, a refused start or a tool).
struct Finished {
    int status = -1;  // -1: did not end normally, or not in time
    QStringList output, errors;
};
Finished RunToEnd(const Launch& launch, int timeoutMs = 60000);
Finished RunToEnd(const ProgramFolder& folder, const QStringList& arguments, const std::string& home = {});

}  // namespace testsupport
