// Shared pieces of the rule editor tests: the dialogs a command opens answered in order,
// files written and read whole, and an editor window over a temporary rules folder.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "ScriptEditor.h"
#include "TestSupport.h"
#include "WaitFor.h"

namespace testsupport {

// What one answered dialog showed.
struct Seen {
    QString name;        // object name of the dialog
    QString text;        // message boxes: their text
    QStringList filters; // file dialogs: their name filters
    QString suffix;      // file dialogs: their default suffix
    QString directory;   // file dialogs: the folder they started in
};

// Answers the modal dialogs that come up, one step per dialog in the order given. A dialog
// for which no step is left, or of another name than its step expects, is a test failure
// (and is closed, so the test goes on).
class Answerer {
public:
    Answerer();
    ~Answerer();

    // A message box (object name "ShowMsg", "PlainNotice" or "FileError") answered with the
    // button of that caption.
    Answerer& Box(const QString& name, const QString& button);
    // A file dialog: picks `path` (typed as a name when relative), or cancels for "".
    Answerer& File(const QString& name, const QString& path);
    // The new-rule dialog: chooses `language` (-1: none) and presses OK, or Cancel when
    // `ok` is false.
    Answerer& NewScript(int language, bool ok = true);
    // The find dialog: types `text` (nullptr: leaves the field as it is) and presses Enter.
    Answerer& Find(const char* text);

    bool Done() const { return steps_.empty(); }
    std::vector<Seen> seen;

private:
    struct Step {
        QString name;
        std::function<void(QWidget*)> act;
    };
    void Poll();
    std::deque<Step> steps_;
    QPointer<QWidget> last_;
    QElapsedTimer handled_;
    QTimer timer_;
};

// A temporary rules folder and an editor window over it, shown.
struct EditorFixture {
    EditorFixture();
    ~EditorFixture();
    testsupport::TempDir dir;
    std::unique_ptr<TfrmScriptEditor> editor;
    std::string File(const std::string& name) const { return dir.File(name); }
};

}  // namespace testsupport
