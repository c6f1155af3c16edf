// InsertRecords: many rows of one shape in one call inside a transaction, against every
// back end. Rows arrive as InsertRecord would have written them; a refused row is named
// and leaves nothing of its call behind; a lost connection is a failure of the call and
// of the transaction.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "DataAccessKit.h"
#include "RowBatch.h"

namespace testsupport {
namespace {

// Rows as texts row after row, null for NULL, for InsertRecords.
struct Rows {
    std::vector<std::string> names;
    std::vector<std::vector<const char*>> rows;

    std::vector<const char*> Flat() const {
        std::vector<const char*> out;
        for (const auto& r : rows) out.insert(out.end(), r.begin(), r.end());
        return out;
    }
    std::vector<const char*> Names() const {
        std::vector<const char*> out;
        for (const auto& n : names) out.push_back(n.c_str());
        return out;
    }
};

int32_t SendRows(int32_t h, const char* table, const Rows& r, int32_t* failedRow) {
    const auto names = r.Names();
    const auto values = r.Flat();
    return InsertRecords(h, table, names.data(), static_cast<int32_t>(names.size()), values.data(),
                         static_cast<int32_t>(r.rows.size()), failedRow);
}

std::string LastError(int32_t handle) {
    char* text = LastErrorText(handle);
    std::string out = text != nullptr ? text : "<null>";
    std::free(text);
    return out;
}

// Every column of SAMPLE as text ("<null>" for NULL), ordered by ID.
std::vector<std::vector<std::string>> ReadSample(int32_t h, const char* where) {
    DataSetGuard ds;
    const std::string sql =
        std::string("SELECT ID, NAME, NAME_U, AMOUNT, RATIO, CREATED, DAY_ONLY, NOTE, CODE FROM SAMPLE WHERE ") +
        where + " ORDER BY ID";
    std::vector<std::vector<std::string>> out;
    if (QueryRecords(h, sql.c_str(), &ds.set, 1) < 0) return out;
    for (ds.set->First(); !ds.set->Eof(); ds.set->Next()) {
        std::vector<std::string> row;
        for (int32_t i = 1; i < ds.set->FieldCount(); ++i) {  // without ID
            const char* text = nullptr;
            const int got = ds.set->FieldTextAt(i, &text);
            row.push_back(got == 1 ? text : got == 0 ? "<null>" : "<failed>");
        }
        out.push_back(row);
    }
    return out;
}

class BatchInsert : public DataAccess {
protected:
    // KEYED: a primary key to clash with, and a text column for long values.
    void SetUp() override {
        DataAccess::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The MariaDB schema lives as long as the test process.
        if (!IsFirebird()) {
            ASSERT_GE(UpdateRecords(h_, "DROP TABLE IF EXISTS KEYED", 1), 0);
        }
        ASSERT_GE(UpdateRecords(h_, Sql("CREATE TABLE KEYED (K INTEGER NOT NULL PRIMARY KEY, NOTE BLOB SUB_TYPE TEXT)",
                                        "CREATE TABLE KEYED (K INTEGER NOT NULL PRIMARY KEY, NOTE MEDIUMTEXT)"),
                                1),
                  0);
    }
    int64_t Count(const char* table) const {
        DataSetGuard ds;
        const std::string sql = std::string("SELECT COUNT(*) AS N FROM ") + table;
        if (QueryRecords(h_, sql.c_str(), &ds.set, 1) != 1) return -1;
        int64_t n = -1;
        ds.set->FieldAsInteger("N", &n);
        return n;
    }
};

TEST_P(BatchInsert, RowsArriveAsInsertRecordWritesThem) {
    // Every kind of value the columns take, NULLs and texts beyond ASCII; enough rows for
    // several statements on every back end, and a tail that fills no whole statement.
    // Non-ASCII text that every column here holds (MariaDB's NAME and NOTE are latin1, and
    // the session refuses what a column lacks).
    const std::string utf8 = "Grüße, naïve café";
    const std::string quotes = "O'Brien \"x\" \\ ''";
    const std::vector<const char*> kinds[] = {
        {"plain", "12.50", "0.1", "2024-02-29 13:45:10.250", "2024-02-29", "note", "ab"},
        {utf8.c_str(), "-0.05", "1e20", "2000-01-01 00:00:00", "1899-12-29", utf8.c_str(), nullptr},
        {quotes.c_str(), nullptr, nullptr, nullptr, nullptr, quotes.c_str(), ""},
        {"", "0", "-2.5e-7", "1999-12-31 23:59:59", "2000-01-01", "", "12345678"},
    };
    constexpr int kRows = 203;
    std::vector<std::string> ids;
    for (int i = 0; i < 2 * kRows; ++i) ids.push_back(std::to_string(i + 1));
    Rows batch;
    batch.names = {"ID", "NAME", "AMOUNT", "RATIO", "CREATED", "DAY_ONLY", "NOTE", "CODE"};
    for (int i = 0; i < kRows; ++i) {
        std::vector<const char*> row{ids[static_cast<size_t>(i)].c_str()};
        const auto& k = kinds[i % 4];
        row.insert(row.end(), k.begin(), k.end());
        batch.rows.push_back(row);
    }
    ASSERT_EQ(BeginTransaction(h_), 1);
    int32_t failed = 7;
    ASSERT_EQ(SendRows(h_, "SAMPLE", batch, &failed), kRows) << LastError(h_);
    EXPECT_EQ(failed, -1);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    // The same rows one by one through InsertRecord, IDs kRows + 1 ...
    for (int i = 0; i < kRows; ++i) {
        auto row = batch.rows[static_cast<size_t>(i)];
        row[0] = ids[static_cast<size_t>(kRows + i)].c_str();
        ASSERT_EQ(Insert(h_, batch.names, row), 1);
    }
    const std::string half = "ID <= " + std::to_string(kRows);
    const std::string other = "ID > " + std::to_string(kRows);
    const auto batched = ReadSample(h_, half.c_str());
    ASSERT_EQ(batched.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(batched, ReadSample(h_, other.c_str()));
    // And what they hold: NAME, NAME_U, AMOUNT, RATIO, CREATED, DAY_ONLY, NOTE, CODE.
    using Row = std::vector<std::string>;
    EXPECT_EQ(batched[0], (Row{"plain", "<null>", "12.50", "0.1", "2024-02-29 13:45:10.250", "2024-02-29", "note", "ab"}));
    EXPECT_EQ(batched[1], (Row{utf8, "<null>", "-0.05", "100000000000000000000", "2000-01-01 00:00:00", "1899-12-29", utf8,
                               "<null>"}));
    EXPECT_EQ(batched[2], (Row{quotes, "<null>", "<null>", "<null>", "<null>", "<null>", quotes, ""}));
}

TEST_P(BatchInsert, RowBatchCutsAtOneMebibyteAndEveryRowArrives) {
    // Values of 100,000 bytes: a batch is full after 11 rows; 25 rows go in three calls.
    tvDa::RowBatch batch;
    const std::vector<std::string> names = {"K", "NOTE"};
    std::vector<std::string> notes;
    for (int i = 0; i < 25; ++i) notes.push_back(std::string(100000 - 7, static_cast<char>('a' + i)) + "-" + std::to_string(1000000 + i));
    ASSERT_EQ(BeginTransaction(h_), 1);
    int calls = 0;
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(batch.Accepts("KEYED", names));
        batch.Add("KEYED", names, {std::to_string(i), notes[static_cast<size_t>(i)]}, 100 + i);
        if (!batch.Full()) continue;
        EXPECT_EQ(batch.rows(), 11);
        ASSERT_EQ(SendRows(h_, "KEYED", [&] {
                      Rows r;
                      r.names = names;
                      for (size_t j = 0; j < static_cast<size_t>(batch.rows()); ++j)
                          r.rows.push_back({batch.values()[2 * j].c_str(), batch.values()[2 * j + 1].c_str()});
                      return r;
                  }(), nullptr),
                  batch.rows())
            << LastError(h_);
        batch.Clear();
        ++calls;
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(batch.rows(), 3);
    EXPECT_FALSE(batch.Accepts("KEYED", {"K"}));
    EXPECT_FALSE(batch.Accepts("SAMPLE", names));
    // One call with all 25 rows as well (2.5 MB: more than one statement on MariaDB).
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    ASSERT_EQ(Count("KEYED"), 22);
    ASSERT_EQ(UpdateRecords(h_, "DELETE FROM KEYED", 1), 22);
    Rows all;
    all.names = names;
    std::vector<std::string> keys;
    for (int i = 0; i < 25; ++i) keys.push_back(std::to_string(i));
    for (int i = 0; i < 25; ++i) all.rows.push_back({keys[static_cast<size_t>(i)].c_str(), notes[static_cast<size_t>(i)].c_str()});
    ASSERT_EQ(BeginTransaction(h_), 1);
    ASSERT_EQ(SendRows(h_, "KEYED", all, nullptr), 25) << LastError(h_);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    DataSetGuard ds;
    ASSERT_EQ(QueryRecords(h_, "SELECT K, NOTE FROM KEYED ORDER BY K", &ds.set, 1), 25);
    for (int i = 0; i < 25; ++i, ds.set->Next()) {
        const char* note = nullptr;
        ASSERT_EQ(ds.set->FieldAsText("NOTE", &note), 1);
        EXPECT_EQ(note, notes[static_cast<size_t>(i)]) << "row " << i;
    }
}

TEST_P(BatchInsert, RefusedRowIsNamedAndItsCallLeavesNothing) {
    // A clash with an earlier row of the same call (found only with the rows before it in
    // place) and a value the column cannot take, in short and in long calls.
    struct Case {
        const char* what;
        int rows;
        int refused;
        bool clash;  // else a bad number
        const char* reason;
    };
    const Case cases[] = {
        {"clash in one statement", 10, 6, true, ""},
        {"clash after several statements", 150, 133, true, ""},
        {"bad number", 40, 17, false, ""},
    };
    std::vector<std::string> keys, notes;
    for (int i = 0; i < 200; ++i) keys.push_back(std::to_string(1000 + i));
    const std::string wide(20000, 'w');  // several MariaDB statements for the long case
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(BeginTransaction(h_), 1);
        // Rows of an earlier call of the transaction stay.
        const char* kept[] = {"1", "kept"};
        const char* names[] = {"K", "NOTE"};
        int32_t failed = 0;
        ASSERT_EQ(InsertRecords(h_, "KEYED", names, 2, kept, 1, &failed), 1) << LastError(h_);
        Rows r;
        r.names = {"K", "NOTE"};
        for (int i = 0; i < c.rows; ++i) r.rows.push_back({keys[static_cast<size_t>(i)].c_str(), wide.c_str()});
        r.rows[static_cast<size_t>(c.refused)][0] = c.clash ? keys[3].c_str() : "12x";
        std::vector<std::string> lines = StderrLines([&] { EXPECT_EQ(SendRows(h_, "KEYED", r, &failed), -1); });
        EXPECT_EQ(failed, c.refused);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("InsertRecords("), std::string::npos) << lines[0];
        const std::string reason = LastError(h_);
        EXPECT_NE(reason.find("row " + std::to_string(c.refused) + " refused: "), std::string::npos) << reason;
        if (c.clash)
            EXPECT_NE(reason.find(Sql("violation of PRIMARY or UNIQUE KEY", "Duplicate entry '1003'")), std::string::npos)
                << reason;
        else
            EXPECT_NE(reason.find(Sql("conversion error", "Data truncated for column")), std::string::npos) << reason;
        // The transaction goes on with what it held before the call.
        EXPECT_EQ(Count("KEYED"), 1);
        ASSERT_EQ(InsertRecords(h_, "KEYED", names, 2, kept + 0, 0, &failed), 0);
        ASSERT_EQ(EndTransaction(h_, 0), 1);
        EXPECT_EQ(Count("KEYED"), 0);
    }
}

TEST_P(BatchInsert, RefusedCallsAndWrongUse) {
    const char* names[] = {"K", "NOTE"};
    const char* values[] = {"1", "a", "2", "b"};
    const char* badName[] = {"K", "NOTE; DROP"};
    int32_t failed = 0;
    StderrLines([&] {
        // Outside a transaction a batch is refused: nothing would commit it as a whole.
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 2, values, 2, &failed), -1);
        EXPECT_NE(LastError(h_).find("only inside a transaction"), std::string::npos) << LastError(h_);
        EXPECT_EQ(failed, -1);
        ASSERT_EQ(BeginTransaction(h_), 1);
        EXPECT_EQ(InsertRecords(h_, "KEYED", badName, 2, values, 2, &failed), -1);
        EXPECT_NE(LastError(h_).find("refused column name"), std::string::npos);
        EXPECT_EQ(InsertRecords(h_, "NO_SUCH_TABLE", names, 2, values, 2, &failed), -1);
        EXPECT_EQ(failed, -1);
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 2, nullptr, 2, &failed), -1);
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 0, values, 2, &failed), -1);
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 2, values, -1, nullptr), -1);
        EXPECT_EQ(InsertRecords(424242, "KEYED", names, 2, values, 2, &failed), -1);
    });
    // The transaction still works after refused calls.
    ASSERT_EQ(InsertRecords(h_, "KEYED", names, 2, values, 2, &failed), 2) << LastError(h_);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    EXPECT_EQ(Count("KEYED"), 2);
}

