// `quillon --headless` when a channel's MariaDB repository stops answering in the middle
// of a file (a TCP relay held) and comes back: the file stays, the channel says the
// outage once and waits, the other channel goes on, and after the release the file is
// loaded whole, once, and nothing goes to the failed folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "ChannelRows.h"
#include "ProcessTestKit.h"
#include "ProgramFolder.h"
#include "TcpRelay.h"
#include "tvDaHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;

namespace {

using namespace testsupport;

// Writes the lines to a temporary name and then renames the file into the watched folder, so the
// scanner never meets a half-written file. The inner block closes the stream, flushing it, before
// the rename.
void Drop(const std::string& folder, const std::string& temp, const std::string& name,
          const std::vector<std::string>& lines) {
    {
        std::ofstream out(temp, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    fs::rename(temp, folder + name);
}

TEST(RepositoryOutage, AChannelWaitsForItsRepositoryAndLoadsTheFileOnceWhenItIsBack) {
    const auto server = testsupport::TestMySql();
    if (!server) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    if (!tvSc::Bind()) GTEST_SKIP() << "libtvSecurity.so is not built";
    // A held relay makes a statement fail after this many seconds instead of a minute.
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);

    // The process id in the name keeps concurrent runs from sharing a schema.
    const std::string schema = "quillon_outage_" + std::to_string(getpid());
    const auto connect = [&](const std::string& database) {
        return tvDa::ConnectDB(database.c_str(), server->user.c_str(), server->password.c_str(), nullptr, 1);
    };
    // Opens one connection per statement and disconnects even when the update fails; the result is
    // true only when the connect and the update both succeed.
    const auto statement = [&](const std::string& database, const std::string& sql) {
        const int32_t h = connect(database);
        const bool ok = h >= 0 && tvDa::UpdateRecords(h, sql.c_str()) >= 0;
        if (h >= 0) tvDa::DisconnectDB(h);
        return ok;
    };
    // Addresses the schema directly on the server, bypassing the relay, so setup and the final
    // count are unaffected when the relay is held.
    const std::string at = server->host + "/" + std::to_string(server->port) + ":" + schema;
    ASSERT_TRUE(statement(server->database, "CREATE DATABASE " + schema));
    ASSERT_TRUE(statement(at, "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), "
                              "FREQUENCY_HZ DOUBLE, LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)"));
    // Only channel A reaches MySQL through this relay, so holding it stalls A alone.
    testsupport::TcpRelay relay(server->port);
    ASSERT_GT(relay.Port(), 0);

    ProgramFolder folder;
    const std::string root = folder.Root() + "/";
    const std::string failed = root + "failed/";
    // With a commit per file, the rows of an interrupted file are not kept, which the final
    // per-line count relies on.
    testsupport::WriteFile(folder.File("Quillon.ini"), "[System]\nCommit per file=1\nFailed folder=" + failed + "\n");
    const std::string aIn = root + "A-in/", aDone = root + "A-done/", bIn = root + "B-in/", bDone = root + "B-done/";
    fs::create_directories(aIn);
    fs::create_directories(bIn);
    // A uses a slowed rule, so the file is still being processed when the relay is held.
    std::ofstream(root + "slow.arp", std::ios::binary) << SlowDemoRule(150);
    ChannelRow a;
    a.description = "A";
    a.scannedLocation = aIn;
    a.processedLocation = aDone;
    a.ruleFile = root + "slow.arp";
    a.dbType = "MySQL";
    // A's server is the relay's port, not the server's, and B uses a Firebird file, so the outage
    // touches A only.
    a.dbServerName = "127.0.0.1/" + std::to_string(relay.Port());
    a.dbName = schema;
    a.dbUserName = server->user;
    // The stored password is ciphered; if ciphering fails, value_or leaves it empty.
    a.dbPassword = tvSc::Encrypt(server->password).value_or("");
    ChannelRow b;
    b.description = "B";
    b.scannedLocation = bIn;
    b.processedLocation = bDone;
    b.ruleFile = testsupport::SourceDir() + "/rules/demo.arp";
    b.dbName = root + "B.fdb";
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(b.dbName, ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
    std::string error;
    ASSERT_TRUE(testsupport::WriteChannels(folder.File("QUILLON.GDB"), {a, b}, &error)) << error;

    // Twelve lines give the channel values A-0 to A-11, matched one by one at the end.
    constexpr int kLines = 12;
    std::vector<std::string> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(Line("A", i));
    Drop(aIn, root + "a.part", "a.txt", lines);

    Quillon quillon(folder, {"--headless"});
    // Waiting for three processed lines places the outage in the middle of the file, with lines
    // still to come.
    ASSERT_TRUE(quillon.WaitUntil([&] { return CountContaining(quillon.Output(), "Processing line \"") >= 3; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    // From here statements through the relay stall until the 2 s timeout set above makes them
    // fail.
    relay.Hold(true);
    const std::string lost = "Channel \"A\" lost its repository: ";
    ASSERT_TRUE(quillon.WaitForOutput(QString::fromStdString(lost))) << Joined(quillon.Output());

    // While A waits, B loads what comes; A's file stays and A says it is retrying.
    for (int n = 1; n <= 3; ++n)
        Drop(bIn, root + "b.part", "b" + std::to_string(n) + ".txt", {Line("B" + std::to_string(n), 0)});
    // All three of B's files reaching B-done shows that B keeps loading while A waits.
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(bDone).size() == 3; }))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    // A separate --status process must report A's retrying state.
    const Finished status = RunToEnd(folder, {"--status"});
    EXPECT_NE(status.output.join('\n').indexOf("retrying"), -1) << Joined(status.output);
    EXPECT_EQ(FileNames(aIn), std::set<std::string>{"a.txt"});
    // Several tries have failed by now (pauses 1, 2, 4 s); the outage was said once.
    ASSERT_FALSE(quillon.WaitUntil([&] { return !quillon.Running(); }, 8000));
    EXPECT_EQ(CountContaining(quillon.Output(), lost), 1) << Joined(quillon.Output());
    EXPECT_NE(Joined(quillon.Output()).find("; retrying in 1 s."), std::string::npos);

    relay.Hold(false);
    // The long limit leaves room for A's next try after the release.
    ASSERT_TRUE(quillon.WaitUntil([&] { return FileNames(aDone) == std::set<std::string>{"a.txt"}; }, 90000))
        << Joined(quillon.Output()) << Joined(quillon.Errors());
    quillon.Signal(SIGTERM);
    EXPECT_EQ(quillon.WaitForExit(), 0) << Joined(quillon.Errors());

    const QStringList out = quillon.Output();
    // The loss is still reported once, and reconnecting is reported once; no error or
    // failed-folder move happened, and A-in is empty.
    EXPECT_EQ(CountContaining(out, lost), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Channel \"A\" reconnected."), 1) << Joined(out);
    EXPECT_EQ(CountContaining(out, "Error while processing file"), 0) << Joined(out);
    EXPECT_EQ(CountContaining(out, "failed and was moved"), 0) << Joined(out);
    EXPECT_FALSE(fs::exists(failed + "A"));
    EXPECT_EQ(FileNames(aIn), std::set<std::string>{});

    // Each line exactly once: the rolled back rows are not there, the file came once.
    std::map<std::string, int> rows;
    // Reads through a direct connection, not through the relay.
    const int32_t h = connect(at);
    ASSERT_GE(h, 0);
    TvDataSet* dataset = nullptr;
    ASSERT_GE(tvDa::QueryRecords(h, "SELECT CHANNEL FROM MEASUREMENT", &dataset), 0);
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
        const char* text = nullptr;
        dataset->FieldAsText("CHANNEL", &text);
        // Each row counts under its CHANNEL text, and a null text counts under "".
        ++rows[text ? text : ""];
    }
    tvDa::FreeDataSet(dataset);
    tvDa::DisconnectDB(h);
    std::map<std::string, int> expected;
    // Every A-i is expected exactly once: a count of 2 would mean rows from before the outage were
    // kept alongside the reload.
    for (int i = 0; i < kLines; ++i) expected["A-" + std::to_string(i)] = 1;
    EXPECT_EQ(rows, expected);
    // Removes the per-run schema created at the start.
    EXPECT_TRUE(statement(server->database, "DROP DATABASE " + schema));
}

}  // namespace
