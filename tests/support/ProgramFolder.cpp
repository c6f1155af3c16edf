#include "ProgramFolder.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "ChannelRows.h"

namespace fs = std::filesystem;

bool Built(const std::string& file) { return fs::exists(testsupport::BuildDir() + "/" + file); }

bool AllLibrariesBuilt() { return Built(kDataAccess) && Built(kGeneral) && Built(kSecurity); }

ProgramFolder::ProgramFolder(const std::string& subPath, const std::set<std::string>& without)
    : path_(root_.Path() + "/" + subPath) {
    fs::create_directories(path_);
    const fs::path build = testsupport::BuildDir();
    std::vector<std::string> names = {"quillon", "QUILLON.GDB"};
    for (const auto& entry : fs::directory_iterator(build)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libtv", 0) == 0 && entry.path().extension() == ".so") names.push_back(name);
    }
    for (const std::string& name : names) {
        if (without.count(name) != 0 || !fs::exists(build / name)) continue;
        fs::copy_file(build / name, path_ + "/" + name);
    }
    if (fs::exists(File("QUILLON.GDB")) && testsupport::DataAccessAvailable()) {
        std::string error;
        if (!testsupport::WriteChannels(File("QUILLON.GDB"), {}, &error))
            throw std::runtime_error("the copied settings database cannot be emptied: " + error);
    }
}

void ProgramFolder::Remove(const std::string& name) const { fs::remove(File(name)); }

static QProcessEnvironment Environment(const std::string& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    env.remove("QUILLON_HOME");
    if (!home.empty()) env.insert("QUILLON_HOME", QString::fromStdString(home));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

Quillon::Quillon(const ProgramFolder& folder, const QStringList& arguments, const std::string& home) {
    process_.setProcessEnvironment(Environment(home));
    process_.setWorkingDirectory(QString::fromStdString(folder.Path()));
    process_.start(QString::fromStdString(folder.Executable()), arguments);
    process_.waitForStarted();
}

Quillon::Quillon(const ProgramFolder& folder, const QStringList& arguments, const RunAs& as) {
    QProcessEnvironment env = Environment({});
    // The test's own runtime folder is not the other user's.
    if (!as.user.empty()) env.remove("XDG_RUNTIME_DIR");
    for (const auto& [name, value] : as.environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QString::fromStdString(folder.Path()));
    const QString user = QString::fromStdString(as.user);
    if (as.user.empty()) {
        process_.start(QString::fromStdString(folder.Executable()), arguments);
    } else if (as.leaseCapability) {
        process_.start("setpriv", QStringList{"--reuid=" + user, "--regid=" + user, "--init-groups",
                                              "--inh-caps=+lease", "--ambient-caps=+lease", "--",
                                              QString::fromStdString(folder.Executable())} +
                                      arguments);
    } else {
        throughRunuser_ = true;
        process_.start("runuser", QStringList{"-u", user, "--",
                                              QString::fromStdString(folder.Executable())} +
                                      arguments);
    }
    process_.waitForStarted();
}

Quillon::~Quillon() {
    if (!Running()) return;
    // A SIGKILL of runuser would end runuser alone: the program is killed first.
    if (throughRunuser_) {
        const pid_t program = ProgramPid();
        if (program > 0) ::kill(program, SIGKILL);
    }
    process_.kill();
    process_.waitForFinished(5000);
}

pid_t Quillon::ProgramPid() const {
    const auto pid = static_cast<pid_t>(process_.processId());
    if (pid <= 0 || !throughRunuser_) return pid;
    // runuser has one child, the program; the list is empty before it is forked.
    const std::string tid = std::to_string(pid);
    std::ifstream children("/proc/" + tid + "/task/" + tid + "/children");
    pid_t child = 0;
    return children >> child ? child : 0;
}

void Quillon::Collect() {
    out_ += process_.readAllStandardOutput();
    err_ += process_.readAllStandardError();
}

static QStringList Lines(const QByteArray& text) {
    QStringList lines = QString::fromLocal8Bit(text).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool Quillon::WaitForOutput(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Collect();
        if (QString::fromLocal8Bit(out_).contains(text)) return true;
        if (!Running() || deadline.hasExpired()) return false;
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(100, deadline.remainingTime())));
    }
}

bool Quillon::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        Collect();
        if (done()) return true;
        if (!Running() || deadline.hasExpired()) return done();
        process_.waitForReadyRead(static_cast<int>(std::min<qint64>(20, deadline.remainingTime())));
    }
}

int Quillon::WaitForExit(int timeoutMs) {
    if (Running() && !process_.waitForFinished(timeoutMs)) return -1;
    Collect();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void Quillon::Signal(int signalNumber) {
    // A process that has ended has no id (0): kill(0, ...) would signal the test itself.
    // A runuser that has not started the program yet takes the signal itself.
    const pid_t program = ProgramPid();
    const pid_t pid = program > 0 ? program : static_cast<pid_t>(process_.processId());
    if (pid > 0) ::kill(pid, signalNumber);
}

QStringList Quillon::Output() {
    Collect();
    return Lines(out_);
}

QStringList Quillon::Errors() {
    Collect();
    return Lines(err_);
}

Finished RunToEnd(const ProgramFolder& folder, const QStringList& arguments, const std::string& home) {
    Quillon run(folder, arguments, home);
    Finished result;
    result.status = run.WaitForExit();
    result.output = run.Output();
    result.errors = run.Errors();
    return result;
}