TEST_P(BatchInsert, LostConnectionFailsTheCallAndTheTransaction) {
    const char* names[] = {"K", "NOTE"};
    const char* values[] = {"1", "a", "2", "b", "3", "c"};
    int32_t failed = 0;
    ASSERT_EQ(BeginTransaction(h_), 1);
    ASSERT_EQ(InsertRecords(h_, "KEYED", names, 2, values, 2, &failed), 2);
    KillSession(SessionId(h_));
    StderrLines([&] {
        // Sent on a new connection, the rows would commit without the first two.
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 2, values + 4, 1, &failed), -1);
        EXPECT_EQ(failed, -1);
        EXPECT_EQ(InsertRecords(h_, "KEYED", names, 2, values + 4, 1, &failed), -1);
        EXPECT_EQ(EndTransaction(h_, 1), 0);
    });
    StderrLines([&] { EXPECT_EQ(Count("KEYED"), 0); });
}

TEST_P(BatchInsert, WideTableAndViewTakeBatches) {
    // 500 columns: Firebird blocks hold as many rows as the input message allows.
    constexpr int kColumns = 500, kRows = 45;
    std::string create = "CREATE TABLE WIDE (";
    Rows r;
    for (int c = 0; c < kColumns; ++c) {
        r.names.push_back("C" + std::to_string(c));
        create += (c ? ", " : "") + r.names.back() + " INTEGER";
    }
    if (!IsFirebird()) {
        ASSERT_GE(UpdateRecords(h_, "DROP VIEW IF EXISTS WIDE_VIEW", 1), 0);
        ASSERT_GE(UpdateRecords(h_, "DROP TABLE IF EXISTS WIDE", 1), 0);
    }
    ASSERT_GE(UpdateRecords(h_, (create + ")").c_str(), 1), 0);
    std::vector<std::string> numbers;
    for (int i = 0; i < kRows * kColumns; ++i) numbers.push_back(std::to_string(i));
    for (int row = 0; row < kRows; ++row) {
        r.rows.emplace_back();
        for (int c = 0; c < kColumns; ++c) r.rows.back().push_back(numbers[static_cast<size_t>(row * kColumns + c)].c_str());
    }
    ASSERT_EQ(BeginTransaction(h_), 1);
    ASSERT_EQ(SendRows(h_, "WIDE", r, nullptr), kRows) << LastError(h_);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    DataSetGuard ds;
    ASSERT_EQ(QueryRecords(h_, "SELECT SUM(C0) AS S0, SUM(C499) AS S499 FROM WIDE", &ds.set, 1), 1);
    int64_t s0 = 0, s499 = 0;
    ds.set->FieldAsInteger("S0", &s0);
    ds.set->FieldAsInteger("S499", &s499);
    int64_t want0 = 0;
    for (int row = 0; row < kRows; ++row) want0 += row * kColumns;
    EXPECT_EQ(s0, want0);
    EXPECT_EQ(s499, want0 + 499 * kRows);

    // An updatable view takes batches as its table does.
    ASSERT_GE(UpdateRecords(h_, "CREATE VIEW WIDE_VIEW AS SELECT C0, C1 FROM WIDE", 1), 0);
    Rows v;
    v.names = {"C0", "C1"};
    for (int row = 0; row < kRows; ++row) v.rows.push_back({numbers[static_cast<size_t>(row)].c_str(), "-1"});
    ASSERT_EQ(BeginTransaction(h_), 1);
    ASSERT_EQ(SendRows(h_, "WIDE_VIEW", v, nullptr), kRows) << LastError(h_);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
    EXPECT_EQ(QueryIfRecordExists(h_, "SELECT C0 FROM WIDE WHERE C1 = -1", 1), kRows);
}

