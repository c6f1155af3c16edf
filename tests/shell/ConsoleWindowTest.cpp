// The main window as the operator uses it, on the offscreen platform over a real settings
// database in a temporary program folder: its controls and their screen-reader names,
// Start and Stop with the automatic start, the settings shown, saved and reverted, the
// password guard, the channel grid's New, Edit and Delete through the real channel
// dialog, closing, and one whole road from a new channel to rows in a Firebird file.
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

namespace fs = std::filesystem;
using testsupport::HasLine;
using testsupport::UiScript;
using testsupport::MonitorLines;
using testsupport::WaitFor;
using testsupport::ChannelRow;
using testsupport::ReadFile;

namespace {

// The monitor message that Start logs once all enabled channels are running, also when there are
// none.
const QString kAllStarted = "All enabled channels successfully started!";
// Compared verbatim with the box's text, including the carriage returns; the save question asked
// on exit has only the first sentence.
const QString kSaveFirst =
    "Do you want to save the changes first?\r\rClicking No will revert to the last saved settings.";

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // With no accessible interface this returns an empty string, so the comparisons fail instead
    // of the test crashing.
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// A channel row whose folders and Firebird repository (table MEASUREMENT) exist under the
// test's folder, running the demo rule.
ChannelRow RealChannel(const std::string& description, bool disabled = false) {
    // Each channel lives under the test folder and is named by its description; only the scanned
    // folder is made here.
    const std::string base = testsupport::Root() + "/" + description;
    fs::create_directories(base + "-in");
    // An old repository with the same description is removed so that CreateFirebirdDatabase starts
    // from an empty file.
    fs::remove(base + ".fdb");
    EXPECT_TRUE(testsupport::CreateFirebirdDatabase(base + ".fdb",
                                                    ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
    ChannelRow row = testsupport::Row(description, base + "-in/", base + "-done/",
                                  testsupport::BuildDir() + "/rules/demo.arp", base + ".fdb");
    row.disabled = disabled;
    // A short scan interval lets dropped files be picked up quickly in the scanning tests.
    row.scanInterval = 50;
    return row;
}

// A channel that only has to be shown and edited.
ChannelRow PlainChannel(const std::string& description, bool disabled = true) {
    // These /srv paths are never created; the channel is only listed in the grid and edited, never
    // started.
    ChannelRow row = testsupport::Row(description, "/srv/" + description + "/in/", "/srv/" + description + "/done/",
                                  "/srv/rules/" + description + ".arp", "/srv/" + description + ".fdb");
    row.disabled = disabled;
    return row;
}

// Fills a channel dialog with the values given and presses OK.
struct DialogEntry {
    // The defaults are what the grid checks look for after a New: "New line", Disabled shown as
    // "1", a 1000 ms interval and Firebird.
    std::string description = "New line";
    std::string ruleFile = "/srv/rules/new.arp";
    std::string scanned = "/srv/new/in";
    std::string processed = "/srv/new/done";
    std::string dbType = "Firebird";
    std::string dbServer = "embedded";
    std::string dbName = "/srv/new.fdb";
    std::string dbUser = "SYSDBA";
    std::string fileExt = ".txt";
    int scanInterval = 1000;
    bool disabled = true;
};

// The entry is captured by value, so the step can outlive the caller's DialogEntry.
UiScript::ModalStep FillChannelDialog(const DialogEntry& e) {
    return [e](QWidget* w) {
        auto* d = qobject_cast<TfrmChannelSetting*>(w);
        if (d == nullptr) {
            ADD_FAILURE() << "expected the channel dialog, got " << w->metaObject()->className();
            w->close();
            return;
        }
        d->findChild<QLineEdit*>("edtDescription")->setText(QString::fromStdString(e.description));
        d->findChild<QLineEdit*>("edtRuleFile")->setText(QString::fromStdString(e.ruleFile));
        d->findChild<QLineEdit*>("edtScannedLocation")->setText(QString::fromStdString(e.scanned));
        d->findChild<QLineEdit*>("edtProcessedLocation")->setText(QString::fromStdString(e.processed));
        d->findChild<QLineEdit*>("edtFileExt")->setText(QString::fromStdString(e.fileExt));
        d->findChild<QSpinBox*>("setScanInterval")->setValue(e.scanInterval);
        // findText returns -1 for a type not in the list, which leaves the combo with no current
        // item.
        d->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(d->findChild<QComboBox*>("cbxDatabaseType")->findText(QString::fromStdString(e.dbType)));
        d->findChild<QLineEdit*>("edtDBServerName")->setText(QString::fromStdString(e.dbServer));
        d->findChild<QLineEdit*>("edtDBName")->setText(QString::fromStdString(e.dbName));
        d->findChild<QLineEdit*>("edtDBUserName")->setText(QString::fromStdString(e.dbUser));
        d->findChild<QCheckBox*>("cbxDisabled")->setChecked(e.disabled);
        // The OK click runs the dialog's own check, which may open a further modal window that the
        // script must also answer.
        d->findChild<QPushButton*>("bbOK")->click();
    };
}

// Each test calls Ini for the INI values it needs, then Open, which resets the folder, writes
// those values and builds the main window.
class Console : public testing::Test {
protected:
    void Open(const std::vector<ChannelRow>& rows = {}, bool show = true) {
        std::string error;
        ASSERT_TRUE(testsupport::ResetProgramFolder(rows, &error)) << error;
        // The values are written after the reset, which deletes Quillon.ini, and before the window
        // is built, so that its constructor reads them.
        for (const auto& [key, on] : ini_) tvGn::SetInitSettingBool(key.first.c_str(), key.second.c_str(), on, "Quillon.ini");
        window = std::make_unique<TfrmMain>();
        if (show) window->show();
    }
    void Ini(const std::string& section, const std::string& key, bool on) { ini_.push_back({{section, key}, on}); }
    // Clearing the modified flag and the exit confirmation lets the window be destroyed without
    // raising a save or exit question that nobody would answer.
    void TearDown() override {
        if (!window) return;
        window->Settings().SettingsModified = false;
        window->SetConfirmExit(false);
        window.reset();
    }

    QString Cell(int row, int column) const {
        // Rows are counted from 1, as in the grid's "No." column: row 1 is model row 0.
        return window->sgdList->model()->index(row - 1, column).data().toString();
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int row = 1; row <= window->sgdList->model()->rowCount(); ++row) texts << Cell(row, column);
        return texts;
    }
    void SelectRow(int row) {
        // Column 1 is selected rather than 0; SelectedRow answers in the same 1-based rows.
        window->sgdList->setCurrentIndex(window->sgdList->model()->index(row - 1, 1));
        ASSERT_EQ(window->SelectedRow(), row);
    }
    std::vector<int32_t> EditIds() {
        std::vector<int32_t> ids;
        // The IDs come from the edited copy of the channels, not from the running ones, so they
        // change before any save.
        for (const ChannelSettings& c : window->EditChannels()) ids.push_back(c.ChannelID);
        return ids;
    }
    // Runs `action` (which opens modal windows) while `modals` answers them.
    static void Answer(UiScript& modals, const std::function<void()>& action) {
        // The action runs first; modal windows it opens are answered by the script while the
        // action waits in them.
        action();
        EXPECT_TRUE(modals.WaitDone()) << "steps left";
        // Stopping before the checks keeps a late window from going to this script, so a later
        // script in the same test gets the following windows.
        modals.Stop();
        EXPECT_TRUE(modals.unexpected.isEmpty()) << modals.unexpected.join('|').toStdString();
    }

    std::unique_ptr<TfrmMain> window;

private:
    std::vector<std::pair<std::pair<std::string, std::string>, bool>> ini_;
};

// ---- The window and its controls -------------------------------------------------------

TEST_F(Console, ControlsCarryTheirCaptionsHintsAndNames) {
    Open();
    EXPECT_EQ(window->windowTitle(), "Tavmere Quillon");
    // With minimum and maximum size equal, the window cannot be resized.
    EXPECT_EQ(window->size(), QSize(688, 566));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->pclMain->currentWidget(), window->tstMonitor);
    EXPECT_EQ(window->pclMain->tabText(0), "Monitor");
    EXPECT_EQ(window->pclMain->tabText(1), "Settings");

    struct Control {
        const char* name;
        const char* caption;
        const char* hint;
    };
    const Control controls[] = {
        {"BitBtn2", "Clear", ""},
        {"bbnStart", "Start", "Start Scanning"},
        {"bbnStop", "Stop", "Stop Scanning"},
        {"bbnNew", "New", "New port"},
        {"bbnEdit", "Edit", "Edit the selected port setting"},
        {"bbnDelete", "Delete", "Delete the selected port"},
        {"bbnRuleEditor", "Rule Editor", "Rule Editor"},
        {"bbnSave", "Save", "Save all"},
        {"bbClose", "E&xit", "Exit Quillon"},
        {"bbnAbout", "About", ""},
        {"bbnHide", "Hide", "Hide to Task Tray"},
        {"cbxLogEvent", "Lo&g events into log file", ""},
        {"cbxHideOnStartup", "&Hide on Startup", ""},
        {"cbxLoadOnStartup", "&Load on Windows startup", ""},
        {"cbxCommitPerFile", "Commit each file as one &transaction", ""},
        {"cbxBatchRows", "Send rows in &batches",
         "Needs \"Commit each file as one transaction\"; a row the repository refuses fails its whole file"},
        {"cbxProtectSettings", "Protect Settings:", ""},
    };
    // Each control is checked for its caption (including any "&"), its tool tip, and the name read
    // out by a screen reader.
    for (const Control& c : controls) {
        auto* button = window->findChild<QAbstractButton*>(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.caption) << c.name;
        EXPECT_EQ(button->toolTip(), c.hint) << c.name;
        // Screen readers get the caption without the "&".
        EXPECT_EQ(AccessibleName(button), QString(c.caption).remove('&')) << c.name;
    }
    // isVisibleTo checks the box against the window, so it holds even while the window itself is
    // shown.
    EXPECT_FALSE(window->cbxLoadOnStartup->isVisibleTo(window.get()));
    EXPECT_EQ(window->findChild<QGroupBox*>("GroupBox1")->title(), "Channel Settings:");
    EXPECT_EQ(window->findChild<QGroupBox*>("GroupBox2")->title(), "System Settings:");
    EXPECT_EQ(window->Label1->text(), "Status:");

    // Idle after the start-up's stop; the light is off and silver.
    EXPECT_TRUE(window->bbnStart->isEnabled());
    EXPECT_FALSE(window->bbnStop->isEnabled());
    EXPECT_FALSE(window->jldActivity->Status());
    EXPECT_EQ(window->jldActivity->CurrentColor(), QColor(0xC0, 0xC0, 0xC0));

    // Password boxes show stars and are named by their labels; off while unprotected.
    for (QLineEdit* edit : {window->edtPassword, window->edtConfirmPassword}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_EQ(AccessibleName(window->edtPassword), "Password:");
    EXPECT_EQ(AccessibleName(window->edtConfirmPassword), "Confirm Password:");
    EXPECT_FALSE(AccessibleName(window->mmoLog).isEmpty());
    EXPECT_EQ(AccessibleName(window->jldActivity), "Status");

    // The pages by their tab texts.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(window->pclMain->tabBar());
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->childCount(), 2);
    EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), "Monitor");
    EXPECT_EQ(tabs->child(1)->text(QAccessible::Name), "Settings");

    // Timers: the start once after two seconds, the light every 300 ms.
    EXPECT_TRUE(window->Core().StartTimer().isActive());
    EXPECT_TRUE(window->Core().StartTimer().isSingleShot());
    EXPECT_EQ(window->Core().StartTimer().interval(), 2000);
    EXPECT_TRUE(window->tmrActivity.isActive());
    EXPECT_EQ(window->tmrActivity.interval(), 300);
    // Only the hide timer's interval is checked, not whether it is running.
    EXPECT_EQ(window->tmrHide.interval(), 1);
}

