// Which files a pass takes, and the move that never replaces a processed file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "FilePattern.h"
#include "FolderWriters.h"
#include "MoveCheck.h"
#include "ProcessedFileMove.h"
#include "ScannedFile.h"
#include "TestSupport.h"
#include "TickCount.h"

using namespace quillon;

namespace {

// The temporary stream is destroyed at the end of the statement, which closes it, so the bytes are
// on disk before the next line opens the same path.
void Write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

// Reads the file as raw bytes; if it cannot be opened, the stream yields nothing and the result is
// an empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The prefix, the infix and the extension join around a single star, so "LOG", "_A" and ".txt"
// give "LOG*_A.txt", and all empty gives "**". The cases show the rules of matching: case is
// ignored ("data.TXT", "log1_a.txt"), a star may match nothing ("LOG_A.txt"), the whole name must
// match ("data.txt.bak" fails), a leading dot is an ordinary character (".txt"), and "?" takes
// exactly one character ("ac" fails).
TEST(FilePattern, PatternAndWildcards) {
    EXPECT_EQ(ChannelFilePattern("LOG", "_A", ".txt"), "LOG*_A.txt");
    EXPECT_EQ(ChannelFilePattern("", "", ""), "**");
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"**", "anything", true},       {"*.txt", "data.TXT", true},   {"*.txt", "data.txt.bak", false},
        {"LOG*_A.txt", "log1_a.txt", true}, {"LOG*_A.txt", "LOG_A.txt", true}, {"LOG*_A.txt", "LOG1_B.txt", false},
        {"*.txt", ".txt", true},        {"a?c", "abc", true},          {"a?c", "ac", false},
    };
    // Streaming the pattern and the name into the failure message tells which row of the table
    // failed.
    for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The folder "x.txt" matches the pattern by name, but it is left out, and so is the file inside
// it: only regular files directly in the folder are listed. "a.TXT" passing "**.txt" is the
// case-blind match again.
TEST(FilePattern, TakesFilesOnlyAndNotFromSubfolders) {
    testsupport::TempDir dir;
    Write(dir.File("a.TXT"), "x");
    Write(dir.File("b.csv"), "x");
    mkdir(dir.File("x.txt").c_str(), 0777);
    Write(dir.File("x.txt/inner.txt"), "x");
    std::vector<std::string> txt = MatchingFiles(dir.Path() + "/", "**.txt");
    EXPECT_EQ(txt, std::vector<std::string>{"a.TXT"});
    std::vector<std::string> all = MatchingFiles(dir.Path() + "/", "**");
    // The order of the listing is not relied on, so it is sorted before the comparison.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"a.TXT", "b.csv"}));
}

// Both "d.txt" and "d (2).txt" are taken, so the first free number is 3. The outcome reports the
// name actually used, and the file already at the target keeps its old bytes.
TEST(ProcessedFileMove, ExistingNameGetsTheFirstFreeNumber) {
    testsupport::TempDir dir;
    Write(dir.File("d.txt"), "old");
    Write(dir.File("d (2).txt"), "older");
    Write(dir.File("src.txt"), "new");
    const MoveOutcome outcome = MoveWithoutReplacing(dir.File("src.txt"), dir.File("d.txt"));
    EXPECT_EQ(outcome.kind, MoveOutcome::MovedRenamed);
    EXPECT_EQ(outcome.target, dir.File("d (3).txt"));
    EXPECT_EQ(Read(dir.File("d.txt")), "old");
    EXPECT_EQ(Read(dir.File("d (3).txt")), "new");
    // The number goes before the extension of the last path component only: the dot in the folder
    // "p.q" is ignored. A leading dot, as in ".profile", does not start an extension.
    EXPECT_EQ(NumberedName("/p.q/name", 2), "/p.q/name (2)");
    EXPECT_EQ(NumberedName("/p/.profile", 2), "/p/.profile (2)");

    // A missing source is reported as Failed with a non-empty error, not as a move.
    const MoveOutcome missing = MoveWithoutReplacing(dir.File("gone.txt"), dir.File("e.txt"));
    EXPECT_EQ(missing.kind, MoveOutcome::Failed);
    EXPECT_FALSE(missing.error.empty());
}

