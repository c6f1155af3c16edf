// `quillon --headless` as a service runs it: channels given through the settings database
// of a program folder copy, files dropped into their folders, the process ended by a
// signal, by "Exit", by a failed file, or killed outright and started again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "ChannelRows.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "TcpRelay.h"
#include "WaitFor.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;
using testsupport::ProgramProcess;
using testsupport::RunAs;
using testsupport::RunToEnd;

namespace {

const QString kStarted = "All enabled channels successfully started!";

std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo rule of the rules folder; with `waitMs` it first waits that long on every line,
// so that a test can act while a file is half done.
std::string DemoRule(int waitMs = 0) {
    std::string rule = ReadFile(testsupport::SourceDir() + "/rules/demo.arp");
    const auto body = rule.find("\nbegin\n");
    if (waitMs > 0 && body != std::string::npos)
        rule.insert(body + 7, "  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

// The demo rule with a busy loop of `iterations` before every line: time per line that a
// stop does not cut short (Wait returns at once after a stop request).
std::string BusyDemoRule(int iterations) {
    std::string rule = ReadFile(testsupport::SourceDir() + "/rules/demo.arp");
    const std::string head = "var\n  parts: variant;\nbegin\n";
    const auto at = rule.find(head);
    if (at != std::string::npos)
        rule.replace(at, head.size(),
                     "var\n  parts: variant;\n  i, x: integer;\nbegin\n  x := 0;\n  for i := 1 to " +
                         std::to_string(iterations) + " do x := x + i mod 7;\n");
    return rule;
}

// A demo measurement line whose CHANNEL value is `tag` + "-" + i, unique in a test.
std::string Line(const std::string& tag, int i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2026-12-11 10:%02d:%02d", i / 60 % 60, i % 60);
    return std::string(stamp) + ";" + tag + "-" + std::to_string(i) + ";2.4GHz;-50dBm;12 V";
}

std::vector<std::string> Lines(const std::string& tag, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(Line(tag, i));
    return lines;
}

// The CHANNEL values the lines save.
std::multiset<std::string> Tags(const std::vector<std::string>& lines) {
    std::multiset<std::string> tags;
    for (const std::string& line : lines) {
        const auto first = line.find(';');
        tags.insert(line.substr(first + 1, line.find(';', first + 1) - first - 1));
    }
    return tags;
}

std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
    return names;
}

// The write calls a process has made so far (/proc/<pid>/io), -1 when unknown.
long WriteCalls(qint64 pid) {
    std::istringstream io(ReadFile("/proc/" + std::to_string(pid) + "/io"));
    for (std::string key; io >> key;) {
        long value = 0;
        io >> value;
        if (key == "syscw:") return value;
    }
    return -1;
}

// The most CPU time one thread of the process `pid` has used, in ms (0 when unknown).
long BusiestThreadCpuMs(qint64 pid) {
    const long ticks = sysconf(_SC_CLK_TCK);
    long most = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string stat = ReadFile(task.path().string() + "/stat");
        // The fields after the name, which ends at the last ')': utime and stime are the
        // 12th and 13th of them.
        std::istringstream fields(stat.substr(std::min(stat.size(), stat.rfind(')') + 1)));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 1; i <= 11 && fields >> field; ++i) {
        }
        if (fields >> utime >> stime && ticks > 0) most = std::max(most, (utime + stime) * 1000 / ticks);
    }
    return most;
}

// The futex and voluntary context switches of the sleeping thread named `name` of the
// process `pid`; empty when no such thread sleeps on a futex just now.
std::string FutexSleep(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::string comm = ReadFile(task.path().string() + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        if (comm != name) continue;
        // The system call it sleeps in and its first argument, the futex's address.
        std::istringstream call(ReadFile(task.path().string() + "/syscall"));
        long number = -1;
        std::string address;
        if (!(call >> number >> address) || number != SYS_futex) return {};
        std::istringstream status(ReadFile(task.path().string() + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return address + line.substr(line.find(':'));
    }
    return {};
}

// True when the process `pid` has a file open whose path ends with `name`.
bool HoldsOpen(pid_t pid, const std::string& name) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (target.size() >= name.size() && target.compare(target.size() - name.size(), name.size(), name) == 0)
            return true;
    }
    return false;
}

// The workers' grace on a service stop.
constexpr int HeadlessGraceMs() { return 5000; }

