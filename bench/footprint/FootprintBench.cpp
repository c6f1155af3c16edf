// Footprint of the service form, a real `quillon --headless` process measured from /proc:
//
//   idle    10 channels (ScanInterval 1000) on empty folders, for --idle-s seconds (30)
//           once they have started: CPU % of one core (utime + stime of the process) and
//           wake-ups per second (voluntary and involuntary context switches of all its
//           threads). Goals: below 0.1 % CPU, at most 2 wake-ups per second per channel.
//   memory  one channel handed one generated file of --mb MiB (1024) of demo lines:
//           peak RSS (VmHWM) against the idle process (its VmHWM once its channel ran
//           idle for a few seconds). Goal: at most 64 MiB above it.
//
// The memory run uses an empty rule by default, so that it measures reading and splitting
// the file (a 1 GiB file through the demo rule into a database takes long); --rule demo
// runs the demo rule into the channel's Firebird repository instead, with "Commit per
// file" set (--per-row for one commit per row).
//
//   cmake --build <build> -j2 --target bench_footprint
//   <build>/bench_footprint [--only idle|memory] [--idle-s S] [--mb N] [--rule empty|demo]
//                           [--per-row] [--keep] [--program PATH]
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "BenchFolders.h"
#include "BenchHome.h"
#include "BenchOptions.h"
#include "DemoLines.h"
#include "HeadlessRun.h"

namespace fs = std::filesystem;
using namespace benche2e;

