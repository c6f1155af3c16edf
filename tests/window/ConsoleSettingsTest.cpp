// The main window's Settings page, on the offscreen platform over a real settings database
// in a temporary program folder: the settings shown, saved and reverted, the password
// guard, and the channel grid's New, Edit and Delete through the real channel dialog.
// Every message box and dialog is answered by the test.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <filesystem>
#include <fstream>

#include "ActivityLed.h"
#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelSettingsList.h"
#include "ChannelSettingDialog.h"
#include "ConsoleKit.h"
#include "ExePath.h"
#include "MainWindow.h"
#include "PasswordDlg.h"
#include "ScriptEditor.h"
#include "TestSupport.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace fs = std::filesystem;
using testsupport::HasLine;
using testsupport::UiScript;
using testsupport::MonitorLines;
using testsupport::WaitFor;
using testsupport::ChannelRow;
using testsupport::ReadFile;
using testsupport::AccessibleName;
using testsupport::Console;
using testsupport::DialogEntry;
using testsupport::FillChannelDialog;
using testsupport::kAllStarted;
using testsupport::kSaveFirst;
using testsupport::PlainChannel;
using testsupport::RealChannel;

namespace {

// ---- Settings shown, saved and guarded --------------------------------------------------

TEST_F(Console, LoadShowsChannelsInDescriptionOrderWithTheStoredFlags) {
    std::string error;
    // Calls ResetProgramFolder directly rather than Open, so the database can be changed before
    // any window loads it.
    ASSERT_TRUE(testsupport::ResetProgramFolder({PlainChannel("B"), PlainChannel("A", false)}, &error)) << error;
    // Stores a flag value outside 0 and 1. The grid shows it as stored, while the live channel
    // reads it as enabled.
    ASSERT_TRUE(testsupport::Execute(ExePath() + "QUILLON.GDB", "UPDATE CHANNEL_SETTING SET DISABLED = 2 WHERE DESCRIPTION = 'B'"));
    // Built without being shown, unlike in Open; loading happens in the constructor.
    window = std::make_unique<TfrmMain>();
    // Rows come back sorted by description, A before B, although B was written first. Column 0
    // numbers them from 1.
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{"A", "B"}));
    EXPECT_EQ(Column(7), (QStringList{"0", "2"}));  // a stored 2 as it stands ...
    // Items(1) is B, the second row in description order.
    EXPECT_FALSE(window->LiveChannels().Items(1)->Settings().Disabled);  // ... and an enabled channel
    EXPECT_EQ(Cell(1, 2), "/srv/rules/A.arp");
    EXPECT_EQ(Cell(1, 3), "/srv/A/in/");
    EXPECT_EQ(Cell(1, 4), ".txt");
    EXPECT_EQ(Cell(1, 8), "0");
    EXPECT_EQ(Cell(1, 9), "0");
    EXPECT_EQ(Cell(1, 10), "Firebird");
    EXPECT_EQ(Cell(1, 11), "embedded");
    EXPECT_EQ(Cell(1, 12), "/srv/A.fdb");
    // The edit list follows the grid order and holds ids 0 and 1.
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 1}));
}

TEST_F(Console, SaveStoresTheSystemSettingsAndAPasswordAlsoWithProtectionOff) {
    Open();
    // An autostart entry left from earlier goes when the hidden box is off.
    const std::string entry = testsupport::Root() + "/config/autostart/Tavmere Quillon.desktop";
    // The entry must exist before the save so the test can see the save remove it.
    fs::create_directories(fs::path(entry).parent_path());
    std::ofstream(entry) << "[Desktop Entry]\n";

    Get<QCheckBox>("cbxLogEvent")->setChecked(true);
    Get<QCheckBox>("cbxCommitPerFile")->setChecked(true);
    Get<QLineEdit>("edtPassword")->setText("Plum");
    Get<QLineEdit>("edtConfirmPassword")->setText("other");  // not compared while protection is off
    EXPECT_FALSE(window->SettingsModified());  // these boxes do not mark the settings changed
    UiScript modals;
    modals.Box("OK");
    // Clicks the real button so the whole save path runs. The one message box it opens is answered
    // with OK.
    Answer(modals, [&] { testsupport::Click(window.get(), "bbnSave"); });
    EXPECT_EQ(modals.Texts(), QStringList{"Settings saved!"});
    EXPECT_FALSE(fs::exists(entry));

    // Defaults to false, so a true reading can only come from the saved file.
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Log Event", "Quillon.ini", false));
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Commit per file", "Quillon.ini", false));
    // Defaults to true here, so a false reading proves the key was written as off rather than left
    // missing.
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", true));
    const std::string stored = tvGn::GetInitSettingStr("Security", "Password", "Quillon.ini", "");
    // The password is stored in encrypted form, not as typed, and decrypting the stored value
    // gives it back.
    EXPECT_NE(stored, "Plum");
    EXPECT_EQ(tvSc::Decrypt(stored).value_or(""), "Plum");
    // The reload shows it in both boxes.
    EXPECT_EQ(Get<QLineEdit>("edtPassword")->text(), "Plum");
    EXPECT_EQ(Get<QLineEdit>("edtConfirmPassword")->text(), "Plum");
    // Logging to file takes effect in the running monitor as soon as the save completes.
    EXPECT_TRUE(window->Monitor().LogEventsToFile());
}

