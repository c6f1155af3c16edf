// Several `quillon --headless` loaders (each its own program folder) on one scanned folder:
// each file is claimed by one of them, read and moved from its claim folder, and shown
// under its own name; a killed loader's claims are taken back, by itself at its restart
// or by the others once it has been silent for the claim timeout. Every line reaches the
// repository exactly once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QRegularExpression>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "ChannelRows.h"
#include "FileClaims.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "WaitFor.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;
using namespace quillon;

namespace {

using namespace testsupport;

const QString kStarted = "All enabled channels successfully started!";
constexpr int kLinesPerFile = 3;

std::string FileName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", n);
    return name;
}

// Written beside and renamed in, so that no loader sees half a file.
void DropInto(const std::string& folder, const std::string& temp, const std::string& name,
              const std::vector<std::string>& lines) {
    {
        std::ofstream out(temp, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    fs::rename(temp, folder + name);
}

// The lines of file `n`: CHANNEL values "f0042-0", "f0042-1" ...
std::vector<std::string> FileLines(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < kLinesPerFile; ++i) lines.push_back(Line(FileName(n), i));
    return lines;
}

// Where a claimed file lies: <scanned>/.quillon-claims/<host>-<16 hex digits>/<name>;
// empty when it lies in no claim folder.
std::string ClaimedAt(const std::string& scanned, const std::string& name) {
    std::error_code ec;
    for (const auto& owner : fs::directory_iterator(scanned + ".quillon-claims", ec))
        if (fs::exists(owner.path() / name)) return (owner.path() / name).string();
    return {};
}

// The claim folder of the loader run from `folder`.
std::string ClaimFolderOf(const std::string& scanned, const ProgramFolder& folder) {
    return scanned + ClaimFolder::kClaimsFolder + "/" + ClaimHostName() + "-" + InstanceId(folder.Path()) + "/";
}

// Waits until the process `pid` has stopped (after SIGSTOP), as /proc tells.
bool Stopped(qint64 pid) {
    return WaitFor(
        [&] {
            const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
            const auto close = stat.rfind(')');
            return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
        },
        1000);
}

// SIGKILLs `loader` once `ready` holds, at a moment when its claim folder `claims` holds
// a file: it is stopped first, looked at, and let go on when it holds none. The name of
// the file it held; empty when that moment did not come.
std::string KillHoldingAClaim(ProgramProcess& loader, const std::string& claims, const std::function<bool()>& ready) {
    std::string held;
    loader.WaitUntil(
        [&] {
            if (!ready()) return false;
            loader.Signal(SIGSTOP);
            if (Stopped(loader.Pid()))
                for (const std::string& name : FileNames(claims))
                    if (name != ClaimFolder::kHeartbeat) held = name;
            loader.Signal(held.empty() ? SIGCONT : SIGKILL);
            return !held.empty();
        },
        90000);
    loader.WaitForExit();
    return held;
}

enum class Repository { MariaDb, FirebirdServer };

void PrintTo(Repository kind, std::ostream* out) { *out << (kind == Repository::MariaDb ? "MariaDb" : "FirebirdServer"); }

std::string PrintRepository(const testing::TestParamInfo<Repository>& info) { return testing::PrintToString(info.param); }

// A MEASUREMENT table on one of test.sh's servers, for channels of several loaders.
class SharedRepository {
public:
    explicit SharedRepository(Repository kind) : kind_(kind) {}
    ~SharedRepository() {
        if (kind_ == Repository::MariaDb && !schema_.empty()) Statement(mysql_->database, "DROP DATABASE " + schema_);
    }

    // False with `why` when the server is not there; otherwise makes the table.
    bool Make(std::string& why) {
        if (!tvSc::Bind()) return why = "libtvSecurity.so is not built", false;
        if (kind_ == Repository::MariaDb) {
            mysql_ = TestMySql();
            if (!mysql_) return why = "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)", false;
            schema_ = "quillon_inbox_" + std::to_string(getpid());
            EXPECT_TRUE(Statement(mysql_->database, "CREATE DATABASE " + schema_));
            server_ = mysql_->host + "/" + std::to_string(mysql_->port);
            database_ = schema_;
            user_ = mysql_->user;
            password_ = mysql_->password;
            EXPECT_TRUE(Statement(Target(), "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), "
                                            "FREQUENCY_HZ DOUBLE, LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)"));
            return true;
        }
        const auto firebird = TestFirebirdServer();
        if (!firebird) return why = "QUILLON_TEST_FIREBIRD is not set (./test.sh starts a server)", false;
        server_ = firebird->server;
        database_ = dir_.Path() + "/inbox.fdb";
        user_ = firebird->user;
        password_ = firebird->password;
        EXPECT_TRUE(CreateFirebirdDatabase(database_, ReadFile(SourceDir() + "/db/demo.sql")));
        return true;
    }

    // The channel row's repository fields.
    void Into(ChannelRow& row) const {
        row.dbType = kind_ == Repository::MariaDb ? "MySQL" : "Firebird";
        row.dbServerName = server_;
        row.dbName = database_;
        row.dbUserName = user_;
        row.dbPassword = tvSc::Encrypt(password_).value_or("");
    }

    // How many rows of `table` hold each value of `column`.
    std::map<std::string, int> Count(const std::string& column, const std::string& table) const {
        std::map<std::string, int> rows;
        const int32_t h = tvDa::ConnectDB(Target().c_str(), user_.c_str(), password_.c_str(), nullptr, 1);
        EXPECT_GE(h, 0) << tvDa::LastErrorText(-1);
        if (h < 0) return rows;
        TvDataSet* dataset = nullptr;
        EXPECT_GE(tvDa::QueryRecords(h, ("SELECT " + column + " FROM " + table).c_str(), &dataset), 0);
        if (dataset != nullptr) {
            for (dataset->First(); !dataset->Eof(); dataset->Next()) {
                const char* text = nullptr;
                dataset->FieldAsText(column.c_str(), &text);
                ++rows[text ? text : ""];
            }
        }
        tvDa::FreeDataSet(dataset);
        tvDa::DisconnectDB(h);
        return rows;
    }

private:
    std::string Target() const { return server_ + ":" + database_; }
    bool Statement(const std::string& database, const std::string& sql) const {
        const int32_t h = tvDa::ConnectDB(database.c_str(), mysql_->user.c_str(), mysql_->password.c_str(), nullptr, 1);
        const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
        if (h >= 0) tvDa::DisconnectDB(h);
        return ok;
    }

    Repository kind_;
    TempDir dir_;
    std::optional<MySqlTarget> mysql_;
    std::string schema_, server_, database_, user_, password_;
};

// One loader: a program folder with one channel on the shared scanned folder, loading
// into the shared repository and moving to a processed folder of its own.
struct Loader {
    Loader(const std::string& inbox, const SharedRepository& repository, const std::string& rule,
           const std::string& ini) {
        WriteFile(folder.File("Quillon.ini"), ini);
        ChannelRow row;
        row.description = "Inbox";
        row.scannedLocation = inbox;
        row.processedLocation = done = folder.Root() + "/done/";
        row.ruleFile = folder.Root() + "/rule.arp";
        WriteFile(row.ruleFile, rule);
        repository.Into(row);
        std::string error;
        EXPECT_TRUE(WriteChannels(folder.File("QUILLON.GDB"), {row}, &error)) << error;
    }
    void Run() { process = std::make_unique<ProgramProcess>(folder, QStringList{"--headless"}); }

    ProgramFolder folder;
    std::string done;
    std::unique_ptr<ProgramProcess> process;
};

class SharedInbox : public testing::TestWithParam<Repository> {};

INSTANTIATE_TEST_SUITE_P(Server, SharedInbox, testing::Values(Repository::MariaDb, Repository::FirebirdServer),
                         PrintRepository);

// Three loaders, a thousand files dropped by rename, one loader SIGKILLed in the middle
// of a file it holds claimed: the other two take its claim over once it has been silent
// for the claim timeout, and every line is loaded exactly once. The killed loader reads
// slowly, so that it surely holds a claim when it is killed; the load ledger keeps a
// file it had committed but not moved from being loaded again.
TEST_P(SharedInbox, ThreeLoadersLoadEveryLineOnceWhenOneIsKilledHoldingAClaim) {
    if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    SharedRepository repository(GetParam());
    std::string why;
    if (!repository.Make(why)) GTEST_SKIP() << why;
    TempDir shared;
    const std::string inbox = shared.Path() + "/inbox/";
    fs::create_directories(inbox);
    const std::string ini = "[System]\nCommit per file=1\nLoad ledger=1\nClaim timeout=4\n";
    const std::string demo = ReadFile(SourceDir() + "/rules/demo.arp");
    std::vector<std::unique_ptr<Loader>> loaders;
    loaders.push_back(std::make_unique<Loader>(inbox, repository, SlowDemoRule(300), ini));
    loaders.push_back(std::make_unique<Loader>(inbox, repository, demo, ini));
    loaders.push_back(std::make_unique<Loader>(inbox, repository, demo, ini));
    Loader& victim = *loaders[0];
    for (auto& loader : loaders) loader->Run();
    for (auto& loader : loaders)
        ASSERT_TRUE(loader->process->WaitForOutput(kStarted)) << Joined(loader->process->Errors());

    constexpr int kFiles = 1000;
    for (int n = 0; n < kFiles; ++n) DropInto(inbox, shared.Path() + "/part", FileName(n) + ".txt", FileLines(n));

    const auto doneCount = [&] {
        size_t count = 0;
        for (auto& loader : loaders) count += FileNames(loader->done).size();
        return count;
    };
    // Midway, while the victim holds a claim.
    const std::string heldName = KillHoldingAClaim(*victim.process, ClaimFolderOf(inbox, victim.folder),
                                                   [&] { return doneCount() >= kFiles / 3; });
    ASSERT_NE(heldName, "") << Joined(victim.process->Output());

    const auto survivorsSaid = [&](const std::string& text) {
        return CountContaining(loaders[1]->process->Output(), text) + CountContaining(loaders[2]->process->Output(), text);
    };
    ASSERT_TRUE(loaders[1]->process->WaitUntil([&] { return doneCount() == kFiles; }, 100000))
        << doneCount() << " files done\n" << Joined(loaders[1]->process->Output());
    for (size_t i = 1; i < loaders.size(); ++i) {
        loaders[i]->process->Signal(SIGTERM);
        EXPECT_EQ(loaders[i]->process->WaitForExit(), 0) << Joined(loaders[i]->process->Errors());
        EXPECT_EQ(CountContaining(loaders[i]->process->Output(), "Error"), 0) << Joined(loaders[i]->process->Output());
    }
    // Their monitors, read whole now: one of them took the file over and loaded it.
    EXPECT_EQ(survivorsSaid("1 file was put back into \"" + inbox +
                            "\" from the claims of a loader silent for 4 s or more."),
              1);
    EXPECT_EQ(survivorsSaid("Completed processing file \"" + inbox + heldName + "\""), 1);

    // Every file in one processed folder, under its own name; the scanned folder empty,
    // without a claims folder.
    std::set<std::string> done;
    for (auto& loader : loaders)
        for (const std::string& name : FileNames(loader->done)) EXPECT_TRUE(done.insert(name).second) << name;
    EXPECT_EQ(done.size(), static_cast<size_t>(kFiles));
    EXPECT_EQ(done.count(heldName), 1u);
    EXPECT_EQ(FileNames(inbox), std::set<std::string>{});

    std::map<std::string, int> expected;
    for (int n = 0; n < kFiles; ++n)
        for (int i = 0; i < kLinesPerFile; ++i) expected[FileName(n) + "-" + std::to_string(i)] = 1;
    const std::map<std::string, int> rows = repository.Count("CHANNEL", "MEASUREMENT");
    EXPECT_EQ(rows.size(), expected.size());
    for (const auto& [value, count] : rows) EXPECT_EQ(count, 1) << value;
    EXPECT_TRUE(rows == expected);
    // And the ledger holds each file once.
    const std::map<std::string, int> entered = repository.Count("FILE_NAME", "QUILLON_LOADED_FILE");
    EXPECT_EQ(entered.size(), static_cast<size_t>(kFiles));
    for (const auto& [name, count] : entered) EXPECT_EQ(count, 1) << name;
}

// A loader killed while it holds a file takes it back at its restart. While claimed, the
// file is shown under its own name on the monitor and in the status; a clean stop
// leaves no claims folder.
TEST(SharedInboxRestart, ARestartedLoaderTakesBackItsOwnClaimAndShowsItUnderItsName) {
    if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    ChannelPlant plant;
    WriteFile(plant.folder.File("Quillon.ini"), "[System]\nCommit per file=1\n");
    const std::string rule = plant.Beside("slow.arp");
    WriteFile(rule, SlowDemoRule(400));
    const PlantChannel c = plant.Add("Inbox", rule);
    plant.SaveChannels();
    plant.Drop(c, "a.txt", {Line("A", 0), Line("A", 1), Line("A", 2)});

    {
        ProgramProcess quillon(plant.folder, {"--headless"});
        ASSERT_TRUE(quillon.WaitForOutput("Processing line \"" + QString::fromStdString(Line("A", 0))))
            << Joined(quillon.Output()) << Joined(quillon.Errors());
        const std::string claimed = ClaimedAt(c.in, "a.txt");
        EXPECT_TRUE(QString::fromStdString(claimed).contains(
            QRegularExpression("/\\.quillon-claims/[A-Za-z0-9._-]+-[0-9a-f]{16}/a\\.txt$")))
            << claimed;
        EXPECT_EQ(FileNames(c.in), std::set<std::string>{".quillon-claims"});
        EXPECT_EQ(CountContaining(quillon.Output(), "Processing file \"" + c.in + "a.txt\""), 1)
            << Joined(quillon.Output());
        const Finished status = RunToEnd(plant.folder, {"--status"});
        EXPECT_EQ(CountContaining(status.output, c.in + "a.txt"), 1) << Joined(status.output);
        EXPECT_EQ(CountContaining(status.output, ".quillon-claims"), 0) << Joined(status.output);
        quillon.Signal(SIGKILL);
        quillon.WaitForExit();
        EXPECT_EQ(ClaimedAt(c.in, "a.txt"), claimed);
    }

    ProgramProcess quillon(plant.folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(c.done) == std::set<std::string>{"a.txt"}; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, "1 file was put back into \"" + c.in +
                                       "\" from the claims of an earlier run of this loader."),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Completed processing file \"" + c.in + "a.txt\""), 1) << Joined(out);
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{});
    EXPECT_EQ(plant.Saved(c), (std::multiset<std::string>{"A-0", "A-1", "A-2"}));
}

