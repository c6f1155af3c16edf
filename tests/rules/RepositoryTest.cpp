// SaveResult writing real rows into a Firebird file through a channel's per-row sink, with
// the demo rule, and the demo rule refusing to go on when a row is not saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "FileRowSink.h"
#include "RulesKit.h"
#include "TestSupport.h"
#include "TextFileLines.h"
#include "tvDaHeader.h"

using testsupport::RecordingChannel;
using namespace quillon;

namespace {

// CHANNEL is limited to 20 characters, which the refused-row test depends on; NOTE holds free text
// for the binding test.
const char* kSchema =
    "CREATE TABLE MEASUREMENT (MEASURED_AT TIMESTAMP, CHANNEL VARCHAR(20), FREQUENCY_HZ DOUBLE PRECISION, "
    "LEVEL_DBM DOUBLE PRECISION, SUPPLY_V DOUBLE PRECISION);\n"
    "CREATE TABLE NOTE (TXT VARCHAR(200));\n";

class Repository : public testing::Test {
protected:
    void SetUp() override {
        database_ = dir_.File("repository.fdb");
        ASSERT_TRUE(testsupport::CreateFirebirdDatabase(database_, kSchema));
        // A negative handle means the connection failed; TearDown checks for it before
        // disconnecting.
        handle_ = tvDa::ConnectDB(database_.c_str(), "SYSDBA", "plumtrees", nullptr, 1);
        ASSERT_GE(handle_, 0);
        // Messages and alerts raised while a rule runs go to channel_, which the tests then
        // inspect.
        executor_.Init(handle_, &channel_);
        sink_ = std::make_unique<PerRowSink>(handle_);
        // The executor keeps only a pointer; sink_ owns the sink and must stay alive for as long
        // as rules run.
        executor_.SetRowSink(sink_.get());
    }
    void TearDown() override {
        if (handle_ >= 0) tvDa::DisconnectDB(handle_);
    }

    // The rows of `sql`, each as its fields' texts joined with "|".
    std::vector<std::string> Rows(const char* sql) {
        std::vector<std::string> rows;
        TvDataSet* data = nullptr;
        EXPECT_GE(tvDa::QueryRecords(handle_, sql, &data), 0) << sql;
        // A failed query leaves `data` null and returns no rows; the EXPECT above has already
        // reported it.
        if (data == nullptr) return rows;
        for (data->First(); !data->Eof(); data->Next()) {
            std::string row;
            for (int32_t i = 0; i < data->FieldCount(); ++i) {
                const char* text = nullptr;
                data->FieldTextAt(i, &text);
                // A null field text becomes empty, so a row reads, for example,
                // "CH01|2400000000|-50|12|10".
                row += (i > 0 ? "|" : "") + std::string(text != nullptr ? text : "");
            }
            rows.push_back(row);
        }
        tvDa::FreeDataSet(data);
        return rows;
    }

    // The demo rule of `file` (rules/), in the syntax of its extension.
    std::string DemoRule(const std::string& file) {
        // The syntax is set from the file's extension before its text is read, so the executor
        // parses each demo rule in the right language.
        EXPECT_TRUE(executor_.SetSyntaxFromRuleFile(file));
        return RuleTextFromLines(SplitTextLines(testsupport::ReadFile(testsupport::SourceFile("rules/" + file))));
    }

