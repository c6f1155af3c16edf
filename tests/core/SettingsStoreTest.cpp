// The settings store against a real settings database in a temporary program folder
// (QUILLON_HOME): loading both channel lists, the texts a save stores, the all-or-nothing
// save, the INI options and the autostart entry.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelSettingsList.h"
#include "ExePath.h"
#include "ProgramFrontEnd.h"
#include "ProgramHome.h"
#include "ScanControl.h"
#include "SettingsStore.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

using Row = std::map<std::string, std::string>;

// Column order as StoreRow inserts and StoredRows reads; DESCRIPTION is the only column without a
// default in StoreRow.
const std::vector<std::string> kColumns = {
    "ID",        "DESCRIPTION",   "SCANNED_LOCATION", "PROCESSED_LOCATION", "FILE_EXTENSION", "FILE_NAME_STARTS_WITH",
    "FILE_NAME_ENDS_WITH", "DISABLED", "SCAN_INTERVAL", "LOGGED", "RULE_FILE", "DB_TYPE", "DB_SERVER_NAME",
    "DB_NAME",   "DB_USER_NAME",  "DB_PASSWORD"};

// The whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The host and front end the store talks to, with the shared Start and Stop actions.
class TestWindow : public IChannelHost, public ProgramFrontEnd {
public:
    // Log lines from the store and the channels are kept, so tests can check their order and look
    // for messages.
    void LogMessage(const std::string& text) override { lines.push_back(text); }
    // Stop and Start act on the live list with this window as host, as the program's own actions
    // would.
    void StopAll(StopCause) override { StopAllChannels(live_, *this); }
    std::string SettingsDatabasePath() const override { return SettingsDBPath(); }
    TChannelObjList& LiveChannels() { return live_; }
    ChannelSettingsList& EditChannels() { return edit_; }
    void StartAction() override { StartAllChannels(live_, *this); }
    void ShowFailure(const Status& status) override { tvGn::ShowMsg(status.text, tvMsgError, tvBtnOK, 0); }
    // Records the options the store hands to the front end and whether they came with a reload, so
    // tests read back what a save or load produced.
    void ShowOptions(const SystemOptions& options, bool reload) override {
        shown = options;
        shownReload = reload;
    }
    bool HasLine(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;
    SystemOptions shown;
    bool shownReload = false;

private:
    // live_ holds the channel objects that run, edit_ the copies the console edits; the store
    // fills both on load and saves from edit_.
    TChannelObjList live_;
    ChannelSettingsList edit_;
};

// A fresh settings database in the program folder for each test, the window and the store
// on it, and a connection of the test's own to look at the table.
class SettingsStoreTest : public testing::Test {
protected:
    // The settings database, the INI file and the autostart folder in the program folder are
    // removed so no test sees what an earlier one saved.
    void SetUp() override {
        fs::remove(SettingsDBPath());
        fs::remove(ExePath() + IniFileName);
        fs::remove_all(ExePath() + "autostart");
        ASSERT_TRUE(testsupport::CreateSettingsDatabase(SettingsDBPath()));
        // A failed ASSERT inside Open only leaves Open, but gtest still skips the test body after
        // a fatal failure during SetUp.
        Open();
    }
    void TearDown() override { Close(); }
    // Every connection to the file is closed: the in-process engine keeps a file open as
    // long as one is, and would go on showing a removed file's contents.
    void Close() {
        store.reset();
        if (peek_ >= 0) tvDa::DisconnectDB(peek_);
        // -1 marks no peek connection, so a second Close does nothing.
        peek_ = -1;
    }
    void Open() {
        // The window serves as both host and front end.
        store = std::make_unique<SettingsStore>(window, window, window.LiveChannels(), window.EditChannels());
        ASSERT_TRUE(store->OpenSettingsDatabase(nullptr));
        // The test's own connection, with the settings user and password, inserts and reads rows
        // behind the store's back.
        peek_ = tvDa::ConnectDB(SettingsDBPath().c_str(), kSettingsDBUser, kSettingsDBPassword, nullptr, 1);
        ASSERT_GE(peek_, 0);
    }