int CountContaining(const QStringList& lines, const QString& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

using Channel = testsupport::PlantChannel;

class Headless : public ::testing::Test, protected testsupport::ChannelPlant {
protected:
    void SetUp() override {
        if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    }

    // A channel with its own folders and Firebird repository running `rule`.
    Channel AddChannel(const std::string& description, const std::string& rule) {
        const std::string ruleFile = Beside(description + ".arp");
        std::ofstream(ruleFile, std::ios::binary) << rule;
        return Add(description, ruleFile);
    }
};

TEST_F(Headless, TwoChannelsLoadDroppedFilesAndEndOnSigterm) {
    const Channel a = AddChannel("Alpha", DemoRule()), b = AddChannel("Beta", DemoRule());
    SaveChannels();
    const auto a1 = Lines("A1", 5), a2 = Lines("A2", 3), b1 = Lines("B1", 4), b2 = Lines("B2", 6);
    Drop(a, "a1.txt", a1);
    Drop(b, "b1.txt", b1);

    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    const QDateTime launched = QDateTime::currentDateTime();
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_GE(sinceLaunch.elapsed(), 1900) << "the channels start two seconds after start-up";

    // Files that arrive while the channels run.
    Drop(a, "a2.txt", a2);
    Drop(b, "b2.txt", b2);
    const std::pair<const Channel*, std::string> dropped[] = {
        {&a, "a1.txt"}, {&a, "a2.txt"}, {&b, "b1.txt"}, {&b, "b2.txt"}};
    const auto allDone = [&] {
        const QStringList out = quillon.Output();
        for (const auto& [c, name] : dropped)
            if (CountContaining(out, QString::fromStdString("Completed processing file \"" + c->in + name + "\"")) != 1)
                return false;
        return true;
    };
    ASSERT_TRUE(quillon.WaitUntil(allDone)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

    EXPECT_EQ(FileNames(a.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(b.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(a.done), (std::set<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(FileNames(b.done), (std::set<std::string>{"b1.txt", "b2.txt"}));
    // Each line once, in its own channel's repository.
    auto expectedA = Tags(a1), expectedB = Tags(b1);
    expectedA.merge(Tags(a2));
    expectedB.merge(Tags(b2));
    EXPECT_EQ(Saved(a), expectedA);
    EXPECT_EQ(Saved(b), expectedB);

    // Every monitor line carries its local time stamp; the stop is on the monitor too.
    const QStringList out = quillon.Output();
    const QRegularExpression stamped(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)  \S)");
    for (const QString& line : out) {
        const auto match = stamped.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const QDateTime when = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss");
        EXPECT_LE(std::abs(launched.secsTo(when)), 120) << line.toStdString();
    }
    for (const char* text : {"Channel \"Alpha\" started!", "Channel \"Beta\" started!", "Channel \"Alpha\" stopped!",
                             "Channel \"Beta\" stopped!"})
        EXPECT_EQ(CountContaining(out, text), 1) << text << "\n" << Joined(out);
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Processing line \"" + b2[5] + "\"")), 1);
}

TEST_F(Headless, FailedFileStopsEveryChannelAndEndsWithStatusOne) {
    const Channel a = AddChannel("Alpha", DemoRule()), b = AddChannel("Beta", DemoRule());
    SaveChannels();
    Drop(a, "bad.txt", {Line("A", 0), "not a measurement", Line("A", 2)});

    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());

    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Error while processing file \"" + a.in + "bad.txt\"")), 1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Expected 5 fields separated by \";\": not a measurement"), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"Alpha\" stopped!"), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"Beta\" stopped!"), 1) << Joined(out);
    // The file stays for the next run; the line before the bad one is saved, the one after
    // it never ran.
    EXPECT_EQ(FileNames(a.in), std::set<std::string>{"bad.txt"});
    EXPECT_EQ(FileNames(a.done), std::set<std::string>{});
    EXPECT_EQ(Saved(a), std::multiset<std::string>{"A-0"});
    EXPECT_EQ(Saved(b), std::multiset<std::string>{});
}