// A link and a FIFO whose names match "*.txt" are still left out. The link points at "secret",
// which a listing that followed links would hand over for reading.
TEST(FilePattern, OnlyRegularFilesAreListedNeverLinks) {
    testsupport::TempDir dir;
    Write(dir.File("secret"), "not for the database\n");
    Write(dir.File("plain.txt"), "x");
    ASSERT_EQ(symlink(dir.File("secret").c_str(), dir.File("link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.txt").c_str(), 0600), 0);
    EXPECT_EQ(MatchingFiles(dir.Path() + "/", "*.txt"), std::vector<std::string>{"plain.txt"});
}

// OpenScannedFile sorts each path into a kind. Only a regular file is Opened. A link counts as
// NotRegular even when its target is a regular file or does not exist, so links are not followed.
// A missing name is Gone, and a denied open is Failed. Root is not stopped by file modes, so for
// root "unreadable" opens.
TEST(ScannedFile, OnlyARegularFileIsOpenedAndNothingBlocks) {
    testsupport::TempDir dir;
    Write(dir.File("plain"), "x");
    ASSERT_EQ(symlink(dir.File("plain").c_str(), dir.File("link").c_str()), 0);
    // A FIFO without a writer would block a plain open for good.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    mkdir(dir.File("folder").c_str(), 0700);
    ASSERT_EQ(symlink(dir.File("none").c_str(), dir.File("link to nowhere").c_str()), 0);
    // Binding a Unix socket puts a socket file in the folder. The address is zero-filled and the
    // path is checked to be shorter than sun_path, so its terminating zero stays in place.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.File("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Write(dir.File("unreadable"), "x");
    chmod(dir.File("unreadable").c_str(), 0);

    struct Case {
        const char* name;
        ScannedFileOpen::Kind kind;
    } cases[] = {
        {"plain", ScannedFileOpen::Opened},   {"link", ScannedFileOpen::NotRegular},
        {"fifo", ScannedFileOpen::NotRegular}, {"folder", ScannedFileOpen::NotRegular},
        {"socket", ScannedFileOpen::NotRegular}, {"gone", ScannedFileOpen::Gone},
        {"link to nowhere", ScannedFileOpen::NotRegular},
        {"unreadable", geteuid() == 0 ? ScannedFileOpen::Opened : ScannedFileOpen::Failed},
    };
    for (const Case& c : cases) {
        const ScannedFileOpen file = OpenScannedFile(dir.File(c.name));
        EXPECT_EQ(file.kind, c.kind) << c.name;
        // A descriptor is held exactly when the kind is Opened; every other kind must come back
        // without one.
        EXPECT_EQ(file.fd.Get() >= 0, file.kind == ScannedFileOpen::Opened) << c.name;
    }
    close(sock);
}