    // Stores a row as an earlier save would have; unnamed columns get plain defaults.
    void StoreRow(Row row) {
        // ID 1 and an embedded Firebird repository are the defaults; tests that store two rows
        // give each its own ID.
        const Row defaults = {{"ID", "1"},           {"SCANNED_LOCATION", "/in/"},  {"PROCESSED_LOCATION", "/done/"},
                              {"FILE_EXTENSION", ".txt"}, {"FILE_NAME_STARTS_WITH", ""}, {"FILE_NAME_ENDS_WITH", ""},
                              {"DISABLED", "0"},     {"SCAN_INTERVAL", "1000"},     {"LOGGED", "0"},
                              {"RULE_FILE", "/r.arp"}, {"DB_TYPE", "Firebird"},      {"DB_SERVER_NAME", "embedded"},
                              {"DB_NAME", "/repo.fdb"}, {"DB_USER_NAME", "SYSDBA"},   {"DB_PASSWORD", ""}};
        // std::map::insert keeps keys already present, so the caller's values win over the
        // defaults.
        row.insert(defaults.begin(), defaults.end());
        std::vector<std::string> values;
        // at() throws std::out_of_range for a column with neither a value nor a default, which
        // here can only be DESCRIPTION.
        for (const std::string& column : kColumns) values.push_back(row.at(column));
        // InsertRecord is expected to report one row inserted.
        ASSERT_EQ(tvDa::InsertRecord(peek_, "CHANNEL_SETTING", kColumns, values), 1);
    }

    // The table as stored, ordered by ID, every column as text ("<null>" for NULL).
    std::vector<Row> StoredRows() {
        std::vector<Row> rows;
        TvDataSet* data = nullptr;
        // A failed query or a missing data set gives an empty list, the same as an empty table.
        if (tvDa::QueryRecords(peek_, "SELECT * FROM CHANNEL_SETTING ORDER BY ID", &data) < 0 || data == nullptr)
            return rows;
        for (data->First(); !data->Eof(); data->Next()) {
            Row row;
            for (const std::string& column : kColumns) {
                const char* value = nullptr;
                // FieldAsText answers 1 when the field holds a value; any other answer is recorded
                // as <null>, so NULL and empty text stay apart.
                row[column] = data->FieldAsText(column.c_str(), &value) == 1 ? value : "<null>";
            }
            rows.push_back(row);
        }
        tvDa::FreeDataSet(data);
        return rows;
    }

    // Places and rule file are built from the description, so rows differ by their description
    // alone.
    static ChannelSettings RowSettings(const std::string& description) {
        ChannelSettings settings;
        settings.Description = description;
        settings.ScannedLocation = "/data/" + description + "/";
        settings.ProcessedLocation = "/data/" + description + "/done/";
        settings.FileExt = ".csv";
        settings.RuleFile = "/rules/" + description + ".arp";
        settings.DBType = "MySQL";
        settings.DBServerName = "127.0.0.1/3306";
        settings.DBName = "plant";
        settings.DBUserName = "loader";
        return settings;
    }

    // Runs a save with stderr captured (the boxes go there without a window application).
    SettingsStore::SaveResult Save(const SystemOptions& options, const std::string& confirm, std::string* shown) {
        testing::internal::CaptureStderr();
        // The box texts written during the save come back through shown for the tests to search.
        const SettingsStore::SaveResult result = store->Save(options, confirm);
        *shown = testing::internal::GetCapturedStderr();
        return result;
    }

    // The entry lands in the user's config folder (XDG_CONFIG_HOME, the program home's own).
    static std::string AutostartEntry() {
        // Built from XDG_CONFIG_HOME and RunAtStartupName; tests check its contents and whether it
        // exists.
        return std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/" + RunAtStartupName + ".desktop";
    }

