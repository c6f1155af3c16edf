// A repository outage told from a refused row, and the pauses and texts of the retry.
// Stops and starts the Firebird test server: runs alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ChannelKit.h"
#include "RepositoryOutage.h"
#include "ServerControl.h"
#include "TcpRelay.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

// The MEASUREMENT columns, in the order that kRow and kRefused give their values.
const std::vector<std::string> kColumns = {"MEASURED_AT", "CHANNEL", "FREQUENCY_HZ", "LEVEL_DBM", "SUPPLY_V"};
// A row every repository kind accepts; the tests count how many of these survive.
const std::vector<std::string> kRow = {"2026-12-13 10:00:00", "A", "1", "2", "3"};
// A value the column type refuses.
const std::vector<std::string> kRefused = {"not a time", "A", "1", "2", "3"};

// True only when InsertRecord reports exactly one row entered; any other result counts as a failed
// insert, whose cause the tests then read with ClassifySaveFailure.
bool Insert(int32_t h, const std::vector<std::string>& values) {
    return tvDa::InsertRecord(h, "MEASUREMENT", kColumns, values) == 1;
}

}  // namespace

// Each loss after the first doubles the pause from 1 s up to a ceiling of 60 s, and only the first
// loss returns a text. Answered speaks only when an outage was under way, and it resets the pause,
// so the next loss starts again at 1 s.
TEST(OutageRetry, PausesGrowToAMinuteAndEachOutageIsSaidOnce) {
    OutageRetry retry;
    EXPECT_EQ(retry.Answered("D"), "");  // no outage, nothing to say
    EXPECT_EQ(retry.Lost("D", "Lost connection"), "Channel \"D\" lost its repository: Lost connection; retrying in 1 s.");
    EXPECT_EQ(retry.PauseSeconds(), 1);
    std::vector<int> pauses;
    // Eight more losses: 2, 4, 8, 16 and 32, then 64 is held to 60 for the last three.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(retry.Lost("D", "still"), "");
        pauses.push_back(retry.PauseSeconds());
    }
    EXPECT_EQ(pauses, (std::vector<int>{2, 4, 8, 16, 32, 60, 60, 60}));
    EXPECT_TRUE(retry.InOutage());
    EXPECT_EQ(retry.Answered("D"), "Channel \"D\" reconnected.");
    EXPECT_FALSE(retry.InOutage());
    EXPECT_EQ(retry.Lost("D", "again"), "Channel \"D\" lost its repository: again; retrying in 1 s.");
}

// The cases show that a bare path, an embedded: prefix in any letter case, a host with a path, and
// a host with a port and a .GDB file pick Firebird. A host followed by a plain database name, with
// or without a port, picks MariaDb.
TEST(RepositoryDialect, FollowsTheLibrarysChoiceOfClient) {
    struct Case {
        const char* text;
        RepositoryDialect dialect;
    } cases[] = {
        {"/data/repo.fdb", RepositoryDialect::Firebird},
        {"embedded:/data/repo", RepositoryDialect::Firebird},
        {"EMBEDDED:repo", RepositoryDialect::Firebird},
        {"db1:/srv/repo", RepositoryDialect::Firebird},
        {"db1/3050:REPO.GDB", RepositoryDialect::Firebird},
        {"db1:measurements", RepositoryDialect::MariaDb},
        {"127.0.0.1/3306:quillon", RepositoryDialect::MariaDb},
    };
    for (const Case& c : cases) EXPECT_EQ(DialectOfDatabase(c.text), c.dialect) << c.text;
}

class RefusedRowTest : public ::testing::TestWithParam<RepositoryKind> {};

TEST_P(RefusedRowTest, ARefusedRowIsNoOutageWithOrWithoutATransaction) {
    if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
    ChannelFixture f(GetParam());
    const int32_t h = tvDa::ConnectDB(f.repository.c_str(), f.userName.c_str(), f.password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);
    const RepositoryDialect dialect = DialectOfConnection(h);
    // The first pass inserts without a transaction, the second inside one. Only the second pass
    // adds kRow and commits, so one row is expected at the end.
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) {
            ASSERT_TRUE(tvDa::BeginTransaction(h));
        }
        // The value fails the column's type, so the server refuses it while the connection stays
        // up; that failure must not be classified as an outage.
        ASSERT_FALSE(Insert(h, kRefused));
        const SaveFailure failure = ClassifySaveFailure(h, dialect);
        EXPECT_EQ(failure.kind, SaveFailureKind::RefusedRow) << failure.reason;
        EXPECT_FALSE(failure.reason.empty());
        if (inTransaction) {
            // The transaction goes on: the rows before and after the refused one commit.
            EXPECT_TRUE(Insert(h, kRow));
            EXPECT_TRUE(tvDa::EndTransaction(h, true));
        }
    }
    EXPECT_EQ(f.Rows(), 1);
    tvDa::DisconnectDB(h);
}

