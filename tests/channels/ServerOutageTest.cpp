// A test server (MariaDB, Firebird) stopped while a channel runs the demo rule into it,
// then started again: no input line may end without its row. This program stops the
// servers that other tests use, so ctest runs it alone; it always starts them again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ChannelKit.h"
#include "ScanControl.h"
#include "ServerControl.h"
#include "tvDaHeader.h"

using namespace quillon;

namespace {

bool Answers(const std::string& database, const std::string& user, const std::string& password) {
    const int32_t handle = tvDa::ConnectDB(database.c_str(), user.c_str(), password.c_str(), nullptr, 1);
    if (handle < 0) return false;
    tvDa::DisconnectDB(handle);
    return true;
}

// One file done before the stop, one interrupted, one not begun (the directory decides
// which is which). The slow rule takes about a second per file, and the stop is asked for
// a few lines into the second file. A server may take up to 10 s to stop, so the last
// file's lines are slower still (12 s in all): the worker is still inserting when the
// server goes, however long its stop takes, and the outage is always seen.
constexpr int kFiles = 3;
constexpr int kLinesPerFile = 40;
constexpr int kWaitPerLineMs = 25;
constexpr int kLastFileWaitPerLineMs = 300;

// The rule statement that makes each line slow, as said above.
std::string PauseStatement() {
    return "  if Pos(';F" + std::to_string(kFiles - 1) + ";', line_content) > 0 then Wait(" +
           std::to_string(kLastFileWaitPerLineMs) + ") else Wait(" + std::to_string(kWaitPerLineMs) + ");\n";
}

std::string FileName(int file) { return "f" + std::to_string(file) + ".txt"; }

// Line `line` of file `file`: its time stamp is unique within the file, its channel
// field names the file.
std::string OutageLine(int file, int line) {
    return "2026-12-11 1" + std::to_string(file) + ":" + std::to_string(10 + line / 60) + ":" +
           std::to_string(10 + line % 60) + ";F" + std::to_string(file) + ";2.4GHz;-50dbm;12 V";
}

// Every input file has reached the processed folder.
bool AllProcessed(ChannelFixture& f) {
    for (int file = 0; file < kFiles; ++file)
        if (!f.InProcessed(FileName(file))) return false;
    return true;
}

}  // namespace

// The guard of the fixture's server, none when test.sh did not name it and its folder.
std::optional<testsupport::ServerGuard> GuardOf(RepositoryKind kind) {
    if (kind == RepositoryKind::FirebirdServer) {
        const auto target = testsupport::TestFirebirdServer();
        if (!target || target->folder.empty()) return std::nullopt;
        return testsupport::ServerGuard::Firebird(*target);
    }
    const auto target = testsupport::TestMySql();
    const char* folder = std::getenv("QUILLON_TEST_MYSQL_DIR");
    if (!target || folder == nullptr || *folder == '\0') return std::nullopt;
    return testsupport::ServerGuard::MariaDb(*target, folder);
}

class ServerOutage : public testing::TestWithParam<RepositoryKind> {};

INSTANTIATE_TEST_SUITE_P(Server, ServerOutage,
                         testing::Values(RepositoryKind::MariaDb, RepositoryKind::FirebirdServer),
                         [](const testing::TestParamInfo<RepositoryKind>& info) {
                             return testing::PrintToString(info.param);
                         });

