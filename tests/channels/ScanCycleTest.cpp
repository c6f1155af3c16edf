// The scan cycle of a real channel: the demo rule through the real executor, files in a
// real folder, rows in a real repository. What the repository takes part in runs against
// a Firebird file, the same file through the test Firebird server, and the test MariaDB
// server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ChannelKit.h"
#include "FolderWatch.h"
#include "MessageLine.h"
#include "ScanControl.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
#include "TextLineReader.h"

using namespace quillon;

namespace {

class ScanCycleWithRepository : public testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    }
};

INSTANTIATE_TEST_SUITE_P(Repository, ScanCycleWithRepository, AllRepositories(), testing::PrintToStringParamName());

}  // namespace

// Three lines of a.TXT end in CR LF, CR and LF. The empty line after each break gives no line, and
// the bytes after the NUL are never read. That leaves three rows and three "Processing line"
// messages.
TEST_P(ScanCycleWithRepository, TakesMatchingFilesSplitsLinesAndMovesThem) {
    ChannelFixture f(GetParam());
    // The channel is expected to take a.TXT but leave other.csv, so the name match ignores the
    // case of the extension but not a different extension.
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    // CR LF, lone CR and lone LF end lines; empty lines are skipped; nothing after a NUL.
    f.WriteInput("a.TXT", DemoLine(1) + "\r\n\r\n" + DemoLine(2) + "\r" + DemoLine(3) + "\n\n" +
                              std::string("\0junk;that;is;not;read\n", 23));
    f.WriteInput("empty.txt", "");
    // A file that holds only line breaks gives no line at all, yet it still counts as processed
    // and is moved.
    f.WriteInput("breaks.txt", "\r\n\n\r\r");
    f.WriteInput("other.csv", DemoLine(4));
    // A directory whose name matches the pattern must stay in the scanned folder; only regular
    // files are taken.
    mkdir(f.dir.File("in/x.txt").c_str(), 0777);

    ASSERT_TRUE(channel->Start().Ok());
    EXPECT_TRUE(channel->Running());
    // The wait names only the three files that move; other.csv and the x.txt directory never
    // leave, so waiting on them would time out.
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.TXT") && f.InProcessed("empty.txt") && f.InProcessed("breaks.txt"); }));
    // Stopping and then waiting for the worker makes sure no pass is still running when rows and
    // lines are counted.
    channel->Stop();
    channel->WaitForWorker();

    EXPECT_EQ(f.Rows(), 3);
    EXPECT_EQ(CountLines(f.host, "Processing line"), 3);
    EXPECT_TRUE(f.HasLine("Processing line \"" + DemoLine(2) + "\""));
    EXPECT_TRUE(f.InScanned("other.csv"));
    EXPECT_TRUE(f.InScanned("x.txt"));
    const std::string empty = f.dir.File("in/empty.txt");
    const int processing = f.LineIndex("Processing file \"" + empty + "\"");
    ASSERT_GE(processing, 0);
    // An empty file has no line messages, so its completion line comes directly after the line
    // that begins it.
    EXPECT_EQ(f.host.lines[static_cast<size_t>(processing) + 1], "Completed processing file \"" + empty + "\"");
    // After the worker ends, both connections are released, which shows as -1.
    EXPECT_EQ(channel->SettingsConnection(), -1);
    EXPECT_EQ(channel->RepositoryConnection(), -1);
}