INSTANTIATE_TEST_SUITE_P(Repositories, RefusedRowTest, AllRepositories(), testing::PrintToStringParamName());

// A server that stops answering in the middle of a file's transaction: the statement
// times out, and that is an outage until the server answers again.
TEST(RepositoryOutage, AHangingMariaDbServerIsAnOutageUntilItAnswers) {
    if (const std::string why = MariaDbUnavailable(); !why.empty()) GTEST_SKIP() << why;
    ChannelFixture f(RepositoryKind::MariaDb);
    const auto server = testsupport::TestMySql();
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);  // seconds instead of a minute
    testsupport::TcpRelay relay(server->port);
    ASSERT_GT(relay.Port(), 0);
    // The connection goes through the relay's port instead of the server's. Holding the relay then
    // stalls traffic without stopping the server.
    const std::string database = "127.0.0.1/" + std::to_string(relay.Port()) + ":" + f.databaseName;
    const int32_t h = tvDa::ConnectDB(database.c_str(), f.userName.c_str(), f.password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(tvDa::BeginTransaction(h));
    ASSERT_TRUE(Insert(h, kRow));
    // From here the relay forwards nothing, so the next insert waits until the statement timeout
    // and then fails.
    relay.Hold(true);
    ASSERT_FALSE(Insert(h, kRow));
    const SaveFailure failure = ClassifySaveFailure(h, RepositoryDialect::MariaDb);
    EXPECT_EQ(failure.kind, SaveFailureKind::Outage);
    EXPECT_NE(failure.reason.find("Lost connection"), std::string::npos) << failure.reason;
    // The channel ends the lost transaction, then tries after each pause.
    EXPECT_TRUE(tvDa::EndTransaction(h, false));
    // RepositoryAnswers gives an empty text once the server replies again; while the relay holds,
    // it fails with a reason.
    const Status lost = RepositoryAnswers(h, RepositoryDialect::MariaDb);
    EXPECT_FALSE(lost.Ok());
    EXPECT_FALSE(lost.text.empty());
    relay.Hold(false);
    EXPECT_EQ(RepositoryAnswers(h, RepositoryDialect::MariaDb).text, "");
    // The earlier successful insert was inside the transaction rolled back above, so nothing
    // remains.
    EXPECT_EQ(f.Rows(), 0);  // the file's first row went with its transaction
    unsetenv("QUILLON_TEST_DB_TIMEOUT");
    tvDa::DisconnectDB(h);
}

TEST(RepositoryOutage, AStoppedFirebirdServerIsAnOutageUntilItIsBack) {
    const auto target = testsupport::TestFirebirdServer();
    if (!target || target->folder.empty()) GTEST_SKIP() << RepositoryUnavailable(RepositoryKind::FirebirdServer);
    ChannelFixture f(RepositoryKind::FirebirdServer);
    const int32_t h = tvDa::ConnectDB(f.repository.c_str(), f.userName.c_str(), f.password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);
    const RepositoryDialect dialect = DialectOfConnection(h);
    ASSERT_EQ(dialect, RepositoryDialect::Firebird);
    testsupport::ServerGuard guard = testsupport::ServerGuard::Firebird(*target);
    // In the first pass the row is inserted outside a transaction and stays stored. In the second
    // it is inside a transaction that the outage forces to roll back.
    for (const bool inTransaction : {false, true}) {
        if (inTransaction) {
            ASSERT_TRUE(tvDa::BeginTransaction(h));
        }
        ASSERT_TRUE(Insert(h, kRow));
        // Stopping the server between the two inserts means the second one meets the outage; Stop
        // and Start return 0 on success.
        ASSERT_EQ(guard.Stop(), 0);
        ASSERT_FALSE(Insert(h, kRow));
        const SaveFailure failure = ClassifySaveFailure(h, dialect);
        EXPECT_EQ(failure.kind, SaveFailureKind::Outage) << failure.reason;
        if (inTransaction) {
            EXPECT_TRUE(tvDa::EndTransaction(h, false));
        }
        EXPECT_FALSE(RepositoryAnswers(h, dialect).Ok());
        // The server is started again before the next pass, so that pass's first insert succeeds.
        ASSERT_EQ(guard.Start(), 0);
        EXPECT_EQ(RepositoryAnswers(h, dialect).text, "");
    }
    EXPECT_EQ(f.Rows(), 1);  // the row committed on its own; the transaction's went
    tvDa::DisconnectDB(h);
}