    testsupport::TempDir dir_;
    std::string database_;
    int32_t handle_ = -1;
    TdmScriptExecutor executor_;
    RecordingChannel channel_;
    // SaveResult's rows go into the repository one at a time, as a channel's file sends them.
    std::unique_ptr<PerRowSink> sink_;
};

TEST_F(Repository, DemoRulesSaveRealRows) {
    const char* files[] = {"demo.arp", "demo.arc", "demo.arb"};
    for (const char* file : files) {
        const std::string rule = DemoRule(file);
        // Each call saves one row, so the three syntaxes should leave three identical rows.
        const Status ran = executor_.Execute(rule, "2026-12-11 10:00:00;CH01;2.4GHz;-50dbm;12 V", true);
        ASSERT_TRUE(ran.Ok()) << file << ": " << ran.text << " at " << ran.line << ":" << ran.character;
    }
    const std::vector<std::string> rows =
        Rows("SELECT CHANNEL, FREQUENCY_HZ, LEVEL_DBM, SUPPLY_V, EXTRACT(HOUR FROM MEASURED_AT) FROM MEASUREMENT");
    ASSERT_EQ(rows.size(), 3u);
    // "2.4GHz" is stored as 2400000000 Hz, "-50dbm" as -50 and "12 V" as 12, and the hour of the
    // timestamp is 10.
    for (const std::string& row : rows) EXPECT_EQ(row, "CH01|2400000000|-50|12|10");
    // A successful save shows nothing on the monitor.
    EXPECT_TRUE(channel_.shown.empty());
}

TEST_F(Repository, TextsAreBoundAsTheyAre) {
    testsupport::RunRule(executor_, "PascalScript",
                       "begin if not SaveResult('NOTE', ['TXT'], [line_content]) then LogEvent('no'); end.",
                       {"it's \"quoted\"; -- not SQL", "x'); DROP TABLE NOTE; --"});
    EXPECT_EQ(Rows("SELECT TXT FROM NOTE"),
              (std::vector<std::string>{"it's \"quoted\"; -- not SQL", "x'); DROP TABLE NOTE; --"}));
}

TEST_F(Repository, RowTheDatabaseRefusesIsReportedAndStopsTheDemoRule) {
    const std::string rule = DemoRule("demo.arp");
    // CHANNEL holds at most 20 characters.
    const Status e = executor_.Execute(rule, "2026-12-11 10:00:00;CHANNEL-NAME-FAR-TOO-LONG;1;2;3", true);
    if (e.Ok()) {
        ADD_FAILURE() << "the demo rule went on";
    } else {
        EXPECT_NE(e.text.find("Row not saved"), std::string::npos) << e.text;
    }
    const std::string boxes = channel_.Alerts();
    const std::string message =
        "Error occurred while saving data [MEASURED_AT,CHANNEL,FREQUENCY_HZ,LEVEL_DBM,SUPPLY_V] "
        "[2026-12-11 10:00:00,CHANNEL-NAME-FAR-TOO-LONG,1,2,3]!";
    // The database's reason follows the message on the monitor.
    ASSERT_EQ(channel_.shown.size(), 2u);
    EXPECT_EQ(channel_.shown[0], message);
    // The second monitor line carries the database's own reason, prefixed "Reason: ".
    EXPECT_EQ(channel_.shown[1].rfind("Reason: ", 0), 0u) << channel_.shown[1];
    EXPECT_NE(channel_.shown[1].find("string right truncation"), std::string::npos) << channel_.shown[1];
    // The alert: the message, then the database's reason as its second line.
    EXPECT_NE(boxes.find(message), std::string::npos) << boxes;
    // The reason is searched for only after the message, so it must come after it in the alert.
    EXPECT_NE(boxes.find("string right truncation", boxes.find(message)), std::string::npos) << boxes;
    // A refused row leaves nothing behind in the table.
    EXPECT_TRUE(Rows("SELECT CHANNEL FROM MEASUREMENT").empty());
}

TEST_F(Repository, MissingTableIsReportedWithTheDatabasesReason) {
    testsupport::RunRule(executor_, "PascalScript",
                       "begin if SaveResult('NO_SUCH_TABLE', ['A'], [1]) then LogEvent('saved'); end.", {"x"});
    const std::string boxes = channel_.Alerts();
    const std::string message = "Error occurred while saving data [A] [1]!";
    ASSERT_EQ(channel_.shown.size(), 2u);
    EXPECT_EQ(channel_.shown[0], message);
    EXPECT_NE(channel_.shown[1].find("NO_SUCH_TABLE"), std::string::npos) << channel_.shown[1];
    // In the alert, the message and the database's reason are separated by CRLF.
    EXPECT_NE(boxes.find(message + "\r\nDynamic SQL Error"), std::string::npos) << boxes;
    EXPECT_NE(boxes.find("NO_SUCH_TABLE", boxes.find(message)), std::string::npos) << boxes;
}

// What a rule saves reaches each database as the text it is: a UTF-8 column holds it
// exactly, a latin1 column refuses what latin1 lacks with the server's reason, and a NUL
// in a value refuses the row naming the field. Against a Firebird file, the test Firebird
// server and the test MariaDB server.
TEST(RepositoryTexts, SavedTextsReachEveryDatabaseUnchangedOrAreRefused) {
    struct Target {
        std::string name, database, user, password;
        bool firebird;
    };
    testsupport::TempDir dir;
    const char* firebirdSchema =
        "CREATE TABLE TEXTS (ID INTEGER, U VARCHAR(100) CHARACTER SET UTF8, L VARCHAR(100) CHARACTER SET ISO8859_1);\n";
    std::vector<Target> targets;
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(dir.File("file.fdb"), firebirdSchema));
    targets.push_back({"Firebird file", dir.File("file.fdb"), "SYSDBA", "plumtrees", true});
    // The server targets are optional; without them only the Firebird file is checked.
    if (const auto fb = testsupport::TestFirebirdServer()) {
        ASSERT_TRUE(testsupport::CreateFirebirdDatabase(dir.File("served.fdb"), firebirdSchema));
        targets.push_back({"Firebird server", fb->Database(dir.File("served.fdb")), fb->user, fb->password, true});
    }
    if (const auto my = testsupport::TestMySql())
        targets.push_back({"MariaDB server", my->database, my->user, my->password, false});
    if (targets.size() < 3) std::printf("Only %zu of the 3 databases: ./test.sh starts the servers\n", targets.size());

