// Rows per second through the library beside the same rows through the raw client API in
// the same run, for a Firebird file and, when QUILLON_TEST_MYSQL is set, the test MariaDB
// server, five text columns: InsertRecord with one committed row per call; InsertRecord
// and InsertRecords (calls of 1,000 rows) with all rows in one transaction. Best of
// several rounds; the share of raw is over all rounds, the sides taking turns in slices of
// 100 rows.
//
//   bench_insert [--rows N] [--rounds R] [--raw-only]
//
// --raw-only prints just the raw rates ("firebird_raw_rows_per_second X",
// "firebird_one_transaction_raw_rows_per_second X", and the MariaDB lines).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DemoRows.h"
#include "RawInsert.h"
#include "TestServer.h"
#include "tvDataAccessApi.h"

namespace {

using namespace benchinsert;

struct Options {
    int rows = 2000;
    int rounds = 3;
    bool rawOnly = false;
};

// InsertRecord on a connection of the library, shaped like the raw inserters.
class LibraryInserter : public Inserter {
public:
    LibraryInserter(int32_t handle, std::string table) : handle_(handle), table_(std::move(table)) {}
    ~LibraryInserter() override { DisconnectDB(handle_, 1); }
    bool Insert(const DemoRow& row) override {
        const char* values[5];
        for (int i = 0; i < 5; ++i) values[i] = row[static_cast<std::size_t>(i)].c_str();
        return InsertRecord(handle_, table_.c_str(), kDemoColumns, 5, values, 5, 1) == 1;
    }
    bool Begin() override { return BeginTransaction(handle_) == 1; }
    bool Commit() override { return EndTransaction(handle_, 1) == 1; }
    std::string Error() const override { return "InsertRecord failed (see its diagnostic above)"; }

protected:
    int32_t handle_;
    std::string table_;
};

// InsertRecords: rows are queued as a channel in batched mode queues them and sent 1,000
// at a time, the rest before the commit.
class LibraryBatchInserter final : public LibraryInserter {
public:
    using LibraryInserter::LibraryInserter;
    bool Insert(const DemoRow& row) override {
        for (const std::string& v : row) queued_.push_back(v.c_str());
        return queued_.size() < 5 * kBatchRows || Flush();
    }
    bool Commit() override { return Flush() && LibraryInserter::Commit(); }
    std::string Error() const override { return "InsertRecords failed (see its diagnostic above)"; }

private:
    static constexpr std::size_t kBatchRows = 1000;
    bool Flush() {
        const auto rows = static_cast<int32_t>(queued_.size() / 5);
        const bool ok = rows == 0 || InsertRecords(handle_, table_.c_str(), kDemoColumns, 5, queued_.data(), rows,
                                                   nullptr) == rows;
        queued_.clear();
        return ok;
    }
    std::vector<const char*> queued_;  // the rows outlive the calls (the benchmark keeps them)
};

// How the rows are committed: each on its own, or all of a round in one transaction.
enum class Commit { PerRow, OneTransaction };

// One way of inserting: its name and how to open it.
struct Side {
    using Open = std::function<std::unique_ptr<Inserter>(std::string*)>;
    Side(const char* n, Open o) : name(n), open(std::move(o)) {}
    const char* name;
    Open open;
    double best = -1, total = 0;  // best round in rows per second; seconds over all rounds
};

constexpr std::size_t kSlice = 100;

// Each round inserts the rows through every side, in slices of kSlice rows taking turns
// (the side that goes first rotates), so all see the same disk and server conditions.
// Opening the connections and preparing lie outside the timing; a transaction's begin
// and commit lie inside.
bool Measure(const Options& o, const std::vector<DemoRow>& rows, Commit commit, std::vector<Side>& sides,
             std::string* error) {
    using Clock = std::chrono::steady_clock;
    for (int r = 0; r < o.rounds; ++r) {
        std::vector<std::unique_ptr<Inserter>> open;
        std::vector<double> seconds(sides.size(), 0);
        for (Side& side : sides) {
            open.push_back(side.open(error));
            if (!open.back()) return false;
        }
        auto timed = [&](std::size_t i, auto&& step) {
            const auto start = Clock::now();
            const bool ok = step(*open[i]);
            seconds[i] += std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) *error = std::string(sides[i].name) + ": " + open[i]->Error();
            return ok;
        };
        for (std::size_t i = 0; i < sides.size(); ++i)
            if (commit == Commit::OneTransaction && !timed(i, [](Inserter& in) { return in.Begin(); })) return false;
        for (std::size_t begin = 0, slice = 0; begin < rows.size(); begin += kSlice, ++slice) {
            const std::size_t end = std::min(rows.size(), begin + kSlice);
            for (std::size_t turn = 0; turn < sides.size(); ++turn) {
                const std::size_t i = (turn + slice) % sides.size();
                const bool ok = timed(i, [&](Inserter& in) {
                    for (std::size_t row = begin; row < end; ++row)
                        if (!in.Insert(rows[row])) return false;
                    return true;
                });
                if (!ok) return false;
            }
        }
        for (std::size_t i = 0; i < sides.size(); ++i)
            if (commit == Commit::OneTransaction && !timed(i, [](Inserter& in) { return in.Commit(); })) return false;
        for (std::size_t i = 0; i < sides.size(); ++i) {
            sides[i].best = std::max(sides[i].best, static_cast<double>(rows.size()) / seconds[i]);
            sides[i].total += seconds[i];
        }
    }
    return true;
}

