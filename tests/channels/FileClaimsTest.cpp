// Claims of several loaders on one scanned folder: in one process, and with several real
// processes racing for a thousand files while one of them is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <set>

#include "FileClaims.h"
#include "FilePattern.h"
#include "ScannedFile.h"
#include "TestSupport.h"
#include "WaitFor.h"

using namespace quillon;

extern char** environ;

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Sets a file's times `seconds` into the past.
void Age(const std::string& path, int seconds) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileClaims, ClaimIsARenameIntoTheOwnFolderThatOnlyOneLoaderWins) {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/";
    testsupport::WriteFile(scanned + "a.txt", "a");
    ClaimFolder mine(scanned, "hostA-1"), theirs(scanned, "hostB-2");
    std::string error;
    ASSERT_EQ(mine.Open().text, "");
    ASSERT_EQ(theirs.Open().text, "");
    EXPECT_EQ(mine.Path(), scanned + ".quillon-claims/hostA-1/");
    EXPECT_TRUE(Exists(mine.Path() + ".heartbeat"));

    const ClaimFolder::Claim claim = mine.Take("a.txt");
    ASSERT_EQ(claim.kind, ClaimFolder::Claim::Claimed) << claim.error;
    EXPECT_EQ(claim.path, mine.Path() + "a.txt");
    EXPECT_EQ(mine.ShownPath(claim.path), scanned + "a.txt");
    EXPECT_EQ(theirs.Take("a.txt").kind, ClaimFolder::Claim::Lost);
    // The same name arrives again while the first is still being read: it waits.
    testsupport::WriteFile(scanned + "a.txt", "a again");
    EXPECT_EQ(mine.Take("a.txt").kind, ClaimFolder::Claim::Busy);
    EXPECT_EQ(mine.Take(".heartbeat").kind, ClaimFolder::Claim::Failed);
    // No pattern takes the claims folder: the listing takes regular files only.
    for (const char* pattern : {"**", "*", ".quillon*"})
        for (const std::string& name : MatchingFiles(scanned, pattern)) EXPECT_EQ(name, "a.txt") << pattern;

    // At start a loader takes its claims back; a name that arrived meanwhile is kept.
    const ClaimFolder::Returned returned = mine.TakeBackOwn();
    EXPECT_EQ(returned.names, std::vector<std::string>{"a (2).txt"});
    ASSERT_EQ(returned.messages.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(scanned + "a (2).txt"), "a");
    EXPECT_EQ(testsupport::ReadFile(scanned + "a.txt"), "a again");
    EXPECT_TRUE(Exists(mine.Path() + ".heartbeat"));
}

TEST(FileClaims, AGoneLoadersClaimsAreTakenBackOnceAndALiveOnesNever) {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/";
    ClaimFolder gone(scanned, "hostB-gone"), alive(scanned, "hostC-alive");
    std::string error;
    ASSERT_EQ(gone.Open().text + alive.Open().text, "");
    for (const char* name : {"g1.txt", "g2.txt"}) {
        testsupport::WriteFile(scanned + name, name);
        ASSERT_EQ(gone.Take(name).kind, ClaimFolder::Claim::Claimed);
    }
    testsupport::WriteFile(scanned + "c.txt", "c");
    ASSERT_EQ(alive.Take("c.txt").kind, ClaimFolder::Claim::Claimed);
    Age(gone.Path() + ".heartbeat", 301);

    ClaimFolder first(scanned, "hostA-1"), second(scanned, "hostD-2");
    ASSERT_EQ(first.Open().text + second.Open().text, "");
    EXPECT_EQ(Sorted(first.TakeBackGone().names), (std::vector<std::string>{"g1.txt", "g2.txt"}));
    EXPECT_TRUE(second.TakeBackGone().names.empty());
    EXPECT_FALSE(Exists(gone.Path()));
    EXPECT_TRUE(Exists(alive.Path() + "c.txt"));
    EXPECT_EQ(testsupport::ReadFile(scanned + "g1.txt"), "g1.txt");
    // Only the folder's own claims come back, never the taker's.
    EXPECT_EQ(Sorted(MatchingFiles(first.Path(), "**")), std::vector<std::string>{".heartbeat"});

    // The loader was only slow: its heartbeat finds its folder gone, makes a new one and
    // tells the loader.
    {
        ClaimHeartbeat beat(gone, std::chrono::milliseconds(5));
        EXPECT_TRUE(testsupport::WaitFor([&] { return beat.TakeOverSeen(); }, 5000));
    }
    EXPECT_EQ(gone.Touch(), ClaimFolder::TouchResult::Touched);
    EXPECT_EQ(gone.Take("g1.txt").kind, ClaimFolder::Claim::Claimed);
}

