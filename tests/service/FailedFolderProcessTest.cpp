// `quillon --headless` with a failed files folder: a file that fails for a reason of its own
// goes there beside its .reason, its channel takes its next file, the other channels and
// the service go on. (Without the folder a failed file stops every channel: the headless
// process test shows that.)
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "ChannelRows.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;

namespace {

using namespace testsupport;

using Channel = PlantChannel;

// A program folder with channels on Firebird repositories running the demo rule.
class Plant : public ChannelPlant {
public:
    explicit Plant(const std::string& ini) { testsupport::WriteFile(folder.File("Quillon.ini"), ini); }

    Channel Add(const std::string& description) {
        return ChannelPlant::Add(description, testsupport::SourceDir() + "/rules/demo.arp");
    }
    void Save() { SaveChannels(); }
};

TEST(FailedFolder, AFailedFileIsMovedAsideAndEveryChannelGoesOn) {
    if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    // Per row the bad file's first row stays; as one transaction per file it leaves none.
    for (const bool perFile : {false, true}) {
        SCOPED_TRACE(perFile ? "commit per file" : "commit per row");
        testsupport::TempDir failedRoot;
        const std::string failed = failedRoot.Path() + "/failed/";
        Plant plant("[System]\nCommit per file=" + std::string(perFile ? "1" : "0") + "\nFailed folder=" + failed +
                    "\n");
        const Channel a = plant.Add("Alpha"), b = plant.Add("Beta");
        plant.Save();
        plant.Drop(a, "bad.txt", {Line("A", 0), "not a measurement", Line("A", 2)});
        plant.Drop(a, "good.txt", {Line("G", 0), Line("G", 1)});
        for (int n = 1; n <= 3; ++n) plant.Drop(b, "b" + std::to_string(n) + ".txt", {Line("B" + std::to_string(n), 0)});

        ProgramProcess quillon(plant.folder, {"--headless"});
        const std::string movedText = "File \"" + a.in + "bad.txt\" failed and was moved to \"" + failed +
                                      "Alpha/bad.txt\": Expected 5 fields separated by \";\": not a measurement";
        const auto allDone = [&] {
            const QStringList out = quillon.Output();
            return CountContaining(out, movedText) == 1 && FileNames(a.done).size() == 1 &&
                   FileNames(b.done).size() == 3;
        };
        ASSERT_TRUE(quillon.WaitUntil(allDone)) << Joined(quillon.Output()) << Joined(quillon.Errors());
        // A further file is still taken: the service runs and Alpha did not stop.
        plant.Drop(a, "later.txt", {Line("L", 0)});
        ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a.done).size() == 2; }))
            << Joined(quillon.Output()) << Joined(quillon.Errors());
        EXPECT_TRUE(quillon.Running());
        quillon.Signal(SIGTERM);
        EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

        const QStringList out = quillon.Output();
        EXPECT_EQ(CountContaining(out, "Error while processing file"), 0) << Joined(out);
        EXPECT_EQ(CountContaining(out, "Channel \"Alpha\" stopped!"), 1) << Joined(out);  // by the SIGTERM only
        EXPECT_EQ(FileNames(a.in), std::set<std::string>{});
        EXPECT_EQ(FileNames(a.done), (std::set<std::string>{"good.txt", "later.txt"}));
        EXPECT_EQ(FileNames(b.done), (std::set<std::string>{"b1.txt", "b2.txt", "b3.txt"}));
        EXPECT_EQ(FileNames(failed + "Alpha"), (std::set<std::string>{"bad.txt", "bad.txt.reason"}));
        EXPECT_EQ(ReadFile(failed + "Alpha/bad.txt"), Line("A", 0) + "\nnot a measurement\n" + Line("A", 2) + "\n");
        const std::string reason = ReadFile(failed + "Alpha/bad.txt.reason");
        for (const char* text : {"Channel: Alpha\n", "Line number: 2\n", "Line: not a measurement\n",
                                 "Reason: Expected 5 fields separated by \";\": not a measurement"})
            EXPECT_NE(reason.find(text), std::string::npos) << text << "\n" << reason;

        std::multiset<std::string> expectedA{"G-0", "G-1", "L-0"};
        if (!perFile) expectedA.insert("A-0");
        EXPECT_EQ(plant.Saved(a), expectedA);
        EXPECT_EQ(plant.Saved(b), (std::multiset<std::string>{"B1-0", "B2-0", "B3-0"}));
    }
}

// When the failed file cannot be moved, the channel does as without a folder (the file
// stays, every channel stops, the service ends with status 1) and the monitor says why.
TEST(FailedFolder, AMoveThatFailsStopsEveryChannelAsWithoutAFolder) {
    if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    testsupport::TempDir failedRoot;
    const std::string blocker = failedRoot.Path() + "/a-file";
    testsupport::WriteFile(blocker, "not a folder");
    Plant plant("[System]\nFailed folder=" + blocker + "/failed/\n");
    const Channel a = plant.Add("Alpha");
    plant.Add("Beta");
    plant.Save();
    plant.Drop(a, "bad.txt", {"not a measurement"});

    ProgramProcess quillon(plant.folder, {"--headless"});
    EXPECT_EQ(quillon.WaitForExit(), 1) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, "File \"" + a.in + "bad.txt\" failed and could not be moved to the failed folder"), 1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Error while processing file \"" + a.in + "bad.txt\""), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"Beta\" stopped!"), 1) << Joined(out);
    EXPECT_EQ(FileNames(a.in), std::set<std::string>{"bad.txt"});
}

}  // namespace
