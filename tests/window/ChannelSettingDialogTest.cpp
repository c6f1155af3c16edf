// TfrmChannelSetting on the offscreen platform: its fields, names for screen readers, the
// checks of OK, the log notice and the two pickers, with real message boxes and real
// (Qt's own) file dialogs answered by a window script.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "ChannelSettingsList.h"
#include "ChannelSettingDialog.h"
#include "DialogKit.h"
#include "ExePath.h"
#include "RuleFileDialog.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "WaitFor.h"

using namespace quillon;

namespace fs = std::filesystem;
using testsupport::UiScript;

namespace {

// The dialog over an EditChannels of two channels, "Line 1" (ChannelID 0) and "Line 2" (1).
class ChannelDialog : public testing::Test {
protected:
    // Two channels with IDs 0 and 1, so that the duplicate-description check has entries to clash
    // with.
    void SetUp() override {
        for (const char* description : {"Line 1", "Line 2"}) {
            ChannelSettings settings;
            settings.Description = description;
            // Count before Add gives IDs 0 and 1 in turn.
            settings.ChannelID = channels_.Count();
            channels_.Add(settings);
        }
        // The dialog is built over channels_, the list that OK's duplicate check compares against.
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
    }

    // Every entry OK accepts.
    void FillValid() {
        TfrmChannelSetting& d = *dialog_;
        d.findChild<QLineEdit*>("edtDescription")->setText("Line 3");
        // A rule file in the rules folder next to the executable.
        d.findChild<QLineEdit*>("edtRuleFile")->setText(QString::fromStdString(ExePath() + "rules/pascal.arp"));
        d.findChild<QLineEdit*>("edtScannedLocation")->setText("/data/in");
        d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/done");
        // Index 1 is "Firebird" in the item list checked by StartsWithTheDefaults.
        d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(1);
        // "embedded" is one of the accepted server forms, stored unchanged.
        d.findChild<QLineEdit*>("edtDBServerName")->setText("embedded");
        d.findChild<QLineEdit*>("edtDBName")->setText("/data/repo.fdb");
        d.findChild<QLineEdit*>("edtDBUserName")->setText("SYSDBA");
    }

    // Presses OK; returns the warning it showed (empty when there was none).
    std::string PressOk() {
        // Shown first so that afterwards isVisible tells a closed, accepted dialog from one kept
        // open.
        dialog_->show();
        std::string text;
        UiScript script;
        // Arms one step that presses OK on the next message box and copies its text into `text`.
        script.Answer(QMessageBox::Ok, &text);
        // If a warning comes up, click returns only after the script has answered it, so `text` is
        // filled by the check below.
        dialog_->findChild<QPushButton*>("bbOK")->click();
        if (text.empty()) {
            // No box came up: the script's step is still waiting.
            EXPECT_FALSE(script.Done());
        } else {
            // A box was answered; waits up to 5 s for the script to count its step done.
            EXPECT_TRUE(testsupport::WaitFor([&] { return script.Done(); }, 5000));
        }
        return text;
    }