TEST(FileClaims, AFileReplacedBetweenItsOpenAndItsClaimIsPutBack) {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/";
    testsupport::WriteFile(scanned + "a.txt", "first");
    UniqueFd opened(open((scanned + "a.txt").c_str(), O_RDONLY | O_CLOEXEC));
    testsupport::WriteFile(scanned + "a.new", "second");
    ASSERT_EQ(rename((scanned + "a.new").c_str(), (scanned + "a.txt").c_str()), 0);
    ClaimFolder mine(scanned, "hostA-1");
    ASSERT_EQ(mine.Open().text, "");
    EXPECT_EQ(mine.Take("a.txt", opened.Get()).kind, ClaimFolder::Claim::Lost);
    EXPECT_EQ(testsupport::ReadFile(scanned + "a.txt"), "second");
    EXPECT_FALSE(Exists(mine.Path() + "a.txt"));
}

TEST(FileClaims, TheInstanceIdIsStablePerHomeAndUser) {
    testsupport::TempDir a, b;
    EXPECT_EQ(InstanceId(a.Path()), InstanceId(a.Path() + "/."));
    EXPECT_NE(InstanceId(a.Path()), InstanceId(b.Path()));
    EXPECT_EQ(InstanceId(a.Path()).size(), 16u);
    const std::string host = ClaimHostName();
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find('/'), std::string::npos);
}

// Three loaders on one folder, a thousand files dropped by rename, one loader killed
// while it holds claims: every file ends in the processed folder exactly once, and no
// file was claimed by two loaders unless the first was killed before moving it.
TEST(FileClaims, SeveralProcessesClaimEachFileOnceAndTakeOverAKilledOnesClaims) {
    constexpr int kFiles = 1000, kLoaders = 3;
    testsupport::TempDir dir;
    const std::string scanned = dir.File("in"), processed = dir.File("done"), staging = dir.File("staging");
    for (const std::string& folder : {scanned, processed, staging}) mkdir(folder.c_str(), 0777);
    const std::string helper = testsupport::BuildDir() + "/tests/claim_helper";
    ASSERT_TRUE(Exists(helper)) << helper;

    std::vector<pid_t> pids;
    for (int i = 0; i < kLoaders; ++i) {
        const std::string home = dir.File("home" + std::to_string(i));
        mkdir(home.c_str(), 0777);
        std::vector<std::string> args = {helper,  scanned, processed, home, "1000", dir.File("log" + std::to_string(i)),
                                         dir.File("stop")};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, helper.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%04d.txt", i);
        testsupport::WriteFile(staging + "/" + name, name);
        ASSERT_EQ(rename((staging + "/" + name).c_str(), (scanned + "/" + name).c_str()), 0);
    }
    // Loader 0 is killed once it has claimed a hundred files, in the middle of its work.
    const auto claimedBy = [&](int loader) {
        std::ifstream in(dir.File("log" + std::to_string(loader)));
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.rfind("C ", 0) == 0;
        return n;
    };
    // It is stopped first, and killed only while its claim folder holds a claimed file,
    // so that there is always something to take over.
    const std::string folder0 = scanned + "/.quillon-claims/" + ClaimHostName() + "-" + InstanceId(dir.File("home0"));
    const auto holdsAClaim = [&] { return MatchingFiles(folder0 + "/", "*.txt").size() > 0; };
    ASSERT_TRUE(testsupport::WaitFor([&] {
        if (claimedBy(0) < 100) return false;
        if (kill(pids[0], SIGSTOP) != 0 || waitpid(pids[0], nullptr, WUNTRACED) != pids[0]) return false;
        if (holdsAClaim()) return true;
        kill(pids[0], SIGCONT);
        return false;
    }, 60000)) << "loader 0 never held a claim";
    ASSERT_EQ(kill(pids[0], SIGKILL), 0);
    waitpid(pids[0], nullptr, 0);
    const auto processedCount = [&] { return MatchingFiles(processed + "/", "**").size(); };
    testsupport::WaitFor([&] { return processedCount() >= static_cast<size_t>(kFiles); }, 60000);
    testsupport::WriteFile(dir.File("stop"), "");
    for (int i = 1; i < kLoaders; ++i) {
        int status = 0;
        waitpid(pids[i], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "loader " << i;
    }

    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        snprintf(name, sizeof name, "f%04d.txt", i);
        expected.push_back(name);
    }
    EXPECT_EQ(Sorted(MatchingFiles(processed + "/", "**")), expected);  // once each, none renamed
    EXPECT_TRUE(MatchingFiles(scanned + "/", "**").empty());

    // What each loader did, from its log.
    std::map<std::string, std::vector<std::pair<int, char>>> events;
    for (int i = 0; i < kLoaders; ++i) {
        std::ifstream in(dir.File("log" + std::to_string(i)));
        std::string line;
        while (std::getline(in, line)) events[line.substr(2)].push_back({i, line[0]});
    }
    int takenBack = 0;
    for (const std::string& name : expected) {
        int liveClaims = 0;
        bool movedByKilled = false;
        for (const auto& [loader, kind] : events[name]) {
            liveClaims += loader != 0 && kind == 'C';
            movedByKilled |= loader == 0 && kind == 'M';
            takenBack += loader != 0 && kind == 'R';
        }
        EXPECT_EQ(liveClaims + (movedByKilled ? 1 : 0), 1) << name;
    }
    EXPECT_GE(takenBack, 1);
    // The killed loader's claim folder was taken over; the survivors' hold only their heartbeats.
    const std::string claims = scanned + "/.quillon-claims/";
    EXPECT_FALSE(Exists(folder0));
    for (int i = 1; i < kLoaders; ++i)
        EXPECT_EQ(MatchingFiles(claims + ClaimHostName() + "-" + InstanceId(dir.File("home" + std::to_string(i))), "**"),
                  std::vector<std::string>{".heartbeat"});
}