TEST_F(Headless, KilledInsideAFileAndStartedAgainLosesNoRow) {
    constexpr int kLines = 40;
    const Channel c = AddChannel("Slow", DemoRule(30));
    SaveChannels();
    std::multiset<std::string> all;
    for (const std::string tag : {"F1", "F2", "F3"}) {
        const auto lines = Lines(tag, kLines);
        Drop(c, tag + ".txt", lines);
        all.merge(Tags(lines));
    }
    const std::set<std::string> files = {"F1.txt", "F2.txt", "F3.txt"};

    {
        ProgramProcess first(folder, {"--headless"});
        // Killed at the 15th line of the second file it takes (the order is the folder's).
        const auto inSecondFile = [&] {
            return CountContaining(first.Output(), "Processing line \"") >= kLines + 15;
        };
        ASSERT_TRUE(first.WaitUntil(inSecondFile)) << Joined(first.Output()) << Joined(first.Errors());
        first.Signal(SIGKILL);
        EXPECT_EQ(first.WaitForExit(), -1);
    }
    // The kill landed inside a file: one file done, one partly saved and still there.
    EXPECT_EQ(FileNames(c.done).size(), 1u);
    EXPECT_EQ(FileNames(c.in).size(), 2u);
    std::map<std::string, int> perFile;
    for (const std::string& tag : Saved(c)) ++perFile[tag.substr(0, 2)];
    EXPECT_TRUE(std::any_of(perFile.begin(), perFile.end(), [](const auto& f) { return f.second > 0 && f.second < kLines; }))
        << "no file was cut short";

    {
        ProgramProcess second(folder, {"--headless"});
        ASSERT_TRUE(second.WaitUntil([&] { return FileNames(c.done) == files; }))
            << Joined(second.Output()) << Joined(second.Errors());
        EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(second.WaitForExit(), 0) << Joined(second.Errors());
    }
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{});
    // Every line has a row; lines of the interrupted file may have two.
    const std::multiset<std::string> saved = Saved(c);
    for (const std::string& tag : std::set<std::string>(all.begin(), all.end()))
        EXPECT_GE(saved.count(tag), 1u) << tag << " is missing";
    EXPECT_LE(saved.size(), all.size() + kLines);
}

// A start that fails ends the service with status 1 after its messages, so that the
// service manager tries again (a database that comes up after the program at boot).
TEST_F(Headless, AFailedStartEndsTheServiceWithStatusOne) {
    struct Case {
        const char* what;
        std::function<void(ChannelRow&)> spoil;
        const char* monitor;  // on the monitor after the start failed
        const char* box;      // the message box, on standard error
    } cases[] = {
        {"rule missing", [&](ChannelRow& row) { row.ruleFile = Beside("missing.arp"); }, "Error starting channel",
         "Rule File does not exist! Please check the settings for Channel"},
        {"rule does not compile", [&](ChannelRow& row) { std::ofstream(row.ruleFile, std::ios::trunc) << "begin x := ; end."; },
         "Error starting channel", "There are errors in the Rule File"},
        {"repository unreachable", [&](ChannelRow& row) { row.dbName = Beside("nowhere/none.fdb"); },
         "Reason: Firebird in-process: I/O error", "Error connecting to data repository!"},
        // It was cut at the NUL, and the channel moved every file without a row.
        {"rule holds a NUL",
         [&](ChannelRow& row) { std::ofstream(row.ruleFile, std::ios::app | std::ios::binary) << std::string(1, '\0'); },
         "Error starting channel", "holds a NUL byte at Line "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder own("q" + std::to_string(++n));
        AddChannel("Broken" + std::to_string(n), DemoRule());
        c.spoil(LastRow());
        std::string error;
        ASSERT_TRUE(testsupport::WriteChannels(own.File("QUILLON.GDB"), {LastRow()}, &error)) << error;

        ProgramProcess quillon(own, {"--headless"});
        EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
        const QStringList out = quillon.Output();
        EXPECT_EQ(CountContaining(out, c.monitor), 1) << Joined(out);
        EXPECT_EQ(CountContaining(out, "Error starting channel"), 1) << Joined(out);
        EXPECT_EQ(CountContaining(quillon.Errors(), c.box), 1) << Joined(quillon.Errors());
    }
}

TEST_F(Headless, ASettingsDatabaseThatCannotBeOpenedEndsTheServiceWithStatusOne) {
    folder.Remove("QUILLON.GDB");
    ProgramProcess quillon(folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    // A missing one is not made by a start: the reason names the command that makes it.
    EXPECT_EQ(CountContaining(out, "QUILLON.GDB\" could not be opened: The settings database \"" +
                                       QString::fromStdString(folder.File("QUILLON.GDB")) +
                                       "\" does not exist. Run \"quillon --init-home\""),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "connected."), 0) << Joined(out);
    EXPECT_FALSE(fs::exists(folder.File("QUILLON.GDB")));
}

// SIGTERM, SIGINT or "Exit" in the middle of a long file: the worker gets a grace, then
// stops at a line boundary; the file stays and is read whole at the next start; the
// process ends within 10 s.
TEST_F(Headless, AStopInTheMiddleOfALongFileEndsWithinTenSeconds) {
    // Some 20 ms a line: the file would take about 20 s.
    const Channel c = AddChannel("Long", BusyDemoRule(300000));
    SaveChannels();
    const auto lines = Lines("L", 1000);
    const char* ways[] = {"SIGTERM", "SIGINT", "Exit"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        Drop(c, "long.txt", lines);
        ProgramProcess quillon(folder, {"--headless"});
        ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output()) << Joined(quillon.Errors());
        QElapsedTimer stopping;
        stopping.start();
        if (std::string(way) == "SIGTERM")
            quillon.Signal(SIGTERM);
        else if (std::string(way) == "SIGINT")
            quillon.Signal(SIGINT);
        else
            EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(quillon.WaitForExit(15000), 0) << Joined(quillon.Errors());
        EXPECT_LT(stopping.elapsed(), 10000);
        EXPECT_GE(stopping.elapsed(), HeadlessGraceMs() - 500) << "the worker had its grace";
        const QStringList out = quillon.Output();
        EXPECT_EQ(CountContaining(out, QString::fromStdString("Stopped in the middle of file \"" + c.in +
                                                              "long.txt\"; it will be read again from its first line.")),
                  1)
            << Joined(out);
        EXPECT_EQ(FileNames(c.in), std::set<std::string>{"long.txt"});
    }
    EXPECT_EQ(FileNames(c.done), std::set<std::string>{});
}

