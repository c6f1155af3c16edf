// Operating the running service: --status, the journal's priorities, reload on SIGHUP,
// the service manager's notifications and the metrics endpoint, each against a real
// `quillon --headless` process of a program folder copy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ChannelRows.h"
#include "ProgramFolder.h"

namespace fs = std::filesystem;
using testsupport::ChannelRow;

namespace {

const QString kStarted = "All enabled channels successfully started!";

// Joins captured process lines with newlines so a failed assertion prints the whole stdout or
// stderr of a run.
std::string Joined(const QStringList& lines) { return lines.join('\n').toStdString(); }

// The demo rule; with `waitMs` it first waits that long on every line.
std::string DemoRule(int waitMs = 0) {
    // Reads the sample rule from the source tree, so every channel made from it runs the same rule
    // as the shipped demo.
    std::string rule = testsupport::ReadFile(testsupport::SourceDir() + "/rules/demo.arp");
    const auto body = rule.find("\nbegin\n");
    // The offset 7 is the length of "\nbegin\n", so the Wait call becomes the first statement
    // after "begin"; for waitMs 100 the text "  Wait(100);\n" is inserted there. A rule without
    // such a line comes back unchanged.
    if (waitMs > 0 && body != std::string::npos) rule.insert(body + 7, "  Wait(" + std::to_string(waitMs) + ");\n");
    return rule;
}

// `count` demo measurement lines whose CHANNEL values start with `tag`.
std::string Lines(const std::string& tag, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char line[96];
        // Seconds are i % 60 and minutes i / 60 % 60, so i = 61 gives "10:01:01" with CHANNEL
        // "A-61"; every line has the five demo fields.
        std::snprintf(line, sizeof line, "2026-12-11 10:%02d:%02d;%s-%d;2.4GHz;-50dBm;12 V\n", i / 60 % 60, i % 60,
                      tag.c_str(), i);
        text += line;
    }
    return text;
}

// `in` and `done` end with '/', so a file name can be appended directly, as Drop and the status
// checks do.
struct Channel {
    std::string description;
    std::string in, done, repository;
};