TEST_F(Console, GridHasThirteenTitledColumnsAndSelectsWholeRows) {
    Open();
    QTableView* grid = window->sgdList;
    const QStringList titles = {"No.",           "Description",   "Rule File",     "Scanned Location",
                                "File Extension", "Starts with",  "Ends with",     "Disabled",
                                "Scan Interval", "Log Activities", "Database Type", "Database Server Name",
                                "Database Name"};
    // Widths in pixels, one per column, in the same order as the titles.
    const int widths[] = {23, 129, 71, 67, 53, 51, 48, 63, 64, 64, 64, 64, 64};
    ASSERT_EQ(grid->model()->columnCount(), 13);
    QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
    ASSERT_NE(table, nullptr);
    for (int c = 0; c < 13; ++c) {
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
        EXPECT_EQ(table->columnDescription(c), titles[c]);  // cells are read with their column title
    }
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // No channels: one empty data row.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // The "No." cell of the empty row is blank, not "1".
    EXPECT_EQ(Column(0), QStringList{""});
}

TEST_F(Console, MonitorLinesLightTheLampAndClearEmptiesTheMonitor) {
    Open();
    // The lines of the opening have lit the lamp; it goes out by itself.
    ASSERT_TRUE(WaitFor([&] { return !window->jldActivity->Status(); }, 2000));
    // The lamp lights when the memo takes the line and goes out at the next tick of its
    // 300 ms timer, which may come in the same pass of events: the line is handed over
    // here, and the lamp looked at before any event runs.
    window->LogMessage("hello");
    // Flushing hands the line over at once, so the lamp is checked before the activity timer can
    // put it out.
    window->FlushMonitor();
    ASSERT_TRUE(window->jldActivity->Status());
    EXPECT_TRUE(HasLine(*window, "hello"));
    EXPECT_TRUE(WaitFor([&] { return !window->jldActivity->Status(); }, 1000));
    // The Clear button's object name is BitBtn2.
    testsupport::Click(window.get(), "BitBtn2");
    EXPECT_TRUE(MonitorLines(*window).isEmpty());
}