TEST_P(ScanCycleWithRepository, RuleErrorAtLineThreeKeepsTwoRowsAndTheFileAndStopsEveryChannel) {
    ChannelFixture f(GetParam());
    TChannelObj* failing = f.AddChannel("demo.arp", DemoRule());
    TChannelObj* other = f.AddChannel("demo2.arp", DemoRule());
    // The second channel gets a folder of its own, so only the failing channel can pick up
    // bad.txt.
    ChangeSettings(*other, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("other/"); });
    mkdir(other->Settings().ScannedLocation.c_str(), 0777);
    // The third line does not parse, so the rule fails there, after two lines have already been
    // saved.
    f.WriteInput("bad.txt", DemoLine(1) + "\n" + DemoLine(2) + "\nnot a measurement\n" + DemoLine(3) + "\n");

    ASSERT_TRUE(other->Start().Ok());
    ASSERT_TRUE(failing->Start().Ok());
    // The second channel also ends, because a file failure stops every channel and not only the
    // one that failed.
    ASSERT_TRUE(f.WaitFor([&] { return !failing->WorkerActive() && !other->WorkerActive(); }));

    EXPECT_EQ(f.Rows(), 2);
    EXPECT_TRUE(f.InScanned("bad.txt"));
    EXPECT_FALSE(failing->Running());
    EXPECT_FALSE(other->Running());
    // Exactly one stop is reported to the host for both channels together, with the cause
    // FileFailed.
    ASSERT_EQ(f.host.stops, std::vector<StopCause>{StopCause::FileFailed});
    const std::string path = f.dir.File("in/bad.txt");
    const int lastLine = f.LineIndex("Processing line \"not a measurement\"");
    const int error = f.LineIndex("Error while processing file \"" + path + "\"");
    const int reason = f.LineIndex("Expected 5 fields");
    const int stopped = f.LineIndex("Channel \"C0\" stopped!");
    ASSERT_GE(lastLine, 0);
    EXPECT_LT(stopped, error) << "the stop-all action runs before the queued lines are flushed";
    EXPECT_LT(lastLine, error);
    // The rule's reason is the line directly after the error line.
    EXPECT_EQ(reason, error + 1);
    // Every message reaches the monitor after the stop too: the file ends with its
    // completion line, after the reason.
    EXPECT_EQ(f.LineIndex("Completed processing file \"" + path + "\""), reason + 1);
    EXPECT_TRUE(!failing->HasPendingMessages());
    EXPECT_EQ(failing->RepositoryConnection(), -1);
}

