// `quillon --headless` stopped in the middle of its work (a long file, a rule or an
// initializer that never returns, a server that stops answering, a monitor nobody reads),
// and the monitor's output: lines in bunches, every line of a stopped file in order, long
// lines and control bytes written out.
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
#include "HeadlessKit.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "TcpRelay.h"
#include "WaitFor.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;
using namespace testsupport::headless;
using testsupport::ProgramProcess;
using testsupport::RunAs;
using testsupport::RunToEnd;

namespace {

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

// The workers' grace on a service stop.
constexpr int HeadlessGraceMs() { return 5000; }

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

}  // namespace
