// Comparison mode of the end-to-end benchmark (bench_e2e --compare): in one run, rounds of
// the same demo files (4 files of 50,000 lines by default) through
//   - the road, a real `quillon --headless` with "Commit per file", without and with
//     "Batch rows" (a program that does not know that option runs it per file);
//   - on the test MariaDB server: the pymysql executemany script with one commit per file
//     and LOAD DATA LOCAL INFILE of the same rows (ReferenceLoads.h);
//   - in Firebird: the raw prepared insert, one transaction per file (bench/insert).
// Each round runs every load once, the order rotating from round to round, so the loads of
// a ratio run in alternating turns under the same conditions; the figures are medians over
// the rounds, each ratio beside its goal and beside the spread of the rounds' own ratios
// (their range, or their quartiles from 5 rounds on). A spread that straddles a goal is
// called unsettled: that run cannot decide it, whatever its median says. At least 3
// rounds; a round of fewer than 200,000 rows is short and noisy, so the default number of
// rounds grows as rounds shrink (up to 15). A road round runs from handing the
// files over (an hour old, taken at the next pass; the scan interval is 20 ms) to the
// last "Completed processing file"; the program's start lies outside it.
//
//   <build>/bench_e2e --compare [--lines N (50000 per file)] [--files F (4)] [--rounds R (at least 3; by default 3, more for short rounds)]
//                               [--only firebird|mariadb] [--program PATH] [--keep]
//
// Before: scripts/install-deps.sh --bench (servers, python3-pymysql); QUILLON_TEST_MYSQL
// as for the other modes.
#include "CompareBench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFolders.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "DemoLines.h"
#include "DemoRows.h"
#include "HeadlessRun.h"
#include "Median.h"
#include "RawInsert.h"
#include "ReferenceLoads.h"
#include "TestServer.h"

namespace benche2e {
namespace {

constexpr int kScanIntervalMs = 20;
constexpr int kMinRounds = 3;
constexpr int kMaxDefaultRounds = 15;
constexpr double kFullRoundRows = 200000;

struct CompareOptions {
    int lines = 50000;  // per file
    int files = 4;
    int rounds = 0;  // 0: by the size of a round
    std::string only, program;
    bool keep = false;
};

bool Parse(int argc, char** argv, CompareOptions& o) {
    if (!ParseBenchOptions(argc, argv,
                           {{"--lines", &o.lines}, {"--files", &o.files}, {"--rounds", &o.rounds},
                            {"--only", &o.only}, {"--program", &o.program}, {"--keep", &o.keep}}))
        return false;
    if (o.lines <= 0 || o.files <= 0 || o.files > 100 || !KnownRepository(o.only)) return false;
    if (o.rounds == 0) {
        const double rows = static_cast<double>(o.lines) * o.files;
        o.rounds = rows >= kFullRoundRows
                       ? kMinRounds
                       : std::min(kMaxDefaultRounds, static_cast<int>(std::ceil(kMinRounds * kFullRoundRows / rows)));
    }
    return o.rounds >= kMinRounds;
}

// One load of a round: its name and how to run it; seconds, negative on failure.
struct Load {
    using Run = std::function<double(int round, std::string* error)>;
    Load(std::string n, Run r) : name(std::move(n)), run(std::move(r)) {}
    std::string name;
    Run run;
    std::vector<double> rates;  // rows per second, per round
};

// The road in one mode. Each round starts the program (one instance per program home),
// hands it the files once its channel runs, and stops it after the last file.
class Road {
public:
    Road(const CompareOptions& o, const BenchHome& home, bool batched) : o_(o), home_(home), batched_(batched) {}