// "Send rows in batches" can be ticked only while each file is one transaction; it is
// saved as it takes effect and shown again by the reload. A hand-edited INI with batches
// but without commit per file is said on the monitor (rows then go one at a time).
TEST_F(Console, TheBatchRowsBoxFollowsCommitPerFileAndIsSavedAndShownAgain) {
    // Queued INI values are written by Open after the reset and before the window is built, so the
    // window loads with batches on and commit per file off.
    Ini("System", "Batch rows", true);
    Open({PlainChannel("Loader")});
    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstSettings"));
    QCheckBox* batches = Get<QCheckBox>("cbxBatchRows");
    EXPECT_TRUE(batches->isChecked());
    // Greyed out because commit per file is off.
    EXPECT_FALSE(batches->isEnabled());
    // The loader reports the conflict exactly once while loading.
    EXPECT_EQ(MonitorLines(*window).filter("needs \"Commit per file\"").size(), 1)
        << MonitorLines(*window).join('\n').toStdString();
    // Below "Commit each file as one transaction".
    EXPECT_GT(batches->mapTo(window.get(), QPoint()).y(), Get<QCheckBox>("cbxCommitPerFile")->mapTo(window.get(), QPoint()).y());

    struct Step {
        bool perFile, batches;
        bool storedBatches;
    };
    // Cases: with both on, batches are stored on. With commit off and batches ticked, the greyed
    // box is stored as off. With commit on and batches off, off is stored.
    for (const Step& step : {Step{true, true, true}, Step{false, true, false}, Step{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "per file " << step.perFile << ", batches " << step.batches);
        Get<QCheckBox>("cbxCommitPerFile")->setChecked(step.perFile);
        EXPECT_EQ(batches->isEnabled(), step.perFile);
        batches->setChecked(step.batches);
        UiScript modals;
        modals.Box("OK");
        Answer(modals, [&] { testsupport::Click(window.get(), "bbnSave"); });
        // The default is the opposite of the expected value, so a missing key fails the check.
        EXPECT_EQ(tvGn::GetInitSettingBool("System", "Batch rows", "Quillon.ini", !step.storedBatches),
                  step.storedBatches);
        // The reload after saving sets the box to the stored value, which unticks it in the second
        // case.
        EXPECT_EQ(batches->isChecked(), step.storedBatches);
        EXPECT_EQ(batches->isEnabled(), step.perFile);
        // The loaded channel runs as saved.
        ASSERT_EQ(window->LiveChannels().Count(), 1);
        // The saved value reaches the channel that is already loaded, not only the INI file.
        EXPECT_EQ(window->LiveChannels().Items(0)->Settings().BatchRows, step.storedBatches);
    }
}

// Empty by default; chosen in the folder picker (or typed), saved to the INI file and
// shown again by the reload.
TEST_F(Console, TheFailedFilesFolderIsChosenSavedAndShownAgain) {
    Open();
    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstSettings"));
    auto* field = window->findChild<QLineEdit*>("edtFailedFolder");
    auto* browse = window->findChild<QPushButton*>("bbnFailedFolder");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(AccessibleName(field), "Failed files folder");
    EXPECT_EQ(AccessibleName(browse), "Browse for the failed files folder");
    EXPECT_EQ(window->findChild<QLabel*>("lblFailedFolder")->text(), "Move failed files to:");
    // Below "Commit each file as one transaction".
    EXPECT_GT(field->mapTo(window.get(), QPoint()).y(), Get<QCheckBox>("cbxCommitPerFile")->mapTo(window.get(), QPoint()).y());

    const QString chosen = QString::fromStdString(testsupport::Root()) + "/failed";
    // Created first, so the picker is handed a folder that exists.
    QDir().mkpath(chosen);
    UiScript picked;
    // Types the path into Qt's widget file dialog, found by its child names fileNameEdit and
    // buttonBox, and presses Open.
    picked.OnModal([&](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(picker, nullptr) << w->metaObject()->className();
        EXPECT_EQ(picker->windowTitle(), "Move failed files to");
        picker->findChild<QLineEdit*>("fileNameEdit")->setText(chosen);
        picker->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->click();
    });
    Answer(picked, [&] { browse->click(); });
    EXPECT_EQ(field->text(), chosen);

    UiScript saved;
    saved.Box("OK");
    Answer(saved, [&] { testsupport::Click(window.get(), "bbnSave"); });
    // Stored as the full path under the System section.
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Failed folder", "Quillon.ini", ""), chosen.toStdString());
    EXPECT_EQ(field->text(), chosen);  // as the reload shows it
}

// "Record loaded files in the repository" is offered only with one transaction per file:
// it goes off and grey with that box, is saved to the INI file and shown again.
TEST_F(Console, TheLoadLedgerBoxGoesWithCommitPerFileAndIsSavedAndShownAgain) {
    Open();
    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstSettings"));
    auto* ledger = window->findChild<QCheckBox*>("cbxLoadLedger");
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(AccessibleName(ledger), "Record loaded files in the repository");
    EXPECT_EQ(ledger->text(), "Record loaded files in the &repository");
    // With the commit options: below "Commit each file as one transaction", above the
    // failed files folder.
    const auto top = [&](QWidget* w) { return w->mapTo(window.get(), QPoint()).y(); };
    EXPECT_GT(top(ledger), top(Get<QCheckBox>("cbxCommitPerFile")));
    EXPECT_LT(top(ledger), top(window->findChild<QLineEdit*>("edtFailedFolder")));

    // Commit per file starts off, so the ledger box starts grey.
    EXPECT_FALSE(Get<QCheckBox>("cbxCommitPerFile")->isChecked());
    EXPECT_FALSE(ledger->isEnabled());
    // The clicks act as a user would, so the enable and uncheck reactions on the commit box are
    // what is tested.
    Get<QCheckBox>("cbxCommitPerFile")->click();
    ASSERT_TRUE(ledger->isEnabled());
    ledger->click();
    EXPECT_TRUE(ledger->isChecked());
    Get<QCheckBox>("cbxCommitPerFile")->click();  // off: the ledger goes off with it
    EXPECT_FALSE(ledger->isEnabled());
    EXPECT_FALSE(ledger->isChecked());
    // Both are turned on again before saving, so both stored values can be checked as true.
    Get<QCheckBox>("cbxCommitPerFile")->click();
    ledger->click();

    UiScript saved;
    saved.Box("OK");
    Answer(saved, [&] { testsupport::Click(window.get(), "bbnSave"); });
    EXPECT_EQ(saved.Texts(), QStringList{"Settings saved!"});
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Load ledger", "Quillon.ini", false));
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Commit per file", "Quillon.ini", false));
    // As the reload shows it.
    EXPECT_TRUE(ledger->isChecked());
    EXPECT_TRUE(ledger->isEnabled());
    // The accessible state must report checked as well as the widget itself.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(ledger);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->state().checked);
}

TEST_F(Console, ProtectionWithPasswordsThatDifferIsNotSaved) {
    Open();
    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstSettings"));
    // Unlike the password boxes in the save test, ticking protection marks the settings as changed
    // and enables the password fields.
    Get<QCheckBox>("cbxProtectSettings")->click();
    EXPECT_TRUE(window->SettingsModified());
    EXPECT_TRUE(Get<QLineEdit>("edtPassword")->isEnabled());
    EXPECT_TRUE(Get<QLabel>("lblConfirmPassword")->isEnabled());
    Get<QLineEdit>("edtPassword")->setText("Plum");
    // The two passwords differ only in letter case, which is enough for a mismatch.
    Get<QLineEdit>("edtConfirmPassword")->setText("plum");
    UiScript modals;
    modals.Box("OK");
    // Calls the slot directly rather than clicking the button.
    Answer(modals, [&] { window->bbnSaveClick(); });
    EXPECT_EQ(modals.Texts(), QStringList{"Password and Confirm Password do not match!"});
    // Nothing was saved, so the settings stay marked as changed and protection stays off in the
    // INI file.
    EXPECT_TRUE(window->SettingsModified());
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

// One case of entering the Settings page. stored is the saved password, and staysOnSettings is
// whether the tab switch holds.
struct GuardCase {
    const char* name;
    bool protect;
    const char* stored;
    const char* typed;  // null: Cancel
    bool staysOnSettings;
};

class Guard : public Console, public testing::WithParamInterface<GuardCase> {};

TEST_P(Guard, SettingsPageOpensOnlyWithTheStoredPassword) {
    const GuardCase& c = GetParam();
    // Queued before Open, so the window loads with protection already set as the case requires.
    Ini("Security", "Protect Settings", c.protect);
    Open();
    ASSERT_TRUE(window->Settings().Options().ProtectSettings == c.protect);
    // The encrypted password is written after the window exists, so LoadSettings(true) reloads to
    // pick it up.
    tvGn::SetInitSettingStr("Security", "Password", tvSc::Encrypt(c.stored).value_or(""), "Quillon.ini");
    window->LoadSettings(true);
    UiScript modals;
    // Without protection the script has no step, so any prompt that appeared would be recorded as
    // unexpected.
    if (c.protect) {
        modals.OnModal([&](QWidget* w) {
            auto* prompt = qobject_cast<TPasswordDlg*>(w);
            ASSERT_NE(prompt, nullptr) << w->metaObject()->className();
            EXPECT_EQ(prompt->windowTitle(), "Enter Password");
            if (c.typed == nullptr) {
                prompt->findChild<QPushButton*>("CancelBtn")->click();
                return;
            }
            prompt->findChild<QLineEdit*>("Password")->setText(c.typed);
            prompt->findChild<QPushButton*>("OKBtn")->click();
        });
    }
    // Switches to index 1, which the check below expects to be the Settings page; with protection
    // this switch brings up the prompt.
    Answer(modals, [&] { Get<QTabWidget>("pclMain")->setCurrentIndex(1); });
    EXPECT_EQ(Get<QTabWidget>("pclMain")->currentWidget() == Get<QWidget>("tstSettings"), c.staysOnSettings);
}

// Unprotected opens with no prompt. An empty stored password matches an empty entry. A letter-case
// difference or Cancel leaves the page.
INSTANTIATE_TEST_SUITE_P(Console, Guard,
                         testing::Values(GuardCase{"Unprotected", false, "Plum", nullptr, true},
                                         GuardCase{"EmptyPasswordConfirmedEmpty", true, "", "", true},
                                         GuardCase{"Right", true, "Plum", "Plum", true},
                                         GuardCase{"LetterCaseCounts", true, "Plum", "plum", false},
                                         GuardCase{"Cancel", true, "Plum", nullptr, false}),
                         [](const testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// ---- The channel grid ------------------------------------------------------------------

TEST_F(Console, DeletingTheOnlyChannelLeavesAnEmptyRowThatNewReuses) {
    Open({PlainChannel("Only")});
    SelectRow(1);
    UiScript modals;
    // Yes answers the delete question. The dialog step then serves the New click made later in the
    // same action.
    modals.Box("Yes").OnModal(FillChannelDialog({}));
    Answer(modals, [&] {
        window->bbnDeleteClick();
        // Checked between Delete and New: deleting the last channel leaves one blank grid row
        // rather than none, while the edit list is empty.
        EXPECT_EQ(Get<QTableView>("sgdList")->model()->rowCount(), 1);
        EXPECT_EQ(Column(0), QStringList{""});
        EXPECT_EQ(Column(1), QStringList{""});
        EXPECT_EQ(window->EditChannels().Count(), 0);
        EXPECT_TRUE(window->SettingsModified());
        window->bbnNewClick();
    });
    EXPECT_EQ(modals.Texts(), QStringList{"Are you sure to delete Channel Setting for \"Only\"?"});
    EXPECT_EQ(Column(0), QStringList{"1"});
    EXPECT_EQ(Column(1), QStringList{"New line"});
    // Column 7 shows disabled as 1 and column 8 the interval of 1000, both from DialogEntry's
    // defaults.
    EXPECT_EQ(Column(7), QStringList{"1"});
    EXPECT_EQ(Column(8), QStringList{"1000"});
    EXPECT_EQ(Column(10), QStringList{"Firebird"});
    // The live channel is untouched until a save.
    EXPECT_EQ(window->LiveChannels().Items(0)->Settings().Description, "Only");
}

TEST_F(Console, DeletingTheMiddleRowRenumbersAndANewChannelTakesTheFirstFreeId) {
    Open({PlainChannel("A"), PlainChannel("B"), PlainChannel("C")});
    // Selects B, the middle row.
    SelectRow(2);
    UiScript modals;
    modals.Box("Yes");
    Answer(modals, [&] { window->bbnDeleteClick(); });
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{"A", "C"}));
    // Ids are not renumbered: C keeps 2 while its row number drops to 2.
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 2}));

    // Two channels left holding 0 and 2: the count (2) is taken, so 3.
    UiScript again;
    again.OnModal(FillChannelDialog({}));
    Answer(again, [&] { window->bbnNewClick(); });
    // The new id 3 follows the rule stated above: the count, 2, is already taken by C.
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "3"}));
}