// A row check judges a row before it is queued, from what the shape's prepared insert
// knows of its columns. Whatever it refuses, the server refuses too (InsertRecord of the
// same value fails): the check is never stricter than the road it stands in for. What it
// passes where the server agrees is stored.
// The verdict of a row check of one column: 1 or 0 and the reason; -1 when the check
// could not be opened (LastErrorText says why).
std::pair<int32_t, std::string> CheckOne(int32_t h, const char* table, const char* column, const char* value) {
    const char* names[] = {column};
    const char* values[] = {value};
    void* check = OpenRowCheck(h, table, names, 1);
    if (check == nullptr) return {-1, {}};
    char* reason = nullptr;
    const int32_t passed = CheckRowValues(check, values, 1, &reason);
    std::string why = reason == nullptr ? std::string() : reason;
    std::free(reason);
    CloseRowCheck(check);
    return {passed, why};
}

TEST_P(BatchInsert, RowCheckRefusesWhatTheServerWouldRefuse) {
    enum Verdict { Pass, Refuse, PassButServerRefuses };
    struct Case {
        const char* column;
        std::string value;
        Verdict firebird, mariadb;
    };
    const std::string e300(600, 'x'), accents = [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
        return s;
    }();
    const Case cases[] = {
        {"ID", "12", Pass, Pass},
        {"ID", " 7 ", Pass, Pass},
        {"ID", "-2147483648", Pass, Pass},
        {"ID", "2147483648", Refuse, Refuse},
        {"ID", "99999999999999999999999", Refuse, Refuse},
        {"ID", "abc", Refuse, Refuse},
        {"ID", "", Refuse, Refuse},
        {"ID", "12abc", Refuse, Refuse},
        {"AMOUNT", "12345678.99", Pass, Pass},
        // The engine keeps NUMERIC(10,2) in a 64-bit integer and takes more digits.
        {"AMOUNT", "123456789", Pass, Refuse},
        {"AMOUNT", "1e30", Refuse, Refuse},
        {"AMOUNT", "twelve", Refuse, Refuse},
        {"RATIO", "2.5e-3", Pass, Pass},
        {"RATIO", "1e400", Refuse, Refuse},
        {"RATIO", "abc", Refuse, Refuse},
        {"RATIO", "", Refuse, Refuse},
        {"CREATED", "2024-01-02 03:04:05", Pass, Pass},
        {"CREATED", "", Refuse, Refuse},
        {"CREATED", "yesterday", Pass, Refuse},
        {"CREATED", "not a date", Refuse, Refuse},
        // A valid shape the check cannot judge: the server decides when the rows are sent.
        {"DAY_ONLY", "2024-02-30", PassButServerRefuses, PassButServerRefuses},
        {"CODE", "12345678", Pass, Pass},
        {"CODE", "12345678    ", Pass, Pass},
        {"CODE", "123456789", Refuse, Refuse},
        {"NAME_U", accents, Pass, Pass},
        {"NAME_U", accents + "\xC3\xA9", Refuse, Refuse},
        {"NAME_U", "\xFF\xFE", Refuse, Refuse},
        {"NAME", e300, Pass, Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = \"" + c.value.substr(0, 40) + "\"");
        const Verdict expected = IsFirebird() ? c.firebird : c.mariadb;
        const char* names[] = {c.column};
        const char* values[] = {c.value.c_str()};
        const auto [checked, why] = CheckOne(h_, "SAMPLE", c.column, c.value.c_str());
        EXPECT_EQ(checked, expected == Refuse ? 0 : 1) << why << LastError(h_);
        if (checked == 0) {
            EXPECT_NE(why.find(c.column), std::string::npos) << why;
        }
        const int32_t inserted = InsertRecord(h_, "SAMPLE", names, 1, values, 1, 1);
        EXPECT_EQ(inserted, expected == Pass ? 1 : 0) << LastError(h_);
    }
    EXPECT_EQ(CountRows(h_), static_cast<int64_t>(std::count_if(std::begin(cases), std::end(cases), [&](const Case& c) {
                  return (IsFirebird() ? c.firebird : c.mariadb) == Pass;
              })));

    // An unknown table or column is refused with the server's reason; nothing was written.
    EXPECT_EQ(CheckOne(h_, "NO_SUCH_TABLE", "ID", "1").first, -1);
    EXPECT_EQ(CheckOne(h_, "SAMPLE", "NOPE", "1").first, -1);
    EXPECT_FALSE(LastError(h_).empty());
    // Checks inside an open transaction leave it usable.
    ASSERT_EQ(BeginTransaction(h_), 1);
    EXPECT_EQ(CheckOne(h_, "SAMPLE", "ID", "1").first, 1);
    EXPECT_EQ(CheckOne(h_, "SAMPLE", "ID", "x").first, 0);
    const char* id[] = {"ID"};
    const char* one[] = {"1"};
    EXPECT_EQ(InsertRecord(h_, "SAMPLE", id, 1, one, 1, 1), 1) << LastError(h_);
    ASSERT_EQ(EndTransaction(h_, 1), 1);
}

