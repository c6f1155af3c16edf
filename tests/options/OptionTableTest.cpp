// The option table against a real Quillon.ini in a temporary home, read and written
// through the general library: every row round-trips, what does not parse is said and
// never read as "off", a file that is no INI text is refused whole, the reload's change
// list and the documents follow the table, and the Settings page's controls show and give
// back every row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <random>

#include "ChannelSettings.h"
#include "ExePath.h"
#include "OptionControls.h"
#include "OptionDocs.h"
#include "OptionTable.h"
#include "OptionsIni.h"
#include "ProgramHome.h"
#include "SettingsReload.h"
#include "SettingsStore.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace quillon;

namespace {

std::string IniPath() { return ExePath() + IniFileName; }

void WriteIni(const std::string& text) { std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << text; }

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A value of the row other than its default, as the file holds it.
std::string OtherValue(const OptionRow& row) {
    switch (row.kind) {
        case OptionKind::Flag: return row.DefaultText() == "1" ? "0" : "1";
        case OptionKind::Integer: return std::to_string(row.range.lowest == 0 ? 7 : row.range.lowest + 1);
        case OptionKind::Choice: return row.range.choices.back();
        case OptionKind::Password: return " pass word ";  // blanks at its ends are kept
        default: return " /srv/a folder/";
    }
}

// Every row at OtherValue, as the needs between flags let them stand.
SystemOptions Others() {
    SystemOptions options;
    for (const OptionRow& row : OptionTable()) {
        std::string why;
        EXPECT_TRUE(row.set(options, OtherValue(row), row, why)) << row.key << ": " << why;
    }
    return WithNeeds(options);
}

class Options : public testing::Test {
protected:
    void SetUp() override { fs::remove_all(IniPath()); }
    void TearDown() override { fs::remove_all(IniPath()); }
};

TEST_F(Options, EveryRowIsAMemberWithItsDefaultAndIsFoundByItsKey) {
    const SystemOptions defaults;
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(FindOption(row.section, row.key), &row);
        EXPECT_EQ(FindOption(std::string(" ") + row.section, std::string(row.key) + " "), &row) << "blanks around";
        EXPECT_FALSE(row.Summary().empty());
        if (row.needs != nullptr) {
            const OptionRow* needed = FindOption(row.section, row.needs);
            ASSERT_NE(needed, nullptr) << row.needs;
            EXPECT_EQ(needed->kind, OptionKind::Flag);
        }
        if (row.kind == OptionKind::Integer) {
            std::string why;
            SystemOptions options;
            EXPECT_TRUE(row.set(options, row.DefaultText(), row, why)) << "the default lies in its range: " << why;
        }
    }
    // The keys as they stood before the table, with their defaults.
    EXPECT_EQ(FindOption("system", "COMMIT PER FILE")->DefaultText(), "0");
    EXPECT_EQ(FindOption("System", "Max line length")->DefaultText(), "1048576");
    EXPECT_EQ(FindOption("System", "Claim timeout")->DefaultText(), "300");
    EXPECT_EQ(FindOption("Security", "Password")->kind, OptionKind::Password);
    EXPECT_EQ(FindOption("System", "Password"), nullptr);
}

TEST_F(Options, EveryRowRoundTripsThroughTheIniFile) {
    const SystemOptions written = Others();
    ASSERT_TRUE(WriteIniOptions(written, IniFileName, [](const OptionRow&) { return true; }).Ok());
    const OptionsRead read = ReadIniOptions(IniPath(), IniFileName, SystemOptions{});
    ASSERT_TRUE(read.status.Ok()) << read.status.text;
    EXPECT_EQ(Joined(read.notes), "");
    EXPECT_EQ(ChangedOptions(read.options, written), std::vector<std::string>{});
    EXPECT_TRUE(read.options == written);
    // As the file holds them: a flag as 1, a password enciphered.
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Commit per file", IniFileName, ""), "1");
    EXPECT_EQ(tvGn::GetInitSettingStr("Security", "Password", IniFileName, ""), *tvSc::Encrypt(" pass word "));

    // Written back at their defaults, every row reads as its default again.
    ASSERT_TRUE(WriteIniOptions(SystemOptions{}, IniFileName, [](const OptionRow&) { return true; }).Ok());
    EXPECT_TRUE(ReadIniOptions(IniPath(), IniFileName, written).options == SystemOptions{});
}

TEST_F(Options, OnlyTheRowsAskedForAreWrittenAndAFlagIsSavedOffWithoutTheFlagItNeeds) {
    WriteIni("[System]\n; kept\nMetrics address=127.0.0.1:9464\n");
    SystemOptions shown;
    shown.UseLoadLedger = true;  // without "Commit per file"
    shown.BatchRows = true;
    shown.MetricsAddress = "elsewhere";
    ASSERT_TRUE(WriteIniOptions(shown, IniFileName, [](const OptionRow& row) { return row.page.shown; }).Ok());
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Load ledger", IniFileName, ""), "0");
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Batch rows", IniFileName, ""), "0");
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Metrics address", IniFileName, ""), "127.0.0.1:9464");
    std::ifstream in(IniPath());
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find("; kept\n"), std::string::npos);
}