// Loaders of two users on one folder, as deployed: a root loader SIGKILLed while it holds
// a claim, and a service user that owns neither the files nor the killed loader's claim
// folder, which takes that claim over and loads the file.
TEST(SharedInboxUsers, AServiceUserTakesOverTheClaimOfAKilledLoaderOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a loader as another user";
    if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    SharedRepository repository(Repository::MariaDb);
    std::string why;
    if (!repository.Make(why)) GTEST_SKIP() << why;
    const std::string service = "quillon-t-loader";
    ASSERT_TRUE(EnsureSystemUser(service));
    TempDir shared;
    const std::string inbox = shared.Path() + "/inbox/";
    fs::create_directories(inbox);
    const std::string ini = "[System]\nCommit per file=1\nLoad ledger=1\nClaim timeout=3\n";
    Loader root(inbox, repository, SlowDemoRule(300), ini);
    Loader other(inbox, repository, ReadFile(SourceDir() + "/rules/demo.arp"), ini);
    // The service user owns its program folder, processed folder and Firebird lock folder;
    // the scanned folder is everybody's to write, the files are root's.
    const std::string lock = other.folder.Root() + "/fblock";
    fs::create_directories(lock);
    fs::create_directories(other.done);
    const std::string q = "'", sp = "' '";
    ASSERT_EQ(testsupport::Run("chmod 0755 '" + shared.Path() + sp + other.folder.Root() + "' && chmod 0777 '" + inbox +
                  "' && chown -R " + service + " '" + other.folder.Path() + sp + other.done + sp + lock + q),
              0);
    constexpr int kFiles = 20;
    for (int n = 0; n < kFiles; ++n) DropInto(inbox, shared.Path() + "/part", FileName(n) + ".txt", FileLines(n));

    // The root loader is killed while it holds a claim, then the service user's loader
    // starts.
    root.Run();
    const std::string heldName = KillHoldingAClaim(*root.process, ClaimFolderOf(inbox, root.folder), [] { return true; });
    ASSERT_NE(heldName, "") << Joined(root.process->Output()) << Joined(root.process->Errors());
    RunAs as;
    as.user = service;
    as.environment = {{"FIREBIRD_LOCK", lock}};
    ProgramProcess loader(other.folder, {"--headless"}, as);

    ASSERT_TRUE(loader.WaitUntil([&] { return FileNames(root.done).size() + FileNames(other.done).size() == kFiles; },
                                 60000))
        << Joined(loader.Output()) << Joined(loader.Errors());
    loader.Signal(SIGTERM);
    loader.WaitForExit();  // runuser ends by the signal it passed on: its status says nothing
    ASSERT_FALSE(loader.Running());
    const QStringList out = loader.Output();
    EXPECT_EQ(CountContaining(out, "1 file was put back into \"" + inbox +
                                       "\" from the claims of a loader silent for 3 s or more."),
              1)
        << Joined(out);
    EXPECT_EQ(CountContaining(out, "Completed processing file \"" + inbox + heldName + "\""), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Error"), 0) << Joined(out);
    EXPECT_EQ(FileNames(other.done).count(heldName), 1u);
    EXPECT_EQ(FileNames(inbox), std::set<std::string>{});
    const std::map<std::string, int> rows = repository.Count("CHANNEL", "MEASUREMENT");
    EXPECT_EQ(rows.size(), static_cast<size_t>(kFiles * kLinesPerFile));
    for (const auto& [value, count] : rows) EXPECT_EQ(count, 1) << value;
}

// A scanned folder on a file system without a free inode: no claim folder can be made.
// The channel says so once and leaves the file where it is; once there is room it says
// so and loads the file, and no claims folder stays behind.
TEST(SharedInboxFull, AFileSystemWithoutRoomForTheClaimFolderKeepsTheFileUntilThereIs) {
    if (!DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    ChannelPlant plant;
    const PlantChannel c = plant.Add("Inbox", SourceDir() + "/rules/demo.arp");
    plant.SaveChannels();
    if (mount("tmpfs", c.in.c_str(), "tmpfs", 0, "size=1m,nr_inodes=8") != 0)
        GTEST_SKIP() << "no tmpfs mount here (not root)";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{c.in};
    DropInto(c.in, c.in + "a.part", "a.txt", {Line("A", 0), Line("A", 1)});
    std::vector<std::string> fillers;
    for (int n = 0;; ++n) {
        const std::string filler = c.in + "filler-" + std::to_string(n) + ".dat";
        std::FILE* file = std::fopen(filler.c_str(), "w");
        if (file == nullptr) break;
        std::fclose(file);
        fillers.push_back(filler);
        ASSERT_LT(n, 100) << "the inode limit does not hold";
    }

    ProgramProcess quillon(plant.folder, {"--headless"});
    const std::string scanned = "Scanned location \"" + c.in + "\" of channel \"Inbox\" ";
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString(scanned + "cannot take claims: ")))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_NE(Joined(quillon.Output()).find("No space left on device; files are left in the scanned location."),
              std::string::npos)
        << Joined(quillon.Output());
    // Passes go on meanwhile without saying it again.
    EXPECT_FALSE(quillon.WaitForOutput("Processing file", 1500));
    EXPECT_TRUE(FileNames(c.in).count("a.txt"));
    for (const std::string& filler : fillers) fs::remove(filler);
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(c.done) == std::set<std::string>{"a.txt"}; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, scanned + "cannot take claims: "), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, scanned + "takes claims again."), 1) << Joined(out);
    EXPECT_EQ(FileNames(c.in), std::set<std::string>{});
    EXPECT_EQ(plant.Saved(c), (std::multiset<std::string>{"A-0", "A-1"}));
}

}  // namespace
