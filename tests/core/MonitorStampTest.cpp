// The monitor's time stamp is worked out once per second; it must still be the local time
// of the line, in the described form.
#include <gtest/gtest.h>

#include <QDateTime>
#include <string>
#include <vector>

#include "MonitorLog.h"

using namespace quillon;

namespace {

class RecordingView : public MonitorLog::View {
public:
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void Clear() override { lines.clear(); }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

std::string QtStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "  ";
}

}  // namespace

TEST(MonitorStamp, IsTheLocalTimeOfEachLine) {
    RecordingView view;
    MonitorLog log(view, "");
    // Lines over more than one second: the cached stamp must move on with the clock.
    std::string first;
    const QDateTime until = QDateTime::currentDateTime().addMSecs(1300);
    while (QDateTime::currentDateTime() < until) {
        const std::string before = QtStamp(QDateTime::currentDateTime());
        log.Add("x");
        const std::string after = QtStamp(QDateTime::currentDateTime());
        const std::string& line = view.lines.back();
        if (first.empty()) first = line;
        ASSERT_TRUE(line == before + "x" || line == after + "x") << line << " | " << before << " | " << after;
    }
    EXPECT_NE(first.substr(0, 19), view.lines.back().substr(0, 19));
}
