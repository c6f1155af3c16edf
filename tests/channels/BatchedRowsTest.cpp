// Batched mode of a real channel ("Batch rows" with "Commit per file") against a Firebird
// file, the same file through the test Firebird server and a utf8mb4 schema of the test
// MariaDB server: the rows arrive as the per-row road writes them, batches go at the row
// and size marks inside a file, a refused row fails its whole file, and rows saved into
// two tables keep their foreign keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChannelKit.h"
#include "RowBatch.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

// Each line "TABLE;K;V" is one row of TABLE; the line PAUSE holds the rule (until a stop)
// so that a test can look at the repository in the middle of a file. A row SaveResult
// refuses is said on the monitor and skipped.
constexpr const char* kRule =
    "var\n"
    "  parts: variant;\n"
    "begin\n"
    "  if line_content = 'PAUSE' then\n"
    "    Wait(120000)\n"
    "  else begin\n"
    "    parts := Split(line_content, ';');\n"
    "    if not SaveResult(parts[0], ['K', 'V'], [parts[1], parts[2]]) then\n"
    "      LogEvent('skipped: ' + parts[1]);\n"
    "  end;\n"
    "end.\n";

class BatchedRows : public testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        f_ = std::make_unique<ChannelFixture>(GetParam());
        const bool mariaDb = GetParam() == RepositoryKind::MariaDb;
        const std::vector<std::string> tables =
            mariaDb ? std::vector<std::string>{
                          "CREATE TABLE KEYED (K INTEGER NOT NULL PRIMARY KEY, V MEDIUMTEXT) "
                          "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                          "CREATE TABLE PARENT (K INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40)) "
                          "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                          "CREATE TABLE CHILD (K INTEGER NOT NULL PRIMARY KEY, V INTEGER NOT NULL, "
                          "FOREIGN KEY (V) REFERENCES PARENT (K)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"}
                    : std::vector<std::string>{
                          "CREATE TABLE KEYED (K INTEGER NOT NULL PRIMARY KEY, V BLOB SUB_TYPE TEXT CHARACTER SET UTF8)",
                          "CREATE TABLE PARENT (K INTEGER NOT NULL PRIMARY KEY, V VARCHAR(40) CHARACTER SET UTF8)",
                          "CREATE TABLE CHILD (K INTEGER NOT NULL PRIMARY KEY, V INTEGER NOT NULL REFERENCES PARENT (K))"};
        const int32_t h = Connect();
        ASSERT_GE(h, 0);
        for (const std::string& sql : tables) ASSERT_GE(tvDa::UpdateRecords(h, sql.c_str()), 0) << sql << tvDa::LastErrorText(h);
        tvDa::DisconnectDB(h);
        channel_ = f_->AddChannel("rows.arp", kRule);
        ChangeSettings(*channel_, [](ChannelSettings& s) {
            s.Options.CommitPerFile = true;
            s.Options.BatchRows = true;
        });
    }

    int32_t Connect() const {
        return tvDa::ConnectDB(f_->repository.c_str(), f_->userName.c_str(), f_->password.c_str(), nullptr, 1);
    }
    int64_t Count(const std::string& table, const std::string& where = "1 = 1") const {
        return f_->QueryNumber("SELECT COUNT(*) AS N FROM " + table + " WHERE " + where);
    }
    // V of every row of `table` with K in [from, to], by K.
    std::vector<std::string> Values(const std::string& table, int from, int to) const {
        const int32_t h = Connect();
        TvDataSet* data = nullptr;
        std::vector<std::string> out;
        const std::string sql = "SELECT V FROM " + table + " WHERE K BETWEEN " + std::to_string(from) + " AND " +
                                std::to_string(to) + " ORDER BY K";
        if (tvDa::QueryRecords(h, sql.c_str(), &data) >= 0 && data != nullptr)
            for (data->First(); !data->Eof(); data->Next()) {
                const char* text = nullptr;
                out.push_back(data->FieldTextAt(0, &text) == 1 ? text : "<null>");
            }
        tvDa::FreeDataSet(data);
        tvDa::DisconnectDB(h);
        return out;
    }
    // Runs the channel until `name` has left the scanned folder, then stops it.
    void Load(const std::string& name, const std::string& content) {
        f_->WriteInput(name, content);
        ASSERT_TRUE(channel_->Start().Ok());
        ASSERT_TRUE(f_->WaitFor([&] { return !f_->InScanned(name); }, 60000));
        channel_->Stop();
        channel_->WaitForWorker();
    }

    std::unique_ptr<ChannelFixture> f_;
    TChannelObj* channel_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Repository, BatchedRows, AllRepositories(), testing::PrintToStringParamName());

