// bench_ledger: the load ledger's cost per file. Each round loads one file's rows in one
// transaction through InsertRecord, once without the ledger and once with it (whole-file
// SHA-256, lookup, ledger row before the commit); prints the medians and the difference
// in percent. Runs on a Firebird file in-process, and on MariaDB when QUILLON_TEST_MYSQL
// names the test server.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FileDigest.h"
#include "LoadLedger.h"
#include "RepositoryDialect.h"
#include "ScannedFile.h"
#include "TestSupport.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

// Column order of table M as each InsertRecord call in LoadOnce fills it: time, channel, level.
const std::vector<std::string> kColumns = {"MEASURED_AT", "CHANNEL", "LEVEL_DBM"};

// Sorts a copy, so the caller's vector keeps its order, and takes the element at size/2; the
// vector must not be empty. Every caller here passes 201 or 9 values, odd counts, so this is the
// true middle, e.g. index 100 of 201.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One file's load: its rows in a transaction, with or without the ledger. Seconds in
// all, and of that the ledger's own steps (digest, lookup, row).
struct Load {
    double total = 0, digest = 0, lookup = 0, row = 0;
};

// Seconds from `start` to now on the steady clock, which never goes backwards when the wall clock
// is set.
double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both modes pay for building the ledger, opening and stat'ing the file, the inserts and the
// commit, so the gap between the two totals is the ledger's digest, lookup and row. `round` only
// makes the ledger name unique.
Load LoadOnce(int32_t h, const std::string& path, int lines, bool ledgerOn, int round) {
    Load load;
    const auto start = std::chrono::steady_clock::now();
    // Built in both modes, so its construction cost falls into both totals and cancels out in the
    // difference.
    LoadLedger ledger(h, DialectOfConnection(h), "bench");
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // The stat result goes into the ledger entry, and the same descriptor is read for the digest.
    fstat(fd.Get(), &info);
    LedgerEntry entry;
    if (ledgerOn) {
        int error = 0;
        // The digest time covers hashing the whole file and building the entry; a failed digest
        // yields an empty text and the round still runs.
        auto step = std::chrono::steady_clock::now();
        // A name per round: every round is a file not loaded yet.
        entry = LedgerEntry::Of("f" + std::to_string(round) + ".txt", info, Sha256OfFile(fd.Get(), error).value_or(""));
        load.digest = Since(step);
        step = std::chrono::steady_clock::now();
        // A fresh name must come back NotLoaded; anything else is only reported, and the round is
        // still counted.
        if (ledger.Find(entry).kind != LoadLedger::Lookup::NotLoaded) std::fprintf(stderr, "lookup failed\n");
        load.lookup = Since(step);
    }
    // All rows of one file go into a single transaction, as a channel loads a file.
    tvDa::BeginTransaction(h);
    // CHANNEL cycles CH0 to CH7 (i % 8) and LEVEL_DBM is the row index.
    for (int i = 0; i < lines; ++i)
        tvDa::InsertRecord(h, "M", kColumns, {"2026-12-13 10:00:00", "CH" + std::to_string(i % 8), std::to_string(i)});
    if (ledgerOn) {
        const auto step = std::chrono::steady_clock::now();
        // The ledger row is written inside the same transaction, before the commit, so it is
        // committed together with the file's rows.
        if (ledger.Record(entry).kind != LoadLedger::Recording::Recorded) std::fprintf(stderr, "record failed\n");
        load.row = Since(step);
    }
    // The commit is inside the timed span, so commit cost counts in both modes.
    tvDa::EndTransaction(h, true);
    load.total = Since(start);
    return load;
}

// Creates the ledger table once, then for a 10-line and a 50,000-line file times pairs of loads
// without and with the ledger and prints their medians.
void Measure(const char* where, int32_t h, const testsupport::TempDir& dir) {
    if (const Status ensured = LoadLedger(h, DialectOfConnection(h), "bench").EnsureTable(); !ensured.Ok())
        std::fprintf(stderr, "%s\n", ensured.text.c_str());
    int round = 0;
    // `round` runs on across both file sizes, so no ledger name repeats within one database.
    for (const int lines : {10, 50000}) {
        const std::string path = dir.File("in" + std::to_string(lines) + ".txt");
        std::string content;
        for (int i = 0; i < lines; ++i) content += "2026-12-13 10:00:00;CH" + std::to_string(i % 8) + ";-50dbm;12 V\n";
        testsupport::WriteFile(path, content);
        // Many rounds for the tiny file, where noise dominates, and few for the large one; both
        // counts are odd for Median.
        const int rounds = lines == 10 ? 201 : 9;
        std::vector<double> without, with, digest, lookup, row;
        for (int r = 0; r < rounds; ++r) {
            // Without and with alternate within each round, so slow drift on the server affects
            // both series alike.
            without.push_back(LoadOnce(h, path, lines, false, ++round).total);
            const Load load = LoadOnce(h, path, lines, true, ++round);
            with.push_back(load.total);
            digest.push_back(load.digest);
            lookup.push_back(load.lookup);
            row.push_back(load.row);
        }
        const double a = Median(without), b = Median(with);
        // The sum of each step's median, not the median of per-round sums.
        const double own = Median(digest) + Median(lookup) + Median(row);
        // The change is relative to the median without the ledger: a = 2.0 ms and b = 2.3 ms print
        // +15.0 %.
        std::printf("%-8s %5d lines: %9.3f ms without the ledger, %9.3f ms with it (%+6.1f %%); the ledger's own "
                    "steps %7.3f ms (%5.1f %%: digest %.3f, lookup %.3f, row %.3f ms)\n",
                    where, lines, a * 1000, b * 1000, (b - a) / a * 100, own * 1000, own / a * 100,
                    Median(digest) * 1000, Median(lookup) * 1000, Median(row) * 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tvDa::Bind();
    testsupport::TempDir dir;
    const std::string fdb = dir.File("bench.fdb");
    // The Firebird file is created in the temporary folder with table M before connecting.
    if (!testsupport::CreateFirebirdDatabase(
            fdb, "CREATE TABLE M (MEASURED_AT TIMESTAMP, CHANNEL VARCHAR(32), LEVEL_DBM DOUBLE PRECISION);")) {
        std::fprintf(stderr, "cannot create %s\n", fdb.c_str());
        return 1;
    }
    const int32_t fb = tvDa::ConnectDB(fdb.c_str(), "SYSDBA", "x", nullptr, 1);
    Measure("Firebird", fb, dir);
    tvDa::DisconnectDB(fb);
    // The MariaDB run happens only when TestMySql yields a server.
    if (const auto my = testsupport::TestMySql()) {
        const int32_t h = tvDa::ConnectDB(my->database.c_str(), my->user.c_str(), my->password.c_str(), nullptr, 1);
        // Dropping the ledger table lets EnsureTable create it empty, so the names f1, f2, … of
        // this run are not yet loaded.
        tvDa::UpdateRecords(h, "DROP TABLE IF EXISTS M");
        tvDa::UpdateRecords(h, "DROP TABLE IF EXISTS QUILLON_LOADED_FILE");
        tvDa::UpdateRecords(h, "CREATE TABLE M (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), LEVEL_DBM DOUBLE) ENGINE=InnoDB");
        Measure("MariaDB", h, dir);
        // Both tables are dropped again so the test server is left as it was found.
        tvDa::UpdateRecords(h, "DROP TABLE M");
        tvDa::UpdateRecords(h, "DROP TABLE QUILLON_LOADED_FILE");
        tvDa::DisconnectDB(h);
    }
    return 0;
}