// ---- Start, Stop and the automatic start ---------------------------------------------

TEST_F(Console, OnlyDisabledChannelsDoNotStartByThemselvesButStartEntersScanning) {
    // PlainChannel rows are disabled by default, so no channel is enabled.
    Open({PlainChannel("Off 1"), PlainChannel("Off 2")});
    // The moment of the automatic start passes.
    ASSERT_TRUE(WaitFor([&] { return !window->Core().StartTimer().isActive(); }, 5000));
    EXPECT_FALSE(HasLine(*window, kAllStarted));
    EXPECT_FALSE(window->Scanning());

    // A manual Start enters scanning even with no enabled channel, and logs the all-started
    // message.
    testsupport::Click(window.get(), "bbnStart");
    EXPECT_TRUE(HasLine(*window, kAllStarted));
    EXPECT_TRUE(window->Scanning());
    EXPECT_FALSE(window->bbnStart->isEnabled());
    EXPECT_TRUE(window->bbnStop->isEnabled());

    testsupport::Click(window.get(), "bbnStop");
    // Stop logs a line for every channel, including the disabled ones.
    EXPECT_TRUE(HasLine(*window, "Channel \"Off 1\" stopped!"));
    EXPECT_TRUE(HasLine(*window, "Channel \"Off 2\" stopped!"));
    EXPECT_TRUE(window->bbnStart->isEnabled());
    EXPECT_FALSE(window->bbnStop->isEnabled());
}

TEST_F(Console, StartsTwoSecondsAfterCreationAlsoWhenHiddenAtStart) {
    // With this INI key set, the asserts below expect the window to hide at its first showing and
    // the Hide on Startup box to be ticked.
    Ini("System", "Load on Startup", true);
    // The clock starts before Open, so the time measured includes building the window.
    QElapsedTimer clock;
    clock.start();
    Open({RealChannel("Auto")});
    // "Hide on Startup": gone at the first showing (minimised where no tray can bring
    // it back).
    ASSERT_TRUE(WaitFor([&] { return !window->FirstShow(); }, 2000));
    EXPECT_TRUE(window->HidesToTray() ? !window->isVisible() : window->isMinimized());
    EXPECT_TRUE(window->cbxHideOnStartup->isChecked());

    ASSERT_TRUE(WaitFor([&] { return HasLine(*window, kAllStarted); }, 5000));
    // A 100 ms margin below the 2000 ms start timer.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_TRUE(HasLine(*window, "Channel \"Auto\" started!"));
    EXPECT_TRUE(window->Scanning());
    // Stopping here ends the channel's scanning before TearDown destroys the window.
    window->bbnStopClick();
}

TEST_F(Console, NoToTheSaveQuestionOfStartRevertsUnsavedRowsAndHides) {
    Ini("System", "Load on Startup", true);
    Open({PlainChannel("Kept")});
    // The result is not asserted; the tray click below brings the window back in either case.
    testsupport::WaitFor([&] { return !window->FirstShow(); }, 2000);
    window->tniIconClick();  // shown again
    ASSERT_TRUE(window->isVisible() && !window->isMinimized());

    UiScript modals;
    // An empty entry gives the dialog all of DialogEntry's defaults.
    modals.OnModal(FillChannelDialog({}));
    Answer(modals, [&] { window->bbnNewClick(); });
    ASSERT_EQ(Column(1), (QStringList{"Kept", "New line"}));
    ASSERT_TRUE(window->SettingsModified());

    UiScript no;
    no.Box("No");
    // Start with unsaved changes asks kSaveFirst; answering No reverts to the saved settings and
    // then starts.
    Answer(no, [&] { testsupport::Click(window.get(), "bbnStart"); });
    EXPECT_EQ(no.Texts(), QStringList{kSaveFirst});
    EXPECT_EQ(Column(1), QStringList{"Kept"});
    EXPECT_EQ(window->EditChannels().Count(), 1);
    EXPECT_FALSE(window->SettingsModified());
    // After the revert, the start hides the window again, as it did at the first showing.
    EXPECT_TRUE(window->HidesToTray() ? !window->isVisible() : window->isMinimized());
    EXPECT_TRUE(HasLine(*window, kAllStarted));
    window->bbnStopClick();
}

TEST_F(Console, YesToTheSaveQuestionOfStartSavesFirst) {
    Open();
    UiScript modals;
    // The windows come up in this order: the channel dialog from New, the save question from
    // Start, then the "Settings saved!" box from the save.
    modals.OnModal(FillChannelDialog({})).Box("Yes").Box("OK");
    Answer(modals, [&] {
        window->bbnNewClick();
        testsupport::Click(window.get(), "bbnStart");
    });
    EXPECT_EQ(modals.Texts(), (QStringList{kSaveFirst, "Settings saved!"}));
    std::vector<std::string> stored;
    // Reading the settings database directly shows that the row was stored, not only shown in the
    // grid.
    ASSERT_TRUE(testsupport::QueryColumn(ExePath() + "QUILLON.GDB", "SELECT DESCRIPTION FROM CHANNEL_SETTING", stored));
    EXPECT_EQ(stored, std::vector<std::string>{"New line"});
    window->bbnStopClick();
}

