// One loader's claim folders as its channels share them: what a run finds left from an
// earlier one, the claim folder that exists only while a file is held, and the
// "Claim timeout" setting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>

#include "ClaimRoster.h"
#include "TestSupport.h"
#include "WaitFor.h"

using namespace quillon;

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(ClaimRoster, TheFirstJoinPutsBackWhatAnEarlierRunLeftAndTheFolderLivesOnlyWhileAFileIsHeld) {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/in/";
    std::filesystem::create_directories(scanned);
    const std::string claims = scanned + ".quillon-claims/";
    const std::string mine = claims + "host-1/";
    // A killed run left a file claimed.
    std::filesystem::create_directories(mine);
    testsupport::WriteFile(mine + "left.txt", "left");

    ClaimRoster roster("host-1");
    ClaimFolder::Returned returned;
    SharedClaimFolder* first = roster.Join(scanned, returned);
    EXPECT_EQ(returned.names, std::vector<std::string>{"left.txt"});
    EXPECT_EQ(testsupport::ReadFile(scanned + "left.txt"), "left");
    EXPECT_FALSE(Exists(claims)) << "nothing held: no trace";

    // A second channel on the same folder, spelt otherwise, shares it and finds nothing
    // to put back, also while the first holds a file.
    const ClaimFolder::Claim claim = first->Take("left.txt", -1);
    ASSERT_EQ(claim.kind, ClaimFolder::Claim::Claimed) << claim.error;
    EXPECT_EQ(claim.path, mine + "left.txt");
    EXPECT_TRUE(Exists(mine + ".heartbeat"));
    ClaimFolder::Returned second;
    EXPECT_EQ(roster.Join(dir.Path() + "/./in", second), first);
    EXPECT_TRUE(second.names.empty());
    EXPECT_TRUE(Exists(claim.path));

    // A name another loader took is Lost.
    testsupport::WriteFile(scanned + "b.txt", "b");
    std::filesystem::rename(scanned + "b.txt", dir.Path() + "/b.txt");
    EXPECT_EQ(first->Take("b.txt", -1).kind, ClaimFolder::Claim::Lost);
    EXPECT_TRUE(Exists(claim.path));

    // Moved on: the claim folder stays until a tidy finds nothing held, then it goes with
    // the claims folder.
    std::filesystem::rename(claim.path, dir.Path() + "/done.txt");
    first->Done();
    EXPECT_TRUE(Exists(mine + ".heartbeat"));
    first->Tidy();
    EXPECT_FALSE(Exists(claims));

    // Put back: the same.
    testsupport::WriteFile(scanned + "d.txt", "d");
    const ClaimFolder::Claim again = first->Take("d.txt", -1);
    ASSERT_EQ(again.kind, ClaimFolder::Claim::Claimed);
    testsupport::WriteFile(scanned + "c.txt", "c");
    ASSERT_EQ(first->Take("c.txt", -1).kind, ClaimFolder::Claim::Claimed);
    ASSERT_EQ(first->Release(again.path).text, "");
    first->Tidy();
    EXPECT_TRUE(Exists(mine)) << "c.txt is still held";

    // The last channel to leave puts back what is still held and removes the folders.
    roster.Leave(first, returned);
    EXPECT_TRUE(Exists(mine + "c.txt"));
    roster.Leave(first, returned);
    EXPECT_EQ(returned.names, std::vector<std::string>{"c.txt"});
    EXPECT_TRUE(Exists(scanned + "c.txt"));
    EXPECT_TRUE(Exists(scanned + "d.txt"));
    EXPECT_FALSE(Exists(claims));
}

TEST(ClaimRoster, AnotherLoadersFolderKeepsTheClaimsFolderAndASilentOneIsTakenOverOnThePace) {
    testsupport::TempDir dir;
    const std::string scanned = dir.Path() + "/";
    const std::string theirs = scanned + ".quillon-claims/other-2/";
    std::filesystem::create_directories(theirs);
    testsupport::WriteFile(theirs + "x.txt", "x");

    ClaimRoster roster("host-1");
    roster.SetGoneAfter(std::chrono::milliseconds(5000));
    ClaimFolder::Returned returned;
    SharedClaimFolder* folder = roster.Join(scanned, returned);
    EXPECT_EQ(SharedClaimFolder::HeartbeatEvery(folder->GoneAfter()), std::chrono::milliseconds(500));
    // Its folder is fresh: not gone yet, and our vacating left it alone.
    EXPECT_TRUE(folder->TakeBackGoneIfDue().names.empty());
    EXPECT_TRUE(Exists(theirs + "x.txt"));
    // Looked at most once per heartbeat period: a call right after does nothing.
    timespec old[2] = {{0, 0}, {0, 0}};
    clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 60;
    old[1] = old[0];
    ASSERT_EQ(utimensat(AT_FDCWD, theirs.c_str(), old, 0), 0);
    EXPECT_TRUE(folder->TakeBackGoneIfDue().names.empty());
    // Taken back once the period has passed.
    std::vector<std::string> taken;
    EXPECT_TRUE(testsupport::WaitFor([&] {
        taken = folder->TakeBackGoneIfDue().names;
        return !taken.empty();
    }, 5000));
    EXPECT_EQ(taken, std::vector<std::string>{"x.txt"});
    EXPECT_TRUE(Exists(scanned + "x.txt"));
    EXPECT_FALSE(Exists(scanned + ".quillon-claims")) << "taking over holds nothing";
    roster.Leave(folder, returned);
}

TEST(ClaimRoster, TheClaimTimeoutSettingIsWholeSecondsFromOneToADay) {
    const struct {
        const char* text;
        int64_t seconds;
    } cases[] = {
        {"", 300}, {"300", 300}, {" 5 ", 5}, {"1", 1}, {"86400", 86400}, {"86401", 300},
        {"0", 300}, {"-5", 300}, {"5s", 300}, {"1.5", 300}, {"99999999999999999999", 300},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaimTimeoutSetting(c.text).count(), c.seconds) << '"' << c.text << '"';
}