    TestWindow window;
    std::unique_ptr<SettingsStore> store;

private:
    int32_t peek_ = -1;
};

// B is stored with ID 1 and A with ID 2, so the test shows that loading sorts by description and
// numbers channels from 0.
TEST_F(SettingsStoreTest, LoadsInDescriptionOrderIntoBothListsWithIdsFromZero) {
    // The password is stored enciphered, as a save leaves it; the load must give back the plain
    // text.
    StoreRow({{"ID", "1"}, {"DESCRIPTION", "B"}, {"DISABLED", "2"}, {"LOGGED", "1"}, {"SCAN_INTERVAL", "250"},
              {"DB_PASSWORD", *tvSc::Encrypt("s3cret")}});
    StoreRow({{"ID", "2"}, {"DESCRIPTION", "A"}, {"DISABLED", "1"}, {"LOGGED", "2"}, {"FILE_NAME_STARTS_WITH", "m_"},
              {"FILE_NAME_ENDS_WITH", "_x"}});
    store->LoadSettings(false);

    TChannelObjList& live = window.LiveChannels();
    ChannelSettingsList& edit = window.EditChannels();
    ASSERT_EQ(live.Count(), 2);
    ASSERT_EQ(edit.Count(), 2);
    const TChannelObj& a = *live.Items(0);
    const TChannelObj& b = *live.Items(1);
    EXPECT_EQ(a.Settings().Description, "A");
    EXPECT_EQ(a.Settings().ChannelID, 0);
    // A has DISABLED 1 and LOGGED 2, B has DISABLED 2 and LOGGED 1: a stored 2 counts as false.
    EXPECT_TRUE(a.Settings().Disabled);
    EXPECT_FALSE(a.Settings().Logged) << "only 1 counts as true";
    EXPECT_EQ(a.Settings().FileNameStartsWith, "m_");
    EXPECT_EQ(a.Settings().FileNameEndsWith, "_x");
    EXPECT_EQ(b.Settings().Description, "B");
    EXPECT_EQ(b.Settings().ChannelID, 1);
    EXPECT_FALSE(b.Settings().Disabled) << "only 1 counts as true";
    EXPECT_TRUE(b.Settings().Logged);
    EXPECT_EQ(b.Settings().ScanInterval, 250);
    EXPECT_EQ(b.Settings().DBPassword, "s3cret");
    // The log file is named after the description, in the program folder.
    EXPECT_EQ(b.Settings().LogFile, ExePath() + "B.log");
    EXPECT_EQ(live.EnabledCount(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(edit.Items(i).Description, live.Items(i)->Settings().Description);
        EXPECT_EQ(edit.Items(i).ChannelID, live.Items(i)->Settings().ChannelID);
        EXPECT_EQ(edit.Items(i).DBPassword, live.Items(i)->Settings().DBPassword);
        // The edit list holds copies: equal settings, but not the live channels' own objects.
        EXPECT_NE(&edit.Items(i), &live.Items(i)->Settings());
    }
    // The load's log begins with the connection line and ends with the loaded line.
    const std::vector<std::string> framing = {window.lines.front(), window.lines.back()};
    EXPECT_EQ(framing, (std::vector<std::string>{"Connecting to database \"" + SettingsDBPath() + "\".",
                                                 "Settings loaded."}));
    EXPECT_TRUE(window.HasLine("Loading settings."));
    EXPECT_FALSE(store->SettingsModified);
}

// The edit list holds B then A; the save writes them in that order, unsorted, with IDs from 1.
TEST_F(SettingsStoreTest, SaveStoresEveryChannelInListOrderWithIdsFromOneAndTheCipheredPassword) {
    ChannelSettings b = RowSettings("B");
    b.Disabled = true;
    b.ScanInterval = 1500;
    b.DBPassword = "admin";
    ChannelSettings a = RowSettings("A");
    a.Logged = true;
    // An apostrophe must be stored as plain text in the column.
    a.FileNameStartsWith = "it's";
    window.EditChannels().Add(b);
    window.EditChannels().Add(a);
    // Marked as edited, as the console would; a successful save clears the mark.
    store->SettingsModified = true;

    std::string shown;
    ASSERT_EQ(Save(SystemOptions{}, "", &shown), SettingsStore::SaveResult::Saved);
    EXPECT_NE(shown.find("Settings saved!"), std::string::npos) << shown;

    const std::vector<Row> rows = StoredRows();
    ASSERT_EQ(rows.size(), 2u);
    // B's password is compared only as its stored enciphered text.
    EXPECT_EQ(rows[0], (Row{{"ID", "1"}, {"DESCRIPTION", "B"}, {"SCANNED_LOCATION", "/data/B/"},
                            {"PROCESSED_LOCATION", "/data/B/done/"}, {"FILE_EXTENSION", ".csv"},
                            {"FILE_NAME_STARTS_WITH", ""}, {"FILE_NAME_ENDS_WITH", ""}, {"DISABLED", "1"},
                            {"SCAN_INTERVAL", "1500"}, {"LOGGED", "0"}, {"RULE_FILE", "/rules/B.arp"},
                            {"DB_TYPE", "MySQL"}, {"DB_SERVER_NAME", "127.0.0.1/3306"}, {"DB_NAME", "plant"},
                            {"DB_USER_NAME", "loader"}, {"DB_PASSWORD", "1DC92D5852"}}));
    EXPECT_EQ(rows[1].at("ID"), "2");
    EXPECT_EQ(rows[1].at("DESCRIPTION"), "A");
    EXPECT_EQ(rows[1].at("DISABLED"), "0");
    EXPECT_EQ(rows[1].at("LOGGED"), "1");
    EXPECT_EQ(rows[1].at("FILE_NAME_STARTS_WITH"), "it's");
    // A's empty password is stored as empty text, not NULL.
    EXPECT_EQ(rows[1].at("DB_PASSWORD"), "");

    // The reload that ends the save brings them back in description order.
    ASSERT_EQ(window.LiveChannels().Count(), 2);
    // After the save's reload the live list is in description order, A first, and B's password
    // comes back deciphered.
    EXPECT_EQ(window.LiveChannels().Items(0)->Settings().Description, "A");
    EXPECT_EQ(window.LiveChannels().Items(1)->Settings().DBPassword, "admin");
    EXPECT_TRUE(window.shownReload);
    EXPECT_FALSE(store->SettingsModified);

    // Saved again, the rows are rewritten with IDs in the new list order.
    ASSERT_EQ(Save(SystemOptions{}, "", &shown), SettingsStore::SaveResult::Saved);
    const std::vector<Row> again = StoredRows();
    ASSERT_EQ(again.size(), 2u);
    // The reload refilled the edit list in description order, so this save writes A with ID 1 and
    // B with ID 2; B's password gives the same stored text as before.
    EXPECT_EQ(again[0].at("DESCRIPTION"), "A");
    EXPECT_EQ(again[1].at("DESCRIPTION"), "B");
    EXPECT_EQ(again[1].at("DB_PASSWORD"), "1DC92D5852");
}

// Two old rows are loaded, so with the two new channels the edit list holds four.
TEST_F(SettingsStoreTest, AFailedInsertLeavesTheStoredChannelsAndTheOptionsAsTheyWere) {
    StoreRow({{"ID", "1"}, {"DESCRIPTION", "Old one"}});
    StoreRow({{"ID", "2"}, {"DESCRIPTION", "Old two"}});
    const std::vector<Row> before = StoredRows();
    store->LoadSettings(false);

    window.EditChannels().Add(RowSettings("New"));
    // Longer than the column: the second insert is refused by the database.
    window.EditChannels().Add(RowSettings(std::string(300, 'x')));
    store->SettingsModified = true;
    SystemOptions options;
    options.LoadOnStartup = true;
    options.LogEventsToFile = true;

    std::string shown;
    // The refused insert fails the whole save, and the error box is shown.
    EXPECT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Failed);
    EXPECT_NE(shown.find("Error saving Settings!"), std::string::npos) << shown;
    // The database's reason comes after the described line.
    EXPECT_NE(shown.find("truncation", shown.find("Error saving Settings!")), std::string::npos) << shown;
    // The table equals its earlier state: whatever this save wrote before the refused insert was
    // undone with it.
    EXPECT_EQ(StoredRows(), before);
    EXPECT_TRUE(store->SettingsModified);
    EXPECT_EQ(window.EditChannels().Count(), 4) << "the edited channels are kept for another save";
    // Although LoadOnStartup and LogEventsToFile were asked for, neither the INI nor the autostart
    // entry is written.
    EXPECT_FALSE(fs::exists(ExePath() + IniFileName)) << "no option is written after a failed insert";
    EXPECT_FALSE(fs::exists(AutostartEntry()));

    // The connection is usable again: a save without the bad channel goes through.
    window.EditChannels().RemoveByDescription(std::string(300, 'x'));
    // Old one, Old two and New make three rows.
    EXPECT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Saved);
    EXPECT_EQ(StoredRows().size(), 3u);
}

