// A rule the editor saves in UTF-16 (a file it read in UTF-16 is written back so) still
// runs: a channel starts with it and loads rows, and the dry run takes it too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ChannelKit.h"
#include "RuleFileText.h"
#include "RuleTools.h"

using namespace quillon;

namespace {

TEST(Utf16Rule, SavedByTheEditorStartsAChannelAndRunsInTheDryRun) {
    RuleFileForm form;
    form.encoding = RuleFileForm::Encoding::Utf16;
    const QByteArray saved = EncodeRuleFile(QString::fromStdString(DemoRule()), form);
    ASSERT_TRUE(saved.startsWith("\xFF\xFE"));

    ChannelFixture f;
    TChannelObj* channel = f.AddChannel("demo.arp", saved.toStdString());
    f.WriteInput("a.txt", DemoLine(1) + "\r\n" + DemoLine(2) + "\r\n");
    ASSERT_TRUE(channel->Start().Ok());
    ASSERT_TRUE(f.WaitFor([&] { return f.InProcessed("a.txt"); }));
    channel->Stop();
    channel->WaitForWorker();
    EXPECT_EQ(f.Rows(), 2);

    const std::string input = f.dir.File("sample.txt");
    std::ofstream(input, std::ios::binary) << DemoLine(3) << "\n";
    std::ostringstream out, err;
    EXPECT_EQ(DryRun(f.dir.File("demo.arp"), {input}, out, err), 0) << err.str();
    EXPECT_TRUE(out.str().starts_with("{\"table\":\"MEASUREMENT\"")) << out.str();
}

}  // namespace