// The sides of one database: the raw client API and InsertRecord per committed row; raw,
// InsertRecord and InsertRecords in one transaction. `connect` opens a library handle.
bool MeasureDatabase(const Options& o, const std::vector<DemoRow>& rows, const std::string& what, const char* key,
                     const std::string& table, std::function<std::unique_ptr<Inserter>(std::string*)> openRaw,
                     std::function<int32_t()> connect) {
    auto library = [&](bool batched) {
        return [&, batched](std::string* e) -> std::unique_ptr<Inserter> {
            const int32_t h = connect();
            if (h < 0) {
                *e = "ConnectDB failed";
                return nullptr;
            }
            if (batched) return std::make_unique<LibraryBatchInserter>(h, table);
            return std::make_unique<LibraryInserter>(h, table);
        };
    };
    std::string error;
    for (const Commit commit : {Commit::PerRow, Commit::OneTransaction}) {
        std::vector<Side> sides;
        sides.push_back({"raw", openRaw});
        if (!o.rawOnly) {
            sides.push_back({"InsertRecord", library(false)});
            if (commit == Commit::OneTransaction) sides.push_back({"InsertRecords", library(true)});
        }
        if (!Measure(o, rows, commit, sides, &error)) {
            std::fprintf(stderr, "bench_insert: %s: %s\n", what.c_str(), error.c_str());
            return false;
        }
        if (o.rawOnly) {
            std::printf("%s_%sraw_rows_per_second %.0f\n", key, commit == Commit::PerRow ? "" : "one_transaction_",
                        sides[0].best);
            continue;
        }
        std::printf("%s, %s:\n", what.c_str(), commit == Commit::PerRow ? "one commit per row" : "all rows in one transaction");
        for (const Side& side : sides)
            std::printf("  %-14s %9.0f rows/s   %.2f of raw\n", side.name, side.best, sides[0].total / side.total);
        std::fflush(stdout);
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: bench_insert [--rows N] [--rounds R] [--raw-only]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc)
            o.rows = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            o.rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--raw-only") == 0)
            o.rawOnly = true;
        else
            return Usage();
    }
    if (o.rows < 1 || o.rounds < 1) return Usage();
    const std::vector<DemoRow> rows = MakeDemoRows(o.rows);
    const std::string table = "DA_BENCH_" + std::to_string(::getpid());
    if (!o.rawOnly)
        std::printf("%d rows x %d rounds (best round; the share of raw over all rounds), 5 text columns\n",
                    o.rows, o.rounds);
    int status = 0;

    char dirTemplate[] = "/tmp/bench-insert.XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) return 1;
    const std::string path = std::string(dir) + "/bench.fdb";
    if (std::string e = CreateFirebirdDemoFile(path, table); !e.empty()) {
        std::fprintf(stderr, "bench_insert: creating %s: %s\n", path.c_str(), e.c_str());
        status = 1;
    } else if (!MeasureDatabase(
                   o, rows, "Firebird (in-process file)", "firebird", table,
                   [&](std::string* e) { return OpenRawFirebird(path, table, e); },
                   [&] { return ConnectDB(path.c_str(), "SYSDBA", "plumtrees", nullptr, 1); })) {
        status = 1;
    }
    std::filesystem::remove_all(dir);

    if (const auto server = TestServer()) {
        if (std::string e = MariaDbStatement(*server, MariaDbDemoTableSql(table)); !e.empty()) {
            std::fprintf(stderr, "bench_insert: MariaDB: %s\n", e.c_str());
            return 1;
        }
        const std::string database =
            server->host + "/" + std::to_string(server->port) + ":" + server->schema;
        if (!MeasureDatabase(
                o, rows, "MariaDB (" + database + ")", "mariadb", table,
                [&](std::string* e) { return OpenRawMariaDb(*server, table, e); },
                [&] {
                    return ConnectDB(database.c_str(), server->user.c_str(), server->password.c_str(), nullptr, 1);
                }))
            status = 1;
        MariaDbStatement(*server, "DROP TABLE " + table);
    } else if (!o.rawOnly) {
        std::printf("MariaDB: skipped (QUILLON_TEST_MYSQL is not set)\n");
    }
    return status;
}