// Texts that conversions get wrong: quotes, backslashes, blanks, non-ASCII, emoji.
std::string Text(int i) {
    static const char* kinds[] = {"plain", "O'Brien \"q\" \\ ''", "  blanks  ", "Grüße, naïve café",
                                  "\xF0\x9F\x98\x80 emoji", "", "x"};
    return std::string(kinds[i % 7]) + " #" + std::to_string(i);
}

}  // namespace

// 2,500 rows, loaded once row by row and once in batches (over two 1,000-row marks and a
// tail), arrive alike.
TEST_P(BatchedRows, RowsAreThoseOfThePerRowRoad) {
    constexpr int kRows = 2500;
    auto file = [&](int base) {
        std::string out;
        for (int i = 1; i <= kRows; ++i) out += "KEYED;" + std::to_string(base + i) + ";" + Text(i) + "\n";
        return out;
    };
    ChangeSettings(*channel_, [](ChannelSettings& s) { s.Options.BatchRows = false; });
    Load("per-row.txt", file(0));
    ChangeSettings(*channel_, [](ChannelSettings& s) { s.Options.BatchRows = true; });
    Load("batched.txt", file(10000));
    EXPECT_TRUE(f_->InProcessed("per-row.txt"));
    EXPECT_TRUE(f_->InProcessed("batched.txt"));
    const std::vector<std::string> perRow = Values("KEYED", 1, kRows);
    ASSERT_EQ(perRow.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(Values("KEYED", 10001, 10000 + kRows), perRow);
}

// A row refused while the rule goes on (SaveResult false, the rule logs and skips it): in
// a file's transaction, row by row or in batches (refused by the row check at once), the
// whole file fails with the line and the reason, and none of its rows is saved; without
// "Commit per file" the others are saved and the monitor says how many were refused.
// Either way the refused row is counted.
TEST_P(BatchedRows, ARowRefusedWhileTheRuleGoesOnFailsItsFileOnlyInATransaction) {
    const std::string failed = f_->dir.File("failed");
    struct Case {
        const char* name;
        bool commitPerFile;
        bool batches;
    };
    int64_t saved = 0;
    uint64_t refused = 0;
    for (const Case& c : {Case{"row.txt", true, false}, Case{"batch.txt", true, true}, Case{"plain.txt", false, false}}) {
        SCOPED_TRACE(c.name);
        ChangeSettings(*channel_, [&](ChannelSettings& s) {
            s.Options.FailedFolder = failed;
            s.Options.CommitPerFile = c.commitPerFile;
            s.Options.BatchRows = c.batches;
        });
        const int64_t base = 100 * static_cast<int64_t>(refused + 1);
        f_->host.lines.clear();
        Load(c.name, "KEYED;" + std::to_string(base + 1) + ";a\nKEYED;not a key;x\nKEYED;" + std::to_string(base + 2) +
                         ";b\n");
        ++refused;
        // The rule saw false and went on.
        EXPECT_TRUE(f_->HasLine("skipped: not a key"));
        EXPECT_EQ(channel_->Counters().Read().refusedRows, refused);
        const std::string path = channel_->Settings().ScannedLocation + c.name;
        if (c.commitPerFile) {
            EXPECT_EQ(Count("KEYED"), saved);
            const std::string moved = failed + "/" + channel_->Settings().Description + "/" + c.name;
            ASSERT_TRUE(std::filesystem::exists(moved));
            const std::string reason = testsupport::ReadFile(moved + ".reason");
            EXPECT_NE(reason.find("Line number: 2"), std::string::npos) << reason;
            EXPECT_NE(reason.find("The repository refused the row of line 2 of file"), std::string::npos) << reason;
            if (c.batches) {
                EXPECT_NE(reason.find("is not a number"), std::string::npos) << reason;
            }
        } else {
            saved += 2;
            EXPECT_EQ(Count("KEYED"), saved);
            EXPECT_TRUE(f_->InProcessed(c.name));
            EXPECT_TRUE(f_->HasLine("1 row of file \"" + path + "\" was refused; the others were saved."));
        }
    }
}

// Inside a file a batch goes at 1,000 rows and at 1 MiB of values: the repository holds
// exactly those rows (uncommitted) while the rule is held in the middle of the file.
TEST_P(BatchedRows, BatchesGoAtTheRowAndSizeMarks) {
    if (GetParam() != RepositoryKind::MariaDb) GTEST_SKIP() << "only MariaDB shows rows of an open transaction";
    const int32_t observer = Connect();
    ASSERT_GE(tvDa::UpdateRecords(observer, "SET SESSION TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"), 0);
    auto uncommitted = [&] {
        TvDataSet* data = nullptr;
        int64_t n = -1;
        if (tvDa::QueryRecords(observer, "SELECT COUNT(*) AS N FROM KEYED", &data) >= 0 && data != nullptr) {
            data->First();
            data->FieldAsInteger("N", &n);
        }
        tvDa::FreeDataSet(data);
        return n;
    };
    struct Mark {
        const char* name;
        int rows;
        size_t valueBytes;
    };
    const std::string big(20000, 'b');
    int64_t loaded = 0;
    for (const Mark& mark : {Mark{"rows.txt", 1500, 10}, Mark{"bytes.txt", 80, big.size()}}) {
        SCOPED_TRACE(mark.name);
        std::string content;
        std::vector<std::string> keys;
        for (int i = 1; i <= mark.rows; ++i) {
            keys.push_back(std::to_string(loaded + i));
            content += "KEYED;" + keys.back() + ";" + big.substr(0, mark.valueBytes) + "\n";
        }
        content += "PAUSE\nKEYED;" + std::to_string(loaded + mark.rows + 1) + ";last\n";
        // The rows of the first batch: up to 1,000, or until their values reach 1 MiB.
        int64_t expected = 0;
        size_t bytes = 0;
        while (expected < tvDa::RowBatch::kMaxRows && bytes < tvDa::RowBatch::kMaxBytes)
            bytes += keys[static_cast<size_t>(expected++)].size() + mark.valueBytes;
        f_->WriteInput(mark.name, content);
        ASSERT_TRUE(channel_->Start().Ok());
        ASSERT_TRUE(f_->WaitFor([&] { return f_->HasLine("Processing line \"PAUSE\""); }, 60000));
        // A full batch goes on the sender's thread: it may still be on its way.
        EXPECT_TRUE(f_->WaitFor([&] { return uncommitted() >= loaded + expected; }, 30000));
        EXPECT_EQ(uncommitted(), loaded + expected);
        f_->host.lines.clear();
        channel_->Stop();  // ends the rule's wait; the file is finished and committed
        channel_->WaitForWorker();
        EXPECT_TRUE(f_->InProcessed(mark.name));
        loaded += mark.rows + 1;
        EXPECT_EQ(Count("KEYED"), loaded);
    }
    tvDa::DisconnectDB(observer);
}

// A duplicate key in a 2,500-line file fails the whole file: nothing of it is saved, the
// message names the line and the server's reason, and with a failed folder the file goes
// there (and the channel goes on with the next file). The refused batch goes on the
// sender's thread while the rule runs on: a refusal in the first batch is found while
// later lines run, one in the third at the end of the file.
TEST_P(BatchedRows, ARefusedRowFailsTheWholeFile) {
    const std::string failed = f_->dir.File("failed");
    ChangeSettings(*channel_, [&](ChannelSettings& s) { s.Options.FailedFolder = failed; });
    int64_t loaded = 0;
    for (const int dupLine : {234, 2234}) {
        SCOPED_TRACE(dupLine);
        const std::string name = "dup" + std::to_string(dupLine) + ".txt";
        std::string content;
        for (int i = 1; i <= 2500; ++i)
            content += "KEYED;" + std::to_string(i == dupLine ? 5 : i) + ";v" + std::to_string(i) + "\n";
        f_->WriteInput(name, content);
        const std::string next = "next" + std::to_string(dupLine) + ".txt";
        f_->WriteInput(next, "KEYED;" + std::to_string(9000 + dupLine) + ";after\n");
        f_->host.lines.clear();
        ASSERT_TRUE(channel_->Start().Ok());
        ASSERT_TRUE(f_->WaitFor([&] { return !f_->InScanned(name) && f_->InProcessed(next); }, 60000));
        channel_->Stop();
        channel_->WaitForWorker();
        EXPECT_EQ(Count("KEYED"), ++loaded);
        EXPECT_TRUE(f_->host.stops.empty());
        const std::string dupPath = failed + "/" + channel_->Settings().Description + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(dupPath));
        const std::string reason = testsupport::ReadFile(dupPath + ".reason");
        const std::string line = std::to_string(dupLine);
        EXPECT_NE(reason.find("Line number: " + line), std::string::npos) << reason;
        EXPECT_NE(reason.find("line " + line), std::string::npos) << reason;
        // The server's own words for a duplicate key.
        const char* words = GetParam() == RepositoryKind::MariaDb ? "Duplicate entry" : "PRIMARY or UNIQUE KEY";
        EXPECT_NE(reason.find(words), std::string::npos) << reason;
        EXPECT_TRUE(f_->HasLine("The repository refused the row of line " + line + " of file"));
        // The rows of the failed file were queued, never saved.
        EXPECT_EQ(channel_->Counters().Read().rows, static_cast<uint64_t>(loaded));
    }
}