// A rule that never returns cannot hold the end either: the process ends within 10 s of
// SIGTERM, the file stays.
TEST_F(Headless, ARuleThatNeverReturnsDoesNotHoldTheStop) {
    const Channel c = AddChannel("Endless", "var\n  x: integer;\nbegin\n  x := 0;\n  while x >= 0 do x := (x + 1) mod 1000;\nend.\n");
    SaveChannels();
    Drop(c, "endless.txt", Lines("E", 3));
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output()) << Joined(quillon.Errors());
    QElapsedTimer stopping;
    stopping.start();
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(20000), 0) << Joined(quillon.Errors());
    EXPECT_LT(stopping.elapsed(), 10000);
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{"endless.txt"});
    EXPECT_EQ(CountContaining(quillon.Output(), "Rule of Channel \"Endless\" was aborted at Line "), 1)
        << Joined(quillon.Output());
}

// Initializers that never return ran at Start on the main thread: the service spun and
// neither SIGTERM nor "Exit" reached it. Start now compiles away from the main thread,
// which stays free for them: the process ends within 10 s, with no start failure said.
TEST_F(Headless, InitializersThatNeverReturnDoNotHoldTheStop) {
    const Channel c = AddChannel(
        "Spinning", "function Forever: integer;\nbegin\n  while True do begin end;\nend;\n\nvar n: integer = Forever;\n"
                    "begin\n  SaveResult('MEASUREMENT', ['CHANNEL'], [n]);\nend.\n");
    SaveChannels();
    Drop(c, "waiting.txt", Lines("W", 2));
    const char* ways[] = {"SIGTERM", "Exit"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        ProgramProcess quillon(folder, {"--headless"});
        // The channels start two seconds after the program, later on a loaded machine:
        // Start is in the loop once a thread has spun for a second, which nothing else of
        // a starting program does.
        ASSERT_TRUE(quillon.WaitUntil([&] { return BusiestThreadCpuMs(quillon.Pid()) >= 1000; }))
            << Joined(quillon.Output()) << Joined(quillon.Errors());
        QElapsedTimer stopping;
        stopping.start();
        if (std::string(way) == "SIGTERM")
            quillon.Signal(SIGTERM);
        else
            EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
        EXPECT_EQ(quillon.WaitForExit(15000), 0) << Joined(quillon.Output()) << Joined(quillon.Errors());
        EXPECT_LT(stopping.elapsed(), 10000);
        const QStringList out = quillon.Output();
        EXPECT_EQ(CountContaining(out, "Channel \"Spinning\" stopped!"), 1) << Joined(out);
        EXPECT_EQ(CountContaining(out, "Error starting channel"), 0) << Joined(out);
        EXPECT_EQ(CountContaining(out, "Channel \"Spinning\" started!"), 0) << Joined(out);
        EXPECT_TRUE(quillon.Errors().isEmpty()) << Joined(quillon.Errors());
    }
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{"waiting.txt"});
    EXPECT_TRUE(Saved(c).empty());
}