// Judging a row with an open check leaves the connection alone: a refusal is not the
// connection's last error (another thread may be reading that for its own statement),
// and the check still judges after its connection was closed.
TEST_P(BatchInsert, ARowCheckJudgesWithoutItsConnection) {
    const char* id[] = {"ID"};
    void* check = OpenRowCheck(h_, "SAMPLE", id, 1);
    ASSERT_NE(check, nullptr) << LastError(h_);
    EXPECT_EQ(CheckOne(h_, "NO_SUCH_TABLE", "ID", "1").first, -1);
    const std::string before = LastError(h_);
    const char* bad[] = {"x"};
    char* reason = nullptr;
    EXPECT_EQ(CheckRowValues(check, bad, 1, &reason), 0);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find("ID"), std::string::npos) << reason;
    std::free(reason);
    EXPECT_EQ(LastError(h_), before);
    const char* two[] = {"1", "2"};
    EXPECT_EQ(CheckRowValues(check, two, 2, nullptr), 0);  // one value per column
    ASSERT_EQ(DisconnectDB(h_, 1), 1);
    h_ = -1;
    const char* one[] = {"1"};
    EXPECT_EQ(CheckRowValues(check, one, 1, nullptr), 1);
    CloseRowCheck(check);
}

INSTANTIATE_TEST_SUITE_P(Backends, BatchInsert, AllBackends(), BackendName);