// ---- Settings shown, saved and guarded --------------------------------------------------

TEST_F(Console, LoadShowsChannelsInDescriptionOrderWithTheStoredFlags) {
    std::string error;
    // The folder is reset by hand rather than through Open, so the database can be changed before
    // any window reads it.
    ASSERT_TRUE(testsupport::ResetProgramFolder({PlainChannel("B"), PlainChannel("A", false)}, &error)) << error;
    // A stored 2 is neither of the two values the dialog writes, so this checks how the grid and
    // the running channel read it.
    ASSERT_TRUE(testsupport::Execute(ExePath() + "QUILLON.GDB", "UPDATE CHANNEL_SETTING SET DISABLED = 2 WHERE DESCRIPTION = 'B'"));
    window = std::make_unique<TfrmMain>();
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    // B was written first but is listed second: rows come out ordered by description.
    EXPECT_EQ(Column(1), (QStringList{"A", "B"}));
    EXPECT_EQ(Column(7), (QStringList{"0", "2"}));  // a stored 2 as it stands ...
    EXPECT_FALSE(window->LiveChannels().Items(1)->Settings().Disabled);  // ... and an enabled channel
    EXPECT_EQ(Cell(1, 2), "/srv/rules/A.arp");
    EXPECT_EQ(Cell(1, 3), "/srv/A/in/");
    EXPECT_EQ(Cell(1, 4), ".txt");
    EXPECT_EQ(Cell(1, 8), "0");
    EXPECT_EQ(Cell(1, 9), "0");
    EXPECT_EQ(Cell(1, 10), "Firebird");
    EXPECT_EQ(Cell(1, 11), "embedded");
    EXPECT_EQ(Cell(1, 12), "/srv/A.fdb");
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 1}));
}

TEST_F(Console, SaveStoresTheSystemSettingsAndAPasswordAlsoWithProtectionOff) {
    Open();
    // An autostart entry left from earlier goes when the hidden box is off.
    const std::string entry = testsupport::Root() + "/config/autostart/Tavmere Quillon.desktop";
    // The autostart entry is made by hand, so that the save can be seen removing it.
    fs::create_directories(fs::path(entry).parent_path());
    std::ofstream(entry) << "[Desktop Entry]\n";

    window->cbxLogEvent->setChecked(true);
    window->cbxCommitPerFile->setChecked(true);
    window->edtPassword->setText("Plum");
    window->edtConfirmPassword->setText("other");  // not compared while protection is off
    EXPECT_FALSE(window->SettingsModified());  // these boxes do not mark the settings changed
    UiScript modals;
    modals.Box("OK");
    // A successful save shows a "Settings saved!" box, answered with OK.
    Answer(modals, [&] { testsupport::Click(window.get(), "bbnSave"); });
    EXPECT_EQ(modals.Texts(), QStringList{"Settings saved!"});
    EXPECT_FALSE(fs::exists(entry));

    // The default passed in is the opposite of the value expected, so a missing key fails the
    // check instead of passing; the same holds for the checks below.
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Log Event", "Quillon.ini", false));
    EXPECT_TRUE(tvGn::GetInitSettingBool("System", "Commit per file", "Quillon.ini", false));
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", true));
    const std::string stored = tvGn::GetInitSettingStr("Security", "Password", "Quillon.ini", "");
    // The password is not stored as typed; decrypting the stored value gives it back, and a failed
    // decrypt gives "" and fails the check.
    EXPECT_NE(stored, "Plum");
    EXPECT_EQ(tvSc::Decrypt(stored).value_or(""), "Plum");
    // The reload shows it in both boxes.
    EXPECT_EQ(window->edtPassword->text(), "Plum");
    EXPECT_EQ(window->edtConfirmPassword->text(), "Plum");
    // The "Log events" setting takes effect on the monitor after the save.
    EXPECT_TRUE(window->Monitor().LogEventsToFile());
}