TEST_P(ScanCycleWithRepository, CompileFailureAtAFileKeepsTheFileAndStopsEveryChannel) {
    ChannelFixture f(GetParam());
    TChannelObj* failing = f.AddChannel("demo.arp", DemoRule());
    TChannelObj* other = f.AddChannel("demo2.arp", DemoRule());
    ChangeSettings(*other, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("other/"); });
    mkdir(other->Settings().ScannedLocation.c_str(), 0777);
    ASSERT_TRUE(other->Start().Ok());
    ASSERT_TRUE(failing->Start().Ok());
    // The rule compiled at Start; the compile at the file's first line now reads the
    // Pascal text as Basic. The worker does not touch the executor while the folder is
    // empty.
    ASSERT_TRUE(failing->SetRuleSyntax("BasicScript"));
    // A separate executor compiles the same rule text as Basic, so the test learns the expected
    // line, character and located reason instead of fixing them in the code.
    TdmScriptExecutor probe;
    ASSERT_TRUE(probe.SetSyntaxType("BasicScript"));
    const Status compiled = probe.Compile(RuleTextFromLines(SplitTextLines(DemoRule())));
    ASSERT_FALSE(compiled.Ok());
    const int32_t errLine = compiled.line, errChar = compiled.character;
    const std::string reason = compiled.Located();

    testing::internal::CaptureStderr();
    f.WriteInput("a.txt", DemoLine(1) + "\n" + DemoLine(2) + "\n");
    // The wait's result is kept and asserted only after GetCapturedStderr, so the capture of
    // stderr always ends, even if the wait times out.
    const bool ended = f.WaitFor([&] { return !failing->WorkerActive() && !other->WorkerActive(); });
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);

    const std::string path = f.dir.File("in/a.txt");
    EXPECT_NE(shown.find("Error in Rule File '" + failing->Settings().RuleFile + "' at Line " + std::to_string(errLine) +
                         ", Char " + std::to_string(errChar) + " when processing content \"" + DemoLine(1) + "\"!"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(f.InScanned("a.txt"));
    // The compile failed at the first line, so no row was saved.
    EXPECT_EQ(f.Rows(), 0);
    EXPECT_FALSE(failing->Running());
    EXPECT_FALSE(other->Running());
    ASSERT_EQ(f.host.stops, std::vector<StopCause>{StopCause::FileFailed});
    // This is the whole monitor output in order. Both stop lines come between the first line and
    // the error, and the completion line comes last.
    const std::vector<std::string> expected = {
        "Processing file \"" + path + "\"",
        "Processing line \"" + DemoLine(1) + "\"",
        "Channel \"C0\" stopped!",
        "Channel \"C1\" stopped!",
        "Error while processing file \"" + path + "\"",
        reason,
        // The begun file ends with its completion line, also after the stop.
        "Completed processing file \"" + path + "\"",
    };
    EXPECT_EQ(f.host.lines, expected);
    EXPECT_TRUE(!failing->HasPendingMessages());
}

TEST_P(ScanCycleWithRepository, EachStartFailureHasItsMessage) {
    // Each case has a label, a `spoil` step that breaks one setting before Start, and a piece of
    // text that the stderr output must contain.
    struct Case {
        const char* name;
        std::function<void(ChannelFixture&, TChannelObj&)> spoil;
        const char* message;
    } cases[] = {
        {"repository", [](ChannelFixture& f, TChannelObj& c) { ChangeSettings(c, [&](ChannelSettings& s) { s.DBName = f.MissingDatabase(); }); },
         "Error connecting to data repository!"},
        {"scanned", [](ChannelFixture& f, TChannelObj& c) { ChangeSettings(c, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("nowhere/"); }); },
         "Scanned Location must be a valid directory!"},
        {"processed", [](ChannelFixture& f, TChannelObj& c) { ChangeSettings(c, [&](ChannelSettings& s) { s.ProcessedLocation = f.dir.File("no/parent/"); }); },
         "Failed to create folder for Processed Location!"},
        {"rule missing", [](ChannelFixture& f, TChannelObj& c) { ChangeSettings(c, [&](ChannelSettings& s) { s.RuleFile = f.dir.File("none.arp"); }); },
         "Rule File does not exist!"},
        {"rule empty", [](ChannelFixture& f, TChannelObj& c) { std::ofstream(c.Settings().RuleFile, std::ios::trunc); (void)f; },
         "' is empty!"},
        {"syntax", [](ChannelFixture&, TChannelObj& c) { std::ofstream(c.Settings().RuleFile, std::ios::trunc) << "begin\n  LogEvent('a');\n  x := ;\nend.\n"; },
         "' at Line 3, Char "},
        // A channel that logs writes ExePath + Description + ".log".
        {"log above", [](ChannelFixture&, TChannelObj& c) { ChangeSettings(c, [](ChannelSettings& s) { s.Logged = true; s.Description = "../escaped"; }); },
         "Channel description \"../escaped\" cannot name a log file!"},
        {"log below", [](ChannelFixture&, TChannelObj& c) { ChangeSettings(c, [](ChannelSettings& s) { s.Logged = true; s.Description = "sub/x"; }); },
         "Channel description \"sub/x\" cannot name a log file!"},
    };
    for (const Case& c : cases) {
        // Every case builds a fresh fixture, so one case's spoiled setting cannot leak into the
        // next.
        ChannelFixture f(GetParam());
        TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
        c.spoil(f, *channel);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(StartChannel(*channel, f.host).Ok()) << c.name;
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.name << ": " << shown;
        // A connection that failed has the data-access library's reason on the monitor.
        if (std::string(c.name) == "repository") {
            EXPECT_EQ(f.host.lines.size(), 1u) << c.name;
            EXPECT_EQ(f.LineIndex("Reason: "), 0) << c.name;
            if (!f.host.lines.empty()) {
                // The reason comes from the backend. A missing MariaDB database reports an unknown
                // database; a missing Firebird file reports an I/O error.
                EXPECT_NE(f.host.lines[0].find(GetParam() == RepositoryKind::MariaDb ? "Unknown database" : "I/O error"),
                          std::string::npos) << f.host.lines[0];
            }
        }
        EXPECT_FALSE(channel->Running());
        EXPECT_FALSE(channel->WorkerActive());
        // Calling Stop after a failed Start must still leave both connections released.
        channel->Stop();
        EXPECT_EQ(channel->SettingsConnection(), -1) << c.name;
        EXPECT_EQ(channel->RepositoryConnection(), -1) << c.name;
    }
}