// Without a failed folder a refused final batch stops every channel and leaves the file;
// a mended file then loads whole.
TEST_P(BatchedRows, ARefusedLastBatchStopsTheChannelsWithoutAFailedFolder) {
    f_->WriteInput("dup.txt", "KEYED;1;a\nKEYED;2;b\nKEYED;1;again\n");
    ASSERT_TRUE(channel_->Start().Ok());
    ASSERT_TRUE(f_->WaitFor([&] { return !channel_->WorkerActive(); }, 60000));
    EXPECT_EQ(f_->host.stops, std::vector<StopCause>{StopCause::FileFailed});
    EXPECT_TRUE(f_->InScanned("dup.txt"));
    EXPECT_EQ(Count("KEYED"), 0);
    EXPECT_TRUE(f_->HasLine("The repository refused the row of line 3 of file"));
    Load("dup.txt", "KEYED;1;a\nKEYED;2;b\nKEYED;3;again\n");
    EXPECT_EQ(Count("KEYED"), 3);
}

// A rule that saves a parent row and then rows that refer to it, line after line and in
// runs: every child finds its parent, in the order the rule saved them.
TEST_P(BatchedRows, RowsOfTwoTablesKeepTheirForeignKeys) {
    std::string content;
    int child = 0;
    for (int p = 1; p <= 1500; ++p) {
        content += "PARENT;" + std::to_string(p) + ";parent " + std::to_string(p) + "\n";
        for (int c = 0; c < (p % 3); ++c) content += "CHILD;" + std::to_string(++child) + ";" + std::to_string(p) + "\n";
    }
    // A child saved after a run of rows of its own table that refers to a parent of a much
    // earlier line.
    content += "CHILD;" + std::to_string(++child) + ";1\n";
    Load("family.txt", content);
    EXPECT_TRUE(f_->InProcessed("family.txt"));
    EXPECT_EQ(Count("PARENT"), 1500);
    EXPECT_EQ(Count("CHILD"), child);

    // A child whose parent does not exist fails its file, rolled back whole.
    f_->host.stops.clear();
    f_->WriteInput("orphan.txt", "PARENT;5000;p\nCHILD;5000;5000\nCHILD;5001;4999\n");
    ASSERT_TRUE(channel_->Start().Ok());
    ASSERT_TRUE(f_->WaitFor([&] { return !channel_->WorkerActive(); }, 60000));
    EXPECT_TRUE(f_->InScanned("orphan.txt"));
    EXPECT_EQ(Count("PARENT", "K = 5000"), 0);
    EXPECT_TRUE(f_->HasLine("The repository refused the row of line 3 of file"));
}
