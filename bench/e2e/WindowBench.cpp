// Window mode of the end-to-end benchmark (bench_e2e --window): the same road as the
// headless rounds, run by the main window itself, shown on the offscreen platform, its
// monitor receiving every line. One program home for the whole run (the program folder is
// fixed for a process); the Firebird rounds come first, then the channel is pointed at the
// test MariaDB server (when QUILLON_TEST_MYSQL is set) and the settings reloaded.
//
// Per round: raw per-row-commit inserts into a table of their own in the same database
// and one file for the window, alternating which goes first. A round's road time runs
// from handing over the file to the file arriving in the processed folder (so it includes
// up to one scan interval, 20 ms, of waiting). Beside the rates the longest event-loop
// stall is reported: the longest gap between two ticks of a 5 ms timer on the window's
// thread, during the road turns (the raw inserts run on that thread too and are left out)
// and during a flood of 20,000 monitor lines per second sent from a worker thread as
// channels deliver them (under the window's gate, one line per call, then ten per call).
// Last, the window thread's own cost of one monitor line.
//
//   <build>/bench_e2e --window [--lines N (20000)] [--files F (10)] [--only firebird|mariadb]
//                              [--flood-seconds S (3)]
#include "WindowBench.h"

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolders.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "DemoLines.h"
#include "DemoRows.h"
#include "DirectCallGate.h"
#include "FamilyLibraries.h"
#include "MainWindow.h"
#include "Median.h"
#include "RawInsert.h"
#include "TestServer.h"

using namespace quillon;

namespace fs = std::filesystem;
using benchinsert::DemoRow;

namespace benche2e {

namespace {

const char* const kRawTable = "RAW_INSERT_E2E";

struct WindowOptions {
    int lines = 20000;
    int files = 10;
    std::string only;
    double floodSeconds = 3;
};

bool Parse(int argc, char** argv, WindowOptions& o) {
    if (!ParseBenchOptions(argc, argv,
                           {{"--lines", &o.lines}, {"--files", &o.files}, {"--only", &o.only},
                            {"--flood-seconds", &o.floodSeconds}}))
        return false;
    return o.files > 0 && o.lines >= o.files && o.files <= 1000 && KnownRepository(o.only);
}

// The longest gap between two ticks of a 5 ms timer on the main thread.
class StallProbe {
public:
    StallProbe() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) longestNs_ = std::max(longestNs_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = -1;
        longestNs_ = 0;
        timer_.start();
    }
    // The benchmark's own raw inserts block the thread: not counted.
    void Pause() { timer_.stop(); }
    void Resume() {
        last_ = -1;
        timer_.start();
    }
    double LongestMs() const { return longestNs_ / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 longestNs_ = 0;
};

// Runs the event loop until `done` holds or `timeoutS` has passed. `done` is checked every
// 50 ms and, when `watched` is given, whenever that folder changes (inotify), so that a
// file's arrival is seen at once without the benchmark polling the folder: polling every
// few milliseconds would take the two cores' time from the road it measures.
bool RunUntil(const std::function<bool()>& done, double timeoutS, const std::string& watched = {}) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    bool result = false;
    const auto test = [&] {
        if (done()) {
            result = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutS * 1000) {
            loop.quit();
        }
    };
    QFileSystemWatcher watcher;
    if (!watched.empty()) {
        watcher.addPath(QString::fromStdString(watched));
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, test);
    }
    QObject::connect(&check, &QTimer::timeout, test);
    check.start(50);
    test();
    if (!result) loop.exec();
    return result;
}

struct Figures {
    double roadS = 0, rawS = 0;
    long lines = 0, rawRows = 0;
    double stallMs = 0;
    std::vector<double> ratios;  // per round: the road's rate over the raw rate
};

