// End-to-end rate of one channel: a real `quillon --headless` process with the demo rule
// over generated measurement lines (scan, read, rule, monitor line, insert, move; the
// start delay and the process start-up are left out), in both commit modes, each beside
// the raw insert rate of the same database through the client API (bench/insert) in a
// table of its own (Firebird: a file of its own in the same folder, since the program
// holds its repository file):
//
//   per-row   one committed insert per line, beside the raw per-row-commit rate (one
//             prepared statement, one transaction per row). Goal: at least 0.80 of it.
//   per-file  "Commit per file" set: one transaction per file, beside the raw rate of the
//             same rows in one transaction (prepared statement, one commit at the end).
//             Goal: at least 0.50 of it.
//
// Disk and server speed drift a lot on a shared machine, so road and raw are measured in
// alternating rounds under the same conditions: each round hands the running program one
// file and inserts the same number of raw rows (the side that goes first alternates).
// A round's road time runs from the moment its file appears in the scanned folder (an
// hour old, so that it is taken at the next pass) to its "Completed processing file"
// monitor line; it includes the wait for that pass (the scan interval is 20 ms) and the
// monitor's bunching of lines (about 50 ms), which matter for a file loaded in one
// transaction: give that mode files of many lines. Every round is printed; the rates are
// totals over the rounds.
// Each mode runs its own program, one after the other, in the same run.
//
// Into a Firebird file always, and into the test MariaDB server (a schema of its own,
// dropped at the end) when QUILLON_TEST_MYSQL is set:
//
//   cmake --build <build> -j2 --target bench_e2e
//   d=$(mktemp -d); scripts/mariadb-test-server.sh start $d     # unless one answers on 33306
//   export QUILLON_TEST_MYSQL=127.0.0.1/33306:quillon_test
//   export QUILLON_TEST_MYSQL_USER=quillon QUILLON_TEST_MYSQL_PASSWORD=quillon
//   <build>/bench_e2e [options]
//   scripts/mariadb-test-server.sh stop $d
//
// (./test.sh starts the same server with the same settings while it runs.)
//
// Options: --lines N (100000)  --files F (10; one file per round, at most 1000: more,
//          smaller rounds average out more of the drift)
//          --raw-rows R (per round; the lines of one file, at most 2000 per row commit)
//          --only firebird|mariadb  --mode per-row|per-file (both when left out)
//          --timeout S (per round)  --keep (leave the temp folders)
//          --program PATH (another build of quillon, for before/after comparisons)
//          --window (first): the road through the main window instead (WindowBench.cpp)
//          --compare (first): the road beside pymysql and LOAD DATA LOCAL INFILE
//                   (CompareBench.cpp)
//          --ledger (first): what the load ledger costs per file (LedgerBench.cpp)
//
// Every per-row commit is a disk flush, so a per-row run with the defaults takes many
// minutes on a slow disk; --lines 20000 gives a quicker figure.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolders.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "CompareBench.h"
#include "DemoLines.h"
#include "DemoRows.h"
#include "HeadlessRun.h"
#include "LedgerBench.h"
#include "Median.h"
#include "RawInsert.h"
#include "TestServer.h"
#include "WindowBench.h"

using namespace benche2e;
using benchinsert::DemoRow;
using benchinsert::MariaDbServer;