TEST_F(Console, DeleteAnsweredCancelAndEditOrNewCancelledChangeNothing) {
    Open({PlainChannel("A"), PlainChannel("B")});
    SelectRow(2);
    UiScript modals;
    // A Cancel for the delete question, then one reject for the Edit dialog and one for the New
    // dialog, in the order the action opens them.
    modals.Box("Cancel").OnModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }).OnModal(
        [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    Answer(modals, [&] {
        window->bbnDeleteClick();
        window->bbnEditClick();
        window->bbnNewClick();
    });
    EXPECT_EQ(Column(1), (QStringList{"A", "B"}));
    EXPECT_EQ(window->EditChannels().Count(), 2);
    // None of the three actions marks the settings as changed.
    EXPECT_FALSE(window->SettingsModified());
}

TEST_F(Console, EditFillsTheDialogFromTheChannelAndWritesBack) {
    ChannelRow logged = PlainChannel("Logged");
    // With logged set, the dialog opens with its log box ticked, which leads to the log file
    // notice when OK is pressed.
    logged.logged = true;
    logged.fileNameStartsWith = "pre";
    logged.fileNameEndsWith = "post";
    logged.scanInterval = 250;
    Open({PlainChannel("A"), logged});
    SelectRow(2);
    UiScript modals;
    // Ticking the log box last names the channel's own log file.
    modals.Box("OK").OnModal([&](QWidget* w) {
        auto* d = qobject_cast<TfrmChannelSetting*>(w);
        ASSERT_NE(d, nullptr);
        // The edited id is 1, because Logged is the second channel.
        EXPECT_EQ(d->EditedChannelID(), 1);
        EXPECT_EQ(d->findChild<QLineEdit*>("edtDescription")->text(), "Logged");
        EXPECT_EQ(d->findChild<QLineEdit*>("edtFileNameStartsWith")->text(), "pre");
        EXPECT_EQ(d->findChild<QLineEdit*>("edtFileNameEndsWith")->text(), "post");
        EXPECT_EQ(d->findChild<QSpinBox*>("setScanInterval")->value(), 250);
        EXPECT_EQ(d->findChild<QComboBox*>("cbxDatabaseType")->currentText(), "Firebird");
        EXPECT_TRUE(d->findChild<QCheckBox*>("cbxLog")->isChecked());
        // PlainChannel makes channels disabled by default.
        EXPECT_TRUE(d->findChild<QCheckBox*>("cbxDisabled")->isChecked());
        d->findChild<QLineEdit*>("edtDescription")->setText("Renamed");
        d->findChild<QLineEdit*>("edtDBServerName")->setText("db.local");
        d->findChild<QCheckBox*>("cbxDisabled")->setChecked(false);
        d->findChild<QPushButton*>("bbOK")->click();
    });
    Answer(modals, [&] { window->bbnEditClick(); });
    // The only box is the log file notice. It names a file beside the executable after the
    // channel's original description, not the new name.
    ASSERT_EQ(modals.Texts().size(), 1);
    EXPECT_EQ(modals.Texts()[0], QString::fromStdString("Log file will be located at \"" + ExePath() + "Logged.log\""));
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{"A", "Renamed"}));
    // Unticking disabled shows 0 in column 7.
    EXPECT_EQ(Cell(2, 7), "0");
    EXPECT_EQ(Cell(2, 11), "db.local");
    const ChannelSettings& channel = window->EditChannels().Items(1);
    EXPECT_EQ(channel.Description, "Renamed");
    EXPECT_EQ(channel.ChannelID, 1);
    EXPECT_FALSE(channel.Disabled);
    // Fields not touched in the dialog keep their stored values.
    EXPECT_EQ(channel.ProcessedLocation, "/srv/Logged/done/");
    EXPECT_TRUE(window->SettingsModified());
}

