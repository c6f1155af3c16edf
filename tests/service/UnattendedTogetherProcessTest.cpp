// `quillon --headless` with the unattended options on together, as a plant runs them: the
// load ledger, rows sent in batches and the failed files folder, with commit per file. A
// crash right after a file's commit, a batch the repository refuses, a service user that
// owns none of the files it reads, a full processed folder and SIGKILLs at seeded moments
// load every line exactly once and leave every file in the processed or the failed folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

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

enum class Repository { Firebird, MariaDb };

std::string Interposer() { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/libmove_interposer.so"; }

// A demo line of any index: CHANNEL is `tag` + "-" + i, the time counts seconds from 10:00.
std::string ManyLine(const std::string& tag, int i, const std::string& channel = {}) {
    char time[32];
    std::snprintf(time, sizeof time, "2026-12-11 %02d:%02d:%02d", 10 + i / 3600, i / 60 % 60, i % 60);
    return std::string(time) + ";" + (channel.empty() ? tag + "-" + std::to_string(i) : channel) +
           ";2.4GHz;-50dBm;12 V";
}

std::vector<std::string> ManyLines(const std::string& tag, int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(ManyLine(tag, i));
    return lines;
}

// Every CHANNEL value of `lines` once (or `times` times), as Rows() counts them.
void Expect(std::map<std::string, int>& rows, const std::string& tag, int count, int times = 1) {
    for (int i = 0; i < count; ++i) rows[tag + "-" + std::to_string(i)] += times;
}

const char* const kAllOn = "[System]\nCommit per file=1\nLoad ledger=1\nBatch rows=1\n";

// A plant with one channel "A" running the demo rule on the repository the parameter (or
// the test) names; MariaDB schemas are utf8mb4.
class Together : public ::testing::TestWithParam<Repository> {
protected:
    void SetUp() override {
        if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
        if (!tvSc::Bind()) GTEST_SKIP() << "libtvSecurity.so is not built";
    }
    void TearDown() override {
        if (!schema_.empty()) Statement(TestMySql()->database, "DROP DATABASE IF EXISTS " + schema_);
        schema_.clear();
    }
    bool NeedsServer(Repository repository) const { return repository == Repository::MariaDb && !TestMySql(); }

    // `uniqueChannel`: the table has a unique key on CHANNEL, so that a repeated value is
    // refused by the server in the middle of a batch.
    void MakePlant(Repository repository, const std::string& ini, bool uniqueChannel = false) {
        repository_ = repository;
        plant_ = std::make_unique<ChannelPlant>();
        WriteFile(plant_->folder.File("Quillon.ini"), ini);
        // The rule lies beside the plant: the loader user may not enter the checkout.
        const std::string rule = plant_->Beside("demo.arp");
        WriteFile(rule, ReadFile(SourceDir() + "/rules/demo.arp"));
        a_ = plant_->Add("A", rule);
        if (repository == Repository::MariaDb) {
            const auto server = TestMySql();
            static int made = 0;
            schema_ = "quillon_together_" + std::to_string(getpid()) + "_" + std::to_string(++made);
            at_ = MeasurementSchema(*server, schema_);
            ASSERT_FALSE(at_.empty());
            user_ = server->user;
            password_ = server->password;
            ChannelRow& row = plant_->LastRow();
            row.dbType = "MySQL";
            row.dbServerName = server->host + "/" + std::to_string(server->port);
            row.dbName = schema_;
            row.dbUserName = user_;
            row.dbPassword = tvSc::Encrypt(password_).value_or("");
        } else {
            at_ = a_.repository;
            user_ = "SYSDBA";
            password_ = "plumtrees";
        }
        if (uniqueChannel) {
            ASSERT_TRUE(Statement(at_, "CREATE UNIQUE INDEX MEASUREMENT_CHANNEL ON MEASUREMENT (CHANNEL)"));
        }
        plant_->SaveChannels();
    }

    bool Statement(const std::string& database, const std::string& sql) const {
        const int32_t h = tvDa::ConnectDB(database.c_str(), user(database).c_str(), password(database).c_str(), nullptr, 1);
        const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
        EXPECT_TRUE(ok) << sql << ": " << tvDa::LastErrorText(h);
        if (h >= 0) tvDa::DisconnectDB(h);
        return ok;
    }
    std::string user(const std::string& database) const {
        return database == a_.repository ? "SYSDBA" : TestMySql()->user;
    }
    std::string password(const std::string& database) const {
        return database == a_.repository ? "plumtrees" : TestMySql()->password;
    }

    // The values of `column` in the repository, counted (a Firebird file is read while no
    // program has it open).
    std::map<std::string, int> Column(const std::string& column, const std::string& from) const {
        return CountedColumn(column, from, repository_ == Repository::Firebird ? a_.repository : std::string(), at_,
                             user_, password_);
    }
    std::map<std::string, int> Rows() const { return Column("CHANNEL", "MEASUREMENT"); }
    std::map<std::string, int> LedgerNames() const { return Column("FILE_NAME", LoadLedger::kTable); }

    static void Stop(ProgramProcess& quillon) {
        quillon.Signal(SIGTERM);
        quillon.WaitForExit();
        ASSERT_FALSE(quillon.Running());
    }

    Repository repository_ = Repository::Firebird;
    std::unique_ptr<ChannelPlant> plant_;
    PlantChannel a_;
    std::string schema_;
    std::string at_, user_, password_;  // the repository as ConnectDB takes it
};

class TogetherOnEach : public Together {};

// SIGKILL right after the commit of a file of several batches: the restart moves it
// without loading, every row is there once and the ledger holds it once.
TEST_P(TogetherOnEach, ACrashAfterTheCommitOfABatchedFileLoadsNoRowTwice) {
    if (NeedsServer(GetParam())) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    ASSERT_TRUE(fs::exists(Interposer())) << Interposer();
    constexpr int kLines = 2500;  // three batches
    MakePlant(GetParam(), kAllOn);
    plant_->Drop(a_, "a.txt", ManyLines("A", kLines));
    {
        RunAs as;
        as.environment = {{"LD_PRELOAD", Interposer()}, {"QUILLON_TEST_MOVE_INTO", a_.done}, {"QUILLON_TEST_MOVE", "kill"}};
        ProgramProcess crashing(plant_->folder, {"--headless"}, as);
        EXPECT_EQ(crashing.WaitForExit(60000), -1) << Joined(crashing.Output()) << Joined(crashing.Errors());
    }
    std::map<std::string, int> once;
    Expect(once, "A", kLines);
    // Killed while it held the file claimed: the restart takes it back from its claim folder.
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{".quillon-claims"});
    EXPECT_EQ(ClaimedNames(a_.in), std::set<std::string>{"a.txt"});
    EXPECT_EQ(Rows(), once);  // committed before the kill

    ProgramProcess again(plant_->folder, {"--headless"});
    ASSERT_TRUE(again.WaitUntil([&] { return FileNames(a_.done) == std::set<std::string>{"a.txt"}; }))
        << Joined(again.Output()) << Joined(again.Errors());
    Stop(again);
    const QStringList out = again.Output();
    EXPECT_EQ(CountContaining(out, "File \"" + a_.in + "a.txt\" was already loaded on "), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "; moved without loading it again."), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Processing line"), 0) << Joined(out);
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
    EXPECT_EQ(Rows(), once);
    EXPECT_EQ(LedgerNames(), (std::map<std::string, int>{{"a.txt", 1}}));
}