// A value that does not parse or lies outside its range keeps the value in force and is
// said with its key and value; what parses is taken, an empty number is the default.
TEST_F(Options, ValuesThatDoNotParseAreSaidAndKeepTheValueInForce) {
    SystemOptions inForce;
    inForce.CommitPerFile = true;
    inForce.UseLoadLedger = true;
    inForce.ClaimTimeoutSeconds = 60;
    inForce.MaxLineLength = 4096;
    struct Case {
        const char* key;
        const char* value;
        const char* taken;  // the value read, as the file would hold it
        const char* note;   // "" when none
    } cases[] = {
        {"Commit per file", "maybe", "1",
         "\"Commit per file\" in Quillon.ini is \"maybe\", not 1 or 0; \"1\" is used."},
        {"Load ledger", "\xC3\xA9\xFF", "1", "\"Load ledger\" in Quillon.ini is \"\xC3\xA9\xFF\", not 1 or 0; \"1\" is used."},
        {"Claim timeout", "0", "60",
         "\"Claim timeout\" in Quillon.ini is \"0\", not a whole number from 1 to 86400; \"60\" is used."},
        {"Claim timeout", "86401", "60", "is \"86401\", not a whole number from 1 to 86400"},
        {"Claim timeout", "5 min", "60", "is \"5 min\", not a whole number from 1 to 86400"},
        {"Max line length", "-5", "4096", "is \"-5\", not a whole number from 0 to 999999999999999999"},
        {"Max line length", "99999999999999999999", "4096", "not a whole number"},
        {"Commit per file", "No", "0", ""},
        {"Commit per file", "TRUE", "1", ""},
        {"Claim timeout", " 42 ", "42", ""},
        {"Claim timeout", "", "300", ""},
        {"Max line length", "0", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        WriteIni(std::string("[System]\n") + c.key + "=" + c.value + "\n");
        const OptionsRead read = ReadIniOptions(IniPath(), IniFileName, inForce);
        ASSERT_TRUE(read.status.Ok()) << read.status.text;
        EXPECT_EQ(FindOption("System", c.key)->text(read.options), c.taken);
        if (*c.note == '\0') {
            EXPECT_EQ(Joined(read.notes), "");
        } else {
            ASSERT_EQ(read.notes.size(), 1u) << Joined(read.notes);
            EXPECT_NE(read.notes[0].find(c.note), std::string::npos) << read.notes[0];
        }
    }

    // A misspelt key is said, not taken for another.
    WriteIni("[System]\nComit per file=1\n[Other]\nAnything=1\n");
    const OptionsRead read = ReadIniOptions(IniPath(), IniFileName, inForce);
    EXPECT_EQ(Joined(read.notes), "\"Comit per file\" in [System] of Quillon.ini is no option of Quillon; it is ignored.\n");
    EXPECT_FALSE(read.options.CommitPerFile) << "a key that is missing has its default";
}

// Random bytes, a binary or a folder in the file's place are refused whole: the options in
// force stay, and the failure names the line.
TEST_F(Options, AFileThatIsNoIniTextIsRefusedWhole) {
    SystemOptions inForce;
    inForce.CommitPerFile = true;
    inForce.UseLoadLedger = true;
    std::mt19937 random(30);
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(random() & 0xFF);
    struct Case {
        std::string text;
        std::string failure;
    } cases[] = {
        {bytes, "Quillon.ini line "},
        {"[System]\r\nCommit per file=1\r\nthe rest of an edit\r\n",
         "Quillon.ini line 3 is not understood: it is no [section], key=value or comment."},
        {"[System]\nFailed folder=/a\0b\n"s, "Quillon.ini line 2 is not understood: it holds control characters"},
        {"\xEF\xBB\xBF; a comment\n# another\n\n[System]\n  Commit per file = 0  \n=1\n",
         "Quillon.ini line 6 is not understood"},
    };
    for (const Case& c : cases) {
        WriteIni(c.text);
        const OptionsRead read = ReadIniOptions(IniPath(), IniFileName, inForce);
        EXPECT_EQ(read.status.kind, Status::Kind::Failed);
        EXPECT_EQ(read.status.text.rfind(c.failure, 0), 0u) << read.status.text;
        EXPECT_TRUE(read.options == inForce);
        EXPECT_TRUE(read.notes.empty());
    }

    fs::remove(IniPath());
    fs::create_directory(IniPath());
    const OptionsRead folder = ReadIniOptions(IniPath(), IniFileName, inForce);
    EXPECT_EQ(folder.status.text, "Quillon.ini cannot be read: Is a directory");
    EXPECT_TRUE(folder.options == inForce);
    // Nor can it be written: a save says so instead of "Settings saved!".
    const Status written = WriteIniOptions(SystemOptions{}, IniFileName, [](const OptionRow&) { return true; });
    EXPECT_EQ(written.text, "\"Load on Windows startup\" could not be written to Quillon.ini.");

    fs::remove_all(IniPath());
    const OptionsRead none = ReadIniOptions(IniPath(), IniFileName, inForce);
    EXPECT_TRUE(none.status.Ok()) << "a home without the file has every default";
    EXPECT_TRUE(none.options == SystemOptions{});
}

// The reload restarts a channel for exactly the options whose row says so.
TEST_F(Options, TheReloadsChangeListComesFromTheTable) {
    ChannelSettings a;
    a.Description = "A";
    std::vector<std::string> restarting;
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(row.key);
        ChannelSettings b = a;
        std::string why;
        ASSERT_TRUE(row.set(b.Options, OtherValue(row), row, why)) << why;
        const std::vector<std::string> changed = ChangedSettings(a, b);
        if (row.reload == OptionReload::RestartsChannels) {
            EXPECT_EQ(changed, std::vector<std::string>{row.key});
            restarting.emplace_back(row.key);
        } else {
            EXPECT_TRUE(changed.empty()) << testing::PrintToString(changed);
        }
    }
    EXPECT_EQ(restarting, (std::vector<std::string>{"Commit per file", "Load ledger", "Batch rows", "Max line length",
                                                   "Failed folder"}));
    ChannelSettings b = a;
    b.ScanInterval = 5;
    b.Options.CommitPerFile = true;
    EXPECT_EQ(ChangedSettings(a, b), (std::vector<std::string>{"Scan Interval", "Commit per file"}));
}

