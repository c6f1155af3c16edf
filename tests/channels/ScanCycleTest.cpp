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

namespace {

int CountLines(const RecordingHost& host, const std::string& text) {
    int n = 0;
    for (const std::string& line : host.lines) n += line.find(text) != std::string::npos;
    return n;
}

// The demo rule with a pause before each line, so that a stop can land inside a file.
std::string SlowDemoRule(int waitMs = 40) {
    std::string rule = DemoRule();
    rule.replace(rule.find("begin\n"), 6, "begin\n  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

// A small tmpfs mounted for a test (root only), unmounted at the end.
class SmallMount {
public:
    SmallMount(const std::string& folder, const std::string& options) : folder_(folder) {
        mkdir(folder.c_str(), 0777);
        mounted_ = testsupport::Run("mount -t tmpfs -o " + options + " quillon-test '" + folder + "' 2>/dev/null") == 0;
    }
    ~SmallMount() {
        if (mounted_) testsupport::Run("umount '" + folder_ + "'");
    }
    bool Mounted() const { return mounted_; }
    bool Remount(const std::string& options) const {
        return testsupport::Run("mount -o remount," + options + " '" + folder_ + "'") == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

class ScanCycleWithRepository : public testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    }
};

INSTANTIATE_TEST_SUITE_P(Repository, ScanCycleWithRepository, AllRepositories(), testing::PrintToStringParamName());

}  // namespace

TEST_P(ScanCycleWithRepository, TakesMatchingFilesSplitsLinesAndMovesThem) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    // CR LF, lone CR and lone LF end lines; empty lines are skipped; nothing after a NUL.
    f.WriteInput("a.TXT", DemoLine(1) + "\r\n\r\n" + DemoLine(2) + "\r" + DemoLine(3) + "\n\n" +
                              std::string("\0junk;that;is;not;read\n", 23));
    f.WriteInput("empty.txt", "");
    f.WriteInput("breaks.txt", "\r\n\n\r\r");
    f.WriteInput("other.csv", DemoLine(4));
    mkdir(f.dir.File("in/x.txt").c_str(), 0777);

    ASSERT_TRUE(channel->Start().Ok());
    EXPECT_TRUE(channel->Running());
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.TXT") && f.InProcessed("empty.txt") && f.InProcessed("breaks.txt"); }));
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
    EXPECT_EQ(f.host.lines[static_cast<size_t>(processing) + 1], "Completed processing file \"" + empty + "\"");
    EXPECT_EQ(channel->SettingsConnection(), -1);
    EXPECT_EQ(channel->RepositoryConnection(), -1);
}

TEST_P(ScanCycleWithRepository, RuleErrorAtLineThreeKeepsTwoRowsAndTheFileAndStopsEveryChannel) {
    ChannelFixture f(GetParam());
    TChannelObj* failing = f.AddChannel("demo.arp", DemoRule());
    TChannelObj* other = f.AddChannel("demo2.arp", DemoRule());
    ChangeSettings(*other, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("other/"); });
    mkdir(other->Settings().ScannedLocation.c_str(), 0777);
    f.WriteInput("bad.txt", DemoLine(1) + "\n" + DemoLine(2) + "\nnot a measurement\n" + DemoLine(3) + "\n");

