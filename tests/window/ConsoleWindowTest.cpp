// The main window as the operator uses it, on the offscreen platform over a real settings
// database in a temporary program folder: its controls and their screen-reader names,
// Start and Stop with the automatic start, hiding, closing, and one whole road from a new
// channel to rows in a Firebird file. Every message box and dialog is answered by the test.
// The Settings page and the channel grid: ConsoleSettingsTest.cpp.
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

// ---- The window and its controls -------------------------------------------------------

TEST_F(Console, ControlsCarryTheirCaptionsHintsAndNames) {
    // Each caption, hint and name below is looked up on the live window, so renaming a widget's
    // object name in the window breaks this test even when the screen looks the same.
    Open();
    EXPECT_EQ(window->windowTitle(), "Tavmere Quillon");
    EXPECT_EQ(window->size(), QSize(688, 566));
    // Equal minimum and maximum sizes pin the window at 688 by 566, so the operator cannot resize
    // it.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(Get<QTabWidget>("pclMain")->currentWidget(), Get<QWidget>("tstMonitor"));
    EXPECT_EQ(Get<QTabWidget>("pclMain")->tabText(0), "Monitor");
    EXPECT_EQ(Get<QTabWidget>("pclMain")->tabText(1), "Settings");

    // One row of the table below: the object name findChild looks up, the expected text and the
    // expected tool tip, where an empty hint means the control must have no tool tip at all.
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
    // The ASSERT inside the loop ends the whole test at the first missing control, so the later
    // checks never run against a null pointer.
    for (const Control& c : controls) {
        auto* button = window->findChild<QAbstractButton*>(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), c.caption) << c.name;
        EXPECT_EQ(button->toolTip(), c.hint) << c.name;
        // Screen readers get the caption without the "&".
        EXPECT_EQ(AccessibleName(button), QString(c.caption).remove('&')) << c.name;
    }
    // isVisibleTo asks about the check box relative to the window, so the answer does not depend
    // on whether the window itself has been shown yet.
    EXPECT_FALSE(Get<QCheckBox>("cbxLoadOnStartup")->isVisibleTo(window.get()));
    EXPECT_EQ(window->findChild<QGroupBox*>("GroupBox1")->title(), "Channel Settings:");
    EXPECT_EQ(window->findChild<QGroupBox*>("GroupBox2")->title(), "System Settings:");
    EXPECT_EQ(Get<QLabel>("Label1")->text(), "Status:");

    // Idle after the start-up's stop; the light is off and silver.
    EXPECT_TRUE(Get<QPushButton>("bbnStart")->isEnabled());
    // 0xC0 in each channel is the silver of an idle light; a lit or differently coloured lamp here
    // means something started during Open.
    EXPECT_FALSE(Get<QPushButton>("bbnStop")->isEnabled());
    EXPECT_FALSE(Get<ActivityLed>("jldActivity")->Status());
    EXPECT_EQ(Get<ActivityLed>("jldActivity")->CurrentColor(), QColor(0xC0, 0xC0, 0xC0));

    // Password boxes show stars and are named by their labels; off while unprotected.
    for (QLineEdit* edit : {Get<QLineEdit>("edtPassword"), Get<QLineEdit>("edtConfirmPassword")}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(edit->isEnabled());
    }
    EXPECT_EQ(AccessibleName(Get<QLineEdit>("edtPassword")), "Password:");
    EXPECT_EQ(AccessibleName(Get<QLineEdit>("edtConfirmPassword")), "Confirm Password:");
    // Only a non-empty name is required of the monitor memo; its exact wording is not pinned.
    EXPECT_FALSE(AccessibleName(Get<QPlainTextEdit>("mmoLog")).isEmpty());
    EXPECT_EQ(AccessibleName(Get<ActivityLed>("jldActivity")), "Status");

    // The pages by their tab texts.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(Get<QTabWidget>("pclMain")->tabBar());
    // The child count is asserted first so that child(1) below cannot be asked for a tab that does
    // not exist.
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->childCount(), 2);
    EXPECT_EQ(tabs->child(0)->text(QAccessible::Name), "Monitor");
    EXPECT_EQ(tabs->child(1)->text(QAccessible::Name), "Settings");

    // Timers: the start once after two seconds, the light every 300 ms.
    EXPECT_TRUE(window->Core().StartTimer().isActive());
    EXPECT_TRUE(window->Core().StartTimer().isSingleShot());
    EXPECT_EQ(window->Core().StartTimer().interval(), 2000);
    EXPECT_TRUE(Get<QTimer>("tmrActivity")->isActive());
    EXPECT_EQ(Get<QTimer>("tmrActivity")->interval(), 300);
    EXPECT_EQ(Get<QTimer>("tmrHide")->interval(), 1);
}

