#include "MonitorLog.h"

#include <time.h>  // clock_gettime, tzset, localtime_r

#include "ExePath.h"
#include "MessageLine.h"
#include "tvGnHeader.h"

namespace quillon {

std::string MonitorLogFile() { return ExePath() + "Quillon.log"; }

MonitorLog::MonitorLog(View& view, std::string logFile)
    : view_(view), logFile_(std::move(logFile)) {}

const std::string& MonitorLog::StampNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != stampSecond_) {
        tzset();  // a changed time zone shows from the next second on
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        char text[64];
        const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S  ", &local);
        stamp_.assign(text, n);
        stampSecond_ = now.tv_sec;
    }
    return stamp_;
}

void MonitorLog::Add(const std::string& message) {
    // One message, one line. Most are one line as they stand and are not copied.
    std::string escaped;
    const bool plain = IsOneLine(message);
    if (!plain) escaped = OneLine(message);
    const std::string& text = plain ? message : escaped;
    if (view_.LineCount() >= kMaxLines) view_.Clear();
    view_.AppendMessage(StampNow(), text);
    if (logEventsToFile_) tvGn::AddLog(text, logFile_);
}

}  // namespace quillon
