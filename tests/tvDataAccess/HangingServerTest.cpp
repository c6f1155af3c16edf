// A MariaDB server that stops answering in the middle of a session: statements give up
// after the statement timeout and are reported failed, and the connection is re-opened
// once the server answers again. The test MariaDB server is reached through a relay of
// this process that can stop passing bytes on, so the server itself never hangs for
// the other tests.
#include <chrono>
#include <cstdlib>

#include "DataAccessKit.h"
#include "TcpRelay.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(HangingMariaDbServer, StatementsGiveUpAfterTheTimeoutAndTheConnectionComesBack) {
    const auto t = testsupport::TestMySql();
    if (!t) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    // Two seconds instead of a minute.
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);
    testsupport::TcpRelay relay(t->port);
    ASSERT_GT(relay.Port(), 0);
    const std::string database = "127.0.0.1/" + std::to_string(relay.Port()) + ":" + t->schema;
    const int32_t h = ConnectDB(database.c_str(), t->user.c_str(), t->password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);
    ASSERT_EQ(UpdateRecords(h, "CREATE TEMPORARY TABLE HANG (ID INTEGER)", 1), 0);

    relay.Hold(true);
    const char* names[] = {"ID"};
    const char* values[] = {"1"};
    struct Case {
        const char* what;
        std::function<bool()> failed;
    } cases[] = {
        // Sent, no answer: given up, and not sent again since the server may have run it.
        {"insert", [&] { return InsertRecord(h, "HANG", names, 1, values, 1, 1) == 0; }},
        // The connection is re-opened once, which gives up after the timeout as well.
        {"query", [&] { return QueryIfRecordExists(h, "SELECT 1", 1) == -1; }},
        {"transaction", [&] { return BeginTransaction(h) == 0; }},
    };
    for (const Case& c : cases) {
        const auto start = Clock::now();
        bool failed = false;
        const auto lines = StderrLines([&] { failed = c.failed(); });
        const double seconds = SecondsSince(start);
        EXPECT_TRUE(failed) << c.what;
        // At most the statement and one re-open, each giving up after the timeout.
        EXPECT_GE(seconds, 1.5) << c.what;
        EXPECT_LE(seconds, 2 * 2 + 1.5) << c.what;
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_NE(lines.back().find("Lost connection"), std::string::npos) << lines.back();
    }

    // Once the server answers again, the handle is usable (re-opened); the temporary
    // table went with the old session.
    relay.Hold(false);
    EXPECT_EQ(QueryIfRecordExists(h, "SELECT 1", 1), 1);
    EXPECT_EQ(DisconnectDB(h, 1), 1);
    unsetenv("QUILLON_TEST_DB_TIMEOUT");
}

TEST(HangingMariaDbServer, BatchGivesUpAndItsTransactionIsLost) {
    const auto t = testsupport::TestMySql();
    if (!t) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    setenv("QUILLON_TEST_DB_TIMEOUT", "2", 1);
    const int32_t direct = ConnectDB(t->database.c_str(), t->user.c_str(), t->password.c_str(), nullptr, 1);
    ASSERT_GE(direct, 0);
    UpdateRecords(direct, "DROP TABLE IF EXISTS HANG_BATCH", 1);
    ASSERT_EQ(UpdateRecords(direct, "CREATE TABLE HANG_BATCH (ID INTEGER) ENGINE=InnoDB", 1), 0);
    testsupport::TcpRelay relay(t->port);
    ASSERT_GT(relay.Port(), 0);
    const std::string database = "127.0.0.1/" + std::to_string(relay.Port()) + ":" + t->schema;
    const int32_t h = ConnectDB(database.c_str(), t->user.c_str(), t->password.c_str(), nullptr, 1);
    ASSERT_GE(h, 0);

    const char* names[] = {"ID"};
    const char* values[] = {"1", "2", "3"};
    int32_t failed = 0;
    ASSERT_EQ(BeginTransaction(h), 1);
    ASSERT_EQ(InsertRecords(h, "HANG_BATCH", names, 1, values, 3, &failed), 3);
    relay.Hold(true);
    const auto start = Clock::now();
    StderrLines([&] {
        EXPECT_EQ(InsertRecords(h, "HANG_BATCH", names, 1, values, 3, &failed), -1);
        EXPECT_EQ(failed, -1);
        EXPECT_LE(SecondsSince(start), 2 + 1.5);  // the statement timeout, no re-open
        // Nothing of the transaction can be committed any more.
        EXPECT_EQ(EndTransaction(h, 1), 0);
    });
    relay.Hold(false);
    DataSetGuard ds;
    ASSERT_EQ(QueryRecords(direct, "SELECT COUNT(*) AS N FROM HANG_BATCH", &ds.set, 1), 1);
    int64_t n = -1;
    ds.set->FieldAsInteger("N", &n);
    EXPECT_EQ(n, 0);
    DisconnectDB(h, 1);
    UpdateRecords(direct, "DROP TABLE HANG_BATCH", 1);
    DisconnectDB(direct, 1);
    unsetenv("QUILLON_TEST_DB_TIMEOUT");
}

}  // namespace
}  // namespace testsupport