TEST(RowBatch, FullAtAThousandRowsAndKeepsEachRowsMark) {
    tvDa::RowBatch batch;
    const std::vector<std::string> names = {"A", "B"};
    for (int i = 0; i < 999; ++i) batch.Add("T", names, {"x", std::to_string(i)}, 10 * i);
    EXPECT_FALSE(batch.Full());
    batch.Add("T", names, {"x", "last"}, 7);
    EXPECT_TRUE(batch.Full());
    EXPECT_EQ(batch.rows(), 1000);
    EXPECT_EQ(batch.MarkOf(0), 0);
    EXPECT_EQ(batch.MarkOf(998), 9980);
    EXPECT_EQ(batch.MarkOf(999), 7);
    EXPECT_EQ(batch.MarkOf(-1), -1);  // a failure that named no row
    EXPECT_EQ(batch.MarkOf(1000), -1);
    EXPECT_EQ(batch.values()[2 * 999 + 1], "last");
    EXPECT_THROW(batch.Add("T", {"A"}, {"x"}, 0), std::logic_error);
    EXPECT_THROW(batch.Add("T", names, {"x"}, 0), std::logic_error);
    batch.Clear();
    EXPECT_TRUE(batch.Empty());
    EXPECT_TRUE(batch.Accepts("OTHER", {"C"}));
}

}  // namespace
}  // namespace testsupport
