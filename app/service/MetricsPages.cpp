/*
 * Builds the two pages of the metrics endpoint from a snapshot of the channels' state: /metrics in
 * the Prometheus text format, made from a table of per-channel series followed by process figures
 * read from /proc, and /health, which lists the enabled channels that are not running.
 * MakeMetricsServer ties MetricsPage to a MetricsServer, whose state function is called again for
 * every request, so each page shows the state at that moment.
 */
#include "MetricsPages.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

namespace quillon {

namespace {

// A label value: backslash, double quote and line feed escaped.
std::string Label(const std::string& text) {
    std::string out;
    // Escaped as the Prometheus text format requires inside a quoted label: a description a"b
    // comes out as a\"b, so the quote no longer ends the label.
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// One metric family: its name, its TYPE and HELP text and how a channel's figure is read; the
// reader is a plain function pointer, so the table can be constexpr and its lambdas capture
// nothing.
struct Series {
    const char* name;
    const char* type;
    const char* help;
    double (*value)(const ChannelStatus&);
};

// The table's order is the order of the families on the page.
constexpr Series kChannelSeries[] = {
    {"quillon_files_total", "counter", "Files loaded and moved on since the channel was loaded.",
     [](const ChannelStatus& c) { return static_cast<double>(c.counters.files); }},
    {"quillon_lines_total", "counter", "Lines run through the channel's rule.",
     [](const ChannelStatus& c) { return static_cast<double>(c.counters.lines); }},
    {"quillon_rows_total", "counter", "Rows the channel's rule saved (with commit per file, once the file is committed).",
     [](const ChannelStatus& c) { return static_cast<double>(c.counters.rows); }},
    {"quillon_failed_files_total", "counter", "Files that failed.",
     [](const ChannelStatus& c) { return static_cast<double>(c.counters.failedFiles); }},
    {"quillon_waiting_files", "gauge", "Matching files in the scanned folder (-1: the folder cannot be read).",
     [](const ChannelStatus& c) { return static_cast<double>(c.waitingFiles); }},
    {"quillon_channel_up", "gauge", "1 while the channel runs.",
     [](const ChannelStatus& c) { return c.running ? 1.0 : 0.0; }},
    {"quillon_last_file_timestamp_seconds", "gauge", "When the channel last finished a file (0: not yet).",
     [](const ChannelStatus& c) { return static_cast<double>(c.counters.lastFileTime); }},
};

// The process's own figures from /proc: start time, resident memory, CPU seconds.
struct ProcessFigures {
    double startTime = 0, residentBytes = 0, cpuSeconds = 0;
};

ProcessFigures ReadProcess() {
    ProcessFigures f;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::ifstream statFile("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), {});
    // Fields after the command name (in parentheses, which may hold blanks).
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0, start = 0, rss = 0;
    // Counting from field 3: fields 14 and 15 are user and system CPU time in clock ticks, 22 the
    // start in ticks after boot, 24 the resident size in pages; nothing after 24 is read.
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
        if (i == 22) start = std::stod(field);
        if (i == 24) {
            rss = std::stod(field);
            break;
        }
    }
    double boot = 0;
    std::ifstream procStat("/proc/stat");
    // btime is the boot time in seconds since the epoch; the start time is boot plus start ticks
    // over the tick rate, e.g. 250000 ticks at 100 per second is 2500 seconds after boot.
    for (std::string key; procStat >> key;)
        if (key == "btime") {
            procStat >> boot;
            break;
        }
    f.cpuSeconds = (utime + stime) / tick;
    f.startTime = boot + start / tick;
    // Pages to bytes: 5000 pages of 4096 bytes give 20480000.
    f.residentBytes = rss * static_cast<double>(::sysconf(_SC_PAGESIZE));
    return f;
}

void Add(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

std::string MetricsText(const std::vector<ChannelStatus>& channels) {
    std::ostringstream out;
    // Fifteen significant digits keep counters and epoch times in plain digits: with the default
    // six, 1234567 would print as 1.23457e+06.
    out.precision(15);
    // Each family's HELP and TYPE lines come once, followed by one sample per channel, so all
    // samples of a name stay together.
    for (const Series& s : kChannelSeries) {
        Add(out, s.name, s.type, s.help);
        for (const ChannelStatus& c : channels)
            out << s.name << "{channel=\"" << Label(c.description) << "\"} " << s.value(c) << '\n';
    }
    const ProcessFigures p = ReadProcess();
    Add(out, "process_start_time_seconds", "gauge", "Start time of the process since the epoch, in seconds.");
    out << "process_start_time_seconds " << p.startTime << '\n';
    Add(out, "process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    out << "process_resident_memory_bytes " << p.residentBytes << '\n';
    Add(out, "process_cpu_seconds_total", "counter", "User and system CPU time spent, in seconds.");
    out << "process_cpu_seconds_total " << p.cpuSeconds << '\n';
    return out.str();
}

bool Healthy(const std::vector<ChannelStatus>& channels, std::string& reasons) {
    reasons.clear();
    for (const ChannelStatus& c : channels) {
        // Disabled channels never count against health; with no channels at all the page is
        // healthy.
        if (!c.enabled || c.running) continue;
        reasons += "Channel \"" + c.description + "\" is not running";
        if (!c.counters.lastError.empty()) reasons += ": " + c.counters.lastError;
        reasons += "\n";
    }
    return reasons.empty();
}

MetricsServer::Page MetricsPage(const std::string& path, const std::vector<ChannelStatus>& channels) {
    if (path == "/metrics")
        return MetricsServer::Page{200, "text/plain; version=0.0.4; charset=utf-8", MetricsText(channels)};
    if (path == "/health") {
        std::string reasons;
        if (Healthy(channels, reasons)) return MetricsServer::Page{200, "text/plain; charset=utf-8", "OK\n"};
        return MetricsServer::Page{503, "text/plain; charset=utf-8", reasons};
    }
    return MetricsServer::Page{404, "text/plain; charset=utf-8", "Not found: /metrics and /health are served.\n"};
}

std::unique_ptr<MetricsEndpoint> MakeMetricsServer(ChannelStates states) {
    return std::make_unique<MetricsServer>(
        [states = std::move(states)](const std::string& path) { return MetricsPage(path, states()); });
}

}  // namespace quillon