    ASSERT_TRUE(other->Start().Ok());
    ASSERT_TRUE(failing->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return !failing->WorkerActive() && !other->WorkerActive(); }));

    EXPECT_EQ(f.Rows(), 2);
    EXPECT_TRUE(f.InScanned("bad.txt"));
    EXPECT_FALSE(failing->Running());
    EXPECT_FALSE(other->Running());
    ASSERT_EQ(f.host.stops, std::vector<StopCause>{StopCause::FileFailed});
    const std::string path = f.dir.File("in/bad.txt");
    const int lastLine = f.LineIndex("Processing line \"not a measurement\"");
    const int error = f.LineIndex("Error while processing file \"" + path + "\"");
    const int reason = f.LineIndex("Expected 5 fields");
    const int stopped = f.LineIndex("Channel \"C0\" stopped!");
    ASSERT_GE(lastLine, 0);
    EXPECT_LT(stopped, error) << "the stop-all action runs before the queued lines are flushed";
    EXPECT_LT(lastLine, error);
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
    TdmScriptExecutor probe;
    ASSERT_TRUE(probe.SetSyntaxType("BasicScript"));
    const Status compiled = probe.Compile(RuleTextFromLines(SplitTextLines(DemoRule())));
    ASSERT_FALSE(compiled.Ok());
    const int32_t errLine = compiled.line, errChar = compiled.character;
    const std::string reason = compiled.Located();

    testing::internal::CaptureStderr();
    f.WriteInput("a.txt", DemoLine(1) + "\n" + DemoLine(2) + "\n");
    const bool ended = f.WaitFor([&] { return !failing->WorkerActive() && !other->WorkerActive(); });
    const std::string shown = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);

    const std::string path = f.dir.File("in/a.txt");
    EXPECT_NE(shown.find("Error in Rule File '" + failing->Settings().RuleFile + "' at Line " + std::to_string(errLine) +
                         ", Char " + std::to_string(errChar) + " when processing content \"" + DemoLine(1) + "\"!"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(f.InScanned("a.txt"));
    EXPECT_EQ(f.Rows(), 0);
    EXPECT_FALSE(failing->Running());
    EXPECT_FALSE(other->Running());
    ASSERT_EQ(f.host.stops, std::vector<StopCause>{StopCause::FileFailed});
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
                EXPECT_NE(f.host.lines[0].find(GetParam() == RepositoryKind::MariaDb ? "Unknown database" : "I/O error"),
                          std::string::npos) << f.host.lines[0];
            }
        }
        EXPECT_FALSE(channel->Running());
        EXPECT_FALSE(channel->WorkerActive());
        channel->Stop();
        EXPECT_EQ(channel->SettingsConnection(), -1) << c.name;
        EXPECT_EQ(channel->RepositoryConnection(), -1) << c.name;
    }
}

TEST_P(ScanCycleWithRepository, FirstPassComesAfterTheScanInterval) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 700; });
    f.WriteInput("a.txt", DemoLine(1));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing file"); }));
    EXPECT_GE(timer.elapsed(), 650);
}

TEST_P(ScanCycleWithRepository, StopFinishesTheFileSkipsTheRestAndReleasesAfterTheWorker) {
    ChannelFixture f(GetParam());
    TChannelObj* channel = f.AddChannel("slow.arp", SlowDemoRule());
    std::string lines;
    for (int i = 0; i < 8; ++i) lines += DemoLine(i) + "\n";
    f.WriteInput("one.txt", lines);
    f.WriteInput("two.txt", lines);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));

    channel->Stop();
    EXPECT_FALSE(channel->Running());
    EXPECT_TRUE(channel->WorkerActive());
    EXPECT_GE(channel->RepositoryConnection(), 0) << "released while the worker still used it";
    // A new Start waits for the worker of the stopped run.
    ASSERT_TRUE(channel->Start().Ok());
    EXPECT_EQ(f.Rows(), 8);
    EXPECT_EQ(f.InProcessed("one.txt") + f.InProcessed("two.txt"), 1) << "the rest of the pass was skipped";
    // The completion line queued after the stop comes out with the next run's flushes.
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Completed processing file") == 2; }));
    EXPECT_TRUE(f.InProcessed("one.txt") && f.InProcessed("two.txt"));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 16);
    EXPECT_EQ(channel->RepositoryConnection(), -1);
}

TEST(ScanCycle, DestroyingAChannelWithAnEndlessRuleAbortsIt) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("endless.arp", "begin\n  while true do begin end;\nend.\n");
    f.WriteInput("a.txt", DemoLine(1));
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));
    QElapsedTimer timer;
    timer.start();
    f.channels.Clear();
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_GE(timer.elapsed(), static_cast<qint64>(TChannelObj::kAbortGraceMs) - 100);
    EXPECT_TRUE(f.InScanned("a.txt"));
}

TEST(ScanCycle, ProcessedNameTakenMovesUnderAFreeName) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    mkdir(f.dir.File("done").c_str(), 0777);
    std::ofstream(f.dir.File("done/a.txt")) << "earlier";
    f.WriteInput("a.txt", DemoLine(1));
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }));
    EXPECT_TRUE(f.InProcessed("a (2).txt"));
    EXPECT_TRUE(f.HasLine("File \"" + f.dir.File("done/a.txt") + "\" already exists; \"" + f.dir.File("in/a.txt") +
                          "\" moved to \"" + f.dir.File("done/a (2).txt") + "\""));
    EXPECT_FALSE(f.InScanned("a.txt"));
}