// No channels are edited, so each save here also leaves the table empty.
TEST_F(SettingsStoreTest, OptionsRoundTripThroughTheIniFileAndTheAutostartEntryFollowsThem) {
    SystemOptions options;
    options.LoadOnStartup = true;
    options.LogEventsToFile = true;
    options.HideOnStartup = true;
    options.ProtectSettings = false;
    options.SettingsPassword = "pw";  // stored enciphered also while protection is off
    std::string shown;
    ASSERT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Saved);

    // The INI holds the enciphered form of pw, compared with what Encrypt gives now.
    EXPECT_EQ(tvGn::GetInitSettingStr("Security", "Password", IniFileName, ""), *tvSc::Encrypt("pw"));
    // window.shown holds the options the store read back and handed to the front end after the
    // save.
    EXPECT_TRUE(window.shown.LoadOnStartup);
    EXPECT_TRUE(window.shown.LogEventsToFile);
    EXPECT_TRUE(window.shown.HideOnStartup);
    EXPECT_FALSE(window.shown.ProtectSettings);
    EXPECT_EQ(window.shown.SettingsPassword, "pw");
    const std::string entry = ReadFile(AutostartEntry());
    // The entry runs the program from the program folder and carries its display name.
    EXPECT_NE(entry.find("Exec=" + ExePath() + "quillon\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=Tavmere Quillon\n"), std::string::npos) << entry;

    // Switched off, every save removes the entry, whether it is there or not.
    options.LoadOnStartup = false;
    // The first save removes the entry and the second finds none; both succeed.
    ASSERT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Saved);
    EXPECT_FALSE(fs::exists(AutostartEntry()));
    ASSERT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Saved);
    EXPECT_FALSE(window.shown.LoadOnStartup);

    // Protected with a confirmation that differs: nothing is written.
    StoreRow({{"DESCRIPTION", "Kept"}});
    options.ProtectSettings = true;
    options.SettingsPassword = "new";
    // The confirmation differs from the password only in case, so the comparison is
    // case-sensitive.
    EXPECT_EQ(Save(options, "New", &shown), SettingsStore::SaveResult::PasswordMismatch);
    EXPECT_NE(shown.find("Password and Confirm Password do not match!"), std::string::npos) << shown;
    // The Kept row remains: a refused save does not empty the table as a save with no channels
    // would.
    EXPECT_EQ(StoredRows().size(), 1u);
    // The INI keeps the false written by the earlier saves.
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", IniFileName, false));
}