TEST_P(ScanCycleWithRepository, FirstPassComesAfterTheScanInterval) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    // With a 700 ms interval, the first pass must not run at Start but only one interval later.
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 700; });
    f.WriteInput("a.txt", DemoLine(1));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing file"); }));
    // The bound of 650 allows 50 ms of slack under the 700 ms interval.
    EXPECT_GE(timer.elapsed(), 650);
}

TEST_P(ScanCycleWithRepository, StopFinishesTheFileSkipsTheRestAndReleasesAfterTheWorker) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("slow.arp", SlowDemoRule());
    std::string lines;
    // Each of the two files gets eight lines, so one whole file gives 8 rows.
    for (int i = 0; i < 8; ++i) lines += DemoLine(i) + "\n";
    f.WriteInput("one.txt", lines);
    f.WriteInput("two.txt", lines);
    ASSERT_TRUE(channel->Start().Ok());
    // This waits until the first file has begun, so the stop below lands inside the pass.
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));

    // Stop returns at once. The worker still runs to the end of its current file and keeps the
    // repository connection until then.
    channel->Stop();
    EXPECT_FALSE(channel->Running());
    EXPECT_TRUE(channel->WorkerActive());
    EXPECT_GE(channel->RepositoryConnection(), 0) << "released while the worker still used it";
    // A new Start waits for the worker of the stopped run.
    ASSERT_TRUE(channel->Start().Ok());
    EXPECT_EQ(f.Rows(), 8);
    // Exactly one of the two files was moved, because the stop skipped the rest of that pass.
    EXPECT_EQ(f.InProcessed("one.txt") + f.InProcessed("two.txt"), 1) << "the rest of the pass was skipped";
    // The completion line queued after the stop comes out with the next run's flushes.
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Completed processing file") == 2; }));
    EXPECT_TRUE(f.InProcessed("one.txt") && f.InProcessed("two.txt"));
    channel->Stop();
    channel->WaitForWorker();
    // There are 16 rows: 8 lines in each of 2 files.
    EXPECT_EQ(f.Rows(), 16);
    EXPECT_EQ(channel->RepositoryConnection(), -1);
}

TEST(ScanCycle, DestroyingAChannelWithAnEndlessRuleAbortsIt) {
    ChannelFixture f;
    // The rule never returns on the first line, so the worker can end only when the run is
    // aborted.
    TChannelObj* channel = f.AddChannel("endless.arp", "begin\n  while true do begin end;\nend.\n");
    f.WriteInput("a.txt", DemoLine(1));
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));
    QElapsedTimer timer;
    timer.start();
    // Clear destroys the channels. Destroying a channel waits for the abort grace period and then
    // aborts the rule.
    f.channels.Clear();
    EXPECT_LT(timer.elapsed(), 10000);
    // The 100 ms below the grace period allows for timer slack; the 10 s limit above shows the
    // abort actually happened.
    EXPECT_GE(timer.elapsed(), static_cast<qint64>(TChannelObj::kAbortGraceMs) - 100);
    EXPECT_TRUE(f.InScanned("a.txt"));
}