TEST(ScanCycle, AFailedMoveIsReportedOnceAndTheFileLeftAloneUntilItChanges) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("slow.arp", SlowDemoRule(500));
    f.WriteInput("a.txt", DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    // The processed folder turns into a file while the file is read (the check before its
    // first line passed): the move fails, not for the name.
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));
    rmdir(f.dir.File("done").c_str());
    std::ofstream(f.dir.File("done")) << "";
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Error moving file"); }));
    testsupport::Pump(300);  // passes follow each other every 10 ms
    EXPECT_EQ(CountLines(f.host, "Processing file"), 1);
    EXPECT_EQ(CountLines(f.host, "Error moving file"), 1);
    EXPECT_EQ(f.Rows(), 1);

    // It changes once there is a folder again: taken again and moved.
    unlink(f.dir.File("done").c_str());
    mkdir(f.dir.File("done").c_str(), 0777);
    std::ofstream(f.dir.File("in/a.txt"), std::ios::app) << DemoLine(2) << "\n";
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Completed processing file") == 2; }));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_TRUE(f.InProcessed("a.txt"));
}

// A processed folder that cannot take the file (full across file systems, read-only) is
// found before the file's first line: no row is saved, the file stays, and the channel says
// so once, and once again when the folder takes files again.
TEST(ScanCycle, AProcessedFolderThatCannotTakeTheFileTakesNoFile) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    SmallMount small(f.dir.File("done"), "size=64k");
    if (!small.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 20; });
    // Full: a file fills it.
    testsupport::Run("dd if=/dev/zero of='" + f.dir.File("done/filler") + "' bs=4k count=100 2>/dev/null");
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += DemoLine(i) + "\n";
    f.WriteInput("a.txt", lines);
    ASSERT_TRUE(channel->Start().Ok());
    const std::string prefix = "Processed location \"" + channel->Settings().ProcessedLocation + "\" of channel \"C0\" ";
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine(prefix + "cannot take files: "); }));
    const std::string full = f.host.lines[static_cast<size_t>(f.LineIndex(prefix + "cannot take files: "))];
    EXPECT_NE(full.find("it has no room for a file of " + std::to_string(lines.size()) + " bytes"), std::string::npos)
        << full;
    EXPECT_NE(full.find("; files are left in the scanned location."), std::string::npos) << full;

    // Room again, but read-only: both at once (a pass every 20 ms would take the file
    // between a filler removed and a remount).
    ASSERT_TRUE(small.Remount("ro,size=1m"));
    testsupport::Pump(300);
    EXPECT_EQ(CountLines(f.host, prefix + "cannot take files: "), 1) << "said once";
    EXPECT_FALSE(f.HasLine("Processing file"));
    EXPECT_EQ(f.Rows(), 0);
    EXPECT_TRUE(f.InScanned("a.txt"));

    ASSERT_TRUE(small.Remount("rw"));
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }));
    EXPECT_EQ(CountLines(f.host, prefix + "takes files again."), 1);
    EXPECT_LT(f.LineIndex(prefix + "takes files again."), f.LineIndex("Processing file"));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 40);
    EXPECT_TRUE(f.InProcessed("a.txt"));
}

// A scanned folder that would not let the file go (read-only here; sticky and another
// user's for a service user) is found before the file's first line as well.
TEST(ScanCycle, AScannedFolderThatKeepsItsFilesLetsNoFileBegin) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    SmallMount in(f.dir.File("in"), "size=256k");
    if (!in.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 20; });
    testsupport::WriteFile(f.dir.File("in/a.txt"), DemoLine(1) + "\n" + DemoLine(2) + "\n");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, f.dir.File("in/a.txt").c_str(), old, 0);
    ASSERT_TRUE(in.Remount("ro"));
    ASSERT_TRUE(channel->Start().Ok());
    const std::string prefix = "Scanned location \"" + channel->Settings().ScannedLocation + "\" of channel \"C0\" ";
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine(prefix + "does not let files go: "); }));
    testsupport::Pump(200);
    EXPECT_EQ(CountLines(f.host, prefix + "does not let files go: " + strerror(EROFS) +
                                     "; files are left in the scanned location."),
              1);
    EXPECT_FALSE(f.HasLine("Processing file"));
    EXPECT_EQ(f.Rows(), 0);

    ASSERT_TRUE(in.Remount("rw"));
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }));
    EXPECT_EQ(CountLines(f.host, prefix + "lets files go again."), 1);
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 2);
    EXPECT_TRUE(f.InProcessed("a.txt"));
}

