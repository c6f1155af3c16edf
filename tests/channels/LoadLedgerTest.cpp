// The load ledger against the in-process Firebird engine, the Firebird test server and
// MariaDB, and the SHA-256 of a file as the channel computes it while reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>

#include "ChannelKit.h"
#include "FileDigest.h"
#include "LoadLedger.h"
#include "RepositoryDialect.h"
#include "ScannedFile.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Hashes `content` as the channel does: the reader's blocks, then the rest after a NUL.
std::string DigestWhileReading(const std::string& path, size_t blockSize, std::vector<std::string>& lines) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    FileDigest digest;
    TextLineReader reader(DigestingReader(fd.Get(), digest), blockSize);
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    EXPECT_EQ(DigestRest(fd.Get(), digest), 0);
    return digest.Hex();
}

}  // namespace

TEST(FileDigest, WhileReadingEqualsTheWholeFileWhateverTheBlocksAndANul) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("abc"), "abc");
    UniqueFd abc(open(dir.File("abc").c_str(), O_RDONLY | O_CLOEXEC));
    int error = 0;
    EXPECT_EQ(Sha256OfFile(abc.Get(), error).value_or(""), kAbcDigest);
    EXPECT_EQ(lseek(abc.Get(), 0, SEEK_CUR), 0);  // the position is the reader's

    // The reader stops at the NUL; the digest covers the bytes after it too.
    std::string content = "first\r\nsecond\n";
    content += '\0';
    content += std::string(200000, 'z') + "\nafter\n";
    testsupport::WriteFile(dir.File("f"), content);
    UniqueFd f(open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC));
    const std::string whole = Sha256OfFile(f.Get(), error).value_or("");
    ASSERT_EQ(whole.size(), 64u);
    for (const size_t block : {size_t{1}, size_t{7}, TextLineReader::kBlockSize}) {
        std::vector<std::string> lines;
        EXPECT_EQ(DigestWhileReading(dir.File("f"), block, lines), whole) << block;
        EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"})) << block;
    }
}