    ChannelSettingsList channels_;
    std::unique_ptr<TfrmChannelSetting> dialog_;
};

// A new dialog edits no channel (-1), leaves every field empty except the extension ".", keeps the
// rule file read-only, masks the password with '*' and has no database type chosen.
TEST_F(ChannelDialog, StartsWithTheDefaults) {
    TfrmChannelSetting& d = *dialog_;
    EXPECT_EQ(d.windowTitle(), "Channel Setting");
    EXPECT_EQ(d.EditedChannelID(), -1);
    for (QLineEdit* empty : {d.findChild<QLineEdit*>("edtDescription"), d.findChild<QLineEdit*>("edtRuleFile"), d.findChild<QLineEdit*>("edtScannedLocation"),
                             d.findChild<QLineEdit*>("edtProcessedLocation"), d.findChild<QLineEdit*>("edtFileNameStartsWith"), d.findChild<QLineEdit*>("edtFileNameEndsWith"),
                             d.findChild<QLineEdit*>("edtDBServerName"), d.findChild<QLineEdit*>("edtDBName"), d.findChild<QLineEdit*>("edtDBUserName"), d.findChild<QLineEdit*>("edtDBPassword")})
        EXPECT_TRUE(empty->text().isEmpty()) << empty->objectName().toStdString();
    EXPECT_EQ(d.findChild<QLineEdit*>("edtFileExt")->text(), ".");
    EXPECT_TRUE(d.findChild<QLineEdit*>("edtRuleFile")->isReadOnly());
    EXPECT_EQ(d.findChild<QLineEdit*>("edtDBPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.findChild<QLineEdit*>("edtDBPassword")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                  d.findChild<QLineEdit*>("edtDBPassword")),
              '*');
    EXPECT_FALSE(d.findChild<QCheckBox*>("cbxDisabled")->isChecked());
    EXPECT_FALSE(d.findChild<QCheckBox*>("cbxLog")->isChecked());
    d.show();
    // The log box and the Animate1 label stay hidden even when the dialog is shown.
    EXPECT_FALSE(d.findChild<QCheckBox*>("cbxLog")->isVisible());
    EXPECT_FALSE(d.findChild<QLabel*>("Animate1")->isVisible());
    EXPECT_EQ(d.findChild<QSpinBox*>("setScanInterval")->value(), 1000);
    EXPECT_EQ(d.findChild<QSpinBox*>("setScanInterval")->minimum(), 0);
    EXPECT_EQ(d.findChild<QSpinBox*>("setScanInterval")->maximum(), 999999999);
    // Index -1: no database type until the operator picks one, which OK's repository check
    // refuses.
    EXPECT_EQ(d.findChild<QComboBox*>("cbxDatabaseType")->currentIndex(), -1);
    EXPECT_EQ(d.findChild<QComboBox*>("cbxDatabaseType")->currentText(), "");
    EXPECT_FALSE(d.findChild<QComboBox*>("cbxDatabaseType")->isEditable());
    ASSERT_EQ(d.findChild<QComboBox*>("cbxDatabaseType")->count(), 2);
    EXPECT_EQ(d.findChild<QComboBox*>("cbxDatabaseType")->itemText(0), "MySQL");
    EXPECT_EQ(d.findChild<QComboBox*>("cbxDatabaseType")->itemText(1), "Firebird");
    EXPECT_TRUE(d.findChild<QPushButton*>("bbOK")->isDefault());
    d.hide();
}

// Each control's accessible name must be the text a sighted user reads next to it or on it, and no
// two controls may share a name.
TEST_F(ChannelDialog, EveryControlCarriesTheNameAPersonSees) {
    const std::vector<std::pair<const char*, const char*>> names = {
        {"edtDescription", "Description:"},
        {"cbxDisabled", "Disabled"},
        {"cbxLog", "Log activities"},
        {"edtRuleFile", "Rule File:"},
        {"btnBrowseScript", "Browse rule file"},
        {"edtScannedLocation", "Scanned Location:"},
        {"btnBrowse", "Browse scanned location"},
        {"edtProcessedLocation", "Processed Location:"},
        {"btnBrowseProcessed", "Browse processed location"},
        {"edtFileExt", "File Extension:"},
        {"edtFileNameStartsWith", "Starts with:"},
        {"edtFileNameEndsWith", "Ends with:"},
        {"setScanInterval", "Scan every"},
        {"cbxDatabaseType", "Database"},
        {"edtDBServerName", "Server Name:"},
        {"edtDBName", "Database Name:"},
        {"edtDBUserName", "User Name:"},
        {"edtDBPassword", "Password:"},
        {"btnTest", "Test Connection"},
        {"bbOK", "OK"},
        {"bbnCancel", "Cancel"},
        {"GroupBox1", "File Name Conditions"},
        {"GroupBox2", "Data Repository"},
    };
    QStringList seen;
    for (const auto& [object, name] : names) {
        auto* widget = dialog_->findChild<QWidget*>(object);
        ASSERT_NE(widget, nullptr) << object;
        EXPECT_EQ(testsupport::AccessibleName(widget), name) << object;
        // Two controls with one name could not be told apart by a screen reader user.
        EXPECT_FALSE(seen.contains(name)) << name << " names two controls";
        seen << name;
    }
    // The drop-down's value is its item.
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(1);
    // The accessible value follows the selected item, here "Firebird".
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog_->findChild<QComboBox*>("cbxDatabaseType"))->text(QAccessible::Value),
              "Firebird");
    // Once an item is selected, Qt on Linux announces a drop-down by its item and ties the
    // label to it as the "labelled by" relation.
    dialog_->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
    QStringList labels;
    QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(dialog_->findChild<QComboBox*>("cbxDatabaseType"));
    // Collects the names of the objects tied to the drop-down by the label relation.
    for (const auto& [other, relation] : combo->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    ASSERT_FALSE(labels.isEmpty());
    // The visible label "Database:" comes first among the labels, even though the drop-down's own
    // name is "Database".
    EXPECT_EQ(labels.first(), "Database:") << labels.join('|').toStdString();
}

// Follows the focus chain from the description until it comes back, keeping visible, enabled,
// tab-focusable named widgets inside the dialog, and expects them top to bottom.
TEST_F(ChannelDialog, TabWalksTheFieldsTopToBottom) {
    dialog_->show();
    const QStringList expected = {
        "edtDescription", "cbxDisabled", "edtRuleFile", "btnBrowseScript", "edtScannedLocation",
        "btnBrowse", "edtProcessedLocation", "btnBrowseProcessed", "edtFileExt",
        "edtFileNameStartsWith", "edtFileNameEndsWith", "setScanInterval", "cbxDatabaseType",
        "edtDBServerName", "edtDBName", "edtDBUserName", "edtDBPassword", "btnTest", "bbOK",
        "bbnCancel"};
    QStringList order;
    QWidget* w = dialog_->findChild<QLineEdit*>("edtDescription");
    // do-while, so the starting widget is recorded before the end test compares against it.
    do {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->objectName().isEmpty() && dialog_->isAncestorOf(w))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != dialog_->findChild<QLineEdit*>("edtDescription"));
    // The spin box's own line edit and the like carry no name of the dialog.
    order.removeIf([&](const QString& name) { return !expected.contains(name); });
    EXPECT_EQ(order, expected);
    dialog_->hide();
}