// While this file is open for reading, a second open for writing turns the check from NoWriter to
// Writer, and closing that open turns it back.
TEST(ScannedFile, AWriterIsSeenThroughALease) {
    testsupport::TempDir dir;
    Write(dir.File("f"), "x");
    ScannedFileOpen file = OpenScannedFile(dir.File("f"));
    ASSERT_EQ(file.kind, ScannedFileOpen::Opened);
    EXPECT_EQ(CheckForWriter(file.fd.Get()), WriterCheck::NoWriter);
    const int writer = open(dir.File("f").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(CheckForWriter(file.fd.Get()), WriterCheck::Writer);
    close(writer);
    EXPECT_EQ(CheckForWriter(file.fd.Get()), WriterCheck::NoWriter);
    // The lease was given back: a writer opens at once.
    const int again = open(dir.File("f").c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(again, 0) << strerror(errno);
    close(again);
}

// What inotify tells of a file's writers: open for writing from its creation or a change
// until its writer closes it; whole when renamed in; nothing of a file that was there
// before the watch began; a hard link is no writer.
TEST(FolderWriters, AFileIsBeingWrittenFromItsChangeUntilItsClose) {
    // Watch fails for a missing folder. The lambda calls Update before each StateOf, so every
    // query sees all events up to that moment. The states show the rules: Unseen for a name with
    // no events since the watch began, Writing from a creation or an open for writing until the
    // close, and Closed afterwards.
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/";
    Write(dir.File("before"), "x");
    FolderWriters writers;
    ASSERT_TRUE(writers.Watch(folder));
    const auto state = [&](const std::string& name) {
        writers.Update();
        return writers.StateOf(name);
    };
    // "before" was written before Watch, so nothing is known of it.
    EXPECT_EQ(state("before"), FolderWriters::State::Unseen);

    const int fd = open(dir.File("new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    // Creation alone counts as being written, even before any byte arrives.
    EXPECT_EQ(state("new"), FolderWriters::State::Writing) << "created, nothing written yet";
    ASSERT_EQ(write(fd, "a\n", 2), 2);
    EXPECT_EQ(state("new"), FolderWriters::State::Writing);
    close(fd);
    EXPECT_EQ(state("new"), FolderWriters::State::Closed);
    // Appended to again by another open: written until that one is closed too.
    const int again = open(dir.File("before").c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(write(again, "b\n", 2), 2);
    EXPECT_EQ(state("before"), FolderWriters::State::Writing);
    close(again);
    EXPECT_EQ(state("before"), FolderWriters::State::Closed);

    testsupport::TempDir beside;
    Write(beside.File("whole"), "x");
    // A file renamed in from another folder arrives whole and is Closed at once. A new hard link
    // to it is Closed too. A name renamed out of the folder is forgotten and reads as Unseen.
    ASSERT_EQ(rename(beside.File("whole").c_str(), dir.File("whole").c_str()), 0);
    EXPECT_EQ(state("whole"), FolderWriters::State::Closed);
    ASSERT_EQ(link(dir.File("whole").c_str(), dir.File("linked").c_str()), 0);
    EXPECT_EQ(state("linked"), FolderWriters::State::Closed);
    ASSERT_EQ(rename(dir.File("new").c_str(), beside.File("new").c_str()), 0);
    EXPECT_EQ(state("new"), FolderWriters::State::Unseen) << "gone from the folder";

    // An object whose Watch failed still answers StateOf, and always with Unseen.
    FolderWriters none;
    EXPECT_FALSE(none.Watch(dir.File("missing/")));
    EXPECT_FALSE(none.Watching());
    EXPECT_EQ(none.StateOf("before"), FolderWriters::State::Unseen);
}

// In a sticky folder only the owner of a name or of the folder may remove it: a service
// user that owns neither cannot move the file out, which the check says before any line.
TEST(MoveCheck, AStickyFolderLetsOnlyItsOwnersFilesGo) {
    // Root is needed to create the two users, change owners and switch the effective uid.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string loader = "quillon-t-loader", writer = "quillon-t-writer";
    ASSERT_TRUE(testsupport::EnsureSystemUser(loader) && testsupport::EnsureSystemUser(writer));
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/in/";
    mkdir(folder.c_str(), 0777);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Mode 01777 makes the folder writable for all and sets the sticky bit. The parent's 0755 lets
    // the other users reach it.
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    Write(folder + "theirs", "x");
    Write(folder + "ours", "x");
    // The single quotes keep each path one shell word.
    ASSERT_EQ(testsupport::Run("chown " + writer + " '" + folder + "theirs' && chown " + loader + " '" + folder + "ours'"), 0);
    struct stat theirs {}, ours {};
    ASSERT_EQ(stat((folder + "theirs").c_str(), &theirs), 0);
    ASSERT_EQ(stat((folder + "ours").c_str(), &ours), 0);
    // Root may remove any name in a sticky folder, so no reason is given.
    EXPECT_EQ(WhyFileCannotLeave(folder, theirs), "") << "root may";
    // Only the effective uid changes, so seteuid(0) can switch back. Both checks run as the
    // loader, the owner of "ours", before that switch.
    ASSERT_EQ(seteuid(ours.st_uid), 0);
    const std::string forTheirs = WhyFileCannotLeave(folder, theirs), forOurs = WhyFileCannotLeave(folder, ours);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_NE(forTheirs.find("sticky"), std::string::npos) << forTheirs;
    EXPECT_EQ(forOurs, "");
}

// With a name limit of 255, the base is shortened by as much as " (2)" would overrun. For 251 b
// plus ".txt", the total of 255 + 4 = 259 is 4 over, so 247 b remain. For the euro sign, 253 + 4 =
// 257 is 2 over, but dropping 2 bytes would split the 3-byte character, so the whole character
// goes and the result is 254 bytes. In the last case the extension is 253 bytes long: it is not
// kept apart, and the whole name is cut to 251 before " (2)".
TEST(ProcessedFileMove, ANumberedNameIsShortenedToFitTheNameLimit) {
    const std::string longBase(251, 'b');
    const std::string euro = "\xE2\x82\xAC";
    struct Case {
        std::string name;
        std::string numbered;
    } cases[] = {
        {longBase + ".txt", std::string(247, 'b') + " (2).txt"},
        {std::string(252, 'x'), std::string(251, 'x') + " (2)"},
        {std::string(246, 'b') + euro + ".txt", std::string(246, 'b') + " (2).txt"},  // not half a character
        {"short.txt", "short (2).txt"},
        {"b." + std::string(253, 'e'), ("b." + std::string(253, 'e')).substr(0, 251) + " (2)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberedName("/d/" + c.name, 2, 255), "/d/" + c.numbered) << c.name;
    }

    // A processed folder that already holds a file of the longest name.
    testsupport::TempDir dir;
    // MoveWithoutReplacing shortens the same way when the taken target already has a 255-byte
    // name.
    mkdir(dir.File("done").c_str(), 0700);
    Write(dir.File(longBase + ".txt"), "new");
    Write(dir.File("done/" + longBase + ".txt"), "old");
    const MoveOutcome outcome = MoveWithoutReplacing(dir.File(longBase + ".txt"), dir.File("done/" + longBase + ".txt"));
    EXPECT_EQ(outcome.kind, MoveOutcome::MovedRenamed) << outcome.error;
    EXPECT_EQ(Read(dir.File("done/" + std::string(247, 'b') + " (2).txt")), "new");
}

// The test runs only when /dev/shm is on a different device from the temporary folder, so the move
// has to copy. Mode 07755 sets the setuid, setgid and sticky bits, and a copy is expected to keep
// only 0755.
TEST(ProcessedFileMove, ACopyAcrossFileSystemsDropsSpecialBitsAndKeepsTheTime) {
    struct stat tmp {}, shm {};
    testsupport::TempDir dir;
    const std::string other = "/dev/shm";
    if (stat(dir.Path().c_str(), &tmp) != 0 || stat(other.c_str(), &shm) != 0 || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "needs " << other << " on another file system than " << dir.Path();
    const std::string target = other + "/quillon-move-" + std::to_string(getpid());
    Write(dir.File("id"), "#!/bin/sh\n");
    ASSERT_EQ(chmod(dir.File("id").c_str(), 07755), 0);
    // The access time and the modification time are both 1000000000 seconds; only the modification
    // time has 123456789 ns. That is the time the copy must keep.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File("id").c_str(), old, 0), 0);
    // A umask of 077 would turn 0755 into 0700 if the mode came only from creating the file. The
    // expected 0755 shows the copy sets its mode regardless of the umask. The previous mask is put
    // back right after the move.
    const mode_t mask = umask(077);
    const MoveOutcome outcome = MoveWithoutReplacing(dir.File("id"), target);
    umask(mask);
    ASSERT_EQ(outcome.kind, MoveOutcome::Moved) << outcome.error;
    struct stat copied {};
    ASSERT_EQ(stat(target.c_str(), &copied), 0);
    // The copy is removed before the expectations, so /dev/shm is cleaned up whatever they find.
    unlink(target.c_str());
    EXPECT_EQ(copied.st_mode & 07777, 0755u);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
}

// The file that was read is the one that goes, on one file system and across two: a name
// swapped after the open for a FIFO or a link to a file only root may read neither blocks
// the move nor brings the wrong bytes into the processed folder, and is left where it is.
TEST(ProcessedFileMove, MovesTheFileThatWasReadNeverWhatItsNameWasSwappedFor) {
    testsupport::TempDir dir;
    struct stat tmp {}, shm {};
    // Folders on the same file system are always tried. The /dev/shm folder is added only when it
    // is on another device and can be created.
    const bool crossing = stat(dir.Path().c_str(), &tmp) == 0 && stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev;
    testsupport::TempDir sameFs;
    std::vector<std::string> targets = {sameFs.Path()};
    const std::string shmFolder = "/dev/shm/quillon-move-" + std::to_string(getpid());
    if (crossing && mkdir(shmFolder.c_str(), 0700) == 0) targets.push_back(shmFolder);
    Write(dir.File("secret"), "root only\n");
    chmod(dir.File("secret").c_str(), 0600);

    for (const std::string& folder : targets) {
        for (const char* swap : {"fifo", "link", "other file"}) {
            SCOPED_TRACE(folder + " " + swap);
            const std::string source = dir.File("data.txt");
            Write(source, "what was read\n");
            ScannedFileOpen file = OpenScannedFile(source);
            ASSERT_EQ(file.kind, ScannedFileOpen::Opened);
            char first[4];
            // Reading 4 bytes moves the descriptor's offset. The whole content is still expected
            // at the target, so the copy must not start at the current offset.
            ASSERT_EQ(read(file.fd.Get(), first, sizeof first), 4);  // read as a channel does
            // The opened file now lives under "elsewhere", and the name "data.txt" gets a FIFO, a
            // link to the 0600 secret, or a different file.
            ASSERT_EQ(rename(source.c_str(), dir.File("elsewhere").c_str()), 0);
            if (std::string(swap) == "fifo")
                ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
            else if (std::string(swap) == "link")
                ASSERT_EQ(symlink(dir.File("secret").c_str(), source.c_str()), 0);
            else
                Write(source, "somebody else's\n");
            const std::string target = folder + "/data.txt";
            const auto started = std::chrono::steady_clock::now();
            // This overload moves the opened descriptor's file, not whatever the name now points
            // to. Finishing in under 2 s shows the FIFO was never opened in a blocking way.
            // sourceKept reports that the swapped-in entry under the name was left alone.
            const MoveOutcome outcome = MoveWithoutReplacing(source, file.fd.Get(), target);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
            ASSERT_EQ(outcome.kind, MoveOutcome::Moved) << outcome.error;
            EXPECT_TRUE(outcome.sourceKept);
            EXPECT_EQ(Read(target), "what was read\n");
            struct stat left {};
            ASSERT_EQ(lstat(source.c_str(), &left), 0) << "what stands under the name is left";
            if (std::string(swap) == "other file") {
                EXPECT_EQ(Read(source), "somebody else's\n");
            }
            // Each pass removes its names, so the next pass's Write, mkfifo or symlink finds them
            // free.
            unlink(source.c_str());
            unlink(target.c_str());
            unlink(dir.File("elsewhere").c_str());
        }
        // Not swapped: moved, and the name is gone.
        Write(dir.File("plain.txt"), "plain\n");
        ScannedFileOpen file = OpenScannedFile(dir.File("plain.txt"));
        // With nothing swapped, the name itself is moved away, and sourceKept is false.
        const MoveOutcome outcome = MoveWithoutReplacing(dir.File("plain.txt"), file.fd.Get(), folder + "/plain.txt");
        EXPECT_EQ(outcome.kind, MoveOutcome::Moved) << outcome.error;
        EXPECT_FALSE(outcome.sourceKept);
        EXPECT_EQ(Read(folder + "/plain.txt"), "plain\n");
        EXPECT_EQ(access(dir.File("plain.txt").c_str(), F_OK), -1);
        unlink((folder + "/plain.txt").c_str());
    }
    // When the /dev/shm folder was never made, rmdir just fails with nothing to remove. The skip
    // comes after the same-file-system checks have run, and it reports that the cross-file-system
    // half did not.
    rmdir(shmFolder.c_str());
    if (targets.size() < 2) GTEST_SKIP() << "the move across file systems needs /dev/shm apart from " << dir.Path();
}

// TicksSince subtracts the second value from the first modulo 2^32. 5 − 0xFFFFFFFB is 5 + 5 = 10.
// A difference across 2^31 stays 0x20, and equal values give 0.
TEST(TickCount, DifferencesSurviveTheWrap) {
    EXPECT_EQ(TicksSince(5u, 0xFFFFFFFBu), 10u);
    EXPECT_EQ(TicksSince(0x80000010u, 0x7FFFFFF0u), 0x20u);  // past 2^31
    EXPECT_EQ(TicksSince(1000u, 1000u), 0u);
}