// "Send rows in batches" can be ticked only while each file is one transaction; it is
// saved as it takes effect and shown again by the reload. A hand-edited INI with batches
// but without commit per file is said on the monitor (rows then go one at a time).
TEST_F(Console, TheBatchRowsBoxFollowsCommitPerFileAndIsSavedAndShownAgain) {
    // Batches are on in the INI file while commit per file is off, as in a hand-edited file.
    Ini("System", "Batch rows", true);
    Open({PlainChannel("Loader")});
    window->pclMain->setCurrentWidget(window->tstSettings);
    QCheckBox* batches = window->cbxBatchRows;
    EXPECT_TRUE(batches->isChecked());
    // The box is greyed out because commit per file is off.
    EXPECT_FALSE(batches->isEnabled());
    EXPECT_EQ(MonitorLines(*window).filter("needs \"Commit per file\"").size(), 1)
        << MonitorLines(*window).join('\n').toStdString();
    // Below "Commit each file as one transaction".
    EXPECT_GT(batches->mapTo(window.get(), QPoint()).y(), window->cbxCommitPerFile->mapTo(window.get(), QPoint()).y());

    struct Step {
        bool perFile, batches;
        bool storedBatches;
    };
    // Each step gives (commit per file, batches ticked, value stored); for example, with commit
    // per file off, a ticked batches box is still stored as false.
    for (const Step& step : {Step{true, true, true}, Step{false, true, false}, Step{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "per file " << step.perFile << ", batches " << step.batches);
        window->cbxCommitPerFile->setChecked(step.perFile);
        EXPECT_EQ(batches->isEnabled(), step.perFile);
        // setChecked works even while the box is greyed out, so the false stored in the second
        // step comes from the save, not from the box.
        batches->setChecked(step.batches);
        UiScript modals;
        modals.Box("OK");
        Answer(modals, [&] { testsupport::Click(window.get(), "bbnSave"); });
        // The default is the opposite of the expected value, so a key that is missing fails the
        // check.
        EXPECT_EQ(tvGn::GetInitSettingBool("System", "Batch rows", "Quillon.ini", !step.storedBatches),
                  step.storedBatches);
        EXPECT_EQ(batches->isChecked(), step.storedBatches);
        EXPECT_EQ(batches->isEnabled(), step.perFile);
        // The loaded channel runs as saved.
        ASSERT_EQ(window->LiveChannels().Count(), 1);
        // The save reloads the running channels, and each one takes the batch setting as it was
        // stored.
        EXPECT_EQ(window->LiveChannels().Items(0)->Settings().BatchRows, step.storedBatches);
    }
}

// Empty by default; chosen in the folder picker (or typed), saved to the INI file and
// shown again by the reload.
TEST_F(Console, TheFailedFilesFolderIsChosenSavedAndShownAgain) {
    Open();
    window->pclMain->setCurrentWidget(window->tstSettings);
    auto* field = window->findChild<QLineEdit*>("edtFailedFolder");
    auto* browse = window->findChild<QPushButton*>("bbnFailedFolder");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(AccessibleName(field), "Failed files folder");
    EXPECT_EQ(AccessibleName(browse), "Browse for the failed files folder");
    EXPECT_EQ(window->findChild<QLabel*>("lblFailedFolder")->text(), "Move failed files to:");
    // Below "Commit each file as one transaction".
    EXPECT_GT(field->mapTo(window.get(), QPoint()).y(), window->cbxCommitPerFile->mapTo(window.get(), QPoint()).y());

    const QString chosen = QString::fromStdString(testsupport::Root()) + "/failed";
    // The folder is made beforehand so that the picker can choose it.
    QDir().mkpath(chosen);
    UiScript picked;
    // This step uses the widget-based QFileDialog, whose child widgets have the object names
    // fileNameEdit and buttonBox.
    picked.OnModal([&](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        // A failed ASSERT here only leaves the step; the test goes on with the empty field checks.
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
    // The folder is stored exactly as it was picked.
    EXPECT_EQ(tvGn::GetInitSettingStr("System", "Failed folder", "Quillon.ini", ""), chosen.toStdString());
    EXPECT_EQ(field->text(), chosen);  // as the reload shows it
}

// "Record loaded files in the repository" is offered only with one transaction per file:
// it goes off and grey with that box, is saved to the INI file and shown again.
TEST_F(Console, TheLoadLedgerBoxGoesWithCommitPerFileAndIsSavedAndShownAgain) {
    Open();
    window->pclMain->setCurrentWidget(window->tstSettings);
    auto* ledger = window->findChild<QCheckBox*>("cbxLoadLedger");
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(AccessibleName(ledger), "Record loaded files in the repository");
    EXPECT_EQ(ledger->text(), "Record loaded files in the &repository");
    // With the commit options: below "Commit each file as one transaction", above the
    // failed files folder.
    const auto top = [&](QWidget* w) { return w->mapTo(window.get(), QPoint()).y(); };
    EXPECT_GT(top(ledger), top(window->cbxCommitPerFile));
    EXPECT_LT(top(ledger), top(window->findChild<QLineEdit*>("edtFailedFolder")));

    EXPECT_FALSE(window->cbxCommitPerFile->isChecked());
    EXPECT_FALSE(ledger->isEnabled());
    // click goes through the same signals that a user's click does, so the ledger box's handling
    // runs.
    window->cbxCommitPerFile->click();
    ASSERT_TRUE(ledger->isEnabled());
    ledger->click();
    EXPECT_TRUE(ledger->isChecked());
    window->cbxCommitPerFile->click();  // off: the ledger goes off with it
    EXPECT_FALSE(ledger->isEnabled());
    EXPECT_FALSE(ledger->isChecked());
    window->cbxCommitPerFile->click();
    // Commit per file is turned back on and the ledger is ticked again, so the save below stores
    // both as true.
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
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(ledger);
    ASSERT_NE(shown, nullptr);
    // Screen readers see the reloaded box as ticked too.
    EXPECT_TRUE(shown->state().checked);
}

TEST_F(Console, ProtectionWithPasswordsThatDifferIsNotSaved) {
    Open();
    window->pclMain->setCurrentWidget(window->tstSettings);
    // Ticking protection marks the settings as changed and turns on the password boxes.
    window->cbxProtectSettings->click();
    EXPECT_TRUE(window->SettingsModified());
    EXPECT_TRUE(window->edtPassword->isEnabled());
    EXPECT_TRUE(window->lblConfirmPassword->isEnabled());
    window->edtPassword->setText("Plum");
    // The two entries differ only in letter case, and this is enough for the save to refuse them.
    window->edtConfirmPassword->setText("plum");
    UiScript modals;
    modals.Box("OK");
    Answer(modals, [&] { window->bbnSaveClick(); });
    EXPECT_EQ(modals.Texts(), QStringList{"Password and Confirm Password do not match!"});
    EXPECT_TRUE(window->SettingsModified());
    // The refused save writes nothing, so the protection flag stays unset.
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

// `stored` is the password written to the INI file; `staysOnSettings` says whether the switch to
// the Settings page is kept.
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
    // The flag is queued before Open so that it is written into the fresh INI file.
    Ini("Security", "Protect Settings", c.protect);
    Open();
    ASSERT_TRUE(window->Settings().Options().ProtectSettings == c.protect);
    // The password is written after Open, because the reset deletes the INI file;
    // LoadSettings(true) then reads it in.
    tvGn::SetInitSettingStr("Security", "Password", tvSc::Encrypt(c.stored).value_or(""), "Quillon.ini");
    window->LoadSettings(true);
    UiScript modals;
    // Without protection no step is queued, so any prompt would end up in `unexpected`.
    if (c.protect) {
        modals.OnModal([&](QWidget* w) {
            auto* prompt = qobject_cast<TPasswordDlg*>(w);
            ASSERT_NE(prompt, nullptr) << w->metaObject()->className();
            EXPECT_EQ(prompt->windowTitle(), "Enter Password");
            if (c.typed == nullptr) {
                prompt->CancelBtn->click();
                return;
            }
            prompt->Password->setText(c.typed);
            prompt->OKBtn->click();
        });
    }
    // Switching to the Settings tab is what brings up the password prompt.
    Answer(modals, [&] { window->pclMain->setCurrentIndex(1); });
    EXPECT_EQ(window->pclMain->currentWidget() == window->tstSettings, c.staysOnSettings);
}

// Each case is named by its first field; an empty stored password is matched by an empty entry, a
// wrong letter case counts as a wrong password, and Cancel keeps the Monitor page.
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
    // The delete confirmation comes first, then the channel dialog for New.
    modals.Box("Yes").OnModal(FillChannelDialog({}));
    Answer(modals, [&] {
        window->bbnDeleteClick();
        // The grid never drops to zero rows: deleting the last channel leaves one blank row.
        EXPECT_EQ(window->sgdList->model()->rowCount(), 1);
        EXPECT_EQ(Column(0), QStringList{""});
        EXPECT_EQ(Column(1), QStringList{""});
        // The edited list is empty, while the running channel stays as it was until a save.
        EXPECT_EQ(window->EditChannels().Count(), 0);
        EXPECT_TRUE(window->SettingsModified());
        // New is called in the same action so that the blank row can be seen being reused.
        window->bbnNewClick();
    });
    EXPECT_EQ(modals.Texts(), QStringList{"Are you sure to delete Channel Setting for \"Only\"?"});
    EXPECT_EQ(Column(0), QStringList{"1"});
    EXPECT_EQ(Column(1), QStringList{"New line"});
    // Disabled "1", a 1000 ms interval and Firebird are the dialog defaults from
    // FillChannelDialog({}).
    EXPECT_EQ(Column(7), QStringList{"1"});
    EXPECT_EQ(Column(8), QStringList{"1000"});
    EXPECT_EQ(Column(10), QStringList{"Firebird"});
    // The live channel is untouched until a save.
    EXPECT_EQ(window->LiveChannels().Items(0)->Settings().Description, "Only");
}

TEST_F(Console, DeletingTheMiddleRowRenumbersAndANewChannelTakesTheFirstFreeId) {
    Open({PlainChannel("A"), PlainChannel("B"), PlainChannel("C")});
    SelectRow(2);
    UiScript modals;
    modals.Box("Yes");
    Answer(modals, [&] { window->bbnDeleteClick(); });
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{"A", "C"}));
    // After a delete the channels keep their IDs, while the "No." column is numbered again from 1.
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 2}));

    // Two channels left holding 0 and 2: the count (2) is taken, so 3.
    UiScript again;
    again.OnModal(FillChannelDialog({}));
    Answer(again, [&] { window->bbnNewClick(); });
    EXPECT_EQ(EditIds(), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "3"}));
}