// A step for the rule editor window: keeps the file it opened and closes it.
UiScript::ModalStep CloseRuleEditor(QStringList& opened) {
    // opened is captured by reference, so it must outlive the script.
    return [&opened](QWidget* w) {
        auto* editor = qobject_cast<TfrmScriptEditor*>(w);
        ASSERT_NE(editor, nullptr) << w->metaObject()->className();
        opened << editor->FileName();
        editor->findChild<QAction*>("actClose")->trigger();
    };
}

TEST_F(Console, EditAndRuleEditorWithoutAChannelInTheRow) {
    Open();
    // With no channels the grid still has one blank row, so row 1 can be selected.
    SelectRow(1);
    QStringList opened;
    UiScript modals;
    modals.OnModal(CloseRuleEditor(opened));
    Answer(modals, [&] {
        window->bbnEditClick();  // nothing to edit: no dialog
        testsupport::Click(window.get(), "bbnRuleEditor");
    });
    EXPECT_EQ(opened, QStringList{QString()});  // the editor, without a file
}

TEST_F(Console, RuleEditorOpensTheRuleOfTheSelectedChannel) {
    // A real channel, so its rule file exists under the build folder. It is kept disabled here.
    const ChannelRow row = RealChannel("Ruled", true);
    Open({row});
    SelectRow(1);
    QStringList opened;
    UiScript modals;
    modals.OnModal(CloseRuleEditor(opened));
    Answer(modals, [&] { testsupport::Click(window.get(), "bbnRuleEditor"); });
    EXPECT_EQ(opened, QStringList{QString::fromStdString(row.ruleFile)});
}