    double Round(int fileBase, std::string* error) {
        std::FILE* out = std::fopen((home_.root + "Quillon.ini").c_str(), "wb");
        if (out == nullptr || std::fprintf(out, "[System]\nCommit per file=1\nBatch rows=%d\n", batched_ ? 1 : 0) < 0 ||
            std::fclose(out) != 0) {
            *error = "cannot write " + home_.root + "Quillon.ini";
            return -1;
        }
        HeadlessProcess program;
        *error = program.Start(o_.program.empty() ? ProgramFolder() + "/quillon" : o_.program, home_.root,
                               home_.root + "quillon.stderr");
        if (!error->empty()) return -1;
        if (!program.WaitForLine("All enabled channels successfully started!", 60)) {
            *error = "the channel did not start (see " + home_.root + "quillon.stderr)";
            return -1;
        }
        const auto handedOver = std::chrono::steady_clock::now();
        for (int f = 0; f < o_.files; ++f) {
            *error = WriteDemoFile(home_.scanned, fileBase + f, f * o_.lines, o_.lines);
            if (!error->empty()) return -1;
        }
        const RoundFigures road = program.WaitForFiles(o_.files, 120 + o_.lines * o_.files / 2000.0, handedOver);
        const int status = program.Stop();
        if (!road.ok || road.lines != static_cast<long>(o_.lines) * o_.files) {
            *error = "road round failed: " + road.error + " (" + std::to_string(road.lines) + " lines)";
            return -1;
        }
        if (status != 0) {
            *error = "the program ended with status " + std::to_string(status);
            return -1;
        }
        return road.roadS;
    }

private:
    const CompareOptions& o_;
    const BenchHome& home_;
    const bool batched_;
};

// The road per file and batched, each round with files of new names.
std::vector<Load> RoadLoads(const CompareOptions& o, const BenchHome& home) {
    auto fileBase = std::make_shared<int>(0);
    std::vector<Load> loads;
    for (const bool batched : {false, true}) {
        auto road = std::make_shared<Road>(o, home, batched);
        loads.push_back({batched ? "road batched" : "road per file", [&o, road, fileBase](int, std::string* e) {
                             const double s = road->Round(*fileBase, e);
                             *fileBase += o.files;
                             return s;
                         }});
    }
    return loads;
}

// Runs the loads round by round (the first load rotating) and prints each round.
bool RunRounds(const CompareOptions& o, const char* database, std::vector<Load>& loads) {
    const double rows = static_cast<double>(o.lines) * o.files;
    for (int round = 0; round < o.rounds; ++round) {
        std::printf("%s round %d:", database, round + 1);
        for (std::size_t turn = 0; turn < loads.size(); ++turn) {
            Load& load = loads[(turn + static_cast<std::size_t>(round)) % loads.size()];
            std::string error;
            const double seconds = load.run(round, &error);
            if (seconds <= 0) {
                std::printf("\n");
                std::fprintf(stderr, "%s %s: %s\n", database, load.name.c_str(), error.c_str());
                return false;
            }
            load.rates.push_back(rows / seconds);
            std::printf("  %s %.0f/s", load.name.c_str(), rows / seconds);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return true;
}

const Load& LoadNamed(const std::vector<Load>& loads, const std::string& name) {
    for (const Load& load : loads)
        if (load.name == name) return load;
    throw std::logic_error("no load named " + name);
}

// Each load's median rate with the spread of its rounds.
void PrintMedians(const char* database, const CompareOptions& o, const std::vector<Load>& loads) {
    std::printf("%s medians of %d rounds (rows/s, spread of the rounds in brackets):", database, o.rounds);
    for (const Load& load : loads) {
        const Spread spread = SpreadOf(load.rates);
        std::printf("%s %s %.0f (%.0f..%.0f)", &load == &loads.front() ? "" : ",", load.name.c_str(),
                    Median(load.rates), spread.low, spread.high);
    }
    std::printf("\n");
}

// The ratio of the medians of `load` and `reference` beside its goal (none when `goal` is
// 0), and the spread of the ratios of the two within each round.
void PrintFigure(const char* what, const std::vector<Load>& loads, const std::string& load,
                 const std::string& reference, double goal, const char* note = nullptr) {
    const Load &a = LoadNamed(loads, load), &b = LoadNamed(loads, reference);
    std::vector<double> rounds;
    for (std::size_t r = 0; r < a.rates.size() && r < b.rates.size(); ++r) rounds.push_back(a.rates[r] / b.rates[r]);
    const double value = Median(a.rates) / Median(b.rates);
    const Spread spread = SpreadOf(rounds);
    std::printf("  %-58s %6.3f  (rounds %.3f..%.3f)", what, value, spread.low, spread.high);
    if (goal > 0) {
        std::printf("   goal >= %.1f  %s", goal, value >= goal ? "met" : "MISSED");
        if (spread.low < goal && spread.high >= goal) std::printf(" (unsettled: the spread straddles the goal)");
    }
    if (note != nullptr) std::printf("   %s", note);
    std::printf("\n");
}

// The staged copies of a round's files, for the loads that read files themselves.
std::vector<std::string> StageFiles(const CompareOptions& o, const std::string& folder, std::string* error) {
    std::vector<std::string> files;
    for (int f = 0; f < o.files; ++f) {
        *error = WriteDemoFile(folder, f, f * o.lines, o.lines);
        if (!error->empty()) return {};
        char name[32];
        std::snprintf(name, sizeof name, "e2e_%03d.txt", f);
        files.push_back(folder + name);
    }
    return files;
}

bool CompareMariaDb(const CompareOptions& o, const benchinsert::MariaDbServer& admin) {
    benchinsert::MariaDbServer server = admin;
    server.schema = "quillon_cmp_" + std::to_string(getpid());
    std::string error = benchinsert::MariaDbStatement(admin, "CREATE DATABASE " + server.schema);
    TempFolder folder("quillon-compare", o.keep);
    BenchHome home;
    if (error.empty()) error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
    if (error.empty()) error = SetScanInterval(home, kScanIntervalMs);
    for (const char* table : {"MEASUREMENT", "PY_EXECUTEMANY", "LOAD_DATA"})
        if (error.empty()) error = benchinsert::MariaDbStatement(server, MeasurementTableSql(table));
    if (error.empty()) error = UseMariaDbRepository(home, server);
    const std::string staged = home.root + "staged/";
    std::vector<std::string> files;
    if (error.empty() && std::system(("mkdir -p '" + staged + "'").c_str()) == 0) files = StageFiles(o, staged, &error);
    bool ok = error.empty();
    if (!ok) std::fprintf(stderr, "mariadb: %s\n", error.c_str());

    std::vector<Load> loads = RoadLoads(o, home);
    loads.push_back({"pymysql executemany",
                     [&](int, std::string* e) { return ExecutemanySeconds(server, "PY_EXECUTEMANY", files, e); }});
    loads.push_back({"LOAD DATA LOCAL INFILE",
                     [&](int, std::string* e) { return LoadDataSeconds(server, "LOAD_DATA", files, staged, e); }});
    ok = ok && RunRounds(o, "mariadb", loads);
    if (ok) {
        PrintMedians("mariadb", o, loads);
        PrintFigure("mariadb batched road / pymysql executemany, commit per file", loads, "road batched",
                    "pymysql executemany", 1.2);
        PrintFigure("mariadb batched road / LOAD DATA LOCAL INFILE", loads, "road batched", "LOAD DATA LOCAL INFILE",
                    0.3);
        PrintFigure("mariadb road per file / pymysql executemany", loads, "road per file", "pymysql executemany", 0,
                    "(commit per file, without batches)");
        const int64_t rows = CountRows(MariaDbDatabase(server), server.user, server.password, "MEASUREMENT");
        const int64_t expected = 2LL * o.rounds * o.files * o.lines;
        if (rows != expected) {
            std::printf("mariadb: MEASUREMENT holds %lld rows, %lld expected  INCOMPLETE\n", static_cast<long long>(rows),
                        static_cast<long long>(expected));
            ok = false;
        }
    }
    if (!o.keep) benchinsert::MariaDbStatement(admin, "DROP DATABASE IF EXISTS " + server.schema);
    return ok;
}

bool CompareFirebird(const CompareOptions& o) {
    TempFolder folder("quillon-compare", o.keep);
    BenchHome home;
    std::string error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
    if (error.empty()) error = SetScanInterval(home, kScanIntervalMs);
    const std::string rawFile = home.root + "demo/RAW.FDB";
    const char* rawTable = "RAW_INSERT_E2E";
    if (error.empty()) error = benchinsert::CreateFirebirdDemoFile(rawFile, rawTable);
    std::unique_ptr<benchinsert::Inserter> raw;
    if (error.empty()) raw = benchinsert::OpenRawFirebird(rawFile, rawTable, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "firebird: %s\n", error.c_str());
        return false;
    }
    const std::vector<benchinsert::DemoRow> rows = benchinsert::MakeDemoRows(o.lines);
    std::vector<Load> loads = RoadLoads(o, home);
    loads.push_back({"raw prepared insert", [&](int, std::string* e) {
                         const auto start = std::chrono::steady_clock::now();
                         for (int f = 0; f < o.files; ++f) {
                             bool done = raw->Begin();
                             for (std::size_t i = 0; done && i < rows.size(); ++i) done = raw->Insert(rows[i]);
                             if (!done || !raw->Commit()) {
                                 *e = raw->Error();
                                 return -1.0;
                             }
                         }
                         return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                     }});
    bool ok = RunRounds(o, "firebird", loads);
    if (ok) {
        PrintMedians("firebird", o, loads);
        PrintFigure("firebird batched road / raw prepared insert, one transaction", loads, "road batched",
                    "raw prepared insert", 1.0);
        PrintFigure("firebird road per file / raw prepared insert", loads, "road per file", "raw prepared insert", 0,
                    "(commit per file, without batches)");
    }
    return ok;
}

}  // namespace

int RunCompareBench(int argc, char** argv) {
    CompareOptions o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_e2e --compare [--lines N] [--files F] [--rounds R (at least 3)] "
                             "[--only firebird|mariadb] [--program PATH] [--keep]\n");
        return 2;
    }
    std::printf("compare: %d files of %d lines per round, %d rounds, medians; the batched road runs with "
                "[System] Batch rows=1\n",
                o.files, o.lines, o.rounds);
    bool ok = true;
    if (o.only.empty() || o.only == "mariadb") {
        if (const auto server = benchinsert::TestServer())
            ok = CompareMariaDb(o, *server) && ok;
        else
            std::printf("mariadb: skipped (QUILLON_TEST_MYSQL is not set)\n");
    }
    if (o.only.empty() || o.only == "firebird") ok = CompareFirebird(o) && ok;
    return ok ? 0 : 1;
}

}  // namespace benche2e