TEST_F(Console, GridHasThirteenTitledColumnsAndSelectsWholeRows) {
    Open();
    QTableView* grid = Get<QTableView>("sgdList");
    const QStringList titles = {"No.",           "Description",   "Rule File",     "Scanned Location",
                                "File Extension", "Starts with",  "Ends with",     "Disabled",
                                "Scan Interval", "Log Activities", "Database Type", "Database Server Name",
                                "Database Name"};
    // Pixel widths in the same order as the titles: column 0 is 23 wide, column 1 is 129, and so
    // on to the last five at 64 each.
    const int widths[] = {23, 129, 71, 67, 53, 51, 48, 63, 64, 64, 64, 64, 64};
    // The count is asserted before the loop because the loop reads titles[c] and widths[c] for all
    // 13 indexes.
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
    // Only the first column's resize mode is checked; the others are left to the view's defaults.
    EXPECT_EQ(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // No channels: one empty data row.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    // Column(0) yields one string per grid row, so a single empty string stands for the one blank
    // row.
    EXPECT_EQ(Column(0), QStringList{""});
}

// The lamp follows the memo: every line handed to the monitor lights it, and the 300 ms timer puts
// it out again.
TEST_F(Console, MonitorLinesLightTheLampAndClearEmptiesTheMonitor) {
    Open();
    // The lines of the opening have lit the lamp; it goes out by itself.
    ASSERT_TRUE(WaitFor([&] { return !Get<ActivityLed>("jldActivity")->Status(); }, 2000));
    // The lamp lights when the memo takes the line and goes out at the next tick of its
    // 300 ms timer, which may come in the same pass of events: the line is handed over
    // here, and the lamp looked at before any event runs.
    window->LogMessage("hello");
    window->FlushMonitor();
    ASSERT_TRUE(Get<ActivityLed>("jldActivity")->Status());
    EXPECT_TRUE(HasLine(*window, "hello"));
    // The one-second bound leaves room for several 300 ms ticks after the lamp was seen lit.
    EXPECT_TRUE(WaitFor([&] { return !Get<ActivityLed>("jldActivity")->Status(); }, 1000));
    // BitBtn2 is the button captioned "Clear" in the table of the first test.
    testsupport::Click(window.get(), "BitBtn2");
    EXPECT_TRUE(MonitorLines(*window).isEmpty());
}

// ---- Start, Stop and the automatic start ---------------------------------------------

TEST_F(Console, OnlyDisabledChannelsDoNotStartByThemselvesButStartEntersScanning) {
    // PlainChannel rows are used here as channels that must not start by themselves; both are
    // named so that each channel's own stop line can be checked.
    Open({PlainChannel("Off 1"), PlainChannel("Off 2")});
    // The moment of the automatic start passes.
    ASSERT_TRUE(WaitFor([&] { return !window->Core().StartTimer().isActive(); }, 5000));
    EXPECT_FALSE(HasLine(*window, kAllStarted));
    EXPECT_FALSE(window->Scanning());

    // A manual Start enters the scanning state and logs kAllStarted even though no channel
    // actually begins scanning.
    testsupport::Click(window.get(), "bbnStart");
    EXPECT_TRUE(HasLine(*window, kAllStarted));
    EXPECT_TRUE(window->Scanning());
    EXPECT_FALSE(Get<QPushButton>("bbnStart")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("bbnStop")->isEnabled());

    // Stop logs one line per channel, including channels that never ran.
    testsupport::Click(window.get(), "bbnStop");
    EXPECT_TRUE(HasLine(*window, "Channel \"Off 1\" stopped!"));
    EXPECT_TRUE(HasLine(*window, "Channel \"Off 2\" stopped!"));
    EXPECT_TRUE(Get<QPushButton>("bbnStart")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("bbnStop")->isEnabled());
}

// The setting is written before Open because the window reads it while it is being created.
TEST_F(Console, StartsTwoSecondsAfterCreationAlsoWhenHiddenAtStart) {
    Ini("System", "Load on Startup", true);
    // The clock starts before Open so that the elapsed time covers creation through to the
    // automatic start.
    QElapsedTimer clock;
    clock.start();
    Open({RealChannel("Auto")});
    // "Hide on Startup": gone at the first showing (minimised where no tray can bring
    // it back).
    ASSERT_TRUE(WaitFor([&] { return !window->FirstShow(); }, 2000));
    // Which of the two checks applies is decided by HidesToTray, the same choice the window makes
    // between the tray and minimising.
    EXPECT_TRUE(window->HidesToTray() ? !window->isVisible() : window->isMinimized());
    EXPECT_TRUE(Get<QCheckBox>("cbxHideOnStartup")->isChecked());

    ASSERT_TRUE(WaitFor([&] { return HasLine(*window, kAllStarted); }, 5000));
    // 1900 rather than 2000 leaves 100 ms of slack below the start timer's interval.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_TRUE(HasLine(*window, "Channel \"Auto\" started!"));
    EXPECT_TRUE(window->Scanning());
    // The channel is stopped so that no scanning outlives the test.
    window->bbnStopClick();
}

TEST_F(Console, NoToTheSaveQuestionOfStartRevertsUnsavedRowsAndHides) {
    Ini("System", "Load on Startup", true);
    Open({PlainChannel("Kept")});
    // The wait's result is not checked; the assertion after the click decides whether the window
    // is usable.
    testsupport::WaitFor([&] { return !window->FirstShow(); }, 2000);
    window->tniIconClick();  // shown again
    ASSERT_TRUE(window->isVisible() && !window->isMinimized());

    UiScript modals;
    // An empty DialogEntry fills the channel dialog with its defaults, which gives the row
    // described "New line".
    modals.OnModal(FillChannelDialog({}));
    Answer(modals, [&] { window->bbnNewClick(); });
    ASSERT_EQ(Column(1), (QStringList{"Kept", "New line"}));
    ASSERT_TRUE(window->SettingsModified());

    // Answering No to the save question drops the unsaved row from both the grid and EditChannels,
    // yet the start still goes ahead.
    UiScript no;
    no.Box("No");
    Answer(no, [&] { testsupport::Click(window.get(), "bbnStart"); });
    EXPECT_EQ(no.Texts(), QStringList{kSaveFirst});
    EXPECT_EQ(Column(1), QStringList{"Kept"});
    EXPECT_EQ(window->EditChannels().Count(), 1);
    EXPECT_FALSE(window->SettingsModified());
    // After this Start the window is gone from view again, to the tray or minimised.
    EXPECT_TRUE(window->HidesToTray() ? !window->isVisible() : window->isMinimized());
    EXPECT_TRUE(HasLine(*window, kAllStarted));
    window->bbnStopClick();
}

TEST_F(Console, YesToTheSaveQuestionOfStartSavesFirst) {
    Open();
    UiScript modals;
    // The answers are taken in order: the channel dialog is filled, Yes goes to the save question
    // and OK to the confirmation.
    modals.OnModal(FillChannelDialog({})).Box("Yes").Box("OK");
    Answer(modals, [&] {
        window->bbnNewClick();
        testsupport::Click(window.get(), "bbnStart");
    });
    EXPECT_EQ(modals.Texts(), (QStringList{kSaveFirst, "Settings saved!"}));
    std::vector<std::string> stored;
    // The stored description is read straight from the settings database in the program folder,
    // not from the window.
    ASSERT_TRUE(testsupport::QueryColumn(ExePath() + "QUILLON.GDB", "SELECT DESCRIPTION FROM CHANNEL_SETTING", stored));
    EXPECT_EQ(stored, std::vector<std::string>{"New line"});
    window->bbnStopClick();
}


// ---- Hiding ------------------------------------------------------------------------------

TEST_F(Console, HideGoesToTheTrayOrMinimisesWithoutOneAndShowBringsItBack) {
    Open();
    testsupport::Click(window.get(), "bbnHide");
    // The wait's result is ignored; the branch below checks the outcome for each kind of platform.
    WaitFor([&] { return window->HidesToTray() ? !window->isVisible() : window->isMinimized(); }, 2000);
    if (window->HidesToTray()) {
        EXPECT_FALSE(window->isVisible());
    } else {
        // No tray to come back from: the window stays reachable, minimised.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->isMinimized());
    }
    // Show1 is the tray menu's item that brings the window back.
    Get<QAction>("Show1")->trigger();
    WaitFor([&] { return window->isVisible() && !window->isMinimized(); }, 2000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->TrayIcon()->toolTip(), "Tavmere Quillon");
    EXPECT_EQ(Get<QMenu>("pmTray")->actions().size(), 3);
    EXPECT_EQ(Get<QAction>("E1")->text(), "E&xit");
    // A bold font is how the default item of the tray menu is marked.
    EXPECT_TRUE(Get<QAction>("Show1")->font().bold());  // the default item
}

// ---- Closing ---------------------------------------------------------------------------

TEST_F(Console, ExitTextClosesWithoutTheExitQuestionButAsksAboutChanges) {
    Open();
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    // Ticking Protect Settings is the change that makes SettingsModified true.
    Get<QCheckBox>("cbxProtectSettings")->click();
    ASSERT_TRUE(window->SettingsModified());
    // The lowercase text does not close the window; only "Exit" does, as the next steps show.
    window->WMCopyData("exit");
    testsupport::Pump(100);
    EXPECT_TRUE(window->isVisible());
    UiScript modals;
    modals.Box("No");
    // The Exit text skips the exit question, and the No answer discards the change, so the ini
    // file keeps its default false.
    Answer(modals, [&] { window->WMCopyData("Exit"); });
    EXPECT_EQ(modals.Texts(), QStringList{"Do you want to save the changes first?"});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->SettingsModified());
    EXPECT_FALSE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

TEST_F(Console, ExitButtonAsksFirstAndSavesWhenAsked) {
    Open();
    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    window->SetConfirmExit(false);
    Get<QCheckBox>("cbxProtectSettings")->click();
    UiScript modals;
    // Four answers in order: Cancel to the first exit question, which keeps the window open, then
    // Yes to the second, Yes to the save question and OK to the confirmation.
    modals.Box("Cancel").Box("Yes").Box("Yes").Box("OK");
    Answer(modals, [&] {
        testsupport::Click(window.get(), "bbClose");  // ConfirmExit set again: asks, stays
        EXPECT_EQ(closed.count(), 0);
        testsupport::Click(window.get(), "bbClose");
    });
    EXPECT_EQ(modals.Texts(), (QStringList{"Are you sure to exit Tavmere Quillon?", "Are you sure to exit Tavmere Quillon?",
                                         "Do you want to save the changes first?", "Settings saved!"}));
    EXPECT_EQ(closed.count(), 1);
    // Yes to saving writes the Protect Settings tick into the ini file.
    EXPECT_TRUE(tvGn::GetInitSettingBool("Security", "Protect Settings", "Quillon.ini", false));
}

// ---- The whole road ----------------------------------------------------------------------

// A channel's monitor messages are delivered on its worker; its message box and the stop
// after a failed file still come from the window's thread.
TEST_F(Console, ARulesEventsKeepTheirOrderItsBoxComesFromTheWindowAndAFailedFileStopsScanning) {
    ChannelRow row = RealChannel("Talk");
    row.ruleFile = testsupport::Root() + "/talk.arp";
    // For each line the rule logs "got" plus the line; "box" also raises a message box, and "fail"
    // raises an exception that fails the file.
    testsupport::WriteFile(row.ruleFile,
                           "begin\n"
                           "  LogEvent('got ' + line_content);\n"
                           "  if line_content = 'box' then ShowMessage('hello from the rule');\n"
                           "  if line_content = 'fail' then RaiseException('failed on purpose');\n"
                           "end.\n");
    Open({row});
    UiScript modals;
    modals.Box("OK");  // the rule's box; a run-time error shows none
    // The automatic start must run before the file is dropped, or the file would sit unscanned.
    ASSERT_TRUE(WaitFor([&] { return window->Scanning(); }, 5000));  // the automatic start
    // The file is written under another name and then renamed, so it appears under its .txt name
    // only once all four lines are in it.
    testsupport::WriteFile(row.scannedLocation + "part", "a\nbox\nfail\nnever\n");
    fs::rename(row.scannedLocation + "part", row.scannedLocation + "talk.txt");
    // If the box never comes, the monitor's contents are printed to help show where processing
    // stopped.
    EXPECT_TRUE(modals.WaitDone(15000)) << MonitorLines(*window).join('\n').toStdString();
    ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 15000));
    modals.Stop();
    // Any dialog the script did not expect is collected and reported here.
    EXPECT_TRUE(modals.unexpected.isEmpty()) << modals.unexpected.join('|').toStdString();

    EXPECT_EQ(modals.Texts(), QStringList{"hello from the rule"});
    QStringList texts;
    // The first 21 characters of each monitor line are the time stamp, so mid(21) leaves just the
    // message for comparison.
    for (const QString& line : MonitorLines(*window)) texts << line.mid(21);  // without the time stamp
    const qsizetype first = texts.indexOf("Processing line \"a\"");
    ASSERT_GE(first, 0) << texts.join('\n').toStdString();
    // Six lines in a row prove that each "Processing line" is directly followed by that line's own
    // "got" from the worker.
    EXPECT_EQ(texts.mid(first, 6), (QStringList{"Processing line \"a\"", "got a", "Processing line \"box\"", "got box",
                                                "Processing line \"fail\"", "got fail"}));
    const QString failed = QString::fromStdString("Error while processing file \"" + row.scannedLocation + "talk.txt\"");
    EXPECT_GT(texts.indexOf(failed), first) << texts.join('\n').toStdString();
    // Processing ends at the failing line, so the fourth line is never reached.
    EXPECT_FALSE(texts.contains("got never"));
    // A failed file stays in the scanned folder instead of moving to the processed one.
    EXPECT_TRUE(fs::exists(row.scannedLocation + "talk.txt"));
    EXPECT_TRUE(window->findChild<QPushButton*>("bbnStart")->isEnabled());
    EXPECT_FALSE(window->findChild<QPushButton*>("bbnStop")->isEnabled());
}