// A file swapped for a link to a file only root may read, or for a FIFO, while the rule
// runs: what was read goes to the processed folder on another file system, what was
// swapped in stays, the secret is not copied and the FIFO holds nothing up.
TEST(ScanCycle, AFileSwappedWhileItIsReadIsNotCopiedByItsName) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("slow.arp", SlowDemoRule(400));
    const std::string shm = "/dev/shm/quillon-done-" + std::to_string(getpid()) + "/";
    struct stat tmp {}, other {};
    if (stat(f.dir.Path().c_str(), &tmp) != 0 || stat("/dev/shm", &other) != 0 || tmp.st_dev == other.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system";
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ProcessedLocation = shm; });
    testsupport::WriteFile(f.dir.File("secret"), "root only\n");
    chmod(f.dir.File("secret").c_str(), 0600);
    ASSERT_TRUE(channel->Start().Ok());
    int files = 0;
    for (const char* swap : {"link", "fifo"}) {
        SCOPED_TRACE(swap);
        const std::string name = std::string(swap) + ".txt", path = f.dir.File("in/" + name);
        f.WriteInput(name, DemoLine(1) + "\n" + DemoLine(2) + "\n");
        ++files;
        ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") == 2 * files - 1; }));
        ASSERT_EQ(rename(path.c_str(), f.dir.File(name + " moved away").c_str()), 0);
        if (std::string(swap) == "link")
            ASSERT_EQ(symlink(f.dir.File("secret").c_str(), path.c_str()), 0);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file \"" + path + "\""); }, 5000));
        EXPECT_EQ(testsupport::ReadFile(shm + name), DemoLine(1) + "\n" + DemoLine(2) + "\n");
        struct stat left {};
        EXPECT_EQ(lstat(path.c_str(), &left), 0);
        EXPECT_TRUE(std::string(swap) == "link" ? S_ISLNK(left.st_mode) : S_ISFIFO(left.st_mode));
        EXPECT_TRUE(f.HasLine("File \"" + path + "\" was replaced while it was read"));
    }
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 4);
    testsupport::Run("rm -rf '" + shm + "'");
}

