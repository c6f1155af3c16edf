/*
 * Sets up a temporary program folder holding a template settings database, answers modal windows
 * from a polling timer, and reads the main window's monitor lines for the console tests.
 * PrepareProgramFolder must run once first, because ResetProgramFolder, Root and the template path
 * all go through the folder object it creates. ResetProgramFolder then copies the template over
 * the database beside the executable before each test. Modals checks every 20 ms for a new active
 * modal widget and hands it to the next queued step from the event loop; a modal window with no
 * step left is recorded in `unexpected` and then rejected or closed. Press and Click find buttons
 * by caption or by object name, and record a test failure when none matches.
 */
#include "ConsoleKit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QThread>
#include <cstdlib>
#include <filesystem>

#include "ExePath.h"
#include "MainWindow.h"
#include "ProgramFolder.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// A function-local static, so the folder object lives until the process ends; it stays empty until
// PrepareProgramFolder assigns it.
std::unique_ptr<testsupport::ProgramHome>& Folder() {
    static std::unique_ptr<testsupport::ProgramHome> folder;
    return folder;
}

// The template is kept inside the temporary folder, not beside the executable, so each reset can
// copy it without rebuilding it.
std::string TemplateDb() { return Folder()->Path() + "/template.gdb"; }

}  // namespace

bool PrepareProgramFolder() {
    // Assigning a new ProgramHome replaces any earlier one, so calling this twice leaves only the
    // second folder.
    Folder() = std::make_unique<testsupport::ProgramHome>();
    // The channel dialog's animation lives in the program folder.
    Folder()->CopyAnimation();
    // The conditions are checked from left to right and stop at the first failure, so the database
    // is only made when the libraries are built and all three bind.
    if (!AllLibrariesBuilt() || !tvDa::Bind() || !tvGn::Bind() || !tvSc::Bind()) return false;
    // The template gets an empty channel list; each test's own channels are written into its copy.
    return testsupport::CreateSettingsDatabase(TemplateDb()) && testsupport::WriteChannels(TemplateDb(), {});
}

std::string Root() { return Folder()->Path(); }

bool ResetProgramFolder(const std::vector<testsupport::ChannelRow>& channels, std::string* error) {
    // The database, INI file and log are removed from beside the executable, not from the
    // temporary folder; fs::remove returns false without throwing when a file is absent, so a
    // reset also works on a fresh folder.
    const std::string db = ExePath() + "QUILLON.GDB";
    fs::remove(db);
    fs::remove(ExePath() + "Quillon.ini");
    fs::remove(ExePath() + "Quillon.log");
    fs::remove_all(Folder()->Config());
    // copy_file with default options throws if the target exists; the remove above clears it
    // first.
    fs::copy_file(TemplateDb(), db);
    // With no channels, the check stops before WriteChannels, so the copied template stays as it
    // is and `error` is not touched.
    return channels.empty() || testsupport::WriteChannels(db, channels, error);
}

Modals::Modals() {
    // The timer is a member, so polling stops when the Modals object is destroyed or when Stop is
    // called.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(20);
}

Modals::~Modals() = default;

Modals& Modals::Then(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

Modals& Modals::Box(const QString& button) {
    return Then([this, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            unexpected << QString("expected a message box, got ") + w->metaObject()->className();
            w->close();
            return;
        }
        texts << box->text();
        Press(box, button);
    });
}

void Modals::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // `last_` is a QPointer, so a destroyed earlier window reads as null; comparing against it
    // keeps a window that is still open from being answered again on the next 20 ms tick.
    if (modal == nullptr || modal == last_.data() || !modal->isVisible()) return;
    last_ = modal;
    if (steps_.empty()) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Message boxes are recorded by their text, and other windows by their class name.
        unexpected << (box != nullptr ? box->text() : QString(modal->metaObject()->className()));
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Run from the event loop, not inside this timer's call: a step that opens another
    // modal window (a message box of the dialog's OK check) must leave the poll running.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    ++running_;
    // The modal window is the context object of the zero-delay call; `running_` stays raised from
    // here until the step returns.
    QTimer::singleShot(0, modal, [this, step = std::move(step), modal] {
        step(modal);
        --running_;
    });
}

bool Modals::WaitDone(int timeoutMs) {
    // An empty queue alone is not enough: a step already popped may still be inside its own nested
    // modal loop.
    return WaitFor([this] { return Done() && running_ == 0; }, timeoutMs);
}

void Press(QWidget* box, const QString& caption) {
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        // The `&` mnemonic is dropped and letter case is ignored, so a button shown as "&Yes"
        // matches "yes"; hidden buttons are skipped.
        if (button->text().remove('&').compare(caption, Qt::CaseInsensitive) == 0 && button->isVisible()) {
            button->click();
            return;
        }
    }
    // No visible button matched: a failure is recorded and the box is closed, so that the waiting
    // test is not left blocked on it.
    ADD_FAILURE_AT(__FILE__, __LINE__);
    box->close();
}

void Click(QWidget* window, const char* name) {
    auto* button = window->findChild<QAbstractButton*>(name);
    if (button == nullptr) {
        ADD_FAILURE() << "no button " << name;
        return;
    }
    button->click();
}

QStringList MonitorLines(TfrmMain& window) {
    // Lines still waiting to be shown are flushed first, so the text read below includes them.
    window.FlushMonitor();
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    // An empty document is checked first, because splitting an empty string gives one empty
    // element instead of an empty list.
    return memo->document()->isEmpty() ? QStringList() : memo->toPlainText().split('\n');
}

bool HasLine(TfrmMain& window, const QString& text) {
    // Monitor lines end in two spaces and then the message, so the text must be the whole message:
    // "hello" matches "…  hello" but not "…  say hello".
    for (const QString& line : MonitorLines(window))
        if (line.endsWith("  " + text)) return true;
    return false;
}

}  // namespace testsupport

namespace testsupport {
bool Execute(const std::string& database, const std::string& sql) {
    // A negative handle means the connection failed, and the statement is not run.
    const int32_t handle = tvDa::ConnectDB(database.c_str(), "SYSDBA", "plumtrees", nullptr, 1);
    if (handle < 0) return false;
    // Any negative result from UpdateRecords counts as failure; the connection is closed in both
    // cases.
    const bool ok = tvDa::UpdateRecords(handle, sql.c_str()) >= 0;
    tvDa::DisconnectDB(handle);
    return ok;
}
}  // namespace testsupport

namespace testsupport {
testsupport::ChannelRow Row(const std::string& description, const std::string& scanned, const std::string& processed,
                            const std::string& ruleFile, const std::string& dbName) {
    // Only the five named fields are set; every other field keeps ChannelRow's default.
    testsupport::ChannelRow row;
    row.description = description;
    row.scannedLocation = scanned;
    row.processedLocation = processed;
    row.ruleFile = ruleFile;
    row.dbName = dbName;
    return row;
}
}  // namespace testsupport
