/*
 * Gives each parameterised test a fresh database with the SAMPLE and APP_SETTING tables, then
 * opens the main handle h_. Firebird gets a new file made from one script, either opened
 * in-process or served by the test server. MariaDB gets a per-process schema: it is created
 * through an admin connection, and its tables are dropped and recreated on a second connection.
 * TearDown closes h_, and TearDownTestSuite drops the schema once the suite ends.
 */
#include "DataAccessKit.h"

#include <unistd.h>

#include <sstream>

#include "WaitFor.h"

namespace testsupport {
namespace {

// SAMPLE has one column per kind of value the datasets read; NAME_U stores texts in
// another character set than the database's default (Firebird NONE, MariaDB latin1);
// Firebird's NAME_8 and NAME_W are a UTF8 and a WIN1252 column.
const char* kFirebirdSchema =
    "CREATE TABLE SAMPLE (ID INTEGER, NAME VARCHAR(10000), NAME_U VARCHAR(300) CHARACTER SET "
    "ISO8859_1, AMOUNT NUMERIC(10,2), RATIO DOUBLE PRECISION, CREATED TIMESTAMP, DAY_ONLY DATE, "
    "NOTE BLOB SUB_TYPE TEXT, CODE CHAR(8), NAME_8 VARCHAR(300) CHARACTER SET UTF8, "
    "NAME_W VARCHAR(300) CHARACTER SET WIN1252);\n"
    "CREATE TABLE APP_SETTING (SETTING_NAME VARCHAR(255) NOT NULL PRIMARY KEY, SETTING_VALUE "
    "VARCHAR(4000));\n";
// Unlike the Firebird script, these run one statement at a time through UpdateRecords. SAMPLE here
// lacks NAME_8 and NAME_W, so it has 9 columns against Firebird's 11.
const char* kMariaDbSchema[] = {
    "CREATE TABLE SAMPLE (ID INTEGER, NAME VARCHAR(10000), NAME_U VARCHAR(300) CHARACTER SET "
    "utf8mb4, AMOUNT DECIMAL(10,2), RATIO DOUBLE, CREATED DATETIME(3), DAY_ONLY DATE, NOTE "
    "MEDIUMTEXT, CODE CHAR(8)) ENGINE=InnoDB DEFAULT CHARSET=latin1",
    "CREATE TABLE APP_SETTING (SETTING_NAME VARCHAR(255) NOT NULL PRIMARY KEY, SETTING_VALUE "
    "VARCHAR(4000)) ENGINE=InnoDB DEFAULT CHARSET=latin1",
};

// MariaDB tests work in a schema of their own process, so that APP_SETTING and SAMPLE
// never meet another test's tables.
std::string PrivateSchema() { return "quillon_da_" + std::to_string(::getpid()); }

// Connects to the target's own database, not the private schema. A failure is only an expectation,
// so callers get the negative handle and must check it.
int32_t AdminConnection(const testsupport::MySqlTarget& t) {
    const int32_t h = ConnectDB(t.database.c_str(), t.user.c_str(), t.password.c_str(), nullptr, 1);
    EXPECT_GE(h, 0) << "test MariaDB server at " << t.database;
    return h;
}

// Set once SetUp has created the schema, so a suite whose MariaDB tests were all skipped drops
// nothing.
bool schemaCreated = false;

}  // namespace

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
    case Backend::Firebird: return "Firebird";
    case Backend::FirebirdServer: return "FirebirdServer";
    // Falls out of the switch so that every path reaches the one final return.
    case Backend::MariaDb: break;
    }
    return "MariaDb";
}

void DataAccess::TearDownTestSuite() {
    const auto t = testsupport::TestMySql();
    // Returns early when no MariaDB target is configured or no schema was made.
    if (!t || !schemaCreated) return;
    const int32_t admin = AdminConnection(*t);
    UpdateRecords(admin, ("DROP DATABASE IF EXISTS " + PrivateSchema()).c_str(), 1);
    DisconnectDB(admin, 1);
    schemaCreated = false;
}

