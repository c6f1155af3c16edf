// What the console tests share: a temporary program folder (QUILLON_HOME) with a fresh
// settings database for each test, the modal windows answered step by step, and the
// monitor's lines.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChannelRows.h"
#include "WaitFor.h"

class QWidget;
class TfrmMain;

namespace testsupport {

// Prepares the process: QUILLON_HOME on a temporary folder, the family libraries bound, a
// template settings database made once. Call from main after the application object.
bool PrepareProgramFolder();
// A fresh settings database (holding `channels`), no INI file, no monitor log, no
// autostart entry. False with `error` set when the database could not be written.
bool ResetProgramFolder(const std::vector<testsupport::ChannelRow>& channels = {}, std::string* error = nullptr);
// The temporary folder all of this lives in, for a test's own files.
std::string Root();

// Answers modal windows in order: each step gets the next modal window that comes up.
// A modal window for which no step is left is rejected and counted in `unexpected`.
class Modals {
public:
    Modals();
    ~Modals();
    using Step = std::function<void(QWidget*)>;
    Modals& Then(Step step);
    // The next modal window is a message box: its text is kept, `button` pressed.
    Modals& Box(const QString& button);
    bool Done() const { return steps_.empty(); }
    // Processes events until every step has run (or `timeoutMs`).
    bool WaitDone(int timeoutMs = 10000);
    // Answers nothing more (so that a later Modals gets the next windows).
    void Stop() { timer_.stop(); }

    QStringList texts;  // the texts of the message boxes, in order
    QStringList unexpected;

private:
    void Poll();
    std::deque<Step> steps_;
    QPointer<QWidget> last_;
    int running_ = 0;  // steps started and not yet returned
    QTimer timer_;
};

// Presses the button of a message box whose text without "&" is `caption`.
void Press(QWidget* box, const QString& caption);
// Clicks the child button named `name` of `window`.
void Click(QWidget* window, const char* name);

// The monitor's lines (after the waiting ones have been added).
QStringList MonitorLines(TfrmMain& window);
bool HasLine(TfrmMain& window, const QString& text);

}  // namespace testsupport

namespace testsupport {
// Runs one statement (UPDATE, DELETE) on the Firebird file `database`. False on failure.
bool Execute(const std::string& database, const std::string& sql);
}  // namespace testsupport

namespace testsupport {
// A CHANNEL_SETTING row with the given names; the rest as ChannelRow's defaults.
testsupport::ChannelRow Row(const std::string& description, const std::string& scanned, const std::string& processed,
                            const std::string& ruleFile, const std::string& dbName);
}  // namespace testsupport