// As deployed: the loader runs as a service user that owns neither the files it takes nor
// the claim folder of the gone loader it takes over (one of root's).
TEST(FileClaims, AServiceUserTakesOverAnotherUsersClaimsOfFilesItDoesNotOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the loader as another user";
    const passwd* service = getpwnam("nobody");
    if (service == nullptr) GTEST_SKIP() << "no user nobody";
    testsupport::TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string scanned = dir.File("in"), processed = dir.File("done"), shared = dir.File("shared");
    // The inbox and the processed folder are writable for the loaders; the files are root's.
    for (const std::string& folder : {scanned, processed, shared}) {
        mkdir(folder.c_str(), 0777);
        chmod(folder.c_str(), 0777);
    }
    ClaimFolder gone(scanned + "/", "rootloader-1");
    ASSERT_EQ(gone.Open().text, "");
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(10 + i) + ".txt";
        expected.push_back(name);
        testsupport::WriteFile(scanned + "/" + name, name);
        chmod((scanned + "/" + name).c_str(), 0644);
        if (i < 10) {
            ASSERT_EQ(gone.Take(name).kind, ClaimFolder::Claim::Claimed);
        }
    }
    Age(gone.Path() + ".heartbeat", 60);

    // The service user runs a copy beside the folders: the checkout may be closed to it.
    const std::string helper = dir.File("claim_helper");
    testsupport::WriteFile(helper, testsupport::ReadFile(testsupport::BuildDir() + "/tests/claim_helper"));
    chmod(helper.c_str(), 0755);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(service->pw_gid) != 0 || setgroups(0, nullptr) != 0 || setuid(service->pw_uid) != 0) _exit(4);
        execl(helper.c_str(), helper.c_str(), scanned.c_str(), processed.c_str(), shared.c_str(), "1000",
              (shared + "/log").c_str(), (shared + "/stop").c_str(), static_cast<char*>(nullptr));
        _exit(5);
    }
    ASSERT_GT(pid, 0);
    testsupport::WaitFor([&] { return MatchingFiles(processed + "/", "**").size() >= expected.size(); }, 30000);
    testsupport::WriteFile(shared + "/stop", "");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Sorted(MatchingFiles(processed + "/", "**")), Sorted(expected));
    EXPECT_FALSE(Exists(gone.Path()));
}