// A channel that cannot start: the window shows the failure in its box first; the
// data-access library's reason, the stop of every channel and the start's failure follow
// on the monitor once the box is answered.
TEST_F(Console, AStartFailureIsTheWindowsBoxFollowedByTheReasonAndTheStop) {
    ChannelRow row = RealChannel("Lost");
    // The repository file does not exist, which makes the channel's start fail.
    row.dbName = testsupport::Root() + "/no-such-repository.fdb";
    Open({row});
    // Cancelling the automatic start makes the Start click below the only attempt to start the
    // channel.
    window->Core().CancelAutoStart();
    UiScript modals;
    bool reasonBeforeBox = true;
    QString shown;
    modals.OnModal([&](QWidget* w) {
        // This records, at the moment the box appears, whether the reason was already on the
        // monitor; the test expects that it was not.
        reasonBeforeBox = !MonitorLines(*window).filter("Reason: ").isEmpty();
        if (auto* box = qobject_cast<QMessageBox*>(w)) shown = box->text();
        testsupport::Press(w, "OK");
    });
    Answer(modals, [&] { testsupport::Click(window.get(), "bbnStart"); });
    EXPECT_TRUE(shown.startsWith("Error connecting to data repository!")) << shown.toStdString();
    EXPECT_FALSE(reasonBeforeBox);
    EXPECT_FALSE(window->Scanning());

    QStringList texts;
    for (const QString& line : MonitorLines(*window)) texts << line.mid(21);  // without the time stamp
    // The first line that starts with "Reason: " and has some text after it anchors the check of
    // the two lines that follow it.
    const qsizetype reason = texts.indexOf(QRegularExpression("^Reason: .+"));
    ASSERT_GE(reason, 0) << texts.join('\n').toStdString();
    EXPECT_EQ(texts.mid(reason + 1), (QStringList{"Channel \"Lost\" stopped!", "Error starting channel \"Lost\"!"}))
        << texts.join('\n').toStdString();
}