// The rounds of one database with the window scanning. False when something failed.
bool Rounds(const WindowOptions& o, const BenchHome& home, TfrmMain& window, benchinsert::Inserter& raw,
            const char* name, int& nextLine, int& fileNo) {
    StallProbe probe;
    window.bbnStartClick();
    if (!window.Scanning()) {
        std::fprintf(stderr, "%s: the channel did not start\n", name);
        return false;
    }
    probe.Start();
    const int rawRows = std::min(o.lines / o.files, 2000);
    const std::vector<DemoRow> rows = benchinsert::MakeDemoRows(rawRows);
    Figures f;
    for (int round = 0; round < o.files; ++round) {
        const int lines = LinesOfFile(o.lines, o.files, round);
        double roundRoadS = 0, roundRawS = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                probe.Pause();
                const auto start = std::chrono::steady_clock::now();
                for (const DemoRow& row : rows) {
                    if (!raw.Insert(row)) {
                        std::fprintf(stderr, "%s: raw insert failed: %s\n", name, raw.Error().c_str());
                        return false;
                    }
                }
                roundRawS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                f.rawS += roundRawS;
                f.rawRows += rawRows;
                probe.Resume();
                continue;
            }
            const int moved = FilesIn(home.processed);
            const auto start = std::chrono::steady_clock::now();
            const std::string error = WriteDemoFile(home.scanned, fileNo++, nextLine, lines);
            nextLine += lines;
            if (!error.empty()) {
                std::fprintf(stderr, "%s: %s\n", name, error.c_str());
                return false;
            }
            if (!RunUntil([&] { return FilesIn(home.processed) > moved || !window.Scanning(); },
                          120 + lines / 20.0, home.processed) ||
                !window.Scanning()) {
                std::fprintf(stderr, "%s: round %d did not complete\n", name, round + 1);
                return false;
            }
            roundRoadS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            f.roadS += roundRoadS;
            f.lines += lines;
        }
        f.ratios.push_back((lines / roundRoadS) / (rawRows / roundRawS));
    }
    f.stallMs = probe.LongestMs();
    window.bbnStopClick();
    const double road = f.lines / f.roadS, rawRate = f.rawRows / f.rawS;
    std::printf("%s_window_lines_per_second %.1f  (%ld lines in %d files)\n", name, road, f.lines, o.files);
    std::printf("%s_raw_rows_per_second %.1f\n", name, rawRate);
    std::printf("%s_window_ratio %.3f  (median of the rounds %.3f)  goal >= 0.80: %s\n", name, road / rawRate,
                Median(f.ratios), road / rawRate >= 0.8 ? "met" : "MISSED");
    std::printf("%s_window_longest_stall_ms %.1f  goal < 100: %s\n", name, f.stallMs, f.stallMs < 100 ? "met" : "MISSED");
    std::fflush(stdout);
    return true;
}

// 20,000 lines a second for `seconds` from a worker thread, `perCall` lines to one
// delivery under the window's gate, as a channel's flush delivers its queue.
void Flood(TfrmMain& window, double seconds, int perCall) {
    constexpr int kRate = 20000;
    StallProbe probe;
    probe.Start();
    std::atomic<long> sent{0};
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const auto start = std::chrono::steady_clock::now();
        const long total = static_cast<long>(kRate * seconds);
        for (long i = 0; i < total; i += perCall) {
            // Paced: line i is due at i / kRate seconds.
            while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(i * 1000000 / kRate))
                std::this_thread::yield();
            std::vector<std::string> texts;
            for (long j = i; j < std::min(total, i + perCall); ++j)
                texts.push_back("Processing line " + std::to_string(j) + " of the flood");
            {
                GateScope scope(window.DirectCalls());
                for (const std::string& text : texts) window.LogMessage(text);
            }
            sent += static_cast<long>(texts.size());
        }
        done = true;
    }));
    QElapsedTimer clock;
    clock.start();
    worker->start();
    RunUntil([&] { return done.load(); }, seconds * 10 + 30);
    worker->wait();
    const double elapsed = clock.elapsed() / 1000.0;
    std::printf("monitor_flood_%d_per_call_lines_per_second %.0f  (%ld lines in %.2f s, asked 20000/s)\n", perCall,
                sent / elapsed, sent.load(), elapsed);
    std::printf("monitor_flood_%d_per_call_longest_stall_ms %.1f  goal < 100: %s\n", perCall, probe.LongestMs(),
                probe.LongestMs() < 100 ? "met" : "MISSED");
    std::fflush(stdout);
}