// A repository server that stops answering in the middle of a statement cannot hold the
// end: the process ends within 10 s of SIGTERM (its statement would wait a minute), says
// so on standard error, and the file stays.
TEST_F(Headless, AServerThatStopsAnsweringDoesNotHoldTheStop) {
    const auto server = testsupport::TestMySql();
    if (!server) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    if (!tvSc::Bind()) GTEST_SKIP() << "libtvSecurity.so is not built";
    const std::string schema = "quillon_hang_" + std::to_string(getpid());
    const auto statement = [&](const std::string& database, const std::string& sql) {
        const int32_t h = tvDa::ConnectDB(database.c_str(), server->user.c_str(), server->password.c_str(), nullptr, 1);
        const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
        if (h >= 0) tvDa::DisconnectDB(h);
        return ok;
    };
    const std::string at = server->host + "/" + std::to_string(server->port);
    ASSERT_TRUE(statement(server->database, "CREATE DATABASE " + schema));
    ASSERT_TRUE(statement(at + ":" + schema,
                          "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), FREQUENCY_HZ DOUBLE, "
                          "LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)"));
    testsupport::TcpRelay relay(server->port);
    ASSERT_GT(relay.Port(), 0);

    const Channel c = AddChannel("Hanging", DemoRule());
    LastRow().dbType = "MySQL";
    LastRow().dbServerName = "127.0.0.1/" + std::to_string(relay.Port());
    LastRow().dbName = schema;
    LastRow().dbUserName = server->user;
    LastRow().dbPassword = tvSc::Encrypt(server->password).value_or("");
    SaveChannels();
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    relay.Hold(true);
    Drop(c, "hang.txt", Lines("H", 5));
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output());
    QElapsedTimer stopping;
    stopping.start();
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(30000), 0) << Joined(quillon.Errors());
    EXPECT_LT(stopping.elapsed(), 10000);
    EXPECT_EQ(CountContaining(quillon.Errors(), "did not end within 10 seconds of the stop"), 1)
        << Joined(quillon.Errors());
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{"hang.txt"});
    relay.Hold(false);
    EXPECT_TRUE(statement(server->database, "DROP DATABASE " + schema));
}

// A monitor that nobody reads (standard output never drained) neither stops the road
// (until megabytes of lines wait) nor the stop: the process ends on SIGTERM, also while a
// worker waits for room for its lines, and what could not be written is given up with
// one line on standard error.
TEST_F(Headless, AMonitorNobodyReadsNeitherHoldsTheRoadNorTheStop) {
    const Channel c = AddChannel("Loud", "begin\nend.\n");
    SaveChannels();
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; ++i) lines.push_back("a line of the monitor that nobody reads, number " + std::to_string(i));
    Drop(c, "loud.txt", lines);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string errors = Beside("stderr.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], 1);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        close_range(3, ~0U, 0);
        unsetenv("LD_LIBRARY_PATH");
        unsetenv("QUILLON_HOME");
        execl(folder.Executable().c_str(), "quillon", "--headless", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);  // out[0] stays open and is never read
    // The whole file goes through although the pipe (64 KiB) filled long ago.
    testsupport::WaitFor([&] { return !FileNames(c.done).empty(); }, 60000);
    EXPECT_EQ(FileNames(c.done), std::set<std::string>{"loud.txt"});
    // More lines than the buffer takes: the worker ends up waiting for room, asleep on one
    // futex for good while it has the file open.
    std::vector<std::string> more;
    for (int i = 0; i < 150000; ++i) more.push_back(lines[static_cast<size_t>(i % 20000)] + " and then some more text");
    Drop(c, "louder.txt", more);
    std::string asleep;
    EXPECT_TRUE(testsupport::WaitFor([&] {
        const std::string now = FutexSleep(child, "ch Loud");
        const bool still = !now.empty() && now == asleep;
        asleep = now;
        return still && HoldsOpen(child, "louder.txt");
    }, 60000)) << "the worker never waited for room";
    QElapsedTimer stopping;
    stopping.start();
    kill(child, SIGTERM);
    int status = 0;
    const bool ended = testsupport::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 15000);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(out[0]);
    ASSERT_TRUE(ended) << "SIGTERM did not end the process";
    EXPECT_LT(stopping.elapsed(), 10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string stderrText = ReadFile(errors);
    EXPECT_NE(stderrText.find("monitor lines could not be written to standard output and were given up"),
              std::string::npos)
        << stderrText;
}

// Monitor lines are written in bunches, not one write per line.
TEST_F(Headless, MonitorLinesAreNotWrittenOneByOne) {
    const Channel c = AddChannel("Quiet", "begin\nend.\n");
    SaveChannels();
    Drop(c, "quiet.txt", Lines("Q", 4000));
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitUntil([&] { return !FileNames(c.done).empty(); }, 60000)) << Joined(quillon.Errors());
    ASSERT_TRUE(quillon.WaitForOutput("Completed processing file"));
    const long writes = WriteCalls(quillon.Pid());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    const int monitorLines = CountContaining(quillon.Output(), "Processing line");
    EXPECT_EQ(monitorLines, 4000);
    // Write calls of the whole process so far (the settings database's included).
    EXPECT_LT(writes, monitorLines / 4) << writes << " write calls for " << monitorLines << " lines";
}

// The unit's keys; a key given twice keeps its last value, as systemd reads it.
std::map<std::string, std::string> UnitKeys() {
    std::map<std::string, std::string> keys;
    std::istringstream unit(ReadFile(testsupport::SourceDir() + "/packaging/quillon.service"));
    for (std::string line; std::getline(unit, line);)
        if (const auto eq = line.find('='); eq != std::string::npos && line[0] != '#')
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    return keys;
}

