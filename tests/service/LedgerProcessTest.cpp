// `quillon --headless` with the load ledger, on a Firebird file of the in-process engine,
// the same kind of file served by the Firebird test server, and a utf8mb4 MariaDB schema: a crash after a file's commit and before its move, and a
// move that the processed folder refuses until it is mended, load no line twice, and the
// file ends in the processed folder. The exact moment comes from MoveInterposer.cpp,
// loaded into the program with LD_PRELOAD.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

#include "ChannelRows.h"
#include "LoadLedger.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using namespace quillon;

namespace {

using namespace testsupport;

enum class Repository { Firebird, FirebirdServer, MariaDb };

std::string Name(Repository repository) {
    switch (repository) {
        case Repository::Firebird: return "FirebirdInProcess";
        case Repository::FirebirdServer: return "FirebirdServer";
        case Repository::MariaDb: break;
    }
    return "MariaDb";
}

// Built beside the test programs.
std::string Interposer() { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/libmove_interposer.so"; }

class LedgerProcess : public ::testing::TestWithParam<Repository> {
protected:
    void SetUp() override {
        if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
        if (!tvSc::Bind()) GTEST_SKIP() << "libtvSecurity.so is not built";
        if (GetParam() == Repository::MariaDb && !TestMySql())
            GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
        if (GetParam() == Repository::FirebirdServer && !TestFirebirdServer())
            GTEST_SKIP() << "QUILLON_TEST_FIREBIRD is not set (./test.sh starts a server)";
        ASSERT_TRUE(fs::exists(Interposer())) << Interposer();
    }
    void TearDown() override {
        if (!schema_.empty()) Statement(TestMySql()->database, "DROP DATABASE IF EXISTS " + schema_);
        schema_.clear();
    }

    // A plant whose channel "A" runs the demo rule with the options in `ini`.
    void MakePlant(const std::string& ini) {
        plant_ = std::make_unique<ChannelPlant>();
        WriteFile(plant_->folder.File("Quillon.ini"), ini);
        a_ = plant_->Add("A", SourceDir() + "/rules/demo.arp");
        if (GetParam() == Repository::MariaDb) {
            const auto server = TestMySql();
            static int made = 0;
            schema_ = "quillon_ledger_" + std::to_string(getpid()) + "_" + std::to_string(++made);
            // A utf8mb4 schema: the ledger's key must fit.
            at_ = MeasurementSchema(*server, schema_);
            ASSERT_FALSE(at_.empty());
            ChannelRow& row = plant_->LastRow();
            row.dbType = "MySQL";
            row.dbServerName = server->host + "/" + std::to_string(server->port);
            row.dbName = schema_;
            row.dbUserName = user_ = server->user;
            row.dbPassword = tvSc::Encrypt(password_ = server->password).value_or("");
        } else if (GetParam() == Repository::FirebirdServer) {
            const auto server = TestFirebirdServer();
            ChannelRow& row = plant_->LastRow();
            row.dbServerName = server->server;
            row.dbUserName = user_ = server->user;
            row.dbPassword = tvSc::Encrypt(password_ = server->password).value_or("");
            at_ = server->Database(a_.repository);
        }
        plant_->SaveChannels();
    }

    bool Statement(const std::string& database, const std::string& sql) const {
        const auto server = TestMySql();
        const int32_t h = tvDa::ConnectDB(database.c_str(), server->user.c_str(), server->password.c_str(), nullptr, 1);
        const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
        if (h >= 0) tvDa::DisconnectDB(h);
        return ok;
    }

    // The first column of `sql` in the channel's repository, counted by value (read
    // while no program has the Firebird file open).
    std::map<std::string, int> Column(const std::string& column, const std::string& from) const {
        return CountedColumn(column, from, GetParam() == Repository::Firebird ? a_.repository : std::string(), at_, user_,
                             password_);
    }
    std::map<std::string, int> Rows() const { return Column("CHANNEL", "MEASUREMENT"); }
    std::map<std::string, int> LedgerNames() const { return Column("FILE_NAME", LoadLedger::kTable); }

    // The program with the interposer on moves into A's processed folder.
    RunAs Interposed(const std::string& mode, const std::string& refusedWhile = {}) const {
        RunAs as;
        as.environment = {{"LD_PRELOAD", Interposer()},
                          {"QUILLON_TEST_MOVE_INTO", a_.done},
                          {"QUILLON_TEST_MOVE", mode},
                          {"QUILLON_TEST_MOVE_REFUSED_WHILE", refusedWhile}};
        return as;
    }

    static std::vector<std::string> Lines(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.push_back(Line("A", i));
        return lines;
    }
    static std::map<std::string, int> Each(int count, int times) {
        std::map<std::string, int> rows;
        for (int i = 0; i < count; ++i) rows["A-" + std::to_string(i)] = times;
        return rows;
    }

    std::unique_ptr<ChannelPlant> plant_;
    PlantChannel a_;
    std::string schema_;
    // A server's repository: the ConnectDB text, user and password (empty in-process).
    std::string at_, user_, password_;
};

// SIGKILL between the commit and the move, then a restart: with the ledger the file is
// moved without loading and every line is there once; without it (the fault the ledger
// mends) the restart loads the file a second time.
TEST_P(LedgerProcess, ACrashBetweenTheCommitAndTheMoveLoadsNoLineTwice) {
    constexpr int kLines = 20;
    for (const bool ledger : {true, false}) {
        SCOPED_TRACE(ledger ? "with the ledger" : "without the ledger");
        MakePlant(std::string("[System]\nCommit per file=1\nLoad ledger=") + (ledger ? "1" : "0") + "\n");
        plant_->Drop(a_, "a.txt", Lines(kLines));
        {
            ProgramProcess crashing(plant_->folder, {"--headless"}, Interposed("kill"));
            EXPECT_EQ(crashing.WaitForExit(), -1) << Joined(crashing.Output()) << Joined(crashing.Errors());
        }
        // Killed while it held the file claimed: it lies in the loader's claim folder, from
        // where the restart takes it back.
        EXPECT_EQ(FileNames(a_.in), std::set<std::string>{".quillon-claims"});
        EXPECT_EQ(ClaimedNames(a_.in), std::set<std::string>{"a.txt"});
        EXPECT_EQ(Rows(), Each(kLines, 1));  // committed

        ProgramProcess again(plant_->folder, {"--headless"});
        ASSERT_TRUE(again.WaitUntil([&] { return CountContaining(again.Output(), "Completed processing file") == 1; }))
            << Joined(again.Output()) << Joined(again.Errors());
        again.Signal(SIGTERM);
        EXPECT_EQ(again.WaitForExit(), 0) << Joined(again.Errors());
        const QStringList out = again.Output();
        EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
        EXPECT_EQ(FileNames(a_.done), std::set<std::string>{"a.txt"});
        if (ledger) {
            EXPECT_EQ(CountContaining(out, "File \"" + a_.in + "a.txt\" was already loaded on "), 1) << Joined(out);
            EXPECT_EQ(CountContaining(out, "; moved without loading it again."), 1) << Joined(out);
            EXPECT_EQ(CountContaining(out, "Processing line"), 0) << Joined(out);
            EXPECT_EQ(Rows(), Each(kLines, 1));
            EXPECT_EQ(LedgerNames(), (std::map<std::string, int>{{"a.txt", 1}}));
        } else {
            EXPECT_EQ(Rows(), Each(kLines, 2));
        }
        TearDown();
    }
}

// The processed folder refuses the move after the commit; once it takes files again the
// file is moved, without a second load, by the same running program.
TEST_P(LedgerProcess, AMoveRefusedUntilTheFolderIsMendedLoadsNoLineTwice) {
    constexpr int kLines = 20;
    MakePlant("[System]\nCommit per file=1\nLoad ledger=1\n");
    const std::string refused = plant_->Beside("refused");
    WriteFile(refused, "");
    plant_->Drop(a_, "a.txt", Lines(kLines));

    ProgramProcess quillon(plant_->folder, {"--headless"}, Interposed("refuse", refused));
    const std::string error = "Error moving file \"" + a_.in + "a.txt\" to \"" + a_.done + "a.txt\": ";
    ASSERT_TRUE(quillon.WaitUntil([&] { return CountContaining(quillon.Output(), error) == 1; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    // Tried again (after 1 and 2 s) and said once: the interposer counts the refusals.
    ASSERT_TRUE(quillon.WaitUntil([&] {
        std::error_code ec;
        return fs::file_size(refused, ec) >= 3 && !ec;
    })) << Joined(quillon.Output()) << Joined(quillon.Errors());
    fs::remove(refused);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done) == std::set<std::string>{"a.txt"}; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, error), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Processing line"), kLines) << Joined(out);
    EXPECT_EQ(CountContaining(out, "File \"" + a_.in + "a.txt\" was already loaded on "), 1) << Joined(out);
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
    EXPECT_EQ(Rows(), Each(kLines, 1));
    EXPECT_EQ(LedgerNames(), (std::map<std::string, int>{{"a.txt", 1}}));
}

// Switched on in Quillon.ini and reloaded with SIGHUP like the other system options: the
// channel restarts, and the files it loads from then on are entered.
TEST_P(LedgerProcess, TheLedgerIsTakenUpByASighupReload) {
    if (GetParam() != Repository::Firebird) GTEST_SKIP() << "the reload is the same on every repository";
    MakePlant("[System]\nCommit per file=1\n");
    plant_->Drop(a_, "before.txt", Lines(2));
    ProgramProcess quillon(plant_->folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 1; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    WriteFile(plant_->folder.File("Quillon.ini"), "[System]\nCommit per file=1\nLoad ledger=1\n");
    quillon.Signal(SIGHUP);
    ASSERT_TRUE(quillon.WaitForOutput("Channel \"A\" changed: Load ledger.")) << Joined(quillon.Output());
    ASSERT_TRUE(quillon.WaitForOutput("Channel \"A\" started!")) << Joined(quillon.Output());
    plant_->Drop(a_, "after.txt", Lines(3));
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 2; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    EXPECT_EQ(LedgerNames(), (std::map<std::string, int>{{"after.txt", 1}}));
    std::map<std::string, int> rows = Each(3, 1);
    for (const auto& [value, times] : Each(2, 1)) rows[value] += times;
    EXPECT_EQ(Rows(), rows);
}

INSTANTIATE_TEST_SUITE_P(Repositories, LedgerProcess,
                         ::testing::Values(Repository::Firebird, Repository::FirebirdServer, Repository::MariaDb),
                         [](const ::testing::TestParamInfo<Repository>& info) { return Name(info.param); });

}  // namespace