TEST_F(Options, TheDocumentsNameEveryRowAndTheIniTemplateReadsAsTheDefaults) {
    const std::string man = OptionsManText();
    const std::string markdown = OptionsMarkdown();
    const std::string ini = OptionsIniText();
    EXPECT_EQ(man.rfind(".SH CONFIGURATION\n", 0), 0u);
    for (const OptionRow& row : OptionTable()) {
        SCOPED_TRACE(row.key);
        EXPECT_NE(man.find(std::string(".B ") + row.key + "\n"), std::string::npos);
        EXPECT_NE(markdown.find(std::string("## ") + row.key + "\n"), std::string::npos);
        EXPECT_NE(ini.find("; " + row.Summary() + "\n"), std::string::npos);
        EXPECT_NE(ini.find(std::string("\n") + row.key + "=" + row.DefaultText() + "\n"), std::string::npos);
    }
    // No line of the page starts a request by accident.
    for (std::size_t at = 0; at != std::string::npos; at = man.find('\n', at + 1))
        if (at + 1 < man.size() && man[at + 1] == '\'') ADD_FAILURE() << man.substr(at + 1, 40);

    WriteIni(ini);
    const OptionsRead read = ReadIniOptions(IniPath(), IniFileName, Others());
    ASSERT_TRUE(read.status.Ok()) << read.status.text;
    EXPECT_EQ(Joined(read.notes), "");
    EXPECT_TRUE(read.options == SystemOptions{});
}

// The Settings page's controls, made from the table: each shows its row's value and gives
// it back for a save; a control whose option needs a flag follows that flag's box.
TEST_F(Options, TheSettingsPagesControlsShowAndGiveBackEveryRow) {
    QGroupBox group;
    auto* controls = new OptionControls(&group);
    for (const OptionRow& row : OptionTable())
        if (row.page.shown) {
            EXPECT_NE(group.findChild<QWidget*>(row.page.name), nullptr) << row.page.name;
        }

    SystemOptions base;
    base.MetricsAddress = "kept";  // no control: the base's value stays
    const SystemOptions others = Others();
    controls->Show(others);
    SystemOptions expected = others;
    expected.MetricsAddress = "kept";
    expected.ClaimTimeoutSeconds = base.ClaimTimeoutSeconds;
    expected.MaxLineLength = base.MaxLineLength;
    expected.FailedFolder = "/srv/a folder/";  // a text loses its blanks; a password keeps them
    const SystemOptions shown = controls->Shown(base);
    EXPECT_EQ(ChangedOptions(shown, expected), std::vector<std::string>{});

    auto* perFile = group.findChild<QCheckBox*>("cbxCommitPerFile");
    auto* ledger = group.findChild<QCheckBox*>("cbxLoadLedger");
    auto* password = group.findChild<QLineEdit*>("edtConfirmPassword");
    ASSERT_TRUE(perFile && ledger && password);
    EXPECT_TRUE(ledger->isEnabled() && ledger->isChecked());
    perFile->setChecked(false);
    EXPECT_FALSE(ledger->isEnabled());
    EXPECT_FALSE(ledger->isChecked()) << "unticked with the box it needs";
    group.findChild<QCheckBox*>("cbxProtectSettings")->setChecked(false);
    EXPECT_FALSE(password->isEnabled());
    EXPECT_EQ(controls->Shown(base).SettingsPassword, " pass word ") << "saved also while protection is off";
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::ProgramHome home;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    tvGn::Bind();
    tvSc::Bind();
    const int status = RUN_ALL_TESTS();
    tvSc::Release();
    tvGn::Release();
    return status;
}