TEST(ServiceUnit, RestartsTheProgramAfterAFailedRun) {
    auto keys = UnitKeys();
    EXPECT_EQ(keys["Restart"], "on-failure");
    EXPECT_EQ(keys["RestartSec"], "30");
    EXPECT_NE(keys["ExecStart"].find("quillon --headless"), std::string::npos) << keys["ExecStart"];
    // The program ends within 10 s of SIGTERM; the manager kills it 20 s after the stop.
    EXPECT_EQ(keys["TimeoutStopSec"], "20");
}

// The monitor lines of the lines "Processing line" of `c`'s file `name` in `out` (their
// CHANNEL tags in order), and how that file ended: the count of "Completed processing file"
// and of "Stopped in the middle of file" lines for it.
struct FileRun {
    std::vector<std::string> tags;
    int completed = 0, stopped = 0;
};
FileRun RunOf(const QStringList& out, const Channel& c, const std::string& name) {
    FileRun run;
    const QRegularExpression processing(R"(Processing line "[^;]*;([^;]*);)");
    for (const QString& line : out) {
        if (const auto match = processing.match(line); match.hasMatch())
            run.tags.push_back(match.captured(1).toStdString());
        run.completed += line.contains(QString::fromStdString("Completed processing file \"" + c.in + name + "\""));
        run.stopped += line.contains(QString::fromStdString("Stopped in the middle of file \"" + c.in + name + "\""));
    }
    return run;
}

// A stop in the middle of a long file with "Commit per file": every line the worker ran
// before and after the stop is on the monitor, in order, and the file ends with exactly
// one line that says how (here: stopped in the middle, its rows rolled back).
TEST_F(Headless, AStopInAFileShowsEveryLineInOrderAndHowTheFileEnded) {
    constexpr int kLines = 100000;
    const Channel c = AddChannel("Many", DemoRule());
    SaveChannels();
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nCommit per file=1\n");
    Drop(c, "many.txt", Lines("M", kLines));
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(20000), 0) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    const FileRun run = RunOf(out, c, "many.txt");
    ASSERT_FALSE(run.tags.empty());
    for (size_t i = 0; i < run.tags.size(); ++i)
        ASSERT_EQ(run.tags[i], "M-" + std::to_string(i)) << "line " << i << " of " << run.tags.size();
    EXPECT_EQ(run.completed + run.stopped, 1) << out.mid(out.size() - 5).join('\n').toStdString();
    EXPECT_EQ(CountContaining(out, "monitor lines were not written"), 0);
    if (run.stopped == 1) {
        EXPECT_EQ(Saved(c), std::multiset<std::string>{});
        EXPECT_EQ(FileNames(c.in), std::set<std::string>{"many.txt"});
    } else {
        EXPECT_EQ(run.tags.size(), static_cast<size_t>(kLines));
        EXPECT_EQ(Saved(c).size(), static_cast<size_t>(kLines));
    }
}

// "Max line length": a longer line fails its file (status 1, the file stays) with its
// number, and a long line within the limit is echoed by its first 1000 characters.
TEST_F(Headless, ALineLongerThanTheLimitFailsItsFileAndLongLinesAreEchoedShort) {
    const Channel c = AddChannel("Long", "begin\nend.\n");
    SaveChannels();
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nMax line length=4096\n");
    const std::string within = "w" + std::string(2999, 'x');
    Drop(c, "a.txt", {"short", within});
    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Completed processing file \"" + c.in + "a.txt\"")))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    Drop(c, "b.txt", {"short", std::string(5000, 'y'), "after"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    const QString echoed = QString::fromStdString("Processing line \"" + within.substr(0, 1000) +
                                                  "\xE2\x80\xA6 (3000 bytes)\"");
    EXPECT_EQ(CountContaining(out, echoed), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Line 2 of file \"" + c.in +
                                                          "b.txt\" is longer than 4096 bytes.")),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "yyyy"), 0) << "the line too long is not echoed";
    EXPECT_EQ(CountContaining(out, "Processing line \"after\""), 0);
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{"b.txt"});
}

// Names and lines print every control byte written out: a name with a line feed and one
// with the two characters \n print apart, and no ESC reaches the terminal.
TEST_F(Headless, ControlBytesInNamesAndLinesAreWrittenOut) {
    const Channel c = AddChannel("Names", "begin\nend.\n");
    SaveChannels();
    Drop(c, "a\nb.txt", {"one"});
    Drop(c, "a\\nb.txt", {"two\x1b[2Jthree"});
    ProgramProcess quillon(folder, {"--headless"});
    const auto both = [&] { return CountContaining(quillon.Output(), "Completed processing file") == 2; };
    ASSERT_TRUE(quillon.WaitUntil(both)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Processing file \"" + c.in + "a\\nb.txt\"")), 1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, QString::fromStdString("Processing file \"" + c.in + "a\\\\nb.txt\"")), 1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Processing line \"two\\x1B[2Jthree\""), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, QString(QChar(0x1b))), 0);
}