TEST_F(Console, DeleteAnsweredCancelAndEditOrNewCancelledChangeNothing) {
    Open({PlainChannel("A"), PlainChannel("B")});
    SelectRow(2);
    UiScript modals;
    // Cancel on the delete question, then one reject each for the Edit dialog and the New dialog,
    // in the order the actions open them.
    modals.Box("Cancel").OnModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }).OnModal(
        [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    Answer(modals, [&] {
        window->bbnDeleteClick();
        window->bbnEditClick();
        window->bbnNewClick();
    });
    EXPECT_EQ(Column(1), (QStringList{"A", "B"}));
    EXPECT_EQ(window->EditChannels().Count(), 2);
    // None of the three cancelled actions marks the settings as changed.
    EXPECT_FALSE(window->SettingsModified());
}

TEST_F(Console, EditFillsTheDialogFromTheChannelAndWritesBack) {
    ChannelRow logged = PlainChannel("Logged");
    // These values are set so the test can check that the Edit dialog reads each of them from the
    // channel.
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
        // The second row's channel has ID 1, and the dialog reports it as the channel being
        // edited.
        EXPECT_EQ(d->EditedChannelID(), 1);
        EXPECT_EQ(d->findChild<QLineEdit*>("edtDescription")->text(), "Logged");
        EXPECT_EQ(d->findChild<QLineEdit*>("edtFileNameStartsWith")->text(), "pre");
        EXPECT_EQ(d->findChild<QLineEdit*>("edtFileNameEndsWith")->text(), "post");
        EXPECT_EQ(d->findChild<QSpinBox*>("setScanInterval")->value(), 250);
        EXPECT_EQ(d->findChild<QComboBox*>("cbxDatabaseType")->currentText(), "Firebird");
        EXPECT_TRUE(d->findChild<QCheckBox*>("cbxLog")->isChecked());
        EXPECT_TRUE(d->findChild<QCheckBox*>("cbxDisabled")->isChecked());
        d->findChild<QLineEdit*>("edtDescription")->setText("Renamed");
        d->findChild<QLineEdit*>("edtDBServerName")->setText("db.local");
        d->findChild<QCheckBox*>("cbxDisabled")->setChecked(false);
        d->findChild<QPushButton*>("bbOK")->click();
    });
    Answer(modals, [&] { window->bbnEditClick(); });
    ASSERT_EQ(modals.Texts().size(), 1);
    // The log path is the executable's folder plus the description at that moment, "Logged", plus
    // ".log".
    EXPECT_EQ(modals.Texts()[0], QString::fromStdString("Log file will be located at \"" + ExePath() + "Logged.log\""));
    EXPECT_EQ(Column(0), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(1), (QStringList{"A", "Renamed"}));
    // Column 7 shows Disabled as "0" once the box has been unticked.
    EXPECT_EQ(Cell(2, 7), "0");
    EXPECT_EQ(Cell(2, 11), "db.local");
    const ChannelSettings& channel = window->EditChannels().Items(1);
    EXPECT_EQ(channel.Description, "Renamed");
    EXPECT_EQ(channel.ChannelID, 1);
    EXPECT_FALSE(channel.Disabled);
    // Fields the dialog did not change keep the row's values.
    EXPECT_EQ(channel.ProcessedLocation, "/srv/Logged/done/");
    EXPECT_TRUE(window->SettingsModified());
}

// A step for the rule editor window: keeps the file it opened and closes it.
UiScript::ModalStep CloseRuleEditor(QStringList& opened) {
    // `opened` is captured by reference, so it must outlive the script that holds this step.
    return [&opened](QWidget* w) {
        auto* editor = qobject_cast<TfrmScriptEditor*>(w);
        ASSERT_NE(editor, nullptr) << w->metaObject()->className();
        opened << editor->FileName();
        // The editor is closed through its own close action.
        editor->findChild<QAction*>("actClose")->trigger();
    };
}

TEST_F(Console, EditAndRuleEditorWithoutAChannelInTheRow) {
    Open();
    SelectRow(1);
    QStringList opened;
    UiScript modals;
    modals.OnModal(CloseRuleEditor(opened));
    Answer(modals, [&] {
        window->bbnEditClick();  // nothing to edit: no dialog
        testsupport::Click(window.get(), "bbnRuleEditor");
    });
    // The editor opened once, with an empty file name.
    EXPECT_EQ(opened, QStringList{QString()});  // the editor, without a file
}