// A batch refused in the middle of a big file (a repeated key on line 1700): nothing of
// the file and no ledger row stays, the file goes to the failed folder with that line;
// the mended file dropped again loads once.
TEST_P(TogetherOnEach, ARefusedBatchLeavesNothingAndTheMendedFileLoadsOnce) {
    if (NeedsServer(GetParam())) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    constexpr int kLines = 2500, kRepeated = 1700;
    TempDir failedRoot;
    const std::string failed = failedRoot.Path() + "/failed/";
    MakePlant(GetParam(), std::string(kAllOn) + "Failed folder=" + failed + "\n", true);
    std::vector<std::string> big = ManyLines("A", kLines);
    big[kRepeated - 1] = ManyLine("A", kRepeated - 1, "A-5");
    plant_->Drop(a_, "first.txt", ManyLines("F", 3));

    ProgramProcess quillon(plant_->folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 1; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    plant_->Drop(a_, "big.txt", big);
    const std::string moved = "File \"" + a_.in + "big.txt\" failed and was moved to \"" + failed + "A/big.txt\": ";
    ASSERT_TRUE(quillon.WaitUntil([&] { return CountContaining(quillon.Output(), moved) == 1; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_EQ(FileNames(failed + "A"), (std::set<std::string>{"big.txt", "big.txt.reason"}));
    const std::string reason = ReadFile(failed + "A/big.txt.reason");
    EXPECT_NE(reason.find("Line number: " + std::to_string(kRepeated) + "\n"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Line: " + big[kRepeated - 1] + "\n"), std::string::npos) << reason;
    std::string all;
    for (const std::string& line : big) all += line + "\n";
    EXPECT_EQ(ReadFile(failed + "A/big.txt"), all);

    // Mended and dropped again under the same name: loaded once, beside the first file.
    big[kRepeated - 1] = ManyLine("A", kRepeated - 1);
    plant_->Drop(a_, "big.txt", big);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 2; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_TRUE(quillon.Running());
    Stop(quillon);
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, "Error while processing file"), 0) << Joined(out);
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(a_.done), (std::set<std::string>{"first.txt", "big.txt"}));
    std::map<std::string, int> once;
    Expect(once, "A", kLines);
    Expect(once, "F", 3);
    EXPECT_EQ(Rows(), once);
    EXPECT_EQ(LedgerNames(), (std::map<std::string, int>{{"first.txt", 1}, {"big.txt", 1}}));
}

INSTANTIATE_TEST_SUITE_P(Repositories, TogetherOnEach, ::testing::Values(Repository::Firebird, Repository::MariaDb),
                         [](const ::testing::TestParamInfo<Repository>& info) {
                             return info.param == Repository::Firebird ? "FirebirdInProcess" : "MariaDb";
                         });

// A small tmpfs mounted on a folder for the life of the test.
struct SmallMount {
    std::string path;
    bool mounted = false;
    SmallMount(const std::string& at, const std::string& size) : path(at) {
        fs::create_directories(at);
        mounted = testsupport::Run("mount -t tmpfs -o size=" + size + " tmpfs '" + at + "'") == 0;
    }
    ~SmallMount() {
        if (mounted) testsupport::Run("umount -l '" + path + "'");
    }
};

// The service form as an unprivileged user that owns none of the files it reads: they are
// written by a second user into a folder the two share through a group. A file with a bad
// line goes to the failed folder while the good ones beside it load once and the service
// runs on. Then the processed folder is a tmpfs that fills up: full before a file is taken,
// the file waits unread; full while a file loads, the committed file is moved once space
// is freed, and the ledger keeps its retries from loading it again.
TEST_F(Together, AsAServiceUserOnOthersFilesABadFileAndAFullFolderLoadEachLineOnce) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the writer and the program as other users";
    if (NeedsServer(Repository::MariaDb)) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    const std::string writer = "quillon-t-writer", loader = "quillon-t-loader", group = "quillon-t-inbox";
    ASSERT_TRUE(EnsureSystemUser(writer) && EnsureSystemUser(loader));
    ASSERT_EQ(testsupport::Run("getent group " + group + " >/dev/null || groupadd --system " + group), 0);
    ASSERT_EQ(testsupport::Run("usermod -aG " + group + " " + writer + " && usermod -aG " + group + " " + loader), 0);

    TempDir failedRoot;
    const std::string failed = failedRoot.Path() + "/failed/";
    MakePlant(Repository::MariaDb, std::string(kAllOn) + "Failed folder=" + failed + "\n");
    SmallMount done(a_.done, "2m");
    ASSERT_TRUE(done.mounted);
    // The loader owns the program folder, the processed and the failed folder and the
    // settings file's lock folder; the scanned
    // folder is the writer's, writable by the group; the files are the writer's, 0644.
    fs::create_directories(failed);
    const std::string lock = plant_->Beside("fblock");
    fs::create_directories(lock);
    const std::string q = "'", sp = "' '";
    ASSERT_EQ(testsupport::Run("chmod 0755 '" + plant_->folder.Root() + sp + failedRoot.Path() + "' && chown -R " + loader + " '" +
                  plant_->folder.Path() + sp + a_.done + sp + failed + sp + lock + "' && chown " + writer + ":" + group + " '" +
                  a_.in + "' && chmod 2775 '" + a_.in + q),
              0);
    const auto writeAs = [&](const std::string& name, const std::vector<std::string>& lines) {
        const std::string part = plant_->Beside(name + ".part");
        {
            std::ofstream out(part, std::ios::binary);
            for (const std::string& line : lines) out << line << "\n";
        }
        // Written by the writer in the folder (umask 022), then renamed into place.
        ASSERT_EQ(testsupport::Run("chmod 0644 '" + part + "' && runuser -u " + writer + " -- sh -c 'umask 022; cat \"$0\" > \"$1.part\" && mv \"$1.part\" \"$1\"' '" +
                      part + sp + a_.in + name + q),
                  0);
    };
    std::vector<std::string> bad = ManyLines("X", 1500);
    bad[1199] = "not a measurement";
    writeAs("bad.txt", bad);
    writeAs("g1.txt", ManyLines("G", 1200));
    writeAs("g2.txt", ManyLines("H", 3));

    RunAs as;
    as.user = loader;
    as.environment = {{"FIREBIRD_LOCK", lock}};
    ProgramProcess quillon(plant_->folder, {"--headless"}, as);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 2 && FileNames(failed + "A").size() == 2; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_EQ(FileNames(failed + "A"), (std::set<std::string>{"bad.txt", "bad.txt.reason"}));
    EXPECT_NE(ReadFile(failed + "A/bad.txt.reason").find("Line number: 1200\n"), std::string::npos);

    // The processed folder full before a file is taken: it is left unread until space is
    // freed, then loaded once.
    const std::string filler = a_.done + "filler";
    const auto fill = [&] { testsupport::Run("dd if=/dev/zero of='" + filler + "' bs=4k 2>/dev/null"); };
    const std::string processed = "Processed location \"" + a_.done + "\" of channel \"A\" ";
    fill();
    writeAs("full.txt", ManyLines("K", 2000));
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString(processed + "cannot take files: ")))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    fs::remove(filler);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).count("full.txt") == 1; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());

    // Filled while a file loads: committed, its move fails for want of room; retried, and
    // moved once space is freed, without loading it again.
    writeAs("late.txt", ManyLines("L", 20000));
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Processing file \"" + a_.in + "late.txt\"")))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    fill();
    const std::string error = "Error moving file \"" + a_.in + "late.txt\" to \"" + a_.done + "late.txt\": ";
    ASSERT_TRUE(quillon.WaitUntil([&] { return CountContaining(quillon.Output(), error) == 1; }, 60000))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    // Retried meanwhile (after 1 and 2 s; a try that finds no room makes nothing outside
    // the program) and said once; the service runs on.
    ASSERT_TRUE(quillon.StaysRunning(3500)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_EQ(FileNames(a_.done), (std::set<std::string>{"g1.txt", "g2.txt", "full.txt", "filler"}));
    fs::remove(filler);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(a_.done).size() == 4; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_TRUE(quillon.Running());
    quillon.Signal(SIGTERM);
    quillon.WaitForExit();
    ASSERT_FALSE(quillon.Running());

    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, error), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "File \"" + a_.in + "late.txt\" was already loaded on "), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Processing file \"" + a_.in + "full.txt\""), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Error while processing file"), 0) << Joined(out);
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
    EXPECT_EQ(FileNames(a_.done), (std::set<std::string>{"g1.txt", "g2.txt", "full.txt", "late.txt"}));
    for (const char* name : {"full.txt", "late.txt"})
        EXPECT_EQ(ReadFile(a_.done + name).size(), fs::file_size(plant_->Beside(std::string(name) + ".part"))) << name;
    std::map<std::string, int> once;
    Expect(once, "G", 1200);
    Expect(once, "H", 3);
    Expect(once, "K", 2000);
    Expect(once, "L", 20000);
    EXPECT_EQ(Rows(), once);
    EXPECT_EQ(LedgerNames(),
              (std::map<std::string, int>{{"g1.txt", 1}, {"g2.txt", 1}, {"full.txt", 1}, {"late.txt", 1}}));
}