// A process of the user `name` that holds every inotify instance the user may have, so
// that a program of that user cannot watch a folder; ended by SIGKILL. -1 on failure.
pid_t HoldInotifyInstancesOf(const std::string& name);

// Ends such a process when it goes.
struct InotifyHolder {
    pid_t pid = -1;
    ~InotifyHolder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

pid_t HoldInotifyInstancesOf(const std::string& name) {
    const passwd* user = getpwnam(name.c_str());
    int ready[2];
    if (user == nullptr || pipe(ready) != 0) return -1;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const pid_t test = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
        // It goes with the test (the change of user cleared an earlier request): left
        // behind, it would keep the user blind and the users' lock held for every later run.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(1);
        while (inotify_init1(IN_CLOEXEC) >= 0) {
        }
        const char done = 'x';
        if (write(ready[1], &done, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char done = 0;
    const bool held = pid > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (pid > 0 && !held) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

// True when the process `pid` has an inotify watch on `folder`, as its fdinfo tells.
bool WatchesFolder(pid_t pid, const std::string& folder) {
    struct stat info {};
    if (pid <= 0 || stat(folder.c_str(), &info) != 0) return false;
    std::ostringstream inode;
    inode << "ino:" << std::hex << info.st_ino << " ";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fdinfo", ec)) {
        std::istringstream lines(ReadFile(entry.path().string()));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("inotify wd:", 0) == 0 && line.find(inode.str()) != std::string::npos) return true;
    }
    return false;
}

// A writer of another user who holds its file open, with a pause longer than the quiet
// time, while the program runs as a third user that owns neither the file nor may take a
// lease on it: the file is taken only once the writer has closed it, every line loaded.
TEST_F(Headless, AFileOfAnotherUserIsTakenOnlyOnceItsWriterClosedIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer and the program as other users";
    const std::string writer = "quillon-t-writer", loader = "quillon-t-loader";
    ASSERT_TRUE(testsupport::EnsureSystemUser(writer) && testsupport::EnsureSystemUser(loader));
    // The blind case takes every inotify instance of the loader: another run of this test
    // on the machine must neither take them while a case here watches, nor free one while
    // the blind case here must find none.
    const testsupport::SystemUsersLock users;
    ASSERT_TRUE(users.Held());
    const Channel c = AddChannel("Others", DemoRule());
    SaveChannels();
    const auto lines = Lines("W", 200);
    {
        std::ofstream first(Beside("first.part"), std::ios::binary), second(Beside("second.part"), std::ios::binary);
        for (int i = 0; i < 200; ++i) (i < 100 ? first : second) << lines[static_cast<size_t>(i)] << "\n";
    }
    // The loader owns the program folder, the processed folder, the repository and its lock
    // folder; the scanned folder is everybody's to write; the data file is the writer's.
    const std::string lock = Beside("fblock");
    fs::create_directories(lock);
    fs::create_directories(c.done);
    const std::string q = "'", sp = "' '";
    ASSERT_EQ(testsupport::Run("chmod 0755 '" + folder.Root() + "' && chmod 0644 '" + Beside("first.part") + sp +
                               Beside("second.part") + "' && chmod 0777 '" + c.in +
                               "' && chown -R " + loader + " '" + folder.Path() + sp + c.done + sp + c.repository +
                               sp + lock + q),
              0);
    // As the window form runs on other users' files (no lease: inotify), as the service
    // unit runs (CAP_LEASE: the lease), with a writer that opened its file before the
    // program started (no lease, and the watch has seen nothing of it: the longer quiet
    // time holds it until the writer's next change, after which the watch knows), and
    // where the folder cannot be watched at all (the user's inotify instances are all
    // taken: the longer quiet time alone, said once).
    struct Case {
        const char* name;
        bool capability, writerFirst, blind;
    } cases[] = {{"watched.txt", false, false, false},
                 {"leased.txt", true, false, false},
                 {"before.txt", false, true, false},
                 {"blind.txt", false, false, true}};
    std::multiset<std::string> expected;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string file = c.in + k.name;
        // One open for the whole file: 100 lines, a pause, 100 lines, close.
        const std::string writing = "runuser -u " + writer + " -- sh -c 'exec 3>\"$0\"; cat \"$1\" >&3; sleep " +
                                    (k.writerFirst ? "4" : "1.5") + "; cat \"$2\" >&3; exec 3>&-' '" + file + sp +
                                    Beside("first.part") + sp + Beside("second.part") + q;
        if (k.writerFirst) {
            ASSERT_EQ(testsupport::Run(writing + " &"), 0);
            // The writer has opened the file and written its first half before the
            // program starts: the watch must not see it begin.
            const auto half = fs::file_size(Beside("first.part"));
            ASSERT_TRUE(testsupport::WaitFor([&] {
                std::error_code ec;
                return fs::file_size(file, ec) == half;
            }));
        }
        InotifyHolder holder;
        if (k.blind) {
            holder.pid = HoldInotifyInstancesOf(loader);
            ASSERT_GT(holder.pid, 0);
        }
        RunAs as;
        as.user = loader;
        as.leaseCapability = k.capability;
        as.environment = {{"FIREBIRD_LOCK", lock}};
        ProgramProcess quillon(folder, {"--headless"}, as);
        ASSERT_TRUE(quillon.WaitForOutput(kStarted)) << Joined(quillon.Output()) << Joined(quillon.Errors());
        // The worker begins its watch on its own thread, after the start is said: a writer
        // who began before would be unseen and held by the longer quiet time instead.
        if (!k.blind) {
            ASSERT_TRUE(quillon.WaitUntil([&] { return WatchesFolder(quillon.ProgramPid(), c.in); }))
                << Joined(quillon.Output()) << Joined(quillon.Errors());
        }
        if (!k.writerFirst) {
            ASSERT_EQ(testsupport::Run(writing), 0);
        }
        ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Completed processing file \"" + file + "\"")))
            << Joined(quillon.Output()) << Joined(quillon.Errors());
        // The program ends (runuser with it) before the next case begins: its inotify
        // instance must be free before the blind case takes all of them.
        quillon.Signal(SIGTERM);
        EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
        ASSERT_FALSE(quillon.Running());
        EXPECT_EQ(CountContaining(quillon.Output(), "Processing file"), 1) << Joined(quillon.Output());
        EXPECT_EQ(CountContaining(quillon.Output(), "Channel \"Others\" cannot see who writes its files; a file is "
                                                    "taken once it has not changed for 10 s."),
                  k.blind ? 1 : 0)
            << Joined(quillon.Output());
        expected.merge(Tags(lines));
        EXPECT_EQ(Saved(c), expected);
        EXPECT_EQ(FileNames(c.done).count(k.name), 1u);
    }
}