class LoadLedgerTest : public ::testing::TestWithParam<RepositoryKind> {
protected:
    void SetUp() override {
        if (const std::string why = RepositoryUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        f = std::make_unique<ChannelFixture>(GetParam());
        if (GetParam() == RepositoryKind::MariaDb) {
            // A utf8mb4 schema, as a current server makes by default: the key must fit.
            const int32_t h = Connect();
            ASSERT_GE(tvDa::UpdateRecords(h, ("ALTER DATABASE `" + f->databaseName +
                                              "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")
                                                 .c_str()),
                      0)
                << tvDa::LastErrorText(h);
            tvDa::DisconnectDB(h);
        }
    }
    int32_t Connect() const {
        const int32_t h = tvDa::ConnectDB(f->repository.c_str(), f->userName.c_str(), f->password.c_str(), nullptr, 1);
        EXPECT_GE(h, 0) << tvDa::LastErrorText(-1);
        return h;
    }
    std::unique_ptr<ChannelFixture> f;
};

TEST_P(LoadLedgerTest, RecordsInTheFilesTransactionAndFindsExactlyThatFile) {
    const int32_t h = Connect();
    const RepositoryDialect dialect = DialectOfConnection(h);
    EXPECT_EQ(dialect, GetParam() == RepositoryKind::MariaDb ? RepositoryDialect::MariaDb : RepositoryDialect::Firebird);
    // Quotes, a backslash and bytes that are not UTF-8: none of it reaches the SQL text.
    const std::string description = "Line 'A' \\ \xe9t\xe9";
    LoadLedger ledger(h, dialect, description, "loader-1");
    std::string error;
    ASSERT_EQ(ledger.EnsureTable().text, "");
    ASSERT_EQ(ledger.EnsureTable().text, "");  // there already

    LedgerEntry entry;
    entry.name = "it's a \\ file \xff.txt";
    entry.size = 1234;
    entry.modifiedSeconds = 1765620000;
    entry.sha256 = kAbcDigest;
    EXPECT_EQ(ledger.Find(entry).kind, LoadLedger::Lookup::NotLoaded) << ledger.Find(entry).error;

    // Rolled back with the file's rows: not loaded.
    ASSERT_TRUE(tvDa::BeginTransaction(h));
    EXPECT_EQ(ledger.Record(entry).kind, LoadLedger::Recording::Recorded) << ledger.Record(entry).error;
    ASSERT_TRUE(tvDa::EndTransaction(h, false));
    EXPECT_EQ(ledger.Find(entry).kind, LoadLedger::Lookup::NotLoaded);

    const time_t before = time(nullptr);
    ASSERT_TRUE(tvDa::BeginTransaction(h));
    EXPECT_EQ(ledger.Record(entry).kind, LoadLedger::Recording::Recorded);
    ASSERT_TRUE(tvDa::EndTransaction(h, true));
    const LoadLedger::Lookup found = ledger.Find(entry);
    ASSERT_EQ(found.kind, LoadLedger::Lookup::Loaded) << found.error;
    EXPECT_EQ(found.hostName, "loader-1");
    // Stored in UTC, shown in local time.
    tm local {};
    const time_t now = time(nullptr);
    char low[32], high[32];
    strftime(low, sizeof low, "%Y-%m-%d %H:%M:%S", localtime_r(&before, &local));
    strftime(high, sizeof high, "%Y-%m-%d %H:%M:%S", localtime_r(&now, &local));
    EXPECT_GE(found.loadedAt, low);
    EXPECT_LE(found.loadedAt, high);
    EXPECT_EQ(LoadLedger::AlreadyLoadedText("/in/x.txt", found.loadedAt),
              "File \"/in/x.txt\" was already loaded on " + found.loadedAt + "; moved without loading it again.");

    // Any other name (also in another letter case), size, hash or channel is another file.
    struct Case {
        const char* what;
        std::function<void(LedgerEntry&)> change;
    } others[] = {
        {"name case", [](LedgerEntry& e) { e.name = "IT'S A \\ FILE \xff.TXT"; }},
        {"size", [](LedgerEntry& e) { e.size += 1; }},
        {"hash", [](LedgerEntry& e) { e.sha256[63] = '0'; }},
    };
    for (const Case& c : others) {
        LedgerEntry other = entry;
        c.change(other);
        EXPECT_EQ(ledger.Find(other).kind, LoadLedger::Lookup::NotLoaded) << c.what;
    }
    EXPECT_EQ(LoadLedger(h, dialect, "Line B").Find(entry).kind, LoadLedger::Lookup::NotLoaded);

    // A second loader that took the same file over cannot enter it again.
    const int32_t second = Connect();
    LoadLedger ledger2(second, dialect, description, "loader-2");
    ASSERT_TRUE(tvDa::BeginTransaction(second));
    const LoadLedger::Recording again = ledger2.Record(entry);
    EXPECT_EQ(again.kind, LoadLedger::Recording::AlreadyRecorded) << again.error;
    ASSERT_TRUE(tvDa::EndTransaction(second, false));
    // A malformed digest is refused before any SQL.
    entry.sha256 = "' OR 1=1 --";
    EXPECT_EQ(ledger.Find(entry).kind, LoadLedger::Lookup::Failed);
    EXPECT_EQ(ledger.Record(entry).kind, LoadLedger::Recording::Failed);
    tvDa::DisconnectDB(second);
    tvDa::DisconnectDB(h);
}

// Two loaders load the same file at once (one took it over from the other, which was
// only slow): the second one's row waits for the first transaction and, once that has
// committed, is refused as already recorded.
TEST_P(LoadLedgerTest, TheSecondOfTwoConcurrentLoadsOfAFileIsRefused) {
    const int32_t a = Connect(), b = Connect();
    const RepositoryDialect dialect = DialectOfConnection(a);
    LoadLedger first(a, dialect, "C", "loader-1"), second(b, dialect, "C", "loader-2");
    std::string error;
    ASSERT_EQ(first.EnsureTable().text, "");
    LedgerEntry entry;
    entry.name = "same.txt";
    entry.size = 3;
    entry.sha256 = kAbcDigest;
    ASSERT_TRUE(tvDa::BeginTransaction(a));
    ASSERT_EQ(first.Record(entry).kind, LoadLedger::Recording::Recorded);
    ASSERT_TRUE(tvDa::BeginTransaction(b));
    auto late = std::async(std::launch::async, [&] { return second.Record(entry); });
    // Still waiting for the first transaction.
    EXPECT_EQ(late.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(tvDa::EndTransaction(a, true));
    const LoadLedger::Recording refused = late.get();
    EXPECT_EQ(refused.kind, LoadLedger::Recording::AlreadyRecorded) << refused.error;
    EXPECT_TRUE(tvDa::EndTransaction(b, false));
    EXPECT_EQ(second.Find(entry).hostName, "loader-1");
    tvDa::DisconnectDB(b);
    tvDa::DisconnectDB(a);
}

TEST_P(LoadLedgerTest, TheTableCreatedByHandFromTheDdlServesToo) {
    const int32_t h = Connect();
    const RepositoryDialect dialect = DialectOfConnection(h);
    ASSERT_GE(tvDa::UpdateRecords(h, LoadLedger::CreateTableSql(dialect).c_str()), 0) << tvDa::LastErrorText(h);
    LoadLedger ledger(h, dialect, "C");
    EXPECT_EQ(ledger.EnsureTable().text, "");
    tvDa::DisconnectDB(h);
}

INSTANTIATE_TEST_SUITE_P(Repositories, LoadLedgerTest, AllRepositories(), testing::PrintToStringParamName());
