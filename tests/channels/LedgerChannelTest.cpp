// A channel with the load ledger, in process, on each kind of repository: a file is entered
// with its rows, a file the ledger holds is moved without loading, a file another loader
// committed while this one read it is rolled back and moved, a ledger row the server
// refuses fails the file with the server's reason, and a processed folder that fills up
// after the commit gets the file once there is room, without a second load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ChannelKit.h"
#include "LoadLedger.h"
#include "RepositoryDialect.h"
#include "TcpRelay.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

std::string Sha256(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
}

class LedgerChannelTest : public ::testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        f = std::make_unique<ChannelFixture>(GetParam());
        channel = f->AddChannel("demo.arp", DemoRule());
        ChangeSettings(*channel, [](ChannelSettings& s) {
            s.Options.CommitPerFile = true;
            s.Options.UseLoadLedger = true;
        });
    }
    void TearDown() override {
        if (channel == nullptr) return;
        channel->Stop();
        channel->WaitForWorker();
    }
    int32_t Connect() const {
        const int32_t h = tvDa::ConnectDB(f->repository.c_str(), f->userName.c_str(), f->password.c_str(), nullptr, 1);
        EXPECT_GE(h, 0) << tvDa::LastErrorText(-1);
        return h;
    }
    int64_t LedgerRows(const std::string& where = "1 = 1") const {
        return f->QueryNumber(std::string("SELECT COUNT(*) AS N FROM ") + LoadLedger::kTable + " WHERE " + where);
    }
    std::string In(const std::string& name) const { return f->dir.File("in/" + name); }
    // Waits until the channel has said that it completed `name` `times` times.
    bool Completed(const std::string& name, int times) const {
        const std::string text = "Completed processing file \"" + In(name) + "\"";
        return f->WaitFor([&] { return std::count(f->host.lines.begin(), f->host.lines.end(), text) == times; });
    }
    // The monitor text of a file moved without loading, up to its time.
    static std::string AlreadyLoadedStart(const std::string& path) {
        return "File \"" + path + "\" was already loaded on ";
    }

    std::unique_ptr<ChannelFixture> f;
    TChannelObj* channel = nullptr;
};

// Loaded once, entered once; the same bytes again under the same name (a commit whose move
// was lost) are moved without loading; other bytes under that name are a new file.
TEST_P(LedgerChannelTest, EntersEachFileWithItsRowsAndNeverLoadsItTwice) {
    const std::string content = DemoLine(1) + "\n" + DemoLine(2) + "\n";
    f->WriteInput("a.txt", content);
    ASSERT_TRUE(channel->Start().Ok()) << testing::PrintToString(f->host.lines);
    ASSERT_TRUE(Completed("a.txt", 1));
    EXPECT_EQ(f->Rows(), 2);
    EXPECT_EQ(LedgerRows("FILE_SIZE = " + std::to_string(content.size()) + " AND SHA256 = '" + Sha256(content) + "'"), 1);

    std::filesystem::rename(f->dir.File("done/a.txt"), f->dir.File("a.txt.part"));
    std::filesystem::rename(f->dir.File("a.txt.part"), In("a.txt"));
    ASSERT_TRUE(Completed("a.txt", 2));
    EXPECT_FALSE(f->InScanned("a.txt"));
    EXPECT_TRUE(f->HasLine(AlreadyLoadedStart(In("a.txt")))) << testing::PrintToString(f->host.lines);
    EXPECT_TRUE(f->InProcessed("a.txt"));
    EXPECT_EQ(f->Rows(), 2);
    EXPECT_EQ(LedgerRows(), 1);

    f->WriteInput("a.txt", DemoLine(3) + "\n");
    ASSERT_TRUE(Completed("a.txt", 3));
    EXPECT_EQ(f->Rows(), 3);
    EXPECT_EQ(LedgerRows(), 2);
}