TEST_P(ScanCycleWithRepository, CommitPerFileLeavesNoRowOfAFileThatFailedOrWasStopped) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.Options.CommitPerFile = true; });
    const std::string good = DemoLine(1) + "\n" + DemoLine(2) + "\n" + DemoLine(3) + "\n" + DemoLine(4) + "\n";

    // A rule error at line 3: lines 1 and 2 are rolled back with the file, which stays.
    f.WriteInput("a.txt", DemoLine(1) + "\n" + DemoLine(2) + "\nnot a measurement\n" + DemoLine(4) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return !channel->WorkerActive(); }));
    EXPECT_EQ(f.host.stops, std::vector<StopCause>{StopCause::FileFailed});
    EXPECT_TRUE(f.InScanned("a.txt"));
    EXPECT_EQ(f.Rows(), 0);
    // Mended, it is loaded whole, once.
    f.WriteInput("a.txt", good);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.txt"); }));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 4);

    // A stop in the middle of a file rolls its rows back too.
    std::ofstream(channel->Settings().RuleFile, std::ios::binary | std::ios::trunc) << SlowDemoRule();
    constexpr int kLines = 100;
    std::string lines;
    for (int i = 0; i < kLines; ++i) lines += DemoLine(i) + "\n";
    f.WriteInput("long.txt", lines);
    // Lines counted before this Start are subtracted, so the wait sees only lines of this run.
    const int linesBefore = CountLines(f.host, "Processing line");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") >= linesBefore + 2; }));
    channel->Stop();
    // After Stop, RequestStopInFile makes the worker leave the file before its end instead of
    // finishing it.
    channel->RequestStopInFile();
    channel->WaitForWorker();
    EXPECT_TRUE(f.HasLine("Stopped in the middle of file"));
    EXPECT_TRUE(f.InScanned("long.txt"));
    // The row count is still 4, so the rows of the partly read file were rolled back.
    EXPECT_EQ(f.Rows(), 4);
    std::ofstream(channel->Settings().RuleFile, std::ios::binary | std::ios::trunc) << DemoRule();
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("long.txt"); }));
    channel->Stop();
    channel->WaitForWorker();
    // 4 rows from the mended file plus 100 from the long file, which was read again from its
    // start.
    EXPECT_EQ(f.Rows(), 4 + kLines);
}

TEST(ScanCycle, PassesComeScanIntervalApartAndAStopEndsALongWaitAtOnce) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    // Passes come every 400 ms.
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 400; });
    f.WriteInput("a.txt", DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing file"); }));
    QElapsedTimer timer;
    timer.start();
    f.WriteInput("b.txt", DemoLine(2) + "\n");
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing file") == 2; }));
    // b.txt was written just after a pass began, so it must wait for the next pass; 300 ms leaves
    // slack under the 400 ms interval.
    EXPECT_GE(timer.elapsed(), 300) << "b.txt waits for the next pass";
    channel->Stop();
    channel->WaitForWorker();

    // With an interval of one hour, a Stop has to wake the sleeping worker, or WaitForWorker would
    // block for that hour.
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 3600 * 1000; });
    ASSERT_TRUE(channel->Start().Ok());
    timer.restart();
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_LT(timer.elapsed(), 2000) << "the worker slept through the stop";
}

namespace {

// What this process's threads whose name starts with `prefix` have used so far.
struct ThreadUse {
    // This counts the threads whose name matched the prefix.
    int threads = 0;
    int64_t switches = 0;  // context switches
    int64_t cpuTicks = 0;  // user and system time, in clock ticks
};

// Each entry under /proc/self/task is one thread of this process; its comm file holds the thread's
// name.
ThreadUse UseOfThreads(const std::string& prefix) {
    ThreadUse use;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // An rfind starting at 0 matches only when the name begins with the prefix.
        if (name.rfind(prefix, 0) != 0) continue;
        ++use.threads;
        std::ifstream status(task.path() / "status");
        // The find matches both the voluntary and the nonvoluntary ctxt_switches lines, so their
        // sum is counted.
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                use.switches += std::stoll(line.substr(line.find(':') + 1));
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        // The command name sits in parentheses and may hold spaces or ')'. Cutting after the last
        // ')' plus the space makes the first field the state, which is field 3 of stat.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
        // Counted that way, utime (field 14) is at index 11 and stime (field 15) at index 12; the
        // size check skips a short read.
        if (field.size() > 12) use.cpuTicks += std::stoll(field[11]) + std::stoll(field[12]);  // utime, stime
    }
    return use;
}

}  // namespace