TEST_F(Console, RuleEditorOpensTheRuleOfTheSelectedChannel) {
    // The channel is disabled so the automatic start leaves it alone; only its rule file matters
    // here.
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
    // The automatic start is cancelled, so only the manual Start below starts the channel.
    window->Core().CancelAutoStart();
    testsupport::Click(window.get(), "bbnStart");
    ASSERT_TRUE(HasLine(*window, "Channel \"X\" started!"));
    SelectRow(1);
    UiScript modals;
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
    // The last match is taken, because lines such as "Settings loaded." already appear from the
    // opening.
    const auto at = [&](const QString& text) {  // the last such line
        for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
            if (lines[i].endsWith("  " + text)) return i;
        return -1;
    };
    // The expected order is: the save stops the channel under its old name, reloads the settings,
    // then starts it under the new name.
    const int stopped = at("Channel \"X\" stopped!"), loaded = at("Settings loaded."),
              started = at("Channel \"Y\" started!");
    // A missing stop line would give -1, which is checked here before the order checks.
    EXPECT_GE(stopped, 0) << lines.join('\n').toStdString();
    EXPECT_LT(stopped, loaded);
    EXPECT_LT(loaded, started);
    EXPECT_TRUE(window->Scanning());
    EXPECT_EQ(window->LiveChannels().Items(0)->Settings().Description, "Y");
    window->bbnStopClick();
}

// ---- Hiding ------------------------------------------------------------------------------

TEST_F(Console, HideGoesToTheTrayOrMinimisesWithoutOneAndShowBringsItBack) {
    Open();
    testsupport::Click(window.get(), "bbnHide");
    // The result is not asserted; the branches below check the outcome for each kind of platform.
    WaitFor([&] { return window->HidesToTray() ? !window->isVisible() : window->isMinimized(); }, 2000);
    if (window->HidesToTray()) {
        EXPECT_FALSE(window->isVisible());
    } else {
        // No tray to come back from: the window stays reachable, minimised.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMinimized());
    }
    // Show1 is the tray menu item that shows the window again.
    window->Show1->trigger();
    WaitFor([&] { return window->isVisible() && !window->isMinimized(); }, 2000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->TrayIcon()->toolTip(), "Tavmere Quillon");
    // The tray menu has three actions.
    EXPECT_EQ(window->pmTray->actions().size(), 3);
    EXPECT_EQ(window->E1->text(), "E&xit");
    EXPECT_TRUE(window->Show1->font().bold());  // the default item
}

// ---- Closing ---------------------------------------------------------------------------

TEST_F(Console, ExitTextClosesWithoutTheExitQuestionButAsksAboutChanges) {
    Open();
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    window->cbxProtectSettings->click();
    ASSERT_TRUE(window->SettingsModified());
    // Lower-case "exit" is ignored and the window stays open; the capitalised "Exit" below closes
    // it.
    window->WMCopyData("exit");
    // Pumping events gives a close the chance to happen, so the visible check after it means
    // something.
    testsupport::Pump(100);
    EXPECT_TRUE(window->isVisible());
    UiScript modals;
    modals.Box("No");
    Answer(modals, [&] { window->WMCopyData("Exit"); });
    // The save question on exit has only the first sentence of kSaveFirst.
    EXPECT_EQ(modals.Texts(), QStringList{"Do you want to save the changes first?"});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->SettingsModified());
    // Answering No discards the ticked protection flag, so it is never stored.
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

TEST_F(Console, ExitButtonAsksFirstAndSavesWhenAsked) {
    Open();
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    // Turning the confirmation off only lasts until the Exit button turns it on again.
    window->SetConfirmExit(false);
    window->cbxProtectSettings->click();
    UiScript modals;
    // The first exit question is cancelled; the second click is answered Yes to exit, Yes to save,
    // then OK to the saved box.
    modals.Box("Cancel").Box("Yes").Box("Yes").Box("OK");
    Answer(modals, [&] {
        testsupport::Click(window.get(), "bbClose");  // ConfirmExit set again: asks, stays
        EXPECT_EQ(closed.count(), 0);
        testsupport::Click(window.get(), "bbClose");
    });
    EXPECT_EQ(modals.Texts(), (QStringList{"Are you sure to exit Tavmere Quillon?", "Are you sure to exit Tavmere Quillon?",
                                         "Do you want to save the changes first?", "Settings saved!"}));
    EXPECT_EQ(closed.count(), 1);
    // Yes to the save question stored the protection flag.
    EXPECT_TRUE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

// ---- The whole road ----------------------------------------------------------------------

// A channel's monitor messages are delivered on its worker; its message box and the stop
// after a failed file still come from the window's thread.
TEST_F(Console, ARulesEventsKeepTheirOrderItsBoxComesFromTheWindowAndAFailedFileStopsScanning) {
    ChannelRow row = RealChannel("Talk");
    row.ruleFile = testsupport::Root() + "/talk.arp";
    // The rule logs each line; "box" also shows a message and "fail" raises an error, so "never"
    // should never be reached.
    testsupport::WriteFile(row.ruleFile,
                           "begin\n"
                           "  LogEvent('got ' + line_content);\n"
                           "  if line_content = 'box' then ShowMessage('hello from the rule');\n"
                           "  if line_content = 'fail' then RaiseException('failed on purpose');\n"
                           "end.\n");
    Open({row});
    UiScript modals;
    // The step is queued before the file is dropped, so the rule's box is answered as soon as it
    // shows.
    modals.Box("OK");  // the rule's box; a run-time error shows none
    ASSERT_TRUE(WaitFor([&] { return window->Scanning(); }, 5000));  // the automatic start
    // The file is written under a name without the .txt extension and then renamed, so the scanner
    // only sees it once it is complete.
    testsupport::WriteFile(row.scannedLocation + "part", "a\nbox\nfail\nnever\n");
    fs::rename(row.scannedLocation + "part", row.scannedLocation + "talk.txt");
    EXPECT_TRUE(modals.WaitDone(15000)) << MonitorLines(*window).join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 15000));
    modals.Stop();
    EXPECT_TRUE(modals.unexpected.isEmpty()) << modals.unexpected.join('|').toStdString();

    EXPECT_EQ(modals.Texts(), QStringList{"hello from the rule"});
    QStringList texts;
    for (const QString& line : MonitorLines(*window)) texts << line.mid(21);  // without the time stamp
    const qsizetype first = texts.indexOf("Processing line \"a\"");
    ASSERT_GE(first, 0) << texts.join('\n').toStdString();
    // Each "Processing line" entry is followed by the rule's own log line, in the same order as
    // the file.
    EXPECT_EQ(texts.mid(first, 6), (QStringList{"Processing line \"a\"", "got a", "Processing line \"box\"", "got box",
                                                "Processing line \"fail\"", "got fail"}));
    const QString failed = QString::fromStdString("Error while processing file \"" + row.scannedLocation + "talk.txt\"");
    EXPECT_GT(texts.indexOf(failed), first) << texts.join('\n').toStdString();
    // Processing stops at the failing line, so the line after it is never handled.
    EXPECT_FALSE(texts.contains("got never"));
    // The failed file stays in the scanned folder and is not moved on.
    EXPECT_TRUE(fs::exists(row.scannedLocation + "talk.txt"));
    EXPECT_TRUE(window->findChild<QPushButton*>("bbnStart")->isEnabled());
    EXPECT_FALSE(window->findChild<QPushButton*>("bbnStop")->isEnabled());
}