// The ledger is saved only with commit per file; an INI edited by hand to ask for it
// without commit per file gets both, never a channel that runs without the ledger.
TEST_F(SettingsStoreTest, TheLoadLedgerGoesWithCommitPerFile) {
    // Each case saves the two console options; only both on keeps the ledger.
    struct Case {
        bool commitPerFile, ledger;  // as the console shows them for a save
        bool savedLedger;            // "Load ledger" in the INI afterwards
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commitPerFile) + std::to_string(c.ledger));
        // A save's reload refills the edit list from the table, so the channel is added only on
        // the first pass.
        if (window.EditChannels().Count() == 0) window.EditChannels().Add(RowSettings("A"));
        SystemOptions options;
        options.CommitPerFile = c.commitPerFile;
        options.UseLoadLedger = c.ledger;
        std::string shown;
        ASSERT_EQ(Save(options, "", &shown), SettingsStore::SaveResult::Saved);
        // The default passed is the opposite of the expected value, so a missing key fails the
        // check.
        EXPECT_EQ(tvGn::GetInitSettingBool("System", "Load ledger", IniFileName, !c.savedLedger), c.savedLedger);
        EXPECT_EQ(window.shown.UseLoadLedger, c.savedLedger);
        ASSERT_EQ(window.LiveChannels().Count(), 1);
        EXPECT_EQ(window.LiveChannels().Items(0)->Settings().UseLoadLedger, c.savedLedger);
    }

    // Writes the INI as a hand edit would: the ledger asked for without commit per file.
    tvGn::SetInitSettingBool("System", "Commit per file", false, IniFileName);
    tvGn::SetInitSettingBool("System", "Load ledger", true, IniFileName);
    // Cleared so HasLine sees only the lines of this load.
    window.lines.clear();
    store->LoadSettings(true);
    EXPECT_TRUE(window.shown.UseLoadLedger);
    EXPECT_TRUE(window.shown.CommitPerFile);
    const ChannelSettings& loaded = window.LiveChannels().Items(0)->Settings();
    // The load turns commit per file on rather than dropping the ledger, and logs why.
    EXPECT_TRUE(loaded.UseLoadLedger && loaded.CommitPerFile);
    EXPECT_TRUE(window.HasLine("\"Load ledger\" in Quillon.ini needs \"Commit per file\": each file is committed as "
                               "one transaction."))
        << testing::PrintToString(window.lines);
}