namespace {

// The commit modes of the road, each with its raw yardstick and its goal.
enum class CommitMode { PerRow, PerFile };

const char* ModeName(CommitMode mode) { return mode == CommitMode::PerRow ? "per_row" : "per_file"; }
double Goal(CommitMode mode) { return mode == CommitMode::PerRow ? 0.80 : 0.50; }
// The program's next pass starts this soon after a file is handed over; the wait itself
// is outside the timing, but with the demo channel's second a run of many small rounds
// would take minutes.
constexpr int kScanIntervalMs = 20;
const char* const kRawTable = "RAW_INSERT_E2E";

struct Options {
    int lines = 100000;
    int files = 10;
    int rawRows = 0;  // 0: from the lines of one file
    std::string only;
    std::string mode;  // "" both
    std::string program;
    double timeoutS = 0;  // 0: from the number of lines
    bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    if (!ParseBenchOptions(argc, argv,
                           {{"--lines", &o.lines}, {"--files", &o.files}, {"--raw-rows", &o.rawRows},
                            {"--only", &o.only}, {"--mode", &o.mode}, {"--program", &o.program},
                            {"--timeout", &o.timeoutS}, {"--keep", &o.keep}}))
        return false;
    if (o.files <= 0 || o.lines < o.files) return false;
    if (o.timeoutS <= 0) o.timeoutS = 120 + o.lines / o.files / 20.0;
    if (o.rawRows == 0) o.rawRows = std::min(o.lines / o.files, 2000);
    return o.files <= 1000 && o.rawRows > 0 && KnownRepository(o.only) &&
           (o.mode.empty() || o.mode == "per-row" || o.mode == "per-file");
}


void PrintFile(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, got, stderr);
    std::fclose(in);
}

// What one database needs besides the home: its raw inserter and how to count its rows.
struct Target {
    std::string name;  // "firebird" or "mariadb"
    std::function<std::unique_ptr<benchinsert::Inserter>(std::string*)> openRaw;
    std::function<int64_t()> measurementRows;
};