// Another loader enters the file while this one reads it: this one's rows are rolled back
// and the file is moved without a row of it.
TEST_P(LedgerChannelTest, AFileAnotherLoaderCommittedMeanwhileIsRolledBackAndMoved) {
    const std::string content = DemoLine(1) + "\n" + DemoLine(2) + "\n";
    const int32_t other = Connect();
    LoadLedger ledger(other, DialectOfConnection(other), channel->Settings().Description, "other-loader");
    ASSERT_EQ(ledger.EnsureTable().text, "");
    LedgerEntry entry;
    entry.name = "b.txt";
    entry.size = static_cast<int64_t>(content.size());
    entry.sha256 = Sha256(content);
    // Entered and not yet committed: the channel's lookup does not see it, its own entry
    // waits for this transaction or meets the committed row.
    ASSERT_TRUE(tvDa::BeginTransaction(other));
    ASSERT_EQ(ledger.Record(entry).kind, LoadLedger::Recording::Recorded);

    f->WriteInput("b.txt", content);
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f->WaitFor([&] { return f->HasLine("Processing line \"" + DemoLine(2) + "\""); }));
    ASSERT_TRUE(tvDa::EndTransaction(other, true)) << tvDa::LastErrorText(other);
    ASSERT_TRUE(Completed("b.txt", 1)) << testing::PrintToString(f->host.lines);
    EXPECT_TRUE(f->InProcessed("b.txt"));
    EXPECT_TRUE(f->HasLine(AlreadyLoadedStart(In("b.txt")))) << testing::PrintToString(f->host.lines);
    EXPECT_EQ(f->Rows(), 0);
    EXPECT_EQ(LedgerRows(), 1);
    EXPECT_FALSE(f->HasLine("Error while processing file"));
    tvDa::DisconnectDB(other);
}

// A ledger table made by hand that cannot take the row (a host name column too short):
// the file fails with the server's reason, none of its rows stays, nothing is entered.
TEST_P(LedgerChannelTest, ARefusedEntryFailsTheFileWithTheServersReason) {
    const int32_t h = Connect();
    std::string ddl = LoadLedger::CreateTableSql(DialectOfConnection(h));
    const size_t host = ddl.find("HOST_NAME VARCHAR(255)");
    ASSERT_NE(host, std::string::npos) << ddl;
    ddl.replace(host, 22, "HOST_NAME VARCHAR(1)");
    ASSERT_GE(tvDa::UpdateRecords(h, ddl.c_str()), 0) << tvDa::LastErrorText(h);
    tvDa::DisconnectDB(h);
    const std::string failed = f->dir.File("failed/");
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.Options.FailedFolder = failed; });

    f->WriteInput("c.txt", DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    const std::string moved = "File \"" + In("c.txt") + "\" failed and was moved to \"" + failed + "C0/c.txt\": ";
    ASSERT_TRUE(f->WaitFor([&] { return f->HasLine(moved); })) << testing::PrintToString(f->host.lines);
    const std::string line = f->host.lines[static_cast<size_t>(f->LineIndex(moved))];
    EXPECT_NE(line.find(std::string("could not be entered into ") + LoadLedger::kTable + ": "), std::string::npos)
        << line;
    EXPECT_EQ(f->Rows(), 0);
    EXPECT_EQ(LedgerRows(), 0);
    EXPECT_FALSE(f->InProcessed("c.txt"));
}

