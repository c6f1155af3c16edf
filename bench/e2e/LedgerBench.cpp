// What the load ledger costs per file: two `quillon --headless` programs with "Commit per
// file", one without and one with "Load ledger", each with its own home and repository,
// are handed files in turns (the side that goes first alternates), 10-line files and
// 50,000-line files. A file's road runs from its hand-over to its "Completed processing
// file" line. The figure per size is the median of the rounds' ledger time over the
// plain time, less one, beside its goal (under 5 % on 50,000-line files), with the
// quartiles of the rounds and the medians in ms per file beside it. Turns under the same
// conditions keep the drift of a shared machine out of the comparison; what is left shows
// in the quartiles (on a machine shared by several builds a round may be 50 % off either
// way, and only many rounds bring the median near the ledger's own cost: about 2.4 ms per
// 50,000-line file, digest 1.4, lookup 0.9, row 0.1 ms, measured alone by bench_ledger).
//
//   <build>/bench_e2e --ledger [--small-rounds N (30, at least 3)] [--large-rounds N (31, at least 3)]
//                     [--only firebird|mariadb] [--keep]
//
// Into Firebird files always, and into the test MariaDB server (two schemas of its own,
// dropped at the end) when QUILLON_TEST_MYSQL is set (see E2eBench.cpp).
#include "LedgerBench.h"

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
#include "DemoLines.h"
#include "HeadlessRun.h"
#include "Median.h"
#include "TestServer.h"

namespace benche2e {
namespace {

constexpr int kScanIntervalMs = 20;
constexpr double kGoal = 0.05;  // on 50,000-line files

struct Options {
    int smallRounds = 30;
    int largeRounds = 31;
    std::string only;
    bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--small-rounds" && hasValue)
            o.smallRounds = std::atoi(argv[++i]);
        else if (a == "--large-rounds" && hasValue)
            o.largeRounds = std::atoi(argv[++i]);
        else if (a == "--only" && hasValue)
            o.only = argv[++i];
        else if (a == "--keep")
            o.keep = true;
        else
            return false;
    }
    return o.smallRounds >= 3 && o.largeRounds >= 3 && (o.only.empty() || o.only == "firebird" || o.only == "mariadb");
}

// One side of the comparison: its home and its running program.
struct Side {
    const char* name;
    bool ledger;
    BenchHome home;
    std::unique_ptr<TempFolder> folder;
    HeadlessProcess program;
};

std::string WriteOptions(const BenchHome& home, bool ledger) {
    std::FILE* out = std::fopen((home.root + "Quillon.ini").c_str(), "wb");
    if (out == nullptr) return "cannot write " + home.root + "Quillon.ini";
    std::fprintf(out, "[System]\nCommit per file=1\nLoad ledger=%d\n", ledger ? 1 : 0);
    return std::fclose(out) == 0 ? "" : "cannot write " + home.root + "Quillon.ini";
}

// Both sides' homes made, `repository` pointing each at its own repository; then their
// programs started. "" or the error.
std::string StartSides(Side (&sides)[2], const Options& o,
                       const std::function<std::string(Side&)>& repository) {
    for (Side& side : sides) {
        side.folder = std::make_unique<TempFolder>(std::string("quillon-ledger-") + side.name, o.keep);
        std::string error = side.folder->Path().empty() ? "no temporary folder" : MakeBenchHome(side.folder->Path(), side.home);
        if (error.empty()) error = SetScanInterval(side.home, kScanIntervalMs);
        if (error.empty()) error = WriteOptions(side.home, side.ledger);
        if (error.empty()) error = repository(side);
        if (error.empty())
            error = side.program.Start(ProgramFolder() + "/quillon", side.home.root, side.home.root + "quillon.stderr");
        if (error.empty() && !side.program.WaitForLine("All enabled channels successfully started!", 60))
            error = "the channel did not start";
        if (!error.empty()) return std::string(side.name) + ": " + error;
    }
    return "";
}

// Rounds of files of `lines` lines; prints the figure. False when a round failed.
bool MeasureSize(const char* target, Side (&sides)[2], int lines, int rounds, int& nextFile, int& nextLine) {
    std::vector<double> seconds[2], ratios;
    for (int round = 0; round < rounds; ++round) {
        double roadS[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int s = (turn + round) % 2;
            Side& side = sides[s];
            const std::string error = WriteDemoFile(side.home.scanned, nextFile++, nextLine, lines);
            nextLine += lines;
            if (!error.empty()) {
                std::fprintf(stderr, "%s %s: %s\n", target, side.name, error.c_str());
                return false;
            }
            const RoundFigures road = side.program.WaitForFiles(1, 120 + lines / 500.0, std::chrono::steady_clock::now());
            if (!road.ok || road.lines != lines) {
                std::fprintf(stderr, "%s %s: round %d failed: %s (%ld lines)\n", target, side.name, round + 1,
                             road.error.c_str(), road.lines);
                return false;
            }
            roadS[s] = road.roadS;
            seconds[s].push_back(road.roadS);
        }
        ratios.push_back(roadS[1] / roadS[0]);
        std::printf("%s %d lines round %2d: %8.1f ms without, %8.1f ms with the ledger   %+6.1f %%\n", target, lines,
                    round + 1, roadS[0] * 1000, roadS[1] * 1000, (ratios.back() - 1) * 100);
        std::fflush(stdout);
    }
    const double cost = Median(ratios) - 1;
    const double plainMs = Median(seconds[0]) * 1000, ledgerMs = Median(seconds[1]) * 1000;
    const Spread spread = SpreadOf(ratios);
    std::printf("%s_ledger_cost_per_file_%d_lines %+.1f %%  (median of %d rounds, %s %+.1f .. %+.1f %%; median "
                "per file %.1f ms without, %.1f ms with the ledger)",
                target, lines, cost * 100, rounds, rounds < 5 ? "range" : "quartiles", (spread.low - 1) * 100,
                (spread.high - 1) * 100, plainMs, ledgerMs);
    if (lines >= 50000) {
        std::printf("  goal < %.0f %%: %s", kGoal * 100, cost < kGoal ? "met" : "MISSED");
        if (spread.low - 1 < kGoal && spread.high - 1 >= kGoal) std::printf(" (unsettled: the spread straddles the goal)");
    }
    std::printf("\n");
    std::fflush(stdout);
    return true;
}

bool Measure(const char* target, const Options& o, const std::function<std::string(Side&)>& repository) {
    Side sides[2] = {{"plain", false, {}, {}, {}}, {"ledger", true, {}, {}, {}}};
    const std::string error = StartSides(sides, o, repository);
    if (!error.empty()) {
        std::fprintf(stderr, "%s %s\n", target, error.c_str());
        return false;
    }
    int nextFile = 0, nextLine = 0;
    bool ok = MeasureSize(target, sides, 10, o.smallRounds, nextFile, nextLine);
    ok = ok && MeasureSize(target, sides, 50000, o.largeRounds, nextFile, nextLine);
    for (Side& side : sides)
        if (side.program.Stop() != 0) ok = false;
    return ok;
}

}  // namespace