TEST_F(SettingsStoreTest, EmptyTableLoadsEmptyListsAndSavingNoChannelsEmptiesTheTable) {
    store->LoadSettings(false);
    EXPECT_EQ(window.LiveChannels().Count(), 0);
    EXPECT_EQ(window.EditChannels().Count(), 0);

    // Stored behind the store's back after the load, so the edit list stays empty and the save
    // removes the row.
    StoreRow({{"DESCRIPTION", "Gone"}});
    std::string shown;
    ASSERT_EQ(Save(SystemOptions{}, "", &shown), SettingsStore::SaveResult::Saved);
    EXPECT_TRUE(StoredRows().empty());
    // The INI is written even with no channels.
    EXPECT_TRUE(fs::exists(ExePath() + IniFileName));
}

// The demo channel exactly as `quillon --init-home --demo` stores it, empty password
// included: its places relative to the home, so that a copied home keeps working.
TEST_F(SettingsStoreTest, DemoChannelOfANewHomeLoadsWithItsRelativePaths) {
    // Closed before the file is removed, then the program itself builds the new home and its
    // database.
    Close();
    fs::remove(SettingsDBPath());
    // QUILLON_HOME points the built program at the test's program folder; single quotes keep paths
    // with spaces as one word.
    const std::string command = "QUILLON_HOME='" + ExePath() + "' '" + testsupport::BuildDir() +
                                "/quillon' --init-home --demo >/dev/null";
    ASSERT_EQ(testsupport::Run(command), 0) << command;
    Open();
    testing::internal::CaptureStderr();
    store->LoadSettings(false);
    // Nothing on stderr means no message box came up during the load.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_EQ(window.LiveChannels().Count(), 1);
    const TChannelObj& demo = *window.LiveChannels().Items(0);
    EXPECT_EQ(demo.Settings().Description, "Demo");
    EXPECT_FALSE(demo.Settings().Disabled);
    EXPECT_EQ(demo.Settings().ScannedLocation, "demo/in/");
    EXPECT_EQ(demo.Settings().ProcessedLocation, "demo/done/");
    EXPECT_EQ(demo.Settings().FileExt, ".txt");
    EXPECT_EQ(demo.Settings().RuleFile, "rules/demo.arp");
    EXPECT_EQ(demo.Settings().DBType, "Firebird");
    EXPECT_EQ(demo.Settings().DBServerName, "embedded");
    EXPECT_EQ(demo.Settings().DBName, "demo/DEMO.FDB");
    EXPECT_EQ(demo.Settings().DBUserName, "SYSDBA");
    EXPECT_EQ(demo.Settings().DBPassword, "");
    // The database, rule and input files the demo points at were created in the home.
    EXPECT_TRUE(fs::exists(ExePath() + "demo/DEMO.FDB"));
    EXPECT_TRUE(fs::exists(ExePath() + "rules/demo.arp"));
    EXPECT_FALSE(fs::is_empty(ExePath() + "demo/in"));
}