// One case of OK: a change to valid entries and the warning expected (empty: accepted).
struct OkCase {
    const char* name;
    // Applied to a fresh dialog after FillValid.
    std::function<void(TfrmChannelSetting&)> change;
    // The full text of the expected warning; "" means OK must accept.
    const char* warning;
};

// The warnings are compared word for word, so any change of wording must be made here as well.
const char* kEmpty =
    "Setting fields for Description, Rule File, Scanned Location or Processed Location must "
    "not be empty!";
const char* kBadName =
    "Description must not contain \"/\" or control characters, and must not be \".\" or \"..\"!";
// The CR LF inside this text is part of the expected warning.
const char* kUsed = "Description already used by other Channel!\r\nPlease use enter a different Description.";
const char* kSame = "Scanned Location and Processed Location must not be the same!";
const char* kRepository = "All setting fields for Data Repository must not be empty!";

// The checks run in a fixed order (empty fields, description form, duplicate description, equal
// locations, repository) and only the first failure is shown; a refused dialog stays open with
// every entry as typed.
TEST_F(ChannelDialog, OkChecksRunInOrderAndKeepTheDialogOpenAsTyped) {
    const std::vector<OkCase> cases = {
        {"valid", [](auto&) {}, ""},
        {"no description", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->clear(); }, kEmpty},
        {"no rule file", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtRuleFile")->clear(); }, kEmpty},
        {"no scanned location", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtScannedLocation")->clear(); }, kEmpty},
        {"no processed location", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtProcessedLocation")->clear(); }, kEmpty},
        {"empty description and equal locations: the first failure only",
         [](TfrmChannelSetting& d) {
             // Both the empty description and the equal locations fail; only the empty-field
             // warning comes up.
             d.findChild<QLineEdit*>("edtDescription")->clear();
             d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in");
         },
         kEmpty},
        {"blanks are content", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText(" "); }, ""},
        {"slash in the description", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("a/b"); }, kBadName},
        {"dot", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("."); }, kBadName},
        {"dot dot", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText(".."); }, kBadName},
        {"control character", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("Line\t3"); }, kBadName},
        {"bad name before the same locations",
         [](TfrmChannelSetting& d) {
             // ".." fails the description check, which runs before the location check.
             d.findChild<QLineEdit*>("edtDescription")->setText("..");
             d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in");
         },
         kBadName},
        {"new channel named like the first", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("Line 1"); }, kUsed},
        {"new channel named like the second", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("Line 2"); }, kUsed},
        {"letter case differs", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("line 1"); }, ""},
        {"trailing blank differs", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDescription")->setText("Line 1 "); }, ""},
        {"edited channel keeps its description",
         [](TfrmChannelSetting& d) {
             ChannelSettings edited = d.Settings();
             edited.ChannelID = 1;
             d.SetSettings(edited);
             d.findChild<QLineEdit*>("edtDescription")->setText("Line 2");
         },
         ""},
        {"edited channel takes another's description",
         [](TfrmChannelSetting& d) {
             ChannelSettings edited = d.Settings();
             edited.ChannelID = 1;
             d.SetSettings(edited);
             d.findChild<QLineEdit*>("edtDescription")->setText("Line 1");
         },
         kUsed},
        {"same locations", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in"); }, kSame},
        {"same folder with a delimiter", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in/"); }, kSame},
        {"same folder through ..", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/x/../in"); }, kSame},
        {"letter case differs in the folder", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/IN"); }, ""},
        {"same locations before the repository",
         [](TfrmChannelSetting& d) {
             // Equal locations and no database type: the location warning comes first.
             d.findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in");
             d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(-1);
         },
         kSame},
        {"no database type", [](TfrmChannelSetting& d) { d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(-1); }, kRepository},
        {"no server name", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBServerName")->clear(); }, kRepository},
        {"no database name", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBName")->clear(); }, kRepository},
        {"no user name", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtDBUserName")->clear(); }, kRepository},
        {"MySQL with a password",
         [](TfrmChannelSetting& d) {
             // MySQL is index 0; a password is allowed but not required, since leaving it empty
             // passes in the other cases.
             d.findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(0);
             d.findChild<QLineEdit*>("edtDBPassword")->setText("secret");
         },
         ""},
        {"no file extension", [](TfrmChannelSetting& d) { d.findChild<QLineEdit*>("edtFileExt")->clear(); }, ""},
        {"scan interval 0", [](TfrmChannelSetting& d) { d.findChild<QSpinBox*>("setScanInterval")->setValue(0); }, ""},
    };
    // Each case's name is traced, so a failing case can be told apart.
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so no visibility or result carries over from the one before.
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
        FillValid();
        c.change(*dialog_);
        // Captured after the change and before OK, to show that a refused OK leaves these fields
        // untouched.
        const QString scanned = dialog_->findChild<QLineEdit*>("edtScannedLocation")->text();
        const QString processed = dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text();
        const QString description = dialog_->findChild<QLineEdit*>("edtDescription")->text();
        EXPECT_EQ(PressOk(), c.warning);
        // A non-empty warning means the case must be refused.
        if (*c.warning != '\0') {
            EXPECT_TRUE(dialog_->isVisible());
            // Not Accepted, because the dialog stayed open.
            EXPECT_NE(dialog_->result(), QDialog::Accepted);
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtScannedLocation")->text(), scanned);
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text(), processed);
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtDescription")->text(), description);
        } else {
            EXPECT_FALSE(dialog_->isVisible());
            EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        }
    }
}

// On accepting, OK adds the missing '/' to a location and keeps an existing one; the extension "."
// is kept.
TEST_F(ChannelDialog, AcceptedLocationsEndInTheDelimiter) {
    FillValid();
    dialog_->findChild<QLineEdit*>("edtScannedLocation")->setText("/data/in");
    dialog_->findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/out/");
    EXPECT_EQ(PressOk(), "");
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtScannedLocation")->text(), "/data/in/");
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text(), "/data/out/");
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtFileExt")->text(), ".");
}

// The server as typed, and as OK stores it for the channel's connection text ("host/port";
// the library splits at the first ':', so "host:port" would lose its port). Empty: refused
// with the forms.
TEST_F(ChannelDialog, ServerNameTakesFourFormsAndStoresThePortForTheConnection) {
    // Accepted forms: a host, "host/port", "host:port" (stored as "host/port") and a bracketed
    // IPv6 address with or without a port. Refused: a blank, an empty, non-numeric or 70000 port,
    // a second port, an IPv6 address without brackets, an unclosed or unseparated bracket, and a
    // URL.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"db1", "db1"},
        {"embedded", "embedded"},
        {"127.0.0.1/35306", "127.0.0.1/35306"},
        {"127.0.0.1:35306", "127.0.0.1/35306"},
        {"db-2.example.com:3306", "db-2.example.com/3306"},
        {"[::1]:3306", "[::1]/3306"},
        {"[fe80::1]", "[fe80::1]"},
        {"db 1", ""},
        {"db1:", ""},
        {"db1:x", ""},
        {"db1:70000", ""},
        {"db1:3306:1", ""},
        {"::1:3306", ""},
        {"[::1", ""},
        {"[::1]3306", ""},
        {"http://db1", ""},
    };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
        FillValid();
        dialog_->findChild<QLineEdit*>("edtDBServerName")->setText(typed);
        const std::string shown = PressOk();
        // An empty stored text marks the refused cases.
        if (*stored == '\0') {
            // Only the part of the warning that lists the accepted forms is matched.
            EXPECT_NE(shown.find("host, host/port, host:port or [IPv6 address]:port"), std::string::npos) << shown;
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtDBServerName")->text(), typed);  // kept as typed
            EXPECT_NE(dialog_->result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(shown, "");
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtDBServerName")->text(), stored);
        }
    }
}

// The extension field starts with "."; whatever is typed after it (".txt", "txt" or "..csv") must
// leave exactly one dot.
TEST_F(ChannelDialog, AnExtensionTypedAfterThePrefilledDotKeepsOneDot) {
    dialog_->show();
    for (const char* typed : {".txt", "txt", "..csv"}) {
        SCOPED_TRACE(typed);
        dialog_->findChild<QLineEdit*>("edtFileExt")->setText(".");
        dialog_->findChild<QLineEdit*>("edtFileExt")->setFocus();
        // end(false) puts the caret at the end without selecting, as a user clicking after the dot
        // would.
        dialog_->findChild<QLineEdit*>("edtFileExt")->end(false);
        QTest::keyClicks(dialog_->findChild<QLineEdit*>("edtFileExt"), typed);
        EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtFileExt")->text().count('.'), 1) << dialog_->findChild<QLineEdit*>("edtFileExt")->text().toStdString();
        // "txt" becomes ".txt", and the typed dots of the other two are absorbed by the one
        // already there.
        EXPECT_TRUE(dialog_->findChild<QLineEdit*>("edtFileExt")->text() == ".txt" || dialog_->findChild<QLineEdit*>("edtFileExt")->text() == ".csv");
    }
    // Typing "." before a full extension does not double it either, nor move the caret past it.
    dialog_->findChild<QLineEdit*>("edtFileExt")->setText(".log");
    // With the caret before ".log", a typed "." leaves the text as it was.
    dialog_->findChild<QLineEdit*>("edtFileExt")->home(false);
    QTest::keyClicks(dialog_->findChild<QLineEdit*>("edtFileExt"), ".");
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtFileExt")->text(), ".log");
}

// setText skips the typing rules, as an edited channel's stored extension may, so OK's own check
// must stop these; empty, "." and ".tar.gz" pass, showing that only the leading dots and blanks
// are checked.
TEST_F(ChannelDialog, OkRefusesAnExtensionWithTwoLeadingDotsOrABlank) {
    for (const char* extension : {"..txt", ".t xt", ".txt ", " .txt", "txt", "", ".", ".tar.gz"}) {
        SCOPED_TRACE(extension);
        dialog_ = std::make_unique<TfrmChannelSetting>(channels_);
        FillValid();
        dialog_->findChild<QLineEdit*>("edtFileExt")->setText(extension);  // as an edited channel may bring it
        const bool acceptable = std::string(extension).empty() || std::string(extension) == "." ||
                                std::string(extension) == ".tar.gz";
        const std::string shown = PressOk();
        if (acceptable) {
            EXPECT_EQ(shown, "");
        } else {
            EXPECT_EQ(shown, "File Extension must be empty, or one dot followed by the extension "
                             "without blanks, for example .txt!");
            // A refused extension is left in the field as it was.
            EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtFileExt")->text(), extension);
        }
    }
}

// Clearing the spin box with Backspace and typing "x-", which it refuses, leaves it empty; OK then
// accepts and the value reads 0.
TEST_F(ChannelDialog, AnEmptiedScanIntervalReadsZero) {
    FillValid();
    dialog_->show();
    dialog_->findChild<QSpinBox*>("setScanInterval")->setFocus();
    dialog_->findChild<QSpinBox*>("setScanInterval")->selectAll();
    QTest::keyClick(dialog_->findChild<QSpinBox*>("setScanInterval"), Qt::Key_Backspace);
    QTest::keyClicks(dialog_->findChild<QSpinBox*>("setScanInterval"), "x-");  // refused: no number
    EXPECT_EQ(dialog_->findChild<QSpinBox*>("setScanInterval")->text(), "");
    EXPECT_EQ(PressOk(), "");
    EXPECT_EQ(dialog_->findChild<QSpinBox*>("setScanInterval")->value(), 0);
}

// After a refused OK, Cancel still closes the dialog as Rejected and leaves the typed text in
// place.
TEST_F(ChannelDialog, CancelAfterAFailedCheckClosesWithoutAccepting) {
    FillValid();
    dialog_->findChild<QLineEdit*>("edtProcessedLocation")->setText("/data/in");
    EXPECT_EQ(PressOk(), kSame);
    dialog_->findChild<QPushButton*>("bbnCancel")->click();
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text(), "/data/in");
}

// Every change of the log box shows a notice naming the log file as the executable's folder plus
// the description plus ".log", even before the dialog is shown.
TEST_F(ChannelDialog, LogNoticeOnEveryChangeOfTheBoxNamingTheLogFile) {
    const std::string notice = "Log file will be located at \"" + ExePath() + "Line 3.log\"";
    std::vector<std::string> texts(3);
    {
        UiScript script;
        // Two steps, one for each change below, answered in order.
        script.Answer(QMessageBox::Ok, &texts[0]).Answer(QMessageBox::Ok, &texts[1]);
        // As the caller fills an edited channel: the description first, then the box,
        // before the dialog is shown.
        dialog_->findChild<QLineEdit*>("edtDescription")->setText("Line 3");
        // Checking and then unchecking are two changes, so two notices.
        dialog_->findChild<QCheckBox*>("cbxLog")->setChecked(true);
        dialog_->findChild<QCheckBox*>("cbxLog")->setChecked(false);
        // Fails unless every step of the script has run.
        script.ExpectFinished();
    }
    EXPECT_EQ(texts[0], notice);
    EXPECT_EQ(texts[1], notice);
    {
        // A box that stays as it is shows nothing.
        UiScript script;
        script.Answer(QMessageBox::Ok, &texts[2]);
        // The box is already unchecked, so there is no change and no notice.
        dialog_->findChild<QCheckBox*>("cbxLog")->setChecked(false);
        // Gives a box 100 ms to come up before the check that none did.
        testsupport::Pump(100);
        EXPECT_FALSE(script.Done());
    }
    {
        UiScript script;
        script.Answer(QMessageBox::Ok, &texts[2]);
        // Without a description the box asks for one instead of naming a log file.
        dialog_->findChild<QLineEdit*>("edtDescription")->clear();
        dialog_->findChild<QCheckBox*>("cbxLog")->setChecked(true);
        script.ExpectFinished();
    }
    EXPECT_EQ(texts[2], "Please enter a Channel description first!");
    // The box stays checked after that notice.
    EXPECT_TRUE(dialog_->findChild<QCheckBox*>("cbxLog")->isChecked());
}

// The names the open-file dialog's list shows in its current folder.
QStringList ListedFiles(QFileDialog* dialog) {
    // "listView" is the list in Qt's own file dialog; when it is missing the list comes back
    // empty.
    auto* view = dialog->findChild<QListView*>("listView");
    QStringList names;
    if (view == nullptr) return names;
    // The view's root index is the folder being shown.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorted, so the comparison does not depend on the order in which the model lists files.
    names.sort();
    return names;
}

// The rule-file picker is Qt's own dialog, starts in the rules folder, offers RuleFileFilters with
// the combined filter first, and each filter lists only its files.
TEST_F(ChannelDialog, RuleFilePickerStartsInTheRulesFolderWithTheFourFilters) {
    dialog_->show();
    const QString rules = QString::fromStdString(ExePath() + "rules");
    std::vector<QStringList> listed;
    QStringList filters;
    QString start;
    bool native = true;
    UiScript script;
    // Waits until all three rule files are listed, so the folder has loaded before the filters are
    // tried.
    script.OnWindowWhen(
        "odlRuleFile", [](QWidget* w) { return ListedFiles(qobject_cast<QFileDialog*>(w)).size() == 3; },
        [&](QWidget* w) {
            auto* picker = qobject_cast<QFileDialog*>(w);
            start = picker->directory().absolutePath();
            filters = picker->nameFilters();
            // True when the native-dialog option is off, which the test expects to be false.
            native = picker->testOption(QFileDialog::DontUseNativeDialog) == false;
            // The folder is loaded: the list follows the selected filter at once.
            for (const QString& filter : filters) {
                picker->selectNameFilter(filter);
                // Emitted as a user's pick of the filter would be, so whatever listens to the
                // signal runs too.
                emit picker->filterSelected(filter);
                listed.push_back(ListedFiles(picker));
            }
            // Back to the combined filter before the name is typed.
            picker->selectNameFilter(filters.first());
            emit picker->filterSelected(filters.first());
        });
    // The operator types the name and presses Open.
    auto openButton = [](QWidget* w) {
        // The Open button of the picker's button box.
        return w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
    };
    script.OnWindow("odlRuleFile",
                    [](QWidget* w) { w->findChild<QLineEdit*>("fileNameEdit")->setText("cpp.arc"); });
    // Waits until typing has enabled Open, then lets the script click it.
    script.OnWindowWhen(
        "odlRuleFile", [&](QWidget* w) { return openButton(w)->isEnabled(); },
        [&](QWidget* w) { script.ClickLater(openButton(w)); });
    // A second pick that is cancelled leaves the field alone.
    script.OnWindowWhen(
        "odlRuleFile", [&](QWidget*) { return !dialog_->findChild<QLineEdit*>("edtRuleFile")->text().isEmpty(); },
        [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // click returns once the picker has closed.
    dialog_->findChild<QPushButton*>("btnBrowseScript")->click();
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtRuleFile")->text(), rules + "/cpp.arc");
    dialog_->findChild<QPushButton*>("btnBrowseScript")->click();
    script.ExpectFinished();
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtRuleFile")->text(), rules + "/cpp.arc");

    EXPECT_EQ(start, rules);
    EXPECT_FALSE(native);
    EXPECT_EQ(filters, RuleFileFilters());
    EXPECT_EQ(filters.first(), "Tavmere Quillon Rule (*.arb, *.arc, *.arp)");
    const std::vector<QStringList> expected = {
        {"basic.arb", "cpp.arc", "pascal.arp"}, {"basic.arb"}, {"cpp.arc"}, {"pascal.arp"}};
    EXPECT_EQ(listed, expected);
    // Qt's and the standard library's views of the working folder must still agree after the
    // pickers.
    EXPECT_EQ(QDir::currentPath().toStdString(), fs::current_path().string());
}

// A folder picker step: checks title and start folder, then chooses `choose` (typed into
// its name field) or cancels when that is empty.
UiScript& Pick(UiScript& script, const QString& title, QString* start, const QString& choose) {
    // The step captures the script by reference so it can queue the Open click on it.
    return script.OnWindow("jsdLocation", [=, &script](QWidget* w) {
        auto* picker = qobject_cast<QFileDialog*>(w);
        EXPECT_EQ(picker->windowTitle(), title);
        EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(picker->testOption(QFileDialog::DontUseNativeDialog));
        *start = picker->directory().absolutePath();
        // An empty choice cancels the picker.
        if (choose.isEmpty()) {
            picker->reject();
            return;
        }
        auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
        // A failed ASSERT here only leaves this lambda; the test goes on.
        ASSERT_NE(name, nullptr);
        name->setText(choose);
        script.ClickLater(picker->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open));
    });
}

// Start folders: the toolkit's default when both fields are empty, the scanned location when only
// the processed one is empty, the field's own folder when set, and with both empty again the start
// folder of the previous use.
TEST_F(ChannelDialog, FolderPickersStartWhereTheFieldsSayAndCreateATypedFolder) {
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.Path());
    // Three existing subfolders to choose from.
    for (const char* sub : {"in", "out", "other"}) QDir(root).mkdir(sub);
    dialog_->show();
    QString start[6];

    UiScript script;
    Pick(script, "Scanned Location", &start[0], root + "/in");  // both empty: the default
    Pick(script, "Processed Location", &start[1], root + "/out");  // processed empty: scanned
    Pick(script, "Processed Location", &start[2], "");  // processed set, cancelled
    dialog_->findChild<QPushButton*>("btnBrowse")->click();
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtScannedLocation")->text(), root + "/in");
    dialog_->findChild<QPushButton*>("btnBrowseProcessed")->click();
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text(), root + "/out");
    dialog_->findChild<QPushButton*>("btnBrowseProcessed")->click();
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtProcessedLocation")->text(), root + "/out");
    script.ExpectFinished();
    // The toolkit picks the first start folder; it is only checked to exist.
    EXPECT_TRUE(QDir(start[0]).exists()) << start[0].toStdString();  // the toolkit's own
    EXPECT_EQ(start[1], root + "/in");
    EXPECT_EQ(start[2], root + "/out");

    // Both fields empty: the start folder of the previous use. A typed folder that does not
    // exist is offered for creation: No keeps the picker open, Yes creates it.
    dialog_->findChild<QLineEdit*>("edtScannedLocation")->clear();
    dialog_->findChild<QLineEdit*>("edtProcessedLocation")->clear();
    std::string question, again;
    // A nested folder that does not exist yet.
    Pick(script, "Scanned Location", &start[3], root + "/new/deeper");
    // No keeps the picker open; the next step presses Open again, the same question comes up, and
    // Yes creates both levels.
    script.Answer(QMessageBox::No, &question);
    script.OnWindow("jsdLocation", [&script](QWidget* w) {
        script.ClickLater(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open));
    });
    script.Answer(QMessageBox::Yes, &again);
    dialog_->findChild<QPushButton*>("btnBrowse")->click();
    script.ExpectFinished();
    EXPECT_EQ(start[3], root + "/out");
    EXPECT_EQ(question, "The folder \"" + (root + "/new/deeper").toStdString() +
                            "\" does not exist.\r\nDo you want to create it?");
    // The second question is the same as the first.
    EXPECT_EQ(again, question);
    EXPECT_TRUE(QDir(root + "/new/deeper").exists());
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtScannedLocation")->text(), root + "/new/deeper");

    // Cancelled: nothing changes.
    Pick(script, "Scanned Location", &start[4], "");
    dialog_->findChild<QPushButton*>("btnBrowse")->click();
    script.ExpectFinished();
    // The start folder is the scanned location chosen before.
    EXPECT_EQ(start[4], root + "/new/deeper");
    EXPECT_EQ(dialog_->findChild<QLineEdit*>("edtScannedLocation")->text(), root + "/new/deeper");
}

}  // namespace
