/*
 * Builds one ChannelStatus per channel from its settings and a snapshot of its counters, then
 * renders that list three ways: a text line per channel, one compact JSON object, and a one-line
 * summary. CollectChannelStatus can also count the matching files in each scanned folder. It
 * checks that the folder is readable first, so an unreadable folder shows as -1 rather than as 0
 * files. The three renderers only read the collected structs, so one collected vector can feed all
 * of them.
 */
#include "ChannelStatus.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <ctime>

#include <unistd.h>

#include "ChannelObjList.h"
#include "FilePattern.h"
#include "MessageLine.h"

namespace quillon {

namespace {

const char* ActivityName(ChannelCounters::Activity activity) {
    switch (activity) {
        case ChannelCounters::Activity::Idle: return "idle";
        case ChannelCounters::Activity::Scanning: return "scanning";
        case ChannelCounters::Activity::Loading: return "loading";
        case ChannelCounters::Activity::Retrying: return "retrying";
    }
    // Any value the switch does not name is shown as idle.
    return "idle";
}

std::string LocalTime(int64_t seconds, const char* format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // strftime returns how many characters it wrote, or 0 when the text does not fit in 64 bytes,
    // so the string takes exactly that many and is empty in that case.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

std::string Plural(uint64_t n, const char* one, const char* many) {
    // For example, Plural(1, "file", "files") gives "1 file", while 0 or 2 give "0 files" or "2
    // files".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QJsonValue Time(int64_t seconds) {
    // Zero seconds becomes JSON null instead of the epoch, the same zero StatusSummary treats as
    // no last file.
    if (seconds == 0) return QJsonValue::Null;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
    // Turning the local time into a fixed offset from UTC makes the ISO text carry that offset
    // explicitly, such as +02:00.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

}  // namespace

std::vector<ChannelStatus> CollectChannelStatus(const TChannelObjList& channels, bool countWaiting) {
    std::vector<ChannelStatus> all;
    for (const auto& channel : channels) {
        ChannelStatus s;
        s.description = channel->Settings().Description;
        s.running = channel->Running();
        s.enabled = !channel->Settings().Disabled;
        s.counters = channel->Counters().Read();
        // Disabled wins over stopped, and only a running, enabled channel shows its counters'
        // activity.
        s.state = channel->Settings().Disabled ? "disabled" : !channel->Running() ? "stopped" : ActivityName(s.counters.activity);
        // Without counting, waitingFiles keeps its default 0, which the renderers show as 0 files
        // waiting, not as unreadable.
        if (!countWaiting) {
            all.push_back(std::move(s));
            continue;
        }
        // The same three name settings the channel matches files by, so the count covers only
        // files this channel would take.
        const std::string pattern =
            ChannelFilePattern(channel->Settings().FileNameStartsWith, channel->Settings().FileNameEndsWith, channel->Settings().FileExt);
        // MatchingFiles cannot tell an empty folder from one it cannot read.
        if (::access(channel->Settings().ScannedLocation.c_str(), R_OK | X_OK) != 0)
            s.waitingFiles = -1;
        else
            s.waitingFiles = static_cast<int64_t>(MatchingFiles(channel->Settings().ScannedLocation, pattern).size());
        // The file being loaded is not waiting any more (a claimed one was not listed).
        if (s.state == "loading" && s.waitingFiles > 0 && s.counters.file.rfind(channel->Settings().ScannedLocation, 0) == 0 &&
            ::access(s.counters.file.c_str(), F_OK) == 0)
            --s.waitingFiles;
        // Here a loading channel that listed 3 files, one of them its current file still inside
        // its scanned folder, reports 2. A current file outside the folder, or one already gone,
        // leaves 3.
        all.push_back(std::move(s));
    }
    return all;
}

std::string StatusText(const std::vector<ChannelStatus>& channels) {
    std::string text;
    for (const ChannelStatus& c : channels) {
        std::string line = "\"" + c.description + "\": " + c.state;
        // The file name appears only in the loading state, because the counters may still hold the
        // last file afterwards.
        if (c.state == "loading") line += " \"" + c.counters.file + "\"";
        line += "; " + Plural(c.counters.files, "file", "files") + ", " + Plural(c.counters.rows, "row", "rows") +
                " since start; " + Plural(c.counters.failedFiles, "failed file", "failed files") + "; ";
        // A negative count can only be the -1 of an unreadable folder, so it is worded instead of
        // counted.
        line += c.waitingFiles < 0 ? std::string("scanned folder unreadable")
                                   : Plural(static_cast<uint64_t>(c.waitingFiles), "file waiting", "files waiting");
        line += "; last error: ";
        // The format ends in a space, so the error text follows the time directly, as in "…
        // 14:02:11 disk full".
        line += c.counters.lastError.empty()
                    ? std::string("none")
                    : LocalTime(c.counters.lastErrorTime, "%Y-%m-%d %H:%M:%S ") + c.counters.lastError;
        text += OneLine(line) + "\n";
    }
    // With no channels the loop added nothing, so this is the whole answer.
    if (channels.empty()) text = "No channels.\n";
    return text;
}

std::string StatusJson(const std::vector<ChannelStatus>& channels) {
    QJsonArray list;
    for (const ChannelStatus& c : channels) {
        QJsonObject o;
        o["description"] = Utf8(c.description);
        o["state"] = Utf8(c.state);
        // The same rule as the text: a file name only while loading, otherwise null.
        o["file"] = c.state == "loading" ? QJsonValue(Utf8(c.counters.file)) : QJsonValue::Null;
        o["files"] = static_cast<qint64>(c.counters.files);
        o["lines"] = static_cast<qint64>(c.counters.lines);
        o["rows"] = static_cast<qint64>(c.counters.rows);
        o["failed_files"] = static_cast<qint64>(c.counters.failedFiles);
        // -1 (unreadable folder) becomes null, so JSON readers never see a negative count.
        o["waiting_files"] = c.waitingFiles < 0 ? QJsonValue::Null : QJsonValue(static_cast<qint64>(c.waitingFiles));
        o["last_file_time"] = Time(c.counters.lastFileTime);
        // An error is an object with its text and time, and the absence of one is null rather than
        // an empty object.
        if (c.counters.lastError.empty()) {
            o["last_error"] = QJsonValue::Null;
        } else {
            QJsonObject error;
            error["text"] = Utf8(c.counters.lastError);
            error["time"] = Time(c.counters.lastErrorTime);
            o["last_error"] = error;
        }
        list.append(o);
    }
    QJsonObject root;
    root["channels"] = list;
    // Compact JSON plus a newline keeps the whole answer on one line, like each line of
    // StatusText.
    return QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

std::string StatusSummary(const std::vector<ChannelStatus>& channels) {
    int running = 0, loading = 0;
    uint64_t rows = 0;
    int64_t lastFile = 0;
    for (const ChannelStatus& c : channels) {
        running += c.running ? 1 : 0;
        loading += c.state == "loading" ? 1 : 0;
        rows += c.counters.rows;
        // lastFile stays 0 when no channel has loaded a file, and then the summary leaves the time
        // out.
        lastFile = std::max(lastFile, c.counters.lastFileTime);
    }
    // Only exactly 1 gets the singular; for example "1 channel running, 0 loading, 5 rows, last
    // file 14:02:11".
    std::string text = std::to_string(running) + (running == 1 ? " channel running, " : " channels running, ") +
                       std::to_string(loading) + " loading, " + Plural(rows, "row", "rows");
    if (lastFile != 0) text += ", last file " + LocalTime(lastFile, "%H:%M:%S");
    return text;
}

}  // namespace quillon
