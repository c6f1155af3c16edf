/*
 * Sets up the temporary program folder the console tests run in and provides helpers they share.
 * PrepareProgramFolder must run before any other helper here, because Root, TemplateDb,
 * ResetProgramFolder and RealChannel all dereference the folder it stores. It binds the libraries
 * and writes a template settings database with no channels. ResetProgramFolder then copies that
 * template beside the executable for each test and removes the INI file, the log and the config
 * folder. The remaining helpers read the monitor memo, run SQL on a Firebird file, build channel
 * rows and script the channel dialog.
 */
#include "ConsoleKit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <cstdlib>
#include <filesystem>

#include "ChannelSettingDialog.h"
#include "ExePath.h"
#include "MainWindow.h"
#include "ProgramFolder.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A function-local static, so the folder is made on first use and lives until the process ends,
// whatever the order of static initialisation. It stays null until PrepareProgramFolder fills it.
std::unique_ptr<testsupport::ProgramHome>& Folder() {
    static std::unique_ptr<testsupport::ProgramHome> folder;
    return folder;
}

// The template is kept inside the temporary folder and each reset copies it, so the schema is
// built once per process rather than once per test.
std::string TemplateDb() { return Folder()->Path() + "/template.gdb"; }

}  // namespace

bool PrepareProgramFolder() {
    Folder() = std::make_unique<testsupport::ProgramHome>();
    // The channel dialog's animation lives in the program folder.
    Folder()->CopyAnimation();
    // Stops at the first library that fails to build or bind, and then no template database is
    // written.
    if (!AllLibrariesBuilt() || !tvDa::Bind() || !tvGn::Bind() || !tvSc::Bind()) return false;
    // With an empty channel list the template holds no channels; each test adds its own rows when
    // it resets.
    return testsupport::CreateSettingsDatabase(TemplateDb()) && testsupport::WriteChannels(TemplateDb(), {});
}

std::string Root() { return Folder()->Path(); }

bool ResetProgramFolder(const std::vector<testsupport::ChannelRow>& channels, std::string* error) {
    // The database the window opens sits beside the executable, not in the temporary folder, so
    // the template is copied there.
    const std::string db = ExePath() + "QUILLON.GDB";
    // A missing file is fine here: remove returns false rather than throwing when the path does
    // not exist.
    fs::remove(db);
    fs::remove(ExePath() + "Quillon.ini");
    fs::remove(ExePath() + "Quillon.log");
    // Takes the whole config tree, so an autostart entry written by an earlier test goes with it.
    fs::remove_all(Folder()->Config());
    // copy_file with default options fails if the target exists, so the remove above must run
    // first.
    fs::copy_file(TemplateDb(), db);
    // With no channels the copied template already fits, so nothing is written and error is left
    // untouched.
    return channels.empty() || testsupport::WriteChannels(db, channels, error);
}

QStringList MonitorLines(TfrmMain& window) {
    // Flushes first, so lines still waiting for the monitor reach the memo before it is read.
    window.FlushMonitor();
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    // An empty document would split into one empty string, giving a count of 1. The empty list
    // keeps the count at 0.
    return memo->document()->isEmpty() ? QStringList() : memo->toPlainText().split('\n');
}

bool HasLine(TfrmMain& window, const QString& text) {
    // Each line has a prefix followed by two spaces, so matching on the separator plus the text
    // keeps it from matching a longer message that merely ends the same way.
    for (const QString& line : MonitorLines(window))
        if (line.endsWith("  " + text)) return true;
    return false;
}

}  // namespace testsupport

namespace testsupport {
bool Execute(const std::string& database, const std::string& sql) {
    // Connects with a fixed administrator account. A negative handle means failure, and nothing
    // else is tried.
    const int32_t handle = tvDa::ConnectDB(database.c_str(), "SYSDBA", "plumtrees", nullptr, 1);
    if (handle < 0) return false;
    // A negative result counts as failure. The handle is closed in either case before returning.
    const bool ok = tvDa::UpdateRecords(handle, sql.c_str()) >= 0;
    tvDa::DisconnectDB(handle);
    return ok;
}
}  // namespace testsupport

namespace testsupport {
testsupport::ChannelRow Row(const std::string& description, const std::string& scanned, const std::string& processed,
                            const std::string& ruleFile, const std::string& dbName) {
    testsupport::ChannelRow row;
    row.description = description;
    row.scannedLocation = scanned;
    row.processedLocation = processed;
    row.ruleFile = ruleFile;
    row.dbName = dbName;
    return row;
}
}  // namespace testsupport

namespace testsupport {

// A null interface, when Qt has none for the widget, gives an empty name.
QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

ChannelRow RealChannel(const std::string& description, bool disabled) {
    // The input folder and database file are named after the description under Root, so two real
    // channels in one test need different descriptions.
    const std::string base = testsupport::Root() + "/" + description;
    fs::create_directories(base + "-in");
    // Drops a database left over from an earlier test, so each test starts from the demo schema
    // alone.
    fs::remove(base + ".fdb");
    // EXPECT, not ASSERT, because a helper that returns a value cannot use ASSERT. The test
    // carries on and fails later if the file is missing.
    EXPECT_TRUE(testsupport::CreateFirebirdDatabase(base + ".fdb",
                                                    ReadFile(testsupport::SourceDir() + "/db/demo.sql")));
    // Only the input folder is created here; the processed folder is only named.
    ChannelRow row = testsupport::Row(description, base + "-in/", base + "-done/",
                                  testsupport::BuildDir() + "/rules/demo.arp", base + ".fdb");
    row.disabled = disabled;
    // A short scan interval of 50 replaces the row default so scanning tests react quickly.
    row.scanInterval = 50;
    return row;
}

ChannelRow PlainChannel(const std::string& description, bool disabled) {
    // Nothing is created on disk for these paths under /srv; such rows are only shown and edited.
    ChannelRow row = testsupport::Row(description, "/srv/" + description + "/in/", "/srv/" + description + "/done/",
                                  "/srv/rules/" + description + ".arp", "/srv/" + description + ".fdb");
    row.disabled = disabled;
    return row;
}

UiScript::ModalStep FillChannelDialog(const DialogEntry& e) {
    // Captures the entry by value, because the step runs later, when the dialog opens, and the
    // caller's entry may be gone by then.
    return [e](QWidget* w) {
        auto* d = qobject_cast<TfrmChannelSetting*>(w);
        // Any other modal window fails the test and is closed, so the script does not wait on it.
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
        // findText returns -1 for an unknown type, which leaves the combo box with no current
        // item.
        d->findChild<QComboBox*>("cbxDatabaseType")->setCurrentIndex(d->findChild<QComboBox*>("cbxDatabaseType")->findText(QString::fromStdString(e.dbType)));
        d->findChild<QLineEdit*>("edtDBServerName")->setText(QString::fromStdString(e.dbServer));
        d->findChild<QLineEdit*>("edtDBName")->setText(QString::fromStdString(e.dbName));
        d->findChild<QLineEdit*>("edtDBUserName")->setText(QString::fromStdString(e.dbUser));
        d->findChild<QCheckBox*>("cbxDisabled")->setChecked(e.disabled);
        // OK comes last, after every field is set, because clicking it closes the dialog.
        d->findChild<QPushButton*>("bbOK")->click();
    };
}

}  // namespace testsupport