// The channel waits for its server while the file it was in stays; the other channel
// keeps running; once the server is back the file is read again from its first line.
TEST_P(ServerOutage, AFileWhoseRowFailedStaysAndIsLoadedWholeOnceTheServerIsBack) {
    if (!GuardOf(GetParam()))
        GTEST_SKIP() << "QUILLON_TEST_MYSQL(_DIR) and QUILLON_TEST_FIREBIRD(_DIR) name the test servers and "
                        "their folders (./test.sh sets them)";
    ChannelFixture f(GetParam());
    // Declared after the fixture: the server runs again before the fixture drops its schema.
    testsupport::ServerGuard server = std::move(*GuardOf(GetParam()));
    const auto answers = [&] { return Answers(f.repository, f.userName, f.password); };

    // A pause before each line's row.
    std::string slowRule = DemoRule();
    const size_t begin = slowRule.find("\nbegin");
    ASSERT_NE(begin, std::string::npos);
    slowRule.insert(slowRule.find('\n', begin + 1) + 1, PauseStatement());
    TChannelObj* channel = f.AddChannel("slow.arp", slowRule);
    // A second channel, idle, into the same server: it keeps running.
    TChannelObj* other = f.AddChannel("demo.arp", DemoRule());
    ChangeSettings(*other, [&](ChannelSettings& s) { s.ScannedLocation = f.dir.File("other/"); });
    mkdir(other->Settings().ScannedLocation.c_str(), 0777);
    for (int file = 0; file < kFiles; ++file) {
        std::string content;
        for (int line = 0; line < kLinesPerFile; ++line) content += OutageLine(file, line) + "\n";
        f.WriteInput(FileName(file), content);
    }
    ASSERT_TRUE(StartAllChannels(f.channels, f.host));
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") >= kLinesPerFile + 3; }));

    // Stopped on another thread: the worker goes on inserting (its flushes need this
    // thread) while the server shuts down under it.
    std::future<int> stopping = std::async(std::launch::async, [&] { return server.Stop(); });
    ASSERT_TRUE(f.WaitFor([&] { return stopping.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          30000));
    ASSERT_EQ(stopping.get(), 0);
    ASSERT_FALSE(answers()) << "the server did not stop";
    const std::string lost = "Channel \"" + channel->Settings().Description + "\" lost its repository: ";
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, lost) == 1; }, 30000));

    // Nothing stopped; the file under way stays where it was.
    EXPECT_TRUE(channel->Running());
    EXPECT_TRUE(other->Running());
    EXPECT_TRUE(f.host.stops.empty());
    EXPECT_EQ(f.LineIndex("Error while processing file \""), -1);
    EXPECT_FALSE(f.InProcessed(FileName(kFiles - 1)));

    ASSERT_EQ(server.Start(), 0);
    ASSERT_TRUE(answers()) << "the server did not start again";
    ASSERT_TRUE(f.WaitFor([&] { return AllProcessed(f); }, 90000));
    StopAllChannels(f.channels, f.host);
    channel->WaitForWorker();
    EXPECT_EQ(CountLines(f.host, lost), 1);
    EXPECT_EQ(CountLines(f.host, "Channel \"" + channel->Settings().Description + "\" reconnected."), 1);

    // Every line has its row; the interrupted file was loaded again from its first line,
    // per row keeping what it had saved before the outage (only that file has more).
    int repeated = 0;
    for (int file = 0; file < kFiles; ++file) {
        EXPECT_FALSE(f.InScanned(FileName(file)));
        const std::string where = " FROM MEASUREMENT WHERE CHANNEL = 'F" + std::to_string(file) + "'";
        EXPECT_EQ(f.QueryNumber("SELECT COUNT(DISTINCT MEASURED_AT) AS N" + where), kLinesPerFile) << FileName(file);
        const int64_t rows = f.QueryNumber("SELECT COUNT(*) AS N" + where);
        EXPECT_GE(rows, kLinesPerFile) << FileName(file);
        EXPECT_LT(rows, 2 * kLinesPerFile) << FileName(file);
        repeated += rows > kLinesPerFile;
    }
    EXPECT_LE(repeated, 1);
    EXPECT_TRUE(f.host.stops.empty());
}

// With commit per file the outage rolls the file back whatever the rule did with
// SaveResult's answer; the file is loaded once when the server is back.
TEST_P(ServerOutage, CommitPerFileLeavesNoPartialRowsEvenWhenTheRuleIgnoresSaveResult) {
    if (!GuardOf(GetParam()))
        GTEST_SKIP() << "QUILLON_TEST_MYSQL(_DIR) and QUILLON_TEST_FIREBIRD(_DIR) name the test servers and "
                        "their folders (./test.sh sets them)";
    ChannelFixture f(GetParam());
    testsupport::ServerGuard server = std::move(*GuardOf(GetParam()));
    const auto answers = [&] { return Answers(f.repository, f.userName, f.password); };

    // Saves every line and goes on whatever SaveResult answers.
    const std::string careless =
        "var\n  parts: variant;\nbegin\n" + PauseStatement() +
        "  parts := Split(line_content, ';');\n"
        "  SaveResult('MEASUREMENT', ['MEASURED_AT', 'CHANNEL', 'FREQUENCY_HZ', 'LEVEL_DBM', 'SUPPLY_V'],\n"
        "    [Trim(parts[0]), Trim(parts[1]), ParseToFloat(parts[2]), ParseToFloat(parts[3]), "
        "ParseToFloat(parts[4])]);\nend.\n";
    TChannelObj* channel = f.AddChannel("careless.arp", careless);
    ChangeSettings(*channel, [&](ChannelSettings& s) { s.Options.CommitPerFile = true; });
    for (int file = 0; file < kFiles; ++file) {
        std::string content;
        for (int line = 0; line < kLinesPerFile; ++line) content += OutageLine(file, line) + "\n";
        f.WriteInput(FileName(file), content);
    }
    testing::internal::CaptureStderr();  // the message boxes of the refused rows
    ASSERT_TRUE(StartAllChannels(f.channels, f.host));
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, "Processing line") >= kLinesPerFile + 3; }));
    std::future<int> stopping = std::async(std::launch::async, [&] { return server.Stop(); });
    ASSERT_TRUE(f.WaitFor([&] { return stopping.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          30000));
    ASSERT_EQ(stopping.get(), 0);
    const std::string lost = "Channel \"" + channel->Settings().Description + "\" lost its repository: ";
    ASSERT_TRUE(f.WaitFor([&] { return CountLines(f.host, lost) == 1; }, 30000));
    EXPECT_TRUE(f.host.stops.empty());
    EXPECT_FALSE(f.InProcessed(FileName(kFiles - 1)));

    ASSERT_EQ(server.Start(), 0);
    ASSERT_TRUE(answers()) << "the server did not start again";
    ASSERT_TRUE(f.WaitFor([&] { return AllProcessed(f); }, 90000));
    StopAllChannels(f.channels, f.host);
    channel->WaitForWorker();
    testing::internal::GetCapturedStderr();
    // No partial rows: each file's lines once.
    for (int file = 0; file < kFiles; ++file)
        EXPECT_EQ(f.QueryNumber("SELECT COUNT(*) AS N FROM MEASUREMENT WHERE CHANNEL = 'F" + std::to_string(file) + "'"),
                  kLinesPerFile)
            << FileName(file);
    EXPECT_TRUE(f.host.stops.empty());
}
