// Copies of the build's program folder, and the program run from them as real processes.
#pragma once

#include <sys/types.h>

#include <QProcess>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

// The family libraries in binding order, as the program folder holds them.
inline const char* const kDataAccess = "libtvDataAccess.so";
inline const char* const kGeneral = "libtvGeneral.so";
inline const char* const kSecurity = "libtvSecurity.so";

// True when the build's program folder holds `file`.
bool Built(const std::string& file);
// True when all three family libraries are built.
bool AllLibrariesBuilt();

class ProgramFolder {
public:
    // A folder under a fresh temporary folder (`subPath` below it, created) with the
    // build's quillon, every libtv*.so and QUILLON.GDB, less the files in `without`.
    // The copied settings database holds no channels (the build's own one may hold a
    // channel on the build's folders, which a test run must not touch); a test gives it
    // its own with WriteChannels (ChannelRows.h).
    explicit ProgramFolder(const std::string& subPath = "q", const std::set<std::string>& without = {});
    const std::string& Path() const { return path_; }
    // The temporary folder the program folder lies in, for a test's own files.
    const std::string& Root() const { return root_.Path(); }
    std::string Executable() const { return path_ + "/quillon"; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Remove(const std::string& name) const;

private:
    testsupport::TempDir root_;
    std::string path_;
};

// Who runs the program, for the tests of a deployment where it does not own the files it
// reads, and what its environment holds beyond the test's.
struct RunAs {
    // Run through `runuser -u USER --` (the test runs as root); empty: the test's own user.
    // Signals go to the program itself, not to runuser (see Quillon::Signal).
    std::string user;
    // With `user`: run through setpriv instead, with CAP_LEASE as an ambient capability,
    // as the service unit grants it.
    bool leaseCapability = false;
    std::vector<std::pair<std::string, std::string>> environment;
};

// One run of the program. Its environment is the test's without LD_LIBRARY_PATH (the
// folder's own libraries must be the only ones found) and without QUILLON_HOME unless
// `home` names one. Killed at destruction if it still runs.
class Quillon {
public:
    Quillon(const ProgramFolder& folder, const QStringList& arguments, const std::string& home = {});
    // Run as `as` says (without QUILLON_HOME).
    Quillon(const ProgramFolder& folder, const QStringList& arguments, const RunAs& as);
    ~Quillon();

    // Waits until standard output has a line containing `text`.
    bool WaitForOutput(const QString& text, int timeoutMs = 30000);
    // Waits, reading the output meanwhile, until `done` holds or the process has ended;
    // the last value of `done`.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
    // Waits until the process ends; its exit code, or -1 when it did not end normally.
    int WaitForExit(int timeoutMs = 30000);
    // Through runuser: runuser runs until it has reaped the program, so these hold for the
    // program as well.
    bool Running() const { return process_.state() != QProcess::NotRunning; }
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

    QStringList Output();  // standard output, by lines
    QStringList Errors();  // standard error, by lines

private:
    void Collect();

    QProcess process_;
    QByteArray out_, err_;
    bool throughRunuser_ = false;
};

// Runs the program to its end (for short runs such as --send or a refused start).
struct Finished {
    int status = -1;
    QStringList output, errors;
};
Finished RunToEnd(const ProgramFolder& folder, const QStringList& arguments,
                  const std::string& home = {});
