// One monitor message is one line, on the monitor and in its log file: a file name with a
// line break in it cannot forge a line of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MonitorLog.h"
#include "TestSupport.h"
#include "tvGnHeader.h"

using namespace quillon;

namespace {

class LineView : public MonitorLog::View {
public:
    int LineCount() const override { return static_cast<int>(lines.size()); }
    void Clear() override { lines.clear(); }
    void AppendLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(MonitorLine, LineBreaksInAMessageAreWrittenAsEscapes) {
    tvGn::Bind();
    testsupport::TempDir dir;
    LineView view;
    MonitorLog log(view, dir.File("Quillon.log"));
    log.SetLogEventsToFile(true);
    log.Add("Processing file \"/in/a\nProcessing line \"forged\"\r.txt\"");
    const std::string expected = "Processing file \"/in/a\\nProcessing line \"forged\"\\r.txt\"";
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_EQ(view.lines[0].substr(21), expected);
    std::ifstream in(dir.File("Quillon.log"), std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(written.find(expected), std::string::npos) << written;
    EXPECT_EQ(written.find('\r'), std::string::npos) << written;
}
