// The monitor's lines: time stamp, the 5000-line limit and the optional monitor log file.
// The window shows the lines in its memo, the headless runner on standard output.
#pragma once

#include <ctime>
#include <string>

namespace quillon {

// ExePath() + "Quillon.log": the file the monitor's texts go to while LogEventsToFile is set.
std::string MonitorLogFile();

class MonitorLog {
public:
    // The monitor is cleared before a line is added once it holds this many lines.
    static constexpr int kMaxLines = 5000;

    // Where the lines are shown.
    class View {
    public:
        virtual ~View() = default;
        virtual int LineCount() const = 0;
        virtual void Clear() = 0;
        virtual void AppendLine(const std::string& line) = 0;
        // One message: its time stamp ("yyyy-mm-dd hh:nn:ss  ") and its text, on one line.
        // A view that writes elsewhere than a screen (the journal) may drop the stamp.
        virtual void AppendMessage(const std::string& stamp, const std::string& text) {
            std::string line;
            line.reserve(stamp.size() + text.size());
            line += stamp;
            line += text;
            AppendLine(line);
        }
    };

    // `logFile` receives the bare texts while LogEventsToFile is set.
    MonitorLog(View& view, std::string logFile);

    // Clears a full view, appends "yyyy-mm-dd hh:nn:ss  " + text and, when
    // LogEventsToFile is set, appends the bare text to the log file.
    void Add(const std::string& text);

    bool LogEventsToFile() const { return logEventsToFile_; }
    void SetLogEventsToFile(bool on) { logEventsToFile_ = on; }
    const std::string& LogFile() const { return logFile_; }

private:
    // "yyyy-mm-dd hh:nn:ss  " for now. A busy channel adds thousands of lines a second:
    // the local time is worked out once per second, not once per line.
    const std::string& StampNow();

    View& view_;
    std::time_t stampSecond_ = -1;
    std::string stamp_;
    std::string logFile_;
    bool logEventsToFile_ = false;
};

}  // namespace quillon