// The window thread's own cost of one monitor line (time stamp, memo, light), without the
// crossing from a worker: 100,000 lines added directly, the memo brought up to date.
void DirectCost(TfrmMain& window) {
    constexpr int kLines = 100000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kLines; ++i) window.LogMessage("Processing line " + std::to_string(i) + " directly");
    window.FlushMonitor();
    QApplication::processEvents();
    std::printf("monitor_direct_us_per_line %.2f  (%d lines on the window's thread)\n",
                clock.nsecsElapsed() / 1e3 / kLines, kLines);
    std::fflush(stdout);
}

}  // namespace

int RunWindowBench(int argc, char** argv) {
    WindowOptions o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_e2e --window [--lines N] [--files F] [--only firebird|mariadb] "
                     "[--flood-seconds S]\n");
        return 2;
    }
    char pattern[] = "/tmp/quillon-e2e-window-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string root = pattern;
    BenchHome home;
    std::string error = MakeBenchHome(root, home);
    if (error.empty()) error = SetScanInterval(home, 20);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    setenv("QUILLON_HOME", home.root.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    bool ok = true;
    {
        FamilyLibraries libraries;
        // Firebird first: the raw table in a file of its own beside the repository.
        const std::string rawFile = home.root + "demo/RAW.FDB";
        error = benchinsert::CreateFirebirdDemoFile(rawFile, kRawTable);
        std::unique_ptr<benchinsert::Inserter> fbRaw =
            error.empty() ? benchinsert::OpenRawFirebird(rawFile, kRawTable, &error) : nullptr;
        TfrmMain window;
        window.SetConfirmExit(false);
        window.show();
        window.Core().CancelAutoStart();  // the rounds start the channel themselves
        int nextLine = 0, fileNo = 0;
        if (o.only.empty() || o.only == "firebird") {
            if (!fbRaw) {
                std::fprintf(stderr, "firebird: raw insert failed: %s\n", error.c_str());
                ok = false;
            } else {
                ok = Rounds(o, home, window, *fbRaw, "firebird", nextLine, fileNo) && ok;
            }
        }
        fbRaw.reset();
        if (o.only.empty() || o.only == "mariadb") {
            const auto admin = benchinsert::TestServer();
            if (!admin) {
                std::printf("mariadb: skipped (QUILLON_TEST_MYSQL is not set)\n");
            } else {
                benchinsert::MariaDbServer server = *admin;
                server.schema = "quillon_e2e_window_" + std::to_string(getpid());
                error = benchinsert::MariaDbStatement(*admin, "CREATE DATABASE " + server.schema);
                if (error.empty())
                    error = benchinsert::MariaDbStatement(
                        server,
                        "CREATE TABLE MEASUREMENT (MEASURED_AT DATETIME, CHANNEL VARCHAR(32), FREQUENCY_HZ DOUBLE, "
                        "LEVEL_DBM DOUBLE, SUPPLY_V DOUBLE)");
                if (error.empty())
                    error = benchinsert::MariaDbStatement(server, benchinsert::MariaDbDemoTableSql(kRawTable));
                if (error.empty()) error = UseMariaDbRepository(home, server);
                std::unique_ptr<benchinsert::Inserter> myRaw =
                    error.empty() ? benchinsert::OpenRawMariaDb(server, kRawTable, &error) : nullptr;
                if (!myRaw) {
                    std::fprintf(stderr, "mariadb: %s\n", error.c_str());
                    ok = false;
                } else {
                    window.LoadSettings(false);
                    ok = Rounds(o, home, window, *myRaw, "mariadb", nextLine, fileNo) && ok;
                }
                myRaw.reset();
                benchinsert::MariaDbStatement(*admin, "DROP DATABASE IF EXISTS " + server.schema);
            }
        }
        if (o.floodSeconds > 0) {
            Flood(window, o.floodSeconds, 1);
            Flood(window, o.floodSeconds, 10);
            DirectCost(window);
        }
        window.close();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return ok ? 0 : 1;
}

}  // namespace benche2e