// Seconds `rows` take through `raw`, one commit per row or all in one transaction (its
// commit included); negative on failure (the reason in *error).
double RawSeconds(benchinsert::Inserter& raw, const std::vector<DemoRow>& rows, CommitMode mode, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    bool ok = mode == CommitMode::PerRow || raw.Begin();
    for (size_t i = 0; ok && i < rows.size(); ++i) ok = raw.Insert(rows[i]);
    if (ok && mode == CommitMode::PerFile) ok = raw.Commit();
    if (!ok) {
        *error = raw.Error();
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rounds of one commit mode against one running program; prints the figures. False
// when something failed. `nextLine` numbers the generated lines across the modes.
bool Measure(const Options& o, const BenchHome& home, const Target& target, CommitMode mode, int& nextLine) {
    const std::string label = target.name + " " + ModeName(mode);
    const char* n = label.c_str();
    // One transaction is cheap, so its yardstick takes the rows of a whole file.
    const int rawCount = mode == CommitMode::PerRow ? o.rawRows : o.lines / o.files;
    const std::vector<DemoRow> rawRows = benchinsert::MakeDemoRows(rawCount);
    // Files of the second mode get names of their own (the processed folder keeps the first's).
    const int fileOffset = mode == CommitMode::PerRow ? 0 : o.files;
    std::string error = SetCommitPerFile(home, mode == CommitMode::PerFile);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", n, error.c_str());
        return false;
    }
    const int64_t rowsBefore = target.measurementRows();
    const int movedBefore = FilesIn(home.processed);
    // Connecting and preparing lie outside the timing, as the program's start does.
    std::unique_ptr<benchinsert::Inserter> raw = target.openRaw(&error);
    if (!raw) {
        std::fprintf(stderr, "%s: raw insert failed: %s\n", n, error.c_str());
        return false;
    }
    const std::string errors = home.root + "quillon.stderr";
    HeadlessProcess program;
    error = program.Start(o.program.empty() ? ProgramFolder() + "/quillon" : o.program, home.root, errors);
    if (!error.empty()) {
        std::fprintf(stderr, "%s: %s\n", n, error.c_str());
        return false;
    }

    // The rounds begin once the channel runs (it starts two seconds after start-up).
    if (!program.WaitForLine("All enabled channels successfully started!", 60)) {
        std::fprintf(stderr, "%s: the channel did not start\n", n);
        program.Stop();
        PrintFile(errors);
        return false;
    }
    double roadTotal = 0, rawTotal = 0;
    long linesTotal = 0;
    std::vector<double> ratios, rawRates;
    bool ok = true;
    for (int round = 0; round < o.files && ok; ++round) {
        const int lines = LinesOfFile(o.lines, o.files, round);
        double rawS = 0;
        RoundFigures road;
        for (int turn = 0; turn < 2 && ok; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                rawS = RawSeconds(*raw, rawRows, mode, &error);
                if (rawS < 0) {
                    std::fprintf(stderr, "%s: raw insert failed: %s\n", n, error.c_str());
                    ok = false;
                }
                continue;
            }
            error = WriteDemoFile(home.scanned, fileOffset + round, nextLine, lines);
            nextLine += lines;
            if (!error.empty()) {
                std::fprintf(stderr, "%s: %s\n", n, error.c_str());
                ok = false;
                continue;
            }
            road = program.WaitForFiles(1, o.timeoutS, std::chrono::steady_clock::now());
            if (!road.ok || road.roadS <= 0) {
                std::fprintf(stderr, "%s: headless run failed in round %d: %s (%ld lines)\n", n, round + 1,
                             road.error.c_str(), road.lines);
                ok = false;
            }
        }
        if (!ok) break;
        const double roadRate = road.lines / road.roadS, rawRate = rawCount / rawS;
        std::printf("%s round %2d: road %7.1f lines/s (%5ld lines)   raw %7.1f rows/s   ratio %.3f\n", n,
                    round + 1, roadRate, road.lines, rawRate, roadRate / rawRate);
        std::fflush(stdout);
        roadTotal += road.roadS;
        rawTotal += rawS;
        linesTotal += road.lines;
        ratios.push_back(roadRate / rawRate);
        rawRates.push_back(rawRate);
    }
    const int status = program.Stop();
    if (!ok) {
        PrintFile(errors);
        return false;
    }
    if (status != 0) {
        std::fprintf(stderr, "%s: exit status %d after SIGTERM\n", n, status);
        PrintFile(errors);
        return false;
    }

    // Nothing lost: every line a row, every file moved.
    const int64_t rows = target.measurementRows() - rowsBefore;
    const int moved = FilesIn(home.processed) - movedBefore, left = FilesIn(home.scanned);
    const bool complete = rows == o.lines && moved == o.files && left == 0 && linesTotal == o.lines;
    const char* raw_kind = mode == CommitMode::PerRow ? "raw per-row-commit" : "raw one-transaction";

    const double e2e = linesTotal / roadTotal;
    const double rawRate = static_cast<double>(rawCount) * o.files / rawTotal;
    const double ratio = e2e / rawRate;
    std::printf("%s: %d lines in %d rounds of one file, %d raw rows per round, start-up %.2f s, %ld monitor lines\n",
                n, o.lines, o.files, rawCount, program.StartupS(), program.MonitorLines());
    std::printf("%s: rows %lld, files moved %d, left %d%s\n", n, static_cast<long long>(rows), moved, left,
                complete ? "" : "  INCOMPLETE");
    const std::string key = target.name + "_" + ModeName(mode);
    const char* k = key.c_str();
    std::printf("%s_e2e_lines_per_second %.1f  (%.0f us per line)\n", k, e2e, 1e6 / e2e);
    std::printf("%s_raw_rows_per_second %.1f  (%s; rounds %.1f .. %.1f; %.1f us per row)\n", k, rawRate, raw_kind,
                *std::min_element(rawRates.begin(), rawRates.end()),
                *std::max_element(rawRates.begin(), rawRates.end()), 1e6 / rawRate);
    std::printf("%s_ratio %.3f  (median of the rounds %.3f)  goal >= %.2f: %s\n", k, ratio, Median(ratios),
                Goal(mode), ratio >= Goal(mode) ? "met" : "MISSED");
    std::fflush(stdout);
    return complete;
}