// SIGKILL at seeded moments across a run of many small files: after the restarts every
// row is there exactly once, every file is in the processed folder and in the ledger once.
TEST_F(Together, SigkillAtSeededMomentsLoadsEveryRowExactlyOnce) {
    if (NeedsServer(Repository::MariaDb)) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    constexpr int kFiles = 40, kLines = 6;
    MakePlant(Repository::MariaDb, kAllOn);
    std::map<std::string, int> once, ledger;
    for (int f = 0; f < kFiles; ++f) {
        const std::string tag = "F" + std::to_string(f), name = "f" + std::to_string(f) + ".txt";
        plant_->Drop(a_, name, ManyLines(tag, kLines));
        Expect(once, tag, kLines);
        ledger[name] = 1;
    }
    // A kill after the n-th line of a run's monitor (the kill lands a little later, at a
    // moment of the program's own pace: inside a file, at its commit or at its move).
    std::mt19937 seeded(20261213);
    for (int kill = 0; kill < 5 && FileNames(a_.done).size() < kFiles; ++kill) {
        const int n = std::uniform_int_distribution<int>(1, 60)(seeded);
        SCOPED_TRACE("kill " + std::to_string(kill) + " after line " + std::to_string(n));
        ProgramProcess run(plant_->folder, {"--headless"});
        run.WaitUntil([&] {
            return CountContaining(run.Output(), "Processing line") >= n || FileNames(a_.done).size() == kFiles;
        });
        run.Signal(SIGKILL);
        run.WaitForExit();
    }
    ProgramProcess last(plant_->folder, {"--headless"});
    ASSERT_TRUE(last.WaitUntil([&] { return FileNames(a_.done).size() == kFiles; }))
        << Joined(last.Output()) << Joined(last.Errors());
    Stop(last);
    EXPECT_EQ(FileNames(a_.in), std::set<std::string>{});
    EXPECT_EQ(Rows(), once);
    EXPECT_EQ(LedgerNames(), ledger);
}

}  // namespace