TEST(ScanCycle, MarkedFilesAreDecodedAndANulIsReported) {
    ChannelFixture f;
    // The rule file itself begins with a UTF-16 mark.
    TChannelObj* channel = f.AddChannel("demo.arp", testsupport::Utf16WithMark(DemoRule(), true));
    f.WriteInput("le.txt", testsupport::Utf16WithMark(DemoLine(1) + "\r\n" + DemoLine(2), true));
    f.WriteInput("be.txt", testsupport::Utf16WithMark(DemoLine(3) + "\n", false));
    f.WriteInput("mark.txt", "\xEF\xBB\xBF" + DemoLine(4) + "\n");
    f.WriteInput("nul.txt", DemoLine(5) + "\n" + std::string(1, '\0') + DemoLine(6) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Completed processing file") == 4; }));
    channel->Stop();
    channel->WaitForWorker();

    EXPECT_TRUE(f.InProcessed("le.txt") && f.InProcessed("be.txt") && f.InProcessed("mark.txt") &&
                f.InProcessed("nul.txt"));
    EXPECT_EQ(f.Rows(), 5);
    // The first line of a file with a UTF-8 mark keeps its time stamp.
    EXPECT_EQ(f.QueryNumber("SELECT COUNT(*) AS N FROM MEASUREMENT WHERE MEASURED_AT = '2026-12-11 10:14:00'"), 1);
    const std::string nul = f.dir.File("in/nul.txt");
    const int said = f.LineIndex("File \"" + nul + "\" holds a NUL byte at offset " +
                                 std::to_string(DemoLine(5).size() + 1) + ": the rest of it was not read.");
    ASSERT_GE(said, 0);
    EXPECT_EQ(f.host.lines[static_cast<size_t>(said) + 1], "Completed processing file \"" + nul + "\"");
}

TEST(ScanCycle, AStopInTheFileLeavesTheFileForItsNextRun) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("slow.arp", SlowDemoRule());
    constexpr int kLines = 200;
    std::string lines;
    for (int i = 0; i < kLines; ++i) lines += DemoLine(i) + "\n";
    f.WriteInput("long.txt", lines);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") >= 2; }));

    channel->Stop();
    channel->RequestStopInFile();
    channel->WaitForWorker();
    const std::string path = f.dir.File("in/long.txt");
    EXPECT_TRUE(f.InScanned("long.txt"));
    ASSERT_FALSE(f.host.lines.empty());
    EXPECT_EQ(f.host.lines.back(),
              "Stopped in the middle of file \"" + path + "\"; it will be read again from its first line.");
    EXPECT_FALSE(f.HasLine("Completed processing file"));
    const int64_t saved = f.Rows();
    EXPECT_GE(saved, 1);
    EXPECT_LT(saved, kLines);

    // The next run reads it again from its first line.
    std::ofstream(channel->Settings().RuleFile, std::ios::binary | std::ios::trunc) << DemoRule();
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file \"" + path + "\""); }));
    EXPECT_TRUE(f.InProcessed("long.txt"));
    EXPECT_EQ(f.Rows(), saved + kLines);
}

TEST(ScanCycle, ARuleAbortedByAStopIsReportedAndItsFileStays) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("endless.arp", "begin\n  while true do begin end;\nend.\n");
    f.WriteInput("a.txt", DemoLine(1));
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing line"); }));
    channel->Stop();
    channel->WaitForWorker();  // aborts the run after the grace
    ASSERT_GE(f.host.lines.size(), 2u);
    const std::string& aborted = f.host.lines[f.host.lines.size() - 2];
    EXPECT_EQ(aborted.rfind("Rule of Channel \"C0\" was aborted at Line 2 Char ", 0), 0u) << aborted;
    // The file was begun: it ends with the line that says it stopped in the middle.
    EXPECT_EQ(f.host.lines.back(), "Stopped in the middle of file \"" + f.dir.File("in/a.txt") +
                                       "\"; it will be read again from its first line.");
    EXPECT_FALSE(f.HasLine("Error while processing file"));
    EXPECT_TRUE(f.InScanned("a.txt"));
    EXPECT_TRUE(f.host.stops.empty());
}

TEST(ScanCycle, OnlyCompleteFilesAreTaken) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    ASSERT_TRUE(channel->Start().Ok());
    const auto append = [](int fd, const std::string& text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    // A writer that keeps its file open: quiet for long stretches, its time stamp old.
    const int held = open(f.dir.File("in/held.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    append(held, DemoLine(1) + "\n" + DemoLine(2) + "\n");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    futimens(held, old);
    // A writer that opens its file again for every line, and a file renamed in whole.
    for (int i = 0; i < 30; ++i) {
        std::ofstream(f.dir.File("in/grow.txt"), std::ios::app) << DemoLine(10 + i) << "\n";
        if (i == 5) f.WriteInput("renamed.txt", DemoLine(50) + "\n");
        testsupport::Pump(50);  // a slow writer
    }
    EXPECT_TRUE(f.InProcessed("renamed.txt")) << "a file renamed in whole is taken at once";
    // Nothing is said about the files that are not complete.
    EXPECT_FALSE(f.HasLine("grow.txt"));
    EXPECT_FALSE(f.HasLine("held.txt"));

    append(held, DemoLine(3) + "\n");
    close(held);
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Completed processing file") == 3; }));
    EXPECT_TRUE(f.InProcessed("held.txt") && f.InProcessed("grow.txt"));
    EXPECT_EQ(f.Rows(), 3 + 30 + 1);
}

TEST(ScanCycle, ALineBreakInAFileNameStaysInsideOneChannelLogLine) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    ChangeSettings(*channel, [&](ChannelSettings& s) {
        s.Logged = true;
        s.LogFile = f.dir.File("C0.log");
    });
    const std::string name = "a\nProcessing line \"forged\"\r.txt";
    f.WriteInput(name, DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }));
    std::ifstream in(channel->Settings().LogFile, std::ios::binary);
    std::vector<std::string> logLines;
    for (std::string line; std::getline(in, line);) logLines.push_back(line);
    const std::string path = f.dir.File("in/a\\nProcessing line \"forged\"\\r.txt");
    const std::vector<std::string> expected = {
        "Processing file \"" + path + "\"",
        "Processing line \"" + DemoLine(1) + "\"",
        "Completed processing file \"" + path + "\"",
    };
    EXPECT_EQ(logLines, expected);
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
    const int linesBefore = CountLines(f.host, "Processing line");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") >= linesBefore + 2; }));
    channel->Stop();
    channel->RequestStopInFile();
    channel->WaitForWorker();
    EXPECT_TRUE(f.HasLine("Stopped in the middle of file"));
    EXPECT_TRUE(f.InScanned("long.txt"));
    EXPECT_EQ(f.Rows(), 4);
    std::ofstream(channel->Settings().RuleFile, std::ios::binary | std::ios::trunc) << DemoRule();
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("long.txt"); }));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 4 + kLines);
}