TEST_F(Console, SavingARenamedChannelWhileScanningStopsTheOldNameAndStartsTheNew) {
    Open({RealChannel("X")});
    // Cancels the window's own automatic start, so the Start click below is the only start.
    window->Core().CancelAutoStart();
    testsupport::Click(window.get(), "bbnStart");
    ASSERT_TRUE(HasLine(*window, "Channel \"X\" started!"));
    SelectRow(1);
    UiScript modals;
    // Steps are matched in the order the modals appear: the dialog from Edit first, then the box
    // from Save.
    modals
        .OnModal([](QWidget* w) {
            auto* d = qobject_cast<TfrmChannelSetting*>(w);
            ASSERT_NE(d, nullptr);
            d->findChild<QLineEdit*>("edtDescription")->setText("Y");
            d->findChild<QPushButton*>("bbOK")->click();
        })
        .Box("OK");
    Answer(modals, [&] {
        window->bbnEditClick();
        testsupport::Click(window.get(), "bbnSave");
    });
    EXPECT_EQ(modals.Texts(), QStringList{"Settings saved!"});
    const QStringList lines = MonitorLines(*window);
    // Searches from the end, so the last line with each text counts rather than one from an
    // earlier start.
    const auto at = [&](const QString& text) {  // the last such line
        for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
            if (lines[i].endsWith("  " + text)) return i;
        return -1;
    };
    const int stopped = at("Channel \"X\" stopped!"), loaded = at("Settings loaded."),
              started = at("Channel \"Y\" started!");
    EXPECT_GE(stopped, 0) << lines.join('\n').toStdString();
    // This order proves that X was stopped before the reload and Y started after it.
    EXPECT_LT(stopped, loaded);
    EXPECT_LT(loaded, started);
    EXPECT_TRUE(window->Scanning());
    EXPECT_EQ(window->LiveChannels().Items(0)->Settings().Description, "Y");
    // Stops scanning before the fixture tears the window down.
    window->bbnStopClick();
}

}  // namespace
