// Moving a failed file into <failed folder>/<description>/ beside its .reason file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FailedFileMove.h"
#include "ScannedFile.h"
#include "TestSupport.h"

using namespace quillon;

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A file in in/ and its open descriptor, as the channel holds it when the file fails.
struct OpenInput {
    OpenInput(const testsupport::TempDir& dir, const std::string& name, const std::string& content)
        : path(dir.File("in/" + name)) {
        mkdir(dir.File("in").c_str(), 0777);
        testsupport::WriteFile(path, content);
        fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    FailedFile Failed(const std::string& reason = "Division by zero at Line 4 Char 9") const {
        FailedFile file;
        file.path = path;
        file.fd = fd.Get();
        file.lineNumber = 3;
        file.line = "2026-12-13 10:00:00;A\rB";
        file.reason = reason;
        return file;
    }
    std::string path;
    UniqueFd fd;
};

}  // namespace

TEST(FailedFileMove, MovesIntoTheChannelsFolderWithItsReason) {
    testsupport::TempDir dir;
    OpenInput input(dir, "data.txt", "line 1\nline 2\n");
    FailedFile file = input.Failed();
    file.shownPath = "/inbox/data.txt";  // a claimed file is shown under its scanned-folder path
    // Neither the failed folder nor the channel's folder exist yet.
    const FailedMove move = MoveFailedFile(dir.File("failed"), "Line A", file);
    ASSERT_TRUE(move.moved) << move.error;
    EXPECT_EQ(move.error, "");
    EXPECT_EQ(move.target, dir.File("failed/Line A/data.txt"));
    EXPECT_EQ(move.monitorText, "File \"/inbox/data.txt\" failed and was moved to \"" + move.target +
                                    "\": Division by zero at Line 4 Char 9");
    EXPECT_FALSE(Exists(input.path));
    EXPECT_EQ(testsupport::ReadFile(move.target), "line 1\nline 2\n");
    const std::string reason = testsupport::ReadFile(move.target + ".reason");
    ASSERT_EQ(reason.rfind("Time: 20", 0), 0u) << reason;
    EXPECT_NE(reason.find("\nChannel: Line A\nFile: /inbox/data.txt\nLine number: 3\n"
                          "Line: 2026-12-13 10:00:00;A\\rB\nReason: Division by zero at Line 4 Char 9\n"),
              std::string::npos)
        << reason;
}

TEST(FailedFileMove, ReasonWithoutALineAtFault) {
    FailedFile file;
    file.path = "/in/x.txt";
    file.reason = "cannot be read";
    EXPECT_EQ(FailureReasonText("2026-12-13 10:00:00", "C", file),
              "Time: 2026-12-13 10:00:00\nChannel: C\nFile: /in/x.txt\nReason: cannot be read\n");
}

TEST(FailedFileMove, TakenNamesGetTheFirstFreeNumberAndLeftoverReasonsAreKept) {
    struct Case {
        std::vector<std::string> present;  // in failed/C/ before the move
        std::string expected;
    } cases[] = {
        {{"d.txt"}, "d (2).txt"},
        // A reason whose file the operator took away still explains something.
        {{"d.txt.reason"}, "d (2).txt"},
        {{"d.txt", "d (2).txt.reason", "d (3).txt"}, "d (4).txt"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        mkdir(dir.File("failed").c_str(), 0777);
        mkdir(dir.File("failed/C").c_str(), 0777);
        for (const std::string& name : c.present) testsupport::WriteFile(dir.File("failed/C/" + name), "old");
        OpenInput input(dir, "d.txt", "new");
        const FailedMove move = MoveFailedFile(dir.File("failed"), "C", input.Failed());
        ASSERT_TRUE(move.moved) << move.error;
        EXPECT_EQ(move.target, dir.File("failed/C/" + c.expected));
        EXPECT_EQ(testsupport::ReadFile(move.target), "new");
        for (const std::string& name : c.present) EXPECT_EQ(testsupport::ReadFile(dir.File("failed/C/" + name)), "old");
        EXPECT_TRUE(Exists(move.target + ".reason"));
    }
}

TEST(FailedFileMove, LeavesTheFileWhereItIsWhenItCannotBeMovedSafely) {
    testsupport::TempDir dir;
    {
        // A description that would leave the failed folder.
        OpenInput input(dir, "a.txt", "x");
        const FailedMove move = MoveFailedFile(dir.File("failed"), "../elsewhere", input.Failed());
        EXPECT_FALSE(move.moved);
        EXPECT_TRUE(Exists(input.path));
        EXPECT_FALSE(Exists(dir.File("elsewhere")));
        EXPECT_EQ(move.monitorText.rfind("File \"" + input.path + "\" failed and could not be moved", 0), 0u)
            << move.monitorText;
        EXPECT_NE(move.monitorText.find("Division by zero"), std::string::npos);
    }
    {
        // The producer replaced the file while it was read: the new file is not the one
        // that failed, and stays to be loaded.
        OpenInput input(dir, "b.txt", "old");
        testsupport::WriteFile(dir.File("b.new"), "new");
        ASSERT_EQ(rename(dir.File("b.new").c_str(), input.path.c_str()), 0);
        const FailedMove move = MoveFailedFile(dir.File("failed"), "C", input.Failed());
        EXPECT_FALSE(move.moved);
        EXPECT_EQ(testsupport::ReadFile(input.path), "new");
        EXPECT_FALSE(Exists(dir.File("failed/C/b.txt")));
    }
}

TEST(FailedFileMove, AFullFailedFolderOnAnotherFileSystemKeepsTheFile) {
    testsupport::TempDir dir;
    const std::string full = dir.File("full");
    mkdir(full.c_str(), 0777);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs mount here (not root)";
    // Unmounted whatever the test's outcome, before the temporary folder goes.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{full};
    OpenInput input(dir, "big.txt", std::string(256 * 1024, 'x'));
    const FailedMove move = MoveFailedFile(full, "C", input.Failed());
    EXPECT_FALSE(move.moved);
    EXPECT_NE(move.error.find("No space left"), std::string::npos) << move.error;
    EXPECT_EQ(testsupport::ReadFile(input.path).size(), 256u * 1024);
    EXPECT_FALSE(Exists(full + "/C/big.txt"));  // no half copy left behind

    // On the full file system itself the rename needs no room, the reason does: the file
    // is moved all the same, and the monitor says that its reason is missing.
    mkdir((full + "/in").c_str(), 0777);
    mkdir((full + "/failed").c_str(), 0777);
    mkdir((full + "/failed/C").c_str(), 0777);
    testsupport::WriteFile(full + "/in/small.txt", "x");
    UniqueFd small(open((full + "/in/small.txt").c_str(), O_RDONLY | O_CLOEXEC));
    {
        const int filler = open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    FailedFile file = input.Failed();
    file.path = full + "/in/small.txt";
    file.fd = small.Get();
    const FailedMove moved = MoveFailedFile(full + "/failed", "C", file);
    EXPECT_TRUE(moved.moved) << moved.error;
    EXPECT_EQ(testsupport::ReadFile(full + "/failed/C/small.txt"), "x");
    EXPECT_FALSE(Exists(full + "/failed/C/small.txt.reason"));  // none rather than half of one
    EXPECT_NE(moved.monitorText.find(".reason\" could not be written: No space left"), std::string::npos)
        << moved.monitorText;
}