TEST(ScanCycle, IdleChannelsSleepUntilTheirNextPass) {
    ChannelFixture f;
    constexpr int kChannels = 10;
    for (int i = 0; i < kChannels; ++i) {
        TChannelObj* channel = f.AddChannel("demo" + std::to_string(i) + ".arp", DemoRule());
        // Each channel watches an empty folder of its own, so its passes find nothing to take.
        ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("idle" + std::to_string(i) + "/"); });
        mkdir(channel->Settings().ScannedLocation.c_str(), 0777);
        ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 1000; });
        ASSERT_TRUE(channel->Start().Ok());
    }
    // Each worker names its thread as it starts.
    ASSERT_TRUE(f.WaitFor([&] { return UseOfThreads("ch C").threads == kChannels; }));
    const int64_t before = UseOfThreads("ch C").switches;
    testsupport::Pump(2000);
    const int64_t woken = UseOfThreads("ch C").switches - before;
    // About two passes each; polling every 10 ms would be some 2,000.
    EXPECT_LE(woken, kChannels * 6) << woken << " wake-ups in 2 s";
}

TEST(ScanCycle, AFolderThatHasNotChangedIsNotListedAgain) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());  // a pass every 10 ms
    // These are 20,000 names that do not match, so nothing is taken, but listing the folder would
    // cost time.
    for (int i = 0; i < 20000; ++i) std::ofstream(f.dir.File("in/f" + std::to_string(i) + ".csv"));
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return UseOfThreads("ch C0").threads == 1; }));
    // Listed until the folder's last change is well behind a listing.
    testsupport::Pump(static_cast<int>(FolderWatch::kSettledNs / 1000000) + 500);
    const int64_t before = UseOfThreads("ch C0").cpuTicks;
    testsupport::Pump(1500);
    // Listing 20,000 names 100 times a second would take a good part of a core.
    EXPECT_LE(UseOfThreads("ch C0").cpuTicks - before, 5) << "clock ticks of CPU time in 1.5 s";
    // A file arrives: the folder changed and is listed again.
    f.WriteInput("a.txt", DemoLine(1) + "\n");
    // Writing a file changes the folder, so the folder is listed again and the new file is taken.
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.txt"); }));
}

