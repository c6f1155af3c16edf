// A channel with the load ledger, in process, on each kind of repository: a file is entered
// with its rows, a file the ledger holds is moved without loading, a file another loader
// committed while this one read it is rolled back and moved, and a ledger row the server
// refuses fails the file with the server's reason.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <algorithm>
#include <filesystem>

#include "ChannelKit.h"
#include "LoadLedger.h"
#include "RepositoryDialect.h"
#include "tvDaHeader.h"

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
            s.CommitPerFile = true;
            s.UseLoadLedger = true;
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
    ASSERT_TRUE(channel->Start()) << testing::PrintToString(f->host.lines);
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
    std::string error;
    ASSERT_TRUE(ledger.EnsureTable(error)) << error;
    LedgerEntry entry;
    entry.name = "b.txt";
    entry.size = static_cast<int64_t>(content.size());
    entry.sha256 = Sha256(content);
    // Entered and not yet committed: the channel's lookup does not see it, its own entry
    // waits for this transaction or meets the committed row.
    ASSERT_TRUE(tvDa::BeginTransaction(other));
    ASSERT_EQ(ledger.Record(entry).kind, LoadLedger::Recording::Recorded);

    f->WriteInput("b.txt", content);
    ASSERT_TRUE(channel->Start());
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
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.FailedFolder = failed; });

    f->WriteInput("c.txt", DemoLine(1) + "\n");
    ASSERT_TRUE(channel->Start());
    const std::string moved = "File \"" + In("c.txt") + "\" failed and was moved to \"" + failed + "C0/c.txt\": ";
    ASSERT_TRUE(f->WaitFor([&] { return f->HasLine(moved); })) << testing::PrintToString(f->host.lines);
    const std::string line = f->host.lines[static_cast<size_t>(f->LineIndex(moved))];
    EXPECT_NE(line.find(std::string("could not be entered into ") + LoadLedger::kTable + ": "), std::string::npos)
        << line;
    EXPECT_EQ(f->Rows(), 0);
    EXPECT_EQ(LedgerRows(), 0);
    EXPECT_FALSE(f->InProcessed("c.txt"));
}

INSTANTIATE_TEST_SUITE_P(Repositories, LedgerChannelTest,
                         ::testing::Values(RepositoryKind::Firebird, RepositoryKind::FirebirdServer,
                                           RepositoryKind::MariaDb),
                         ::testing::PrintToStringParamName());

}  // namespace