// A channel that cannot start: the window shows the failure in its box first; the
// data-access library's reason, the stop of every channel and the start's failure follow
// on the monitor once the box is answered.
TEST_F(Console, AStartFailureIsTheWindowsBoxFollowedByTheReasonAndTheStop) {
    ChannelRow row = RealChannel("Lost");
    // The repository file does not exist, so connecting to it fails when the channel starts.
    row.dbName = testsupport::Root() + "/no-such-repository.fdb";
    Open({row});
    window->Core().CancelAutoStart();
    UiScript modals;
    bool reasonBeforeBox = true;
    QString shown;
    modals.OnModal([&](QWidget* w) {
        // Records whether a "Reason" line was already on the monitor when the box came up; the
        // test expects it not to be.
        reasonBeforeBox = !MonitorLines(*window).filter("Reason: ").isEmpty();
        if (auto* box = qobject_cast<QMessageBox*>(w)) shown = box->text();
        // Press records a failure if the window has no visible OK button.
        testsupport::Press(w, "OK");
    });
    Answer(modals, [&] { testsupport::Click(window.get(), "bbnStart"); });
    EXPECT_TRUE(shown.startsWith("Error connecting to data repository!")) << shown.toStdString();
    EXPECT_FALSE(reasonBeforeBox);
    EXPECT_FALSE(window->Scanning());

    QStringList texts;
    for (const QString& line : MonitorLines(*window)) texts << line.mid(21);  // without the time stamp
    const qsizetype reason = texts.indexOf(QRegularExpression("^Reason: .+"));
    ASSERT_GE(reason, 0) << texts.join('\n').toStdString();
    // Exactly two lines follow the reason: the stop, then the start failure.
    EXPECT_EQ(texts.mid(reason + 1), (QStringList{"Channel \"Lost\" stopped!", "Error starting channel \"Lost\"!"}))
        << texts.join('\n').toStdString();
}

TEST_F(Console, NewChannelSavedStartedLoadsADroppedFileIntoFirebirdAndExits) {
    // RealChannel only makes the folders and the repository here; the channel itself is entered
    // through the dialog.
    const ChannelRow made = RealChannel("Road");  // its folders and repository
    Open();
    window->pclMain->setCurrentWidget(window->tstSettings);
    DialogEntry entry;
    entry.description = "Road";
    entry.ruleFile = made.ruleFile;
    // The trailing "/" is removed before typing; the grid check below expects the OK check to have
    // added it back.
    entry.scanned = made.scannedLocation.substr(0, made.scannedLocation.size() - 1);  // the OK check adds "/"
    entry.processed = made.processedLocation.substr(0, made.processedLocation.size() - 1);
    entry.dbName = made.dbName;
    entry.scanInterval = 50;
    entry.disabled = false;
    UiScript modals;
    modals.OnModal(FillChannelDialog(entry)).Box("OK");
    Answer(modals, [&] {
        testsupport::Click(window.get(), "bbnNew");
        testsupport::Click(window.get(), "bbnSave");
    });
    EXPECT_EQ(modals.Texts(), QStringList{"Settings saved!"});
    EXPECT_EQ(Column(3), QStringList{QString::fromStdString(made.scannedLocation)});

    window->pclMain->setCurrentWidget(window->tstMonitor);
    testsupport::Click(window.get(), "bbnStart");
    ASSERT_TRUE(HasLine(*window, "Channel \"Road\" started!")) << MonitorLines(*window).join('\n').toStdString();
    {
        std::ofstream out(made.scannedLocation + "part");
        // Three lines whose second field is R0, R1 and R2, which the query at the end expects to
        // find.
        for (int i = 0; i < 3; ++i) out << "2026-12-11 10:00:0" << i << ";R" << i << ";2.4GHz;-50dBm;12 V\n";
    }
    fs::rename(made.scannedLocation + "part", made.scannedLocation + "one.txt");
    // The file showing up in the processed folder means the channel has finished with it.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(made.processedLocation + "one.txt"); }, 15000))
        << MonitorLines(*window).join('\n').toStdString();
    testsupport::Click(window.get(), "bbnStop");
    EXPECT_TRUE(HasLine(*window, "Channel \"Road\" stopped!"));

    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    UiScript exit;
    exit.Box("Yes");
    // The only question is the exit one, because the settings were already saved.
    Answer(exit, [&] { testsupport::Click(window.get(), "bbClose"); });
    EXPECT_EQ(closed.count(), 1);
    window.reset();  // the connections go with the window

    std::vector<std::string> rows;
    std::string error;
    ASSERT_TRUE(testsupport::QueryColumn(made.dbName, "SELECT CHANNEL FROM MEASUREMENT ORDER BY CHANNEL", rows, &error))
        << error;
    // The query orders the rows by CHANNEL, so the expected list is sorted.
    EXPECT_EQ(rows, (std::vector<std::string>{"R0", "R1", "R2"}));
}

}  // namespace

int main(int argc, char** argv) {
    // The application object is made before PrepareProgramFolder, as that function requires.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Without the libraries or the template database no test runs, and the process exits with 1.
    if (!testsupport::PrepareProgramFolder()) {
        std::fprintf(stderr, "the family libraries or the settings database are not available\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