// Each commit mode the options ask for, one after the other against the same home.
bool MeasureModes(const Options& o, const BenchHome& home, const Target& target) {
    bool ok = true;
    int nextLine = 0;
    for (const CommitMode mode : {CommitMode::PerRow, CommitMode::PerFile}) {
        if (!o.mode.empty() && o.mode != (mode == CommitMode::PerRow ? "per-row" : "per-file")) continue;
        ok = Measure(o, home, target, mode, nextLine) && ok;
    }
    return ok;
}

bool RunFirebird(const Options& o) {
    TempFolder folder("quillon-e2e", o.keep);
    BenchHome home;
    std::string error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
    if (error.empty()) error = SetScanInterval(home, kScanIntervalMs);
    // Next to the repository, on the same disk, made the same way (page size, character set).
    const std::string rawFile = home.root + "demo/RAW.FDB";
    if (error.empty()) error = benchinsert::CreateFirebirdDemoFile(rawFile, kRawTable);
    if (!error.empty()) {
        std::fprintf(stderr, "firebird: %s\n", error.c_str());
        return false;
    }
    Target target;
    target.name = "firebird";
    target.openRaw = [&](std::string* e) { return benchinsert::OpenRawFirebird(rawFile, kRawTable, e); };
    target.measurementRows = [&] { return CountRows(home.firebird, "SYSDBA", "plumtrees", "MEASUREMENT"); };
    return MeasureModes(o, home, target);
}

bool RunMariaDb(const Options& o, const MariaDbServer& admin) {
    MariaDbServer server = admin;
    server.schema = "quillon_e2e_" + std::to_string(getpid());
    std::string error = benchinsert::MariaDbStatement(admin, "DROP DATABASE IF EXISTS " + server.schema);
    if (error.empty()) error = benchinsert::MariaDbStatement(admin, "CREATE DATABASE " + server.schema);
    if (!error.empty()) {
        std::fprintf(stderr, "mariadb: %s\n", error.c_str());
        return false;
    }
    bool ok = false;
    {
        TempFolder folder("quillon-e2e", o.keep);
        BenchHome home;
        error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
        if (error.empty()) error = SetScanInterval(home, kScanIntervalMs);
        if (error.empty())
            error = benchinsert::MariaDbStatement(
                server,
                "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), FREQUENCY_HZ DOUBLE, "
                "LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)");
        if (error.empty()) error = benchinsert::MariaDbStatement(server, benchinsert::MariaDbDemoTableSql(kRawTable));
        if (error.empty()) error = UseMariaDbRepository(home, server);
        if (!error.empty()) {
            std::fprintf(stderr, "mariadb: %s\n", error.c_str());
        } else {
            Target target;
            target.name = "mariadb";
            target.openRaw = [&](std::string* e) { return benchinsert::OpenRawMariaDb(server, kRawTable, e); };
            target.measurementRows = [&] {
                return CountRows(MariaDbDatabase(server), server.user, server.password, "MEASUREMENT");
            };
            ok = MeasureModes(o, home, target);
        }
    }
    if (!o.keep) benchinsert::MariaDbStatement(admin, "DROP DATABASE IF EXISTS " + server.schema);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) return benche2e::RunWindowBench(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "--compare") == 0) return benche2e::RunCompareBench(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "--ledger") == 0) return benche2e::RunLedgerBench(argc - 1, argv + 1);
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_e2e [--lines N] [--files F] [--raw-rows R] [--only firebird|mariadb] "
                     "[--mode per-row|per-file] [--timeout S] [--keep] [--program PATH]\n");
        return 2;
    }
    bool ok = true;
    if (o.only.empty() || o.only == "firebird") ok = RunFirebird(o) && ok;
    if (o.only.empty() || o.only == "mariadb") {
        const auto server = benchinsert::TestServer();
        if (server)
            ok = RunMariaDb(o, *server) && ok;
        else
            std::printf("mariadb: skipped (QUILLON_TEST_MYSQL is not set)\n");
    }
    return ok ? 0 : 1;
}