namespace {

constexpr int kIdleChannels = 10;
constexpr int kIdleIntervalMs = 1000;
constexpr double kIdleCpuGoal = 0.1;         // percent of one core
constexpr double kWakeupsPerChannelGoal = 2;  // per second
constexpr double kPeakAboveIdleGoalMiB = 64;

struct Options {
    std::string only;
    int idleS = 30;
    int mb = 1024;
    std::string rule = "empty";
    bool perRow = false;
    bool keep = false;
    std::string program;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    if (!ParseBenchOptions(argc, argv,
                           {{"--only", &o.only}, {"--idle-s", &o.idleS}, {"--mb", &o.mb}, {"--rule", &o.rule},
                            {"--per-row", &o.perRow}, {"--keep", &o.keep}, {"--program", &o.program}}))
        return false;
    return o.idleS > 0 && o.mb > 0 && (o.rule == "empty" || o.rule == "demo") &&
           (o.only.empty() || o.only == "idle" || o.only == "memory");
}


std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// CPU seconds (user + system) the process has used.
double CpuSeconds(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Context switches of all the process's threads so far: each is one time a thread went
// to sleep or was put aside, i.e. one wake-up.
long long ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::istringstream status(ReadText(tasks + "/" + entry->d_name + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
        }
    }
    closedir(dir);
    return total;
}

// A "Vm...:" value of /proc/<pid>/status in MiB, -1 when absent.
double StatusMiB(pid_t pid, const char* key) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;  // kB
    return -1;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

std::string Program(const Options& o) { return o.program.empty() ? ProgramFolder() + "/quillon" : o.program; }

bool RunIdle(const Options& o) {
    TempFolder folder("quillon-footprint", o.keep);
    BenchHome home;
    std::string error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
    if (error.empty()) error = SetScanInterval(home, kIdleIntervalMs);
    if (error.empty()) error = AddChannels(home, kIdleChannels - 1);
    // The demo channel's folder is emptied of its sample files.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.scanned, ec)) fs::remove(entry.path(), ec);
    HeadlessProcess program;
    if (error.empty()) error = program.Start(Program(o), home.root, home.root + "quillon.stderr");
    if (!error.empty()) {
        std::fprintf(stderr, "idle: %s\n", error.c_str());
        return false;
    }
    // The channels start two seconds after start-up; their first passes follow.
    Sleep(2.0 + 2.0 * kIdleIntervalMs / 1000.0);
    program.Drain();
    const pid_t pid = program.Pid();
    const double cpu0 = CpuSeconds(pid);
    const long long switches0 = ContextSwitches(pid);
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < o.idleS; ++s) {
        Sleep(1);
        program.Drain();
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds(pid) - cpu0;
    const long long switches = ContextSwitches(pid) - switches0;
    const int status = program.Stop();

    const double cpuPercent = 100.0 * cpu / elapsed;
    const double wakeups = static_cast<double>(switches) / elapsed;
    std::printf("idle: %d channels, ScanInterval %d ms, %.1f s measured, exit status %d\n", kIdleChannels,
                kIdleIntervalMs, elapsed, status);
    std::printf("idle_cpu_percent %.3f  goal < %.1f: %s\n", cpuPercent, kIdleCpuGoal,
                cpuPercent < kIdleCpuGoal ? "met" : "MISSED");
    std::printf("idle_wakeups_per_second %.1f  (%.2f per channel)  goal <= %.0f per channel: %s\n", wakeups,
                wakeups / kIdleChannels, kWakeupsPerChannelGoal,
                wakeups / kIdleChannels <= kWakeupsPerChannelGoal ? "met" : "MISSED");
    std::fflush(stdout);
    return status == 0;
}

// Writes about `mb` MiB of demo lines as one file into the scanned folder (renamed in
// whole). The number of lines written, -1 on failure.
long WriteBigFile(const std::string& folder, int mb) {
    const std::string path = folder + "big.txt", partial = path + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return -1;
    const long long target = static_cast<long long>(mb) << 20;
    long long written = 0;
    long lines = 0;
    std::string block;
    while (written < target) {
        block.clear();
        for (int i = 0; i < 4096; ++i) {
            block += DemoLine(static_cast<int>(lines++ % 2000000000));
            block += '\n';
        }
        std::fwrite(block.data(), 1, block.size(), out);
        written += static_cast<long long>(block.size());
    }
    if (std::fclose(out) != 0) return -1;
    if (std::rename(partial.c_str(), path.c_str()) != 0) return -1;
    return lines;
}

bool RunMemory(const Options& o) {
    TempFolder folder("quillon-footprint", o.keep);
    BenchHome home;
    std::string error = folder.Path().empty() ? "no temporary folder" : MakeBenchHome(folder.Path(), home);
    if (error.empty()) error = SetScanInterval(home, 100);
    if (error.empty() && o.rule == "empty") error = SetRule(home, "empty.arp", "begin\nend.\n");
    if (error.empty()) error = SetCommitPerFile(home, !o.perRow);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.scanned, ec)) fs::remove(entry.path(), ec);
    HeadlessProcess program;
    if (error.empty()) error = program.Start(Program(o), home.root, home.root + "quillon.stderr");
    if (!error.empty()) {
        std::fprintf(stderr, "memory: %s\n", error.c_str());
        return false;
    }
    Sleep(4);
    program.Drain();
    const pid_t pid = program.Pid();
    const double idleRss = StatusMiB(pid, "VmRSS:"), idlePeak = StatusMiB(pid, "VmHWM:");

    const auto w0 = std::chrono::steady_clock::now();
    const long lines = WriteBigFile(home.scanned, o.mb);
    const double writeS = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    if (lines < 0) {
        std::fprintf(stderr, "memory: cannot write the file into %s\n", home.scanned.c_str());
        program.Stop();
        return false;
    }
    const RoundFigures round = program.WaitForFiles(1, 3600);
    const double peak = StatusMiB(pid, "VmHWM:"), after = StatusMiB(pid, "VmRSS:");
    const int status = program.Stop();
    if (!round.ok) {
        std::fprintf(stderr, "memory: %s\n", round.error.c_str());
        return false;
    }
    const double above = peak - idlePeak;
    std::printf("memory: %d MiB file, %ld lines (written in %.1f s), rule %s, %s; road %.1f s (%.0f lines/s), "
                "exit status %d\n",
                o.mb, lines, writeS, o.rule.c_str(), o.perRow ? "one commit per row" : "commit per file",
                round.roadS, round.lines / round.roadS, status);
    std::printf("memory_idle_rss_mib %.1f  idle_peak_mib %.1f\n", idleRss, idlePeak);
    std::printf("memory_peak_rss_mib %.1f  rss_after_mib %.1f\n", peak, after);
    std::printf("memory_peak_above_idle_mib %.1f  goal <= %.0f: %s\n", above, kPeakAboveIdleGoalMiB,
                above <= kPeakAboveIdleGoalMiB ? "met" : "MISSED");
    std::fflush(stdout);
    return status == 0 && round.lines == lines;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: bench_footprint [--only idle|memory] [--idle-s S] [--mb N] [--rule empty|demo] "
                     "[--per-row] [--keep] [--program PATH]\n");
        return 2;
    }
    bool ok = true;
    if (o.only.empty() || o.only == "idle") ok = RunIdle(o) && ok;
    if (o.only.empty() || o.only == "memory") ok = RunMemory(o) && ok;
    return ok ? 0 : 1;
}