int RunLedgerBench(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_e2e --ledger [--small-rounds N] [--large-rounds N] "
                             "[--only firebird|mariadb] [--keep]\n");
        return 2;
    }
    bool ok = true;
    if (o.only.empty() || o.only == "firebird")
        ok = Measure("firebird", o, [](Side&) { return std::string(); }) && ok;
    if (o.only.empty() || o.only == "mariadb") {
        const auto admin = benchinsert::TestServer();
        if (!admin) {
            std::printf("mariadb: skipped (QUILLON_TEST_MYSQL is not set)\n");
        } else {
            std::vector<std::string> schemas;
            ok = Measure("mariadb", o, [&](Side& side) {
                     benchinsert::MariaDbServer server = *admin;
                     server.schema = "quillon_ledger_" + std::string(side.name) + "_" + std::to_string(getpid());
                     schemas.push_back(server.schema);
                     std::string error = benchinsert::MariaDbStatement(*admin, "CREATE DATABASE " + server.schema +
                                                                                   " CHARACTER SET utf8mb4");
                     if (error.empty())
                         error = benchinsert::MariaDbStatement(
                             server, "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), "
                                     "FREQUENCY_HZ DOUBLE, LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)");
                     if (error.empty()) error = UseMariaDbRepository(side.home, server);
                     return error;
                 }) && ok;
            if (!o.keep)
                for (const std::string& schema : schemas)
                    benchinsert::MariaDbStatement(*admin, "DROP DATABASE IF EXISTS " + schema);
        }
    }
    return ok ? 0 : 1;
}

}  // namespace benche2e
