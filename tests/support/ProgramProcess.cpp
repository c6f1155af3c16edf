#include "ProgramProcess.h"

#include <signal.h>

#include <fstream>

#include "ProgramFolder.h"
#include "WaitFor.h"

namespace testsupport {

namespace {

// How long one look at the process may wait for its output: it wakes at once when the
// process writes or ends, so that a wait neither spins nor lags.
constexpr int kLookMs = 10;

QProcessEnvironment FolderEnvironment(const std::string& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("QUILLON_HOME");
    if (!home.empty()) env.insert("QUILLON_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

QStringList Lines(const QByteArray& text) {
    QStringList lines = QString::fromLocal8Bit(text).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

ProgramProcess::ProgramProcess(const Launch& launch) {
    process_.setProcessEnvironment(launch.environment);
    if (!launch.workingFolder.empty()) process_.setWorkingDirectory(QString::fromStdString(launch.workingFolder));
    if (!launch.outputFile.empty()) {
        toFile_ = true;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QString::fromStdString(launch.outputFile), QIODevice::Append);
    }
    Start(QString::fromStdString(launch.program), launch.arguments);
    if (!launch.input.isEmpty()) {
        process_.write(launch.input);
        process_.closeWriteChannel();
    }
}

ProgramProcess::ProgramProcess(const ProgramFolder& folder, const QStringList& arguments, const std::string& home) {
    process_.setProcessEnvironment(FolderEnvironment(home));
    process_.setWorkingDirectory(QString::fromStdString(folder.Path()));
    Start(QString::fromStdString(folder.Executable()), arguments);
}

ProgramProcess::ProgramProcess(const ProgramFolder& folder, const QStringList& arguments, const RunAs& as) {
    QProcessEnvironment env = FolderEnvironment({});
    // The test's own runtime folder is not the other user's.
    if (!as.user.empty()) env.remove("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : as.environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(folder.Path()));
    const QString user = QString::fromStdString(as.user);
    const QString program = QString::fromStdString(folder.Executable());
    if (as.user.empty()) {
        Start(program, arguments);
    } else if (as.leaseCapability) {
        Start("setpriv", QStringList{"--reuid=" + user, "--regid=" + user, "--init-groups", "--inh-caps=+lease",
                                     "--ambient-caps=+lease", "--", program} +
                             arguments);
    } else {
        throughRunuser_ = true;
        Start("runuser", QStringList{"-u", user, "--", program} + arguments);
    }
}

void ProgramProcess::Start(const QString& program, const QStringList& arguments) {
    process_.start(program, arguments);
    process_.waitForStarted();
}

ProgramProcess::~ProgramProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    Kill();
}

void ProgramProcess::Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    // A SIGKILL of runuser would end runuser alone: the program is killed first.
    if (throughRunuser_) {
        const pid_t program = ProgramPid();
        if (program > 0) ::kill(program, SIGKILL);
    }
    process_.kill();
    process_.waitForFinished(5000);
    Collect();
}

pid_t ProgramProcess::ProgramPid() const {
    const auto pid = static_cast<pid_t>(process_.processId());
    if (pid <= 0 || !throughRunuser_) return pid;
    // runuser has one child, the program; the list is empty before it is forked.
    const std::string tid = std::to_string(pid);
    std::ifstream children("/proc/" + tid + "/task/" + tid + "/children");
    pid_t child = 0;
    return children >> child ? child : 0;
}

void ProgramProcess::Collect(int waitMs) {
    if (process_.state() != QProcess::NotRunning) {
        // Both read what has come (and notice the end); output to a file is not read.
        if (toFile_)
            process_.waitForFinished(waitMs);
        else
            process_.waitForReadyRead(waitMs);
    }
    out_ += process_.readAllStandardOutput();
    err_ += process_.readAllStandardError();
}

bool ProgramProcess::Running() {
    Collect();
    return process_.state() != QProcess::NotRunning;
}

bool ProgramProcess::WaitForOutput(const QString& text, int timeoutMs) {
    return WaitUntil([&] { return QString::fromLocal8Bit(out_).contains(text); }, timeoutMs);
}

bool ProgramProcess::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // `done` may act (a --send): its last answer is kept, not asked for once more.
    bool held = false;
    WaitFor(
        [&] {
            Collect(kLookMs);
            held = done();
            return held || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return held;
}

bool ProgramProcess::Ended(int timeoutMs) {
    return WaitFor(
        [&] {
            Collect(kLookMs);
            return process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
}

int ProgramProcess::WaitForExit(int timeoutMs) {
    if (!Ended(timeoutMs)) return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

bool ProgramProcess::StaysRunning(int ms) { return !Ended(ms); }

void ProgramProcess::Signal(int signalNumber) {
    // A process that has ended has no id (0): kill(0, ...) would signal the test itself.
    // A runuser that has not started the program yet takes the signal itself.
    const pid_t program = ProgramPid();
    const pid_t pid = program > 0 ? program : static_cast<pid_t>(process_.processId());
    if (pid > 0) ::kill(pid, signalNumber);
}

QStringList ProgramProcess::Output() {
    Collect();
    return Lines(out_);
}

QStringList ProgramProcess::Errors() {
    Collect();
    return Lines(err_);
}

Finished RunToEnd(const Launch& launch, int timeoutMs) {
    ProgramProcess run(launch);
    Finished result;
    result.status = run.WaitForExit(timeoutMs);
    result.output = run.Output();
    result.errors = run.Errors();
    return result;
}

Finished RunToEnd(const ProgramFolder& folder, const QStringList& arguments, const std::string& home) {
    ProgramProcess run(folder, arguments, home);
    Finished result;
    result.status = run.WaitForExit();
    result.output = run.Output();
    result.errors = run.Errors();
    return result;
}

}  // namespace testsupport