    // On the shared MariaDB server, the process id keeps concurrent runs from using the same
    // table; the Firebird targets use their own files and the fixed name TEXTS.
    const std::string table = "TEXTS_" + std::to_string(::getpid());
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        const int32_t h = tvDa::ConnectDB(t.database.c_str(), t.user.c_str(), t.password.c_str(), nullptr, 1);
        ASSERT_GE(h, 0) << tvDa::LastErrorText(-1);
        const std::string name = t.firebird ? "TEXTS" : table;
        if (!t.firebird) {
            // Drops any table left behind by an earlier aborted run with the same id.
            ASSERT_GE(tvDa::UpdateRecords(h, ("DROP TABLE IF EXISTS " + name).c_str()), 0);
            ASSERT_GE(tvDa::UpdateRecords(h, ("CREATE TABLE " + name +
                                              " (ID INTEGER, U VARCHAR(100) CHARACTER SET utf8mb4, L VARCHAR(100) "
                                              "CHARACTER SET latin1) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")
                                                 .c_str()),
                      0);
        }
        TdmScriptExecutor executor;
        RecordingChannel channel;
        executor.Init(h, &channel);
        PerRowSink sink(h);
        executor.SetRowSink(&sink);
        // n keeps its value from one line to the next, so line "U" saves row 1 into U, and line
        // "L" saves row 2 into L with characters latin1 lacks, which the database refuses.
        testsupport::RunRule(executor, "PascalScript",
                           "var n: integer;\n"
                           "begin\n"
                           "  n := n + 1;\n"
                           "  if not SaveResult('" + name + "', ['ID', line_content], [n, '\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E']) then\n"
                           "    LogEvent('refused ' + IntToStr(n));\n"
                           "end.",
                           {"U", "L"});
        // Row 3 uses only characters latin1 has and is saved; row 4 holds a NUL and is refused.
        testsupport::RunRule(executor, "PascalScript",
                           "begin\n"
                           "  if not SaveResult('" + name + "', ['ID', 'L'], [3, 'caf\xC3\xA9 \xC2\xB5']) then LogEvent('refused 3');\n"
                           "  if not SaveResult('" + name + "', ['ID', 'U'], [4, 'a' + #0 + 'b']) then LogEvent('refused 4');\n"
                           "end.",
                           {"x"});
        TvDataSet* data = nullptr;
        // Only rows 1 and 3 are saved, so the query returns exactly two rows.
        ASSERT_EQ(tvDa::QueryRecords(h, ("SELECT ID, U, L FROM " + name + " ORDER BY ID").c_str(), &data), 2);
        data->First();
        const char* text = nullptr;
        data->FieldAsText("U", &text);
        EXPECT_EQ(std::string(text ? text : ""), "\xC2\xB5\xE2\x82\xAC\xF0\x9D\x84\x9E");  // µ€𝄞
        data->Next();
        data->FieldAsText("L", &text);
        EXPECT_EQ(std::string(text ? text : ""), "caf\xC3\xA9 \xC2\xB5");
        tvDa::FreeDataSet(data);
        // Row 2 (µ€𝄞 into latin1): the failure message, the server's reason, the rule's own line.
        ASSERT_EQ(channel.shown.size(), 5u);
        EXPECT_EQ(channel.shown[0].rfind("Error occurred while saving data [ID,L] [2,", 0), 0u) << channel.shown[0];
        EXPECT_NE(channel.shown[1].find(t.firebird ? "transliterate" : "Incorrect string value"), std::string::npos)
            << channel.shown[1];
        EXPECT_EQ(channel.shown[2], "refused 2");
        // Row 4: a NUL in a value, refused before it reaches the database.
        EXPECT_EQ(channel.shown[3], "The value of field \"U\" of table \"" + name +
                                        "\" holds a NUL byte; the row was not saved!");
        EXPECT_EQ(channel.shown[4], "refused 4");
        // The MariaDB table is removed so the shared server keeps no test tables; Firebird's table
        // goes with its file.
        if (!t.firebird) tvDa::UpdateRecords(h, ("DROP TABLE " + name).c_str());
        tvDa::DisconnectDB(h);
    }
}

}  // namespace
