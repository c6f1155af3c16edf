// The folders a channel's pass works with: a processed name already taken, a move that
// fails, folders that cannot take or let go of a file, a file swapped while it is read,
// files with a byte-order mark or a NUL, files still being written, and file names that
// hold a line break.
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
#include "MessageLine.h"
#include "ScanControl.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"

using namespace quillon;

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