TEST_F(Console, NewChannelSavedStartedLoadsADroppedFileIntoFirebirdAndExits) {
    // Only the row's folders and repository are used; the channel itself is created through the
    // dialog, so the grid starts empty.
    const ChannelRow made = RealChannel("Road");  // its folders and repository
    Open();
    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstSettings"));
    DialogEntry entry;
    entry.description = "Road";
    entry.ruleFile = made.ruleFile;
    // The scanned location ends in '/', so dropping its last character gives the dialog the folder
    // without the slash.
    entry.scanned = made.scannedLocation.substr(0, made.scannedLocation.size() - 1);  // the OK check adds "/"
    entry.processed = made.processedLocation.substr(0, made.processedLocation.size() - 1);
    entry.dbName = made.dbName;
    // A 50 ms scan interval keeps the wait for the dropped file short.
    entry.scanInterval = 50;
    entry.disabled = false;
    UiScript modals;
    modals.OnModal(FillChannelDialog(entry)).Box("OK");
    Answer(modals, [&] {
        testsupport::Click(window.get(), "bbnNew");
        testsupport::Click(window.get(), "bbnSave");
    });
    EXPECT_EQ(modals.Texts(), QStringList{"Settings saved!"});
    // Column 3 is "Scanned Location", and it shows the folder with the trailing '/' that the
    // dialog's OK check added back.
    EXPECT_EQ(Column(3), QStringList{QString::fromStdString(made.scannedLocation)});

    Get<QTabWidget>("pclMain")->setCurrentWidget(Get<QWidget>("tstMonitor"));
    testsupport::Click(window.get(), "bbnStart");
    ASSERT_TRUE(HasLine(*window, "Channel \"Road\" started!")) << MonitorLines(*window).join('\n').toStdString();
    {
        std::ofstream out(made.scannedLocation + "part");
        // i runs 0 to 2, giving three lines with the times 10:00:00 to 10:00:02 and the second
        // fields R0, R1 and R2, which the query at the end expects.
        for (int i = 0; i < 3; ++i) out << "2026-12-11 10:00:0" << i << ";R" << i << ";2.4GHz;-50dBm;12 V\n";
    }
    fs::rename(made.scannedLocation + "part", made.scannedLocation + "one.txt");
    // The file showing up in the processed folder is the sign that the channel has finished with
    // it.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(made.processedLocation + "one.txt"); }, 15000))
        << MonitorLines(*window).join('\n').toStdString();
    testsupport::Click(window.get(), "bbnStop");
    EXPECT_TRUE(HasLine(*window, "Channel \"Road\" stopped!"));

    QSignalSpy closed(window.get(), &TfrmMain::Closed);
    UiScript exit;
    exit.Box("Yes");
    // Yes answers the exit question, and Closed must fire exactly once.
    Answer(exit, [&] { testsupport::Click(window.get(), "bbClose"); });
    EXPECT_EQ(closed.count(), 1);
    window.reset();  // the connections go with the window

    std::vector<std::string> rows;
    std::string error;
    // Ordering by CHANNEL makes the comparison independent of the order in which the rows were
    // inserted.
    ASSERT_TRUE(testsupport::QueryColumn(made.dbName, "SELECT CHANNEL FROM MEASUREMENT ORDER BY CHANNEL", rows, &error))
        << error;
    EXPECT_EQ(rows, (std::vector<std::string>{"R0", "R1", "R2"}));
}

}  // namespace
