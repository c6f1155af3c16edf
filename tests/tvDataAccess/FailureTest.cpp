// Every failure gives the entry's failure result and exactly one line on standard error
// that names the entry and the cause.
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>

#include "DataAccessKit.h"

namespace testsupport {
namespace {

// Checks that each failing data-access call gives its failure result and exactly one diagnostic
// line. A case pairs a label, a callable that makes the call and reports whether its failure value
// came back, and the text the diagnostic must contain. ExpectOneDiagnostic runs the callable while
// StderrLines captures standard error, requires one line with the library prefix that contains the
// cause, and requires the calling thread's kept reason (handle -1) to end that line. Case lists
// cover calls without a database, wrong credentials against the configured test servers, and an
// open connection of every backend, which must still work afterwards.
struct FailureCase {
    // Given to SCOPED_TRACE, so a failed expectation names the case it came from.
    const char* what;
    std::function<bool()> failsAsPromised;  // runs the call, checks its failure result
    std::string cause;                      // expected in the diagnostic line
};

// The result flag is set inside the lambda because StderrLines returns only the captured lines.
// The count is asserted before lines[0] is read, so an empty capture stops the check instead of
// indexing past the end.
void ExpectOneDiagnostic(const FailureCase& c) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    const auto lines = StderrLines([&] { ok = c.failsAsPromised(); });
    EXPECT_TRUE(ok) << "the call did not give its failure result";
    std::string all;
    // Every captured line is joined, so a wrong count prints all the lines that were seen.
    for (const auto& l : lines) all += l + "\n";
    ASSERT_EQ(lines.size(), 1u) << all;
    // rfind from position 0 can only match at the start, so this requires the line to begin with
    // the prefix.
    EXPECT_EQ(lines[0].rfind("tvDataAccess: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
    // The same reason is kept for the calling thread, for the callers' own messages.
    char* reason = LastErrorText(-1);
    ASSERT_NE(reason, nullptr);
    // The text is freed just below, so it is copied into a std::string first.
    const std::string kept = reason;
    std::free(reason);
    EXPECT_FALSE(kept.empty());
    // The line must be strictly longer than the kept reason and end with it, so the prefix and the
    // part naming the entry come before the reason.
    EXPECT_TRUE(lines[0].size() > kept.size() && lines[0].compare(lines[0].size() - kept.size(), kept.size(), kept) == 0)
        << lines[0] << "\nkept: " << kept;
}

// Returns a handle's last reason, with -1 meaning the calling thread as used below. A null result
// becomes "<null>", so a comparison fails with a readable message instead of crashing.
std::string LastError(int32_t handle) {
    char* text = LastErrorText(handle);
    std::string out = text != nullptr ? text : "<null>";
    std::free(text);
    return out;
}

// These cases fail before any statement runs: handles that were never given out, an absent file,
// servers addressed on port 1, and database texts the parser refuses.
TEST(DataAccessFailure, WithoutADatabase) {
    testsupport::TempDir dir;
    const std::string missing = dir.File("missing.fdb");
    // The EMBEDDED: prefix makes the text name a local Firebird file, as the DatabaseTarget tests
    // show; only the file name is required in the cause.
    const std::string embeddedMissing = "EMBEDDED:" + dir.File("none.gdb");
    const std::vector<FailureCase> cases = {
        {"unknown handle", [] { return QueryIfRecordExists(424242, "SELECT 1", 1) == -1; },
         "QueryIfRecordExists(424242, \"SELECT 1\"): unknown connection handle 424242"},
        {"negative handle", [] { return DisconnectDB(-1, 1) == 0; }, "unknown connection handle -1"},
        {"missing file",
         [&] { return ConnectDB(missing.c_str(), "SYSDBA", "plumtrees", nullptr, 1) < 0; },
         "ConnectDB(\"" + missing + "\"): Firebird in-process: I/O error"},
        {"missing file through embedded",
         [&] { return ConnectDB(embeddedMissing.c_str(), "SYSDBA", "x", nullptr, 1) < 0; },
         "none.gdb"},
        {"unreachable Firebird server",
         [] { return ConnectDB("127.0.0.1/1:/srv/repo.fdb", "SYSDBA", "x", nullptr, 1) < 0; },
         "Firebird server: Unable to complete network request"},
        {"unreachable MariaDB server",
         [] { return ConnectDB("127.0.0.1/1:repo", "u", "p", nullptr, 1) < 0; },
         "MariaDB server 127.0.0.1/1: MariaDB error 2002"},
        {"unusable database text", [] { return ConnectDB("host/port:repo", "u", "p", nullptr, 1) < 0; },
         "bad port \"port\""},
        {"no database", [] { return ConnectDB(nullptr, "u", "p", nullptr, 1) < 0; }, "no database given"},
    };
    // An ASSERT inside ExpectOneDiagnostic returns only from that call, so the remaining cases
    // still run.
    for (const auto& c : cases) ExpectOneDiagnostic(c);
}

TEST(DataAccessFailure, WrongMariaDbCredentials) {
    const auto t = testsupport::TestMySql();
    if (!t) GTEST_SKIP() << "QUILLON_TEST_MYSQL is not set (./test.sh starts a server)";
    ExpectOneDiagnostic({"wrong password",
                         [&] { return ConnectDB(t->database.c_str(), t->user.c_str(), "wrong", nullptr, 1) < 0; },
                         "Access denied"});
}

// A fresh database file is created so that the wrong password and the unknown user are tried
// against a file that exists; the right credentials are then checked to still connect.
TEST(DataAccessFailure, WrongFirebirdServerPassword) {
    const auto t = testsupport::TestFirebirdServer();
    if (!t) GTEST_SKIP() << "QUILLON_TEST_FIREBIRD is not set (./test.sh starts a server)";
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(dir.File("a.fdb")));
    const std::string database = t->Database(dir.File("a.fdb"));
    ExpectOneDiagnostic({"wrong password",
                         [&] { return ConnectDB(database.c_str(), t->user.c_str(), "wrong", nullptr, 1) < 0; },
                         "Firebird server: Your user name and password are not defined"});
    ExpectOneDiagnostic({"unknown user",
                         [&] { return ConnectDB(database.c_str(), "NOBODY", t->password.c_str(), nullptr, 1) < 0; },
                         "Your user name and password are not defined"});
    // The right ones are let in.
    const int32_t h = ConnectDB(database.c_str(), t->user.c_str(), t->password.c_str(), nullptr, 1);
    EXPECT_GE(h, 0);
    // The result is not checked; the call only frees the handle.
    DisconnectDB(h, 1);
}

// An empty subclass so the suite can be parameterised over backends. h_ is the open connection
// inherited from DataAccess.
class DataAccessFailures : public DataAccess {};

TEST_P(DataAccessFailures, OnAnOpenConnection) {
    const int32_t h = h_;
    const char* names[] = {"ID", "NAME"};
    const char* values[] = {"1", "a"};
    // The second name carries SQL text. It must be refused as a non-identifier.
    const char* badName[] = {"ID", "NAME) VALUES (1, 2); --"};
    // This connection is closed at once, so its handle is known but closed. That gives a different
    // cause from an unknown handle.
    const int32_t closed = Connect();
    ASSERT_EQ(DisconnectDB(closed, 1), 1);
    // A non-null sentinel, so the bad SQL case can prove that QueryRecords clears the
    // out-parameter on failure.
    TvDataSet* ds = reinterpret_cast<TvDataSet*>(1);  // must come back null

    const std::vector<FailureCase> cases = {
        {"closed handle", [&] { return InsertRecord(closed, "SAMPLE", names, 2, values, 2, 1) == 0; },
         "InsertRecord(" + std::to_string(closed) + ", \"SAMPLE\"): connection handle " +
             std::to_string(closed) + " is closed"},
        {"closed handle twice", [&] { return DisconnectDB(closed, 1) == 0; }, "is closed"},
        {"bad SQL",
         [&] { return QueryRecords(h, "SELEKT * FROM SAMPLE", &ds, 1) == -1 && ds == nullptr; },
         Sql("Token unknown", "error in your SQL syntax")},
        {"bad statement", [&] { return UpdateRecords(h, "UPDATE SAMPLE SET", 1) == -1; },
         Sql("Unexpected end of command", "error in your SQL syntax")},
        {"missing table", [&] { return InsertRecord(h, "NO_SUCH", names, 2, values, 2, 1) == 0; },
         Sql("Table unknown", "doesn't exist")},
        {"missing table to delete from", [&] { return DeleteRecords(h, "NO_SUCH", "ID = ID", 1) == -1; },
         Sql("Table unknown", "doesn't exist")},
        {"missing column", [&] { return QueryIfRecordExists(h, "SELECT NOPE FROM SAMPLE", 1) == -1; },
         Sql("Column unknown", "Unknown column")},
        {"unequal name and value arrays",
         [&] { return InsertRecord(h, "SAMPLE", names, 2, values, 1, 1) == 0; },
         "unequal name and value arrays (2 names, 1 values)"},
        {"table name that is no identifier",
         [&] { return InsertRecord(h, "SAMPLE; DROP TABLE SAMPLE", names, 2, values, 2, 1) == 0; },
         "refused table name"},
        {"column name that is no identifier",
         [&] { return InsertRecord(h, "SAMPLE", badName, 2, values, 2, 1) == 0; }, "refused column name"},
        {"value that does not convert",
         [&] {
             // The integer column gets text, so the failure comes from the database's own
             // conversion.
             const char* v[] = {"not a number", "a"};
             return InsertRecord(h, "SAMPLE", names, 2, v, 2, 1) == 0;
         },
         Sql("conversion error", "Incorrect integer value")},
        {"not a query", [&] { return QueryRecords(h, "DELETE FROM SAMPLE", &ds, 1) == -1; },
         "not a query"},
        {"empty condition", [&] { return DeleteRecords(h, "SAMPLE", "", 1) == -1; }, "no condition given"},
        {"settings without their table",
         [&] {
             // The drop's result is ignored, but it runs inside the captured output, where only
             // one line may appear. This case is last, so its missing-table reason is the one h
             // keeps for the checks after the loop.
             UpdateRecords(h, "DROP TABLE APP_SETTING", 1);
             return SetSettingValue(h, "A", "1", 1) == 0;
         },
         Sql("Table unknown", "doesn't exist")},
    };
    // Opened before the cases and never used by them, so its own reason must stay empty.
    const int32_t untouched = Connect();
    for (const auto& c : cases) ExpectOneDiagnostic(c);
    // Each handle keeps its own last reason; another thread's failure does not change the
    // reason this thread is given.
    EXPECT_NE(LastError(h).find(Sql("Table unknown", "doesn't exist")), std::string::npos) << LastError(h);
    // An untouched handle gives an empty text, not a null text.
    EXPECT_EQ(LastError(untouched), "");
    // The join makes sure the other thread's failure has happened before this thread's reason is
    // checked again.
    std::thread([] { EXPECT_LT(ConnectDB("127.0.0.1/1:elsewhere", "u", "p", nullptr, 1), 0); }).join();
    // -1 asks for the calling thread's reason, which must still be the one from the last case.
    EXPECT_NE(LastError(-1).find(Sql("Table unknown", "doesn't exist")), std::string::npos) << LastError(-1);
    DisconnectDB(untouched, 1);
    // The connection is still usable after all of that.
    EXPECT_EQ(InsertRecord(h, "SAMPLE", names, 2, values, 2, 1), 1);
    EXPECT_EQ(QueryIfRecordExists(h, "SELECT * FROM SAMPLE", 1), 1);
}

// Runs OnAnOpenConnection once for each backend from AllBackends, named by BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, DataAccessFailures,
                         AllBackends(), BackendName);

}  // namespace
}  // namespace testsupport