TEST(ScanCycle, PassesComeScanIntervalApartAndAStopEndsALongWaitAtOnce) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.ScanInterval = 400; });
    f.WriteInput("a.txt", DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Processing file"); }));
    QElapsedTimer timer;
    timer.start();
    f.WriteInput("b.txt", DemoLine(2) + "\n");
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing file") == 2; }));
    EXPECT_GE(timer.elapsed(), 300) << "b.txt waits for the next pass";
    channel->Stop();
    channel->WaitForWorker();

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
    int threads = 0;
    int64_t switches = 0;  // context switches
    int64_t cpuTicks = 0;  // user and system time, in clock ticks
};

ThreadUse UseOfThreads(const std::string& prefix) {
    ThreadUse use;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0) continue;
        ++use.threads;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.find("ctxt_switches:") != std::string::npos)
                use.switches += std::stoll(line.substr(line.find(':') + 1));
        std::ifstream statFile(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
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
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.txt"); }));
}

TEST(ScanCycle, AFileLargerThanABlockGivesTheWholeFileReadersLines) {
    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("quiet.arp", "begin\nend.\n");
    // Long lines across the block boundaries, a CR LF split by the first one, a NUL in
    // the second block and more after it.
    const size_t block = TextLineReader::kBlockSize;
    std::string content;
    for (int i = 0; content.size() < block - 1; ++i)
        content += std::to_string(i) + std::string(static_cast<size_t>(700 + i * 37 % 500), 'a' + i % 26) + "\r\n";
    content.resize(block - 1);
    content += "\r\nfirst line of the second block\n\r";
    for (int i = 0; i < 20; ++i) content += std::string(900, 'k') + std::to_string(i) + (i % 2 ? "\r" : "\n");
    const size_t nul = content.size();
    content += std::string(1, '\0') + "never read\n" + std::string(block, 'z');
    f.WriteInput("big.txt", content);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine("Completed processing file"); }, 60000));

    std::vector<std::string> expected;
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
    const Status failed = channel->ProcessFile(elsewhere, "x.txt", done);
    EXPECT_EQ(failed.kind, Status::Kind::RuntimeError) << failed.text;
    EXPECT_NE(failed.text.find("no good"), std::string::npos) << failed.text;
    EXPECT_EQ(failed.line, 3);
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
    std::ofstream(f.dir.File("secret")) << DemoLine(1) << "\n";
    ASSERT_EQ(symlink(f.dir.File("secret").c_str(), (in + "link.txt").c_str()), 0);
    for (const char* name : {"gone.txt", "fifo.txt", "link.txt"}) {
        const Status finished = channel->ProcessFile(in, name, done);
        EXPECT_TRUE(finished.Ok()) << name << ": " << finished.text;
    }
    EXPECT_TRUE(!channel->HasPendingMessages());
    EXPECT_EQ(f.Rows(), 0);
    EXPECT_TRUE(f.InScanned("fifo.txt") && f.InScanned("link.txt"));
}