void DataAccess::SetUp() {
    if (GetParam() == Backend::Firebird) {
        database_ = dir_.File("sample.fdb");
        user_ = "SYSDBA";
        password_ = "plumtrees";
        ASSERT_TRUE(testsupport::CreateFirebirdDatabase(database_, kFirebirdSchema));
    } else if (GetParam() == Backend::FirebirdServer) {
        const auto t = testsupport::TestFirebirdServer();
        if (!t) GTEST_SKIP() << "QUILLON_TEST_FIREBIRD is not set (./test.sh starts a server)";
        // Made through the in-process engine, then served: the engine has let go of it
        // when the script ends.
        ASSERT_TRUE(testsupport::CreateFirebirdDatabase(dir_.File("sample.fdb"), kFirebirdSchema));
        database_ = t->Database(dir_.File("sample.fdb"));
        user_ = t->user;
        password_ = t->password;
    } else {
        const auto t = testsupport::TestMySql();
        if (!t) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
        const int32_t admin = AdminConnection(*t);
        ASSERT_GE(admin, 0);
        const std::string schema = PrivateSchema();
        // IF NOT EXISTS lets every test in this process reuse the schema; the tables are reset
        // below instead.
        ASSERT_GE(UpdateRecords(admin, ("CREATE DATABASE IF NOT EXISTS " + schema).c_str(), 1), 0);
        schemaCreated = true;
        DisconnectDB(admin, 1);
        std::ostringstream db;
        // For example, host "db", port 3306 and pid 42 give "db/3306:quillon_da_42".
        db << t->host << '/' << t->port << ':' << schema;
        database_ = db.str();
        user_ = t->user;
        password_ = t->password;
        const int32_t h = Connect();
        ASSERT_GE(h, 0);
        // Dropping first empties the tables for each test; leftover APP_SETTING rows would
        // otherwise collide on its primary key.
        for (const char* drop : {"DROP TABLE IF EXISTS SAMPLE", "DROP TABLE IF EXISTS APP_SETTING"})
            ASSERT_GE(UpdateRecords(h, drop, 1), 0);
        for (const char* create : kMariaDbSchema) ASSERT_GE(UpdateRecords(h, create, 1), 0);
        DisconnectDB(h, 1);
    }
    // Opened only after the schema exists. If an earlier ASSERT fails, h_ stays -1 and TearDown
    // skips the disconnect.
    h_ = Connect();
    ASSERT_GE(h_, 0);
}

void DataAccess::TearDown() {
    if (h_ >= 0) DisconnectDB(h_, 1);
}

int32_t DataAccess::Connect() const {
    return ConnectDB(database_.c_str(), user_.c_str(), password_.c_str(), nullptr, 1);
}

int64_t DataAccess::CountRows(int32_t h, const std::string& where) const {
    // For example, where "ID = 3" gives "SELECT COUNT(*) AS N FROM SAMPLE WHERE ID = 3". Returns
    // -1 when the query fails or N cannot be read; the guard frees the dataset on each path.
    const std::string sql = "SELECT COUNT(*) AS N FROM SAMPLE" + (where.empty() ? "" : " WHERE " + where);
    DataSetGuard ds;
    if (QueryRecords(h, sql.c_str(), &ds.set, 1) != 1) return -1;
    int64_t n = -1;
    ds.set->FieldAsInteger("N", &n);
    return n;
}

int64_t DataAccess::SessionId(int32_t h) const {
    DataSetGuard ds;
    const char* sql = Sql("SELECT CURRENT_CONNECTION AS ID FROM RDB$DATABASE", "SELECT CONNECTION_ID() AS ID");
    if (QueryRecords(h, sql, &ds.set, 1) != 1) return -1;
    int64_t id = -1;
    ds.set->FieldAsInteger("ID", &id);
    return id;
}

void DataAccess::KillSession(int64_t id) const {
    // Uses a separate connection, so the session being ended is never the one issuing the
    // statement.
    const int32_t killer = Connect();
    ASSERT_GE(killer, 0);
    const std::string ids = std::to_string(id);
    if (IsFirebird()) {
        // Deleting the monitoring row ends that attachment, and exactly one row must go.
        ASSERT_EQ(UpdateRecords(killer, ("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + ids).c_str(), 1), 1);
    } else {
        // KILL affects no rows, so success is 0.
        ASSERT_EQ(UpdateRecords(killer, ("KILL " + ids).c_str(), 1), 0);
        // KILL returns before the killed session has closed its socket.
        const std::string alive = "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + ids;
        ASSERT_TRUE(WaitFor([&] { return QueryIfRecordExists(killer, alive.c_str(), 1) == 0; }, 5000));
    }
    DisconnectDB(killer, 1);
}

int32_t DataAccess::Insert(int32_t h, const std::vector<std::string>& names,
                           const std::vector<const char*>& values, const char* table) const {
    // Borrows the strings' buffers, which stay valid while names lives, through the InsertRecord
    // call.
    std::vector<const char*> n;
    for (const auto& s : names) n.push_back(s.c_str());
    return InsertRecord(h, table, n.data(), static_cast<int32_t>(n.size()), values.data(),
                        static_cast<int32_t>(values.size()), 1);
}

// Only what fn writes is captured. getline splits on newlines, so a trailing newline adds no empty
// line.
std::vector<std::string> StderrLines(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    fn();
    const std::string out = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace testsupport