// The processed folder (a small file system of its own) fills up while the file is read:
// its move fails after the commit. Once there is room again the file is moved without a
// second load.
TEST_P(LedgerChannelTest, AProcessedFolderThatFillsUpAfterTheCommitLoadsNoLineTwice) {
    const std::string done = f->dir.File("done");
    mkdir(done.c_str(), 0777);
    if (mount("tmpfs", done.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "no tmpfs mount here (not root)";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{done};
    // The demo rule waiting before each line, so that the folder fills while the file is read.
    std::string rule = DemoRule();
    const size_t body = rule.find("\nbegin\n");
    ASSERT_NE(body, std::string::npos);
    rule.insert(body + 7, "  Wait(200);\n");
    std::ofstream(f->dir.File("slow.arp"), std::ios::binary) << rule;
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.RuleFile = f->dir.File("slow.arp"); });

    f->WriteInput("d.txt", DemoLine(1) + "\n" + DemoLine(2) + "\n" + DemoLine(3) + "\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f->WaitFor([&] { return f->HasLine("Processing line \"" + DemoLine(1) + "\""); }));
    {
        const int filler = open((done + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'f');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }
    const std::string error = "Error moving file \"" + In("d.txt") + "\" to \"" + done + "/d.txt\": ";
    ASSERT_TRUE(f->WaitFor([&] { return f->HasLine(error); })) << testing::PrintToString(f->host.lines);
    EXPECT_EQ(f->Rows(), 3);  // committed
    EXPECT_TRUE(f->InScanned("d.txt"));

    unlink((done + "/filler").c_str());
    ASSERT_TRUE(Completed("d.txt", 2)) << testing::PrintToString(f->host.lines);
    EXPECT_TRUE(f->InProcessed("d.txt"));
    EXPECT_FALSE(f->InScanned("d.txt"));
    EXPECT_TRUE(f->HasLine(AlreadyLoadedStart(In("d.txt"))));
    EXPECT_EQ(std::count_if(f->host.lines.begin(), f->host.lines.end(),
                            [&](const std::string& l) { return l.find(error) != std::string::npos; }),
              1);
    EXPECT_EQ(f->Rows(), 3);
    EXPECT_EQ(LedgerRows(), 1);
    channel->Stop();
    channel->WaitForWorker();
}

// The repository stops answering (a held relay) when the channel asks the ledger about a
// new file: an outage, waited for, never a failed file; once it answers again the file is
// loaded once.
TEST(LedgerOutage, ALookupThatMeetsAnOutageIsWaitedForNotAFailedFile) {
    if (const std::string why = MariaDbUnavailable(); !why.empty()) GTEST_SKIP() << why;
    // A held statement fails after 2 s instead of a minute (for this test only).
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);
    struct Unset {
        ~Unset() { unsetenv("QUILLON_TEST_DB_TIMEOUT"); }
    } unset;
    ChannelFixture f(RepositoryKind::MariaDb);
    const auto server = testsupport::TestMySql();
    testsupport::TcpRelay relay(server->port);
    ASSERT_GT(relay.Port(), 0);
    TChannelObj* channel = f.AddChannel("demo.arp", DemoRule());
    const std::string failed = f.dir.File("failed/");
    ChangeSettings(*channel, [&](ChannelSettings& s) {
        s.DBServerName = "127.0.0.1/" + std::to_string(relay.Port());
        s.Options.CommitPerFile = true;
        s.Options.UseLoadLedger = true;
        s.Options.FailedFolder = failed;
    });
    ASSERT_TRUE(channel->Start().Ok()) << testing::PrintToString(f.host.lines);
    relay.Hold(true);
    f.WriteInput("e.txt", DemoLine(1) + "\n" + DemoLine(2) + "\n");
    const std::string lost = "Channel \"C0\" lost its repository: ";
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine(lost); }, 30000)) << testing::PrintToString(f.host.lines);
    EXPECT_EQ(f.LineIndex("Processing line"), -1);  // it was the lookup that met the outage
    relay.Hold(false);
    const std::string done = "Completed processing file \"" + f.dir.File("in/e.txt") + "\"";
    ASSERT_TRUE(f.WaitFor([&] { return f.HasLine(done); }, 90000)) << testing::PrintToString(f.host.lines);
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_TRUE(f.HasLine("Channel \"C0\" reconnected."));
    EXPECT_FALSE(f.HasLine("failed and was moved"));
    EXPECT_FALSE(f.HasLine("Error while processing file"));
    EXPECT_TRUE(f.InProcessed("e.txt"));
    EXPECT_EQ(f.Rows(), 2);
    EXPECT_EQ(f.QueryNumber(std::string("SELECT COUNT(*) AS N FROM ") + LoadLedger::kTable), 1);
}

INSTANTIATE_TEST_SUITE_P(Repositories, LedgerChannelTest, AllRepositories(), testing::PrintToStringParamName());

}  // namespace