// The unit runs as the user its sysusers.d file creates, without a way to gain
// privileges and with a /tmp of its own: checked by systemd's own tools on a scratch root.
TEST(ServiceUnit, RunsAsItsOwnUnprivilegedUser) {
    auto keys = UnitKeys();
    EXPECT_EQ(keys["User"], "quillon");
    EXPECT_EQ(keys["NoNewPrivileges"], "yes");
    EXPECT_EQ(keys["PrivateTmp"], "yes");
    // One capability: read leases on files of other owners, to see their writers.
    EXPECT_EQ(keys["AmbientCapabilities"], "CAP_LEASE");
    EXPECT_EQ(keys["CapabilityBoundingSet"], "CAP_LEASE");
    if (testsupport::Run("command -v systemd-sysusers >/dev/null && command -v systemd-analyze >/dev/null") != 0)
        GTEST_SKIP() << "systemd's tools are not installed";

    testsupport::TempDir root;
    for (const char* folder : {"/etc/systemd/system", "/usr/lib/sysusers.d", "/opt/quillon"})
        fs::create_directories(root.Path() + folder);
    fs::copy_file(testsupport::SourceDir() + "/packaging/sysusers.d/quillon.conf",
                  root.Path() + "/usr/lib/sysusers.d/quillon.conf");
    fs::copy_file(testsupport::SourceDir() + "/packaging/quillon.service",
                  root.Path() + "/etc/systemd/system/quillon.service");
    ASSERT_EQ(testsupport::Run("systemd-sysusers --root='" + root.Path() + "' >/dev/null 2>&1"), 0);
    const std::string passwd = "\n" + ReadFile(root.File("etc/passwd"));
    EXPECT_NE(passwd.find("\nquillon:x:"), std::string::npos) << passwd;
    EXPECT_EQ(passwd.find("\nquillon:x:0:"), std::string::npos) << "quillon must not be root";

    const std::string report = root.File("security.txt");
    testsupport::Run("systemd-analyze security --offline=true --root='" + root.Path() + "' quillon.service >'" +
                     report + "' 2>&1");
    const std::string review = ReadFile(report);
    for (const char* passed : {"\xe2\x9c\x93 User=/DynamicUser=", "\xe2\x9c\x93 NoNewPrivileges=", "\xe2\x9c\x93 PrivateTmp="})
        EXPECT_NE(review.find(passed), std::string::npos) << passed << "\n" << review;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