// A save while scanning: the reload stops the channels under their old names and starts
// them under the saved ones.
TEST_F(SettingsStoreTest, SaveWhileScanningRestartsTheChannelsAsSaved) {
    testsupport::TempDir work;
    const std::string repository = work.File("repo.fdb");
    // A Firebird repository made from db/demo.sql and a copy of the demo rule, in a temporary
    // folder, give channel X real work.
    ASSERT_TRUE(testsupport::CreateFirebirdDatabase(repository, ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
    fs::create_directories(work.File("in"));
    const std::string rule = work.File("demo.arp");
    fs::copy_file(testsupport::SourceDir() + "/rules/demo.arp", rule);
    StoreRow({{"DESCRIPTION", "X"}, {"SCANNED_LOCATION", work.File("in/")}, {"PROCESSED_LOCATION", work.File("done/")},
              {"RULE_FILE", rule}, {"DB_NAME", repository}, {"DB_PASSWORD", *tvSc::Encrypt("x")}});
    store->LoadSettings(false);
    // On failure the assert prints the collected log lines.
    window.StartAction();
    ASSERT_TRUE(window.LiveChannels().Items(0)->Running()) << testing::PrintToString(window.lines);

    ChannelSettings renamed = window.EditChannels().Items(0);
    renamed.Description = "Y";
    // Only the edit copy is renamed; the live channel runs as X until the save's reload.
    window.EditChannels().Replace(0, renamed);
    std::string shown;
    ASSERT_EQ(Save(SystemOptions{}, "", &shown), SettingsStore::SaveResult::Saved);
    // The stop is logged under the old name and the start under the new one.
    EXPECT_TRUE(window.HasLine("Channel \"X\" stopped!"));
    EXPECT_TRUE(window.HasLine("Channel \"Y\" started!"));
    ASSERT_EQ(window.LiveChannels().Count(), 1);
    EXPECT_TRUE(window.LiveChannels().Items(0)->Running());
    // Stops the channel before the body ends and work goes out of scope.
    window.StopAll(StopCause::Operator);
}

}  // namespace

int main(int argc, char** argv) {
    // The program home is created first and lives until main returns, around all the tests.
    testsupport::ProgramHome home;
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The three libraries are bound before any test and released in reverse order afterwards.
    tvDa::Bind();
    tvGn::Bind();
    tvSc::Bind();
    const int status = RUN_ALL_TESTS();
    tvSc::Release();
    tvGn::Release();
    tvDa::Release();
    return status;
}
