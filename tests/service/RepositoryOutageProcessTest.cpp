// `quillon --headless` when a channel's MariaDB repository stops answering in the middle
// of a file (a TCP relay held) and comes back: the file stays, the channel says the
// outage once and waits, the other channel goes on, and after the release the file is
// loaded whole, once, and nothing goes to the failed folder. The same holds in batched
// mode when the outage hits a batch on its way.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ChannelRows.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "ProgramProcess.h"
#include "TcpRelay.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;

namespace {

using namespace testsupport;

// A channel of the rule file `ruleFile` whose repository is `schema`, reached through
// the relay at `relayPort`.
ChannelRow RelayedChannel(const testsupport::MySqlTarget& server, int relayPort, const std::string& schema,
                          const std::string& in, const std::string& done, const std::string& ruleFile) {
    ChannelRow a;
    a.description = "A";
    a.scannedLocation = in;
    a.processedLocation = done;
    a.ruleFile = ruleFile;
    a.dbType = "MySQL";
    a.dbServerName = "127.0.0.1/" + std::to_string(relayPort);
    a.dbName = schema;
    a.dbUserName = server.user;
    a.dbPassword = tvSc::Encrypt(server.password).value_or("");
    return a;
}

int32_t Connect(const testsupport::MySqlTarget& server, const std::string& database) {
    return tvDa::ConnectDB(database.c_str(), server.user.c_str(), server.password.c_str(), nullptr, 1);
}

constexpr const char* kLost = "Channel \"A\" lost its repository: ";

// Lets the relay pass again, waits until a.txt has reached `done`, ends the program and
// checks that the outage was said once and no file failed. The program's output.
QStringList ReleaseAndEnd(ProgramProcess& quillon, testsupport::TcpRelay& relay, const std::string& done,
                          const std::string& failed) {
    relay.Hold(false);
    EXPECT_TRUE(quillon.WaitUntil([&] { return FileNames(done) == std::set<std::string>{"a.txt"}; }, 120000))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());
    const QStringList out = quillon.Output();
    EXPECT_EQ(CountContaining(out, kLost), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Error while processing file"), 0) << Joined(out);
    EXPECT_FALSE(fs::exists(failed + "A"));
    return out;
}

void Drop(const std::string& folder, const std::string& temp, const std::string& name,
          const std::vector<std::string>& lines) {
    {
        std::ofstream out(temp, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    fs::rename(temp, folder + name);
}

// A MariaDB test server for a schema of the test's own, reached through a relay.
class RepositoryOutage : public testing::Test {
protected:
    void SetUp() override {
        server = testsupport::TestMySql();
        if (!server) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
        if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
        if (!tvSc::Bind()) GTEST_SKIP() << "libtvSecurity.so is not built";
        // A held relay makes a statement fail after this many seconds instead of a minute.
        setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);
        static int made = 0;
        schema = "quillon_outage_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        at = MeasurementSchema(*server, schema);
        ASSERT_FALSE(at.empty());
        relay = std::make_unique<testsupport::TcpRelay>(server->port);
        ASSERT_GT(relay->Port(), 0);
    }
    void TearDown() override {
        relay.reset();
        if (!at.empty()) {
            EXPECT_TRUE(MySqlStatement(*server, server->database, "DROP DATABASE " + schema));
        }
    }
    std::optional<testsupport::MySqlTarget> server;
    std::string schema, at;  // the schema, and its ConnectDB text
    std::unique_ptr<testsupport::TcpRelay> relay;
};

TEST_F(RepositoryOutage, AChannelWaitsForItsRepositoryAndLoadsTheFileOnceWhenItIsBack) {
    ProgramFolder folder;
    const std::string root = folder.Root() + "/";
    const std::string failed = root + "failed/";
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nCommit per file=1\nFailed folder=" + failed + "\n");
    const std::string aIn = root + "A-in/", aDone = root + "A-done/", bIn = root + "B-in/", bDone = root + "B-done/";
    fs::create_directories(aIn);
    fs::create_directories(bIn);
    std::ofstream(root + "slow.arp", std::ios::binary) << DemoRuleWith("Wait(150);");
    const ChannelRow a = RelayedChannel(*server, relay->Port(), schema, aIn, aDone, root + "slow.arp");
    ChannelRow b;
    b.description = "B";
    b.scannedLocation = bIn;
    b.processedLocation = bDone;
    b.ruleFile = testsupport::SourceDir() + "/rules/demo.arp";
    b.dbName = root + "B.fdb";
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(b.dbName, ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
    std::string error;
    ASSERT_TRUE(testsupport::WriteChannels(folder.File("QUILLON.GDB"), {a, b}, &error)) << error;

    constexpr int kLines = 12;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(Line("A", i));
    Drop(aIn, root + "a.part", "a.txt", lines);

    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitUntil([&] { return CountContaining(quillon.Output(), "Processing line \"") >= 3; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    relay->Hold(true);
    const std::string lost = kLost;
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString(lost))) << Joined(quillon.Output());

    // While A waits, B loads what comes; A's file stays and A says it is retrying.
    for (int n = 1; n <= 3; ++n)
        Drop(bIn, root + "b.part", "b" + std::to_string(n) + ".txt", {Line("B" + std::to_string(n), 0)});
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(bDone).size() == 3; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    const Finished status = RunToEnd(folder, {"--status"});
    EXPECT_NE(status.output.join('\n').indexOf("retrying"), -1) << Joined(status.output);
    EXPECT_EQ(FileNames(aIn), std::set<std::string>{"a.txt"});
    // Several tries fail meanwhile (pauses 1, 2, 4 s; a try is seen from outside only as
    // a connection the held relay never takes); the outage is said once.
    ASSERT_TRUE(quillon.StaysRunning(8000)) << Joined(quillon.Output()) << Joined(quillon.Errors());
    EXPECT_EQ(CountContaining(quillon.Output(), lost), 1) << Joined(quillon.Output());
    EXPECT_NE(Joined(quillon.Output()).find("; retrying in 1 s."), std::string::npos);

    const QStringList out = ReleaseAndEnd(quillon, *relay, aDone, failed);
    EXPECT_EQ(CountContaining(out, "Channel \"A\" reconnected."), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "failed and was moved"), 0) << Joined(out);
    EXPECT_EQ(FileNames(aIn), std::set<std::string>{});

    // Each line exactly once: the rolled back rows are not there, the file came once.
    std::map<std::string, int> rows;
    const int32_t h = Connect(*server, at);
    ASSERT_GE(h, 0);
    TvDataSet* dataset = nullptr;
    ASSERT_GE(tvDa::QueryRecords(h, "SELECT CHANNEL FROM MEASUREMENT", &dataset), 0);
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
        const char* text = nullptr;
        dataset->FieldAsText("CHANNEL", &text);
        ++rows[text ? text : ""];
    }
    tvDa::FreeDataSet(dataset);
    tvDa::DisconnectDB(h);
    std::map<std::string, int> expected;
    for (int i = 0; i < kLines; ++i) expected["A-" + std::to_string(i)] = 1;
    EXPECT_EQ(rows, expected);
}

// Batched mode: the repository stops answering while a batch of 1,000 rows is sent in
// the middle of a file. That is an outage, not a failed file: after the release the file
// is loaded whole, once.
TEST_F(RepositoryOutage, AnOutageDuringABatchIsWaitedOutAndTheFileLoadedOnce) {
    const auto number = [&](const std::string& database, const std::string& sql) {
        const int32_t h = Connect(*server, database);
        TvDataSet* data = nullptr;
        int64_t n = -1;
        if (h >= 0 && tvDa::QueryRecords(h, sql.c_str(), &data) >= 0 && data != nullptr) {
            data->First();
            data->FieldAsInteger("N", &n);
        }
        tvDa::FreeDataSet(data);
        if (h >= 0) tvDa::DisconnectDB(h);
        return n;
    };
    ProgramFolder folder;
    const std::string root = folder.Root() + "/";
    const std::string failed = root + "failed/";
    testsupport::WriteFile(folder.File("Quillon.ini"),
                           "[System]\nCommit per file=1\nBatch rows=1\nFailed folder=" + failed + "\n");
    const std::string in = root + "in/", done = root + "done/";
    fs::create_directories(in);
    // The demo rule, held for a while at the file's second line: the relay is held then,
    // after the rows' shape was prepared and before the first batch goes.
    std::ofstream(root + "held.arp", std::ios::binary) << DemoRuleWith("if Pos('A-1;', line_content) > 0 then Wait(1500);");
    std::string error;
    ASSERT_TRUE(testsupport::WriteChannels(folder.File("QUILLON.GDB"),
                                           {RelayedChannel(*server, relay->Port(), schema, in, done, root + "held.arp")},
                                           &error))
        << error;

    // Demo lines with a time of their own each: CHANNEL is A-<i>.
    const auto line = [](int i) {
        const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
        return "2026-12-11 10:" + two(i / 60) + ":" + two(i % 60) + ";A-" + std::to_string(i) + ";2.4GHz;-50dBm;12 V";
    };
    constexpr int kLines = 1500;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(line(i));
    Drop(in, root + "a.part", "a.txt", lines);

    ProgramProcess quillon(folder, {"--headless"});
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString("Processing line \"" + line(1))))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    relay->Hold(true);
    const std::string lost = kLost;
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString(lost), 60000)) << Joined(quillon.Output());
    // The outage came with the first batch, after the 1,000th row.
    EXPECT_GE(CountContaining(quillon.Output(), "Processing line \""), 1000);
    EXPECT_EQ(FileNames(in), std::set<std::string>{"a.txt"});
    ReleaseAndEnd(quillon, *relay, done, failed);
    EXPECT_EQ(number(at, "SELECT COUNT(*) AS N FROM MEASUREMENT"), kLines);
    EXPECT_EQ(number(at, "SELECT COUNT(DISTINCT CHANNEL) AS N FROM MEASUREMENT"), kLines);
}

}  // namespace