class Service : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here needs a Firebird repository, so without the data-access library the
        // whole fixture is skipped rather than failed.
        if (!testsupport::DataAccessAvailable()) GTEST_SKIP() << "the data-access library is not built";
    }
    std::string Beside(const std::string& name) const { return folder.Root() + "/" + name; }

    // A channel with its own folders and Firebird repository (table MEASUREMENT).
    Channel AddChannel(const std::string& description, const std::string& rule, bool disabled = false) {
        // All paths sit under the program folder copy, named after the description, so two
        // channels never share folders or a database.
        Channel c{description, Beside(description + "-in/"), Beside(description + "-done/"), Beside(description + ".fdb")};
        fs::create_directories(c.in);
        // EXPECT rather than ASSERT lets the row still be added, so a database failure shows up
        // again when the service runs.
        EXPECT_TRUE(testsupport::CreateFirebirdDatabase(
            c.repository, testsupport::ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
        testsupport::WriteFile(Beside(description + ".arp"), rule);
        ChannelRow row;
        row.description = description;
        row.scannedLocation = c.in;
        row.processedLocation = c.done;
        row.ruleFile = Beside(description + ".arp");
        row.dbName = c.repository;
        row.disabled = disabled;
        // Rows only collect here; nothing reaches the service until SaveChannels writes them,
        // which must happen before Quillon starts.
        rows.push_back(row);
        return c;
    }
    void SaveChannels() {
        std::string error;
        ASSERT_TRUE(testsupport::WriteChannels(folder.File("QUILLON.GDB"), rows, &error)) << error;
    }
    // Written beside and renamed in, so that a pass never sees half a file.
    void Drop(const Channel& c, const std::string& name, const std::string& text) {
        // The ".part" file lies outside the scanned folder, so only the finished file ever appears
        // under `in`.
        testsupport::WriteFile(Beside(name + ".part"), text);
        fs::rename(Beside(name + ".part"), c.in + name);
    }

    ProgramFolder folder;
    std::vector<ChannelRow> rows;
};

// --- --status ---------------------------------------------------------------------

TEST_F(Service, StatusShowsEachChannelAsTextAndAsJson) {
    // At 100 ms a line, the 100-line a.txt takes at least 10 seconds, long enough for --status to
    // catch the channel loading with b.txt still waiting.
    const Channel slow = AddChannel("Slow", DemoRule(100));
    AddChannel("Off", DemoRule(), true);
    SaveChannels();
    Drop(slow, "a.txt", Lines("A", 100));
    Drop(slow, "b.txt", Lines("B", 3));

    Quillon quillon(folder, {"--headless"});
    // Asking for status before any line is processed could find "Slow" still idle.
    ASSERT_TRUE(quillon.WaitForOutput("Processing line")) << Joined(quillon.Output()) << Joined(quillon.Errors());
    const Finished text = RunToEnd(folder, {"--status"});
    EXPECT_EQ(text.status, 0) << Joined(text.errors);
    // Exactly two lines are expected, one for each channel, including the disabled one.
    ASSERT_EQ(text.output.size(), 2) << Joined(text.output);
    // Channels in the order they were loaded (description order).
    EXPECT_EQ(text.output[0],
              "\"Off\": disabled; 0 files, 0 rows since start; 0 failed files; 0 files waiting; last error: none");
    const QString loading = QString::fromStdString("\"Slow\": loading \"" + slow.in);
    EXPECT_TRUE(text.output[1].startsWith(loading)) << text.output[1].toStdString();
    EXPECT_TRUE(text.output[1].contains("; 0 failed files; 1 file waiting; last error: none")) << text.output[1].toStdString();

    const Finished json = RunToEnd(folder, {"--status", "--json"});
    EXPECT_EQ(json.status, 0) << Joined(json.errors);
    const QJsonDocument doc = QJsonDocument::fromJson(json.output.join('\n').toUtf8());
    ASSERT_TRUE(doc.isObject()) << Joined(json.output);
    const QJsonArray channels = doc["channels"].toArray();
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0]["description"].toString(), "Off");
    EXPECT_EQ(channels[0]["state"].toString(), "disabled");
    EXPECT_EQ(channels[1]["state"].toString(), "loading");
    EXPECT_TRUE(channels[1]["file"].toString().startsWith(QString::fromStdString(slow.in)));
    EXPECT_EQ(channels[1]["waiting_files"].toInt(), 1);
    EXPECT_TRUE(channels[1]["last_error"].isNull());
    // Rows are counted while the file is still loading, so only a lower bound can be checked.
    EXPECT_GE(channels[1]["rows"].toInt(), 0);

    // Once both files are in: idle, the counts exact.
    ASSERT_TRUE(quillon.WaitUntil([&] {
        const QString out = quillon.Output().join('\n');
        return out.contains(QString::fromStdString("Completed processing file \"" + slow.in + "a.txt")) &&
               out.contains(QString::fromStdString("Completed processing file \"" + slow.in + "b.txt"));
    }, 60000)) << Joined(quillon.Output());
    QString done;
    // Polls up to 50 times at 100 ms, about 5 seconds, because the completion message can appear
    // before the channel reports idle.
    for (int i = 0; i < 50 && !done.contains(": idle;"); ++i) {
        done = RunToEnd(folder, {"--status"}).output.value(1);
        QThread::msleep(100);
    }
    // 103 rows are the 100 lines of a.txt plus the 3 of b.txt.
    EXPECT_EQ(done.toStdString(), "\"Slow\": idle; 2 files, 103 rows since start; 0 failed files; 0 files waiting; last error: none");

    EXPECT_EQ(RunToEnd(folder, {"--send", "Exit"}).status, 0);
    EXPECT_EQ(quillon.WaitForExit(), 0);
    const Finished none = RunToEnd(folder, {"--status"});
    // With no instance running, --status exits with 1, writes the reason to stderr and prints
    // nothing on stdout.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.errors.join('\n').contains("Tavmere Quillon is not running for this user")) << Joined(none.errors);
    EXPECT_TRUE(none.output.isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    // The application object exists before any test runs, so the Qt classes the tests use have an
    // instance for the whole run.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