TEST(ScanCycle, AFileLargerThanABlockGivesTheWholeFileReadersLines) {
    ChannelFixture f;
    // The rule does nothing, yet each line is still reported by the channel.
    TChannelObj* channel = f.AddChannel("quiet.arp", "begin\nend.\n");
    // Long lines across the block boundaries, a CR LF split by the first one, a NUL in
    // the second block and more after it.
    const size_t block = TextLineReader::kBlockSize;
    std::string content;
    // Line lengths are 700 + (i * 37 % 500); for example, i = 1 gives 737 copies of 'b'. Lines are
    // added until the content reaches one byte short of a block.
    for (int i = 0; content.size() < block - 1; ++i)
        content += std::to_string(i) + std::string(static_cast<size_t>(700 + i * 37 % 500), 'a' + i % 26) + "\r\n";
    // This cuts the content to exactly block - 1 bytes. The appended CR becomes the last byte of
    // the first block and its LF the first byte of the second block.
    content.resize(block - 1);
    // "\n\r" ends the line and then adds a lone CR, whose empty line is skipped.
    content += "\r\nfirst line of the second block\n\r";
    // Odd lines end in CR and even lines in LF, all of them longer than 900 bytes.
    for (int i = 0; i < 20; ++i) content += std::string(900, 'k') + std::to_string(i) + (i % 2 ? "\r" : "\n");
    // The NUL is about to be appended, so the current size is its offset.
    const size_t nul = content.size();
    // More than a block of data follows the NUL, and none of it may show up as a line.
    content += std::string(1, '\0') + "never read\n" + std::string(block, 'z');
    f.WriteInput("big.txt", content);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }, 60000));

    std::vector<std::string> expected;
    // The expected lines come from splitting the whole content in one go, with empty lines left
    // out. The block reader must give the same lines.
    for (const std::string& line : SplitTextLines(content))
        if (!line.empty()) expected.push_back("Processing line \"" + EchoedLine(line) + "\"");
    std::vector<std::string> run;
    for (const std::string& line : f.host.lines)
        if (line.rfind("Processing line ", 0) == 0) run.push_back(line);
    EXPECT_EQ(run, expected);
    EXPECT_TRUE(f.HasLine("holds a NUL byte at offset " + std::to_string(nul) + ": the rest of it was not read."));
}

// A file run from outside the scan reports the rule's failure as its status, with the
// rule's place, and leaves the file where it is.
TEST(ScanCycle, ProcessFileReturnsTheRulesFailureWithItsPlace) {
    ChannelFixture f;
    TChannelObj* channel =
        f.AddChannel("fail.arp", "begin\n  if line_content = 'bad' then\n    RaiseException('no good');\nend.\n");
    ASSERT_TRUE(channel->Start().Ok());
    const std::string elsewhere = f.dir.File("elsewhere/"), done = f.dir.File("done/");
    mkdir(elsewhere.c_str(), 0777);
    mkdir(done.c_str(), 0777);
    std::ofstream(elsewhere + "x.txt") << "fine\nbad\n";
    // ProcessFile is called directly, with a source folder outside the scanned location and a
    // processed folder of its own.
    const Status failed = channel->ProcessFile(elsewhere, "x.txt", done);
    EXPECT_EQ(failed.kind, Status::Kind::RuntimeError) << failed.text;
    EXPECT_NE(failed.text.find("no good"), std::string::npos) << failed.text;
    // The reported line is the line of RaiseException in the rule text, not a line of the data
    // file.
    EXPECT_EQ(failed.line, 3);
    // The failed file stays where it was.
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "x.txt"));
    channel->Stop();
    channel->WaitForWorker();
}

TEST(ScanCycle, AFileThatVanishedOrIsNoRegularFileIsLeftWithoutAWord) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    const std::string in = f.dir.File("in/"), done = f.dir.File("done/");
    mkdir(done.c_str(), 0777);
    // What a pass finds under a listed name when it opens it: nothing any more, a FIFO
    // without a writer (which would block a plain open for good), a link.
    ASSERT_EQ(mkfifo((in + "fifo.txt").c_str(), 0600), 0);
    // The link's target lies outside the scanned folder and holds a line that would give a row.
    std::ofstream(f.dir.File("secret")) << DemoLine(1) << "\n";
    ASSERT_EQ(symlink(f.dir.File("secret").c_str(), (in + "link.txt").c_str()), 0);
    // gone.txt was never created; it stands for a name that was listed and then vanished.
    for (const char* name : {"gone.txt", "fifo.txt", "link.txt"}) {
        const Status finished = channel->ProcessFile(in, name, done);
        // Each of the three cases ends as Ok and without any message.
        EXPECT_TRUE(finished.Ok()) << name << ": " << finished.text;
    }
    EXPECT_TRUE(!channel->HasPendingMessages());
    EXPECT_EQ(f.Rows(), 0);
    // The FIFO and the link stay in the scanned folder, and no row is saved.
    EXPECT_TRUE(f.InScanned("fifo.txt") && f.InScanned("link.txt"));
}
