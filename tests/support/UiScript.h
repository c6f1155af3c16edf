// The one way tests answer the windows that a blocking call opens: a list of steps run one
// at a time from the script's own timer, which keeps firing inside every nested event loop.
//
// Two kinds of step share the list:
// - window steps wait until a window of a given object name is on screen and act on it
//   (OnWindow, Answer ...); they time out after ten seconds, and the script then closes
//   every dialog so that the blocked call returns and the test fails instead of hanging;
// - modal steps take the next modal window that comes up, whatever its name unless one is
//   given (OnModal, Box, File ...). Once a script has a modal step it also watches for
//   modal windows that no step is left for: such a window is a test failure, kept in
//   `unexpected`, and is rejected so that the test goes on.
//
// Buttons are clicked through the event queue, so a click that opens another modal window
// never blocks the script; after a click that closes a window (CloseLater, Answer) the next
// step waits until that window is destroyed. Only one script answers at a time: Stop (or
// destroying it) ends a script before the next one is made.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The visible window (top-level widget) of that object name opened last, or null.
QWidget* FindWindow(const QString& objectName);

// A named child of the given class; records a test failure and returns null when missing.
template <typename T>
T* Child(QWidget* window, const char* name) {
    T* child = window != nullptr ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (child == nullptr) ADD_FAILURE() << "no child " << name;
    return child;
}

// Presses the visible button of `window` whose caption without "&" is `caption` (any
// letter case); a failure, and the window closed, when there is none.
void Press(QWidget* window, const QString& caption);
// Clicks the child button named `name` of `window` at once.
void Click(QWidget* window, const char* name);

// What one answered window showed.
struct Seen {
    QString name;         // object name of the window
    QString text;         // message boxes: their text; other dialogs: what the step kept
    QStringList filters;  // file dialogs: their name filters
    QString suffix;       // file dialogs: their default suffix
    QString directory;    // file dialogs: the folder they started in
    bool box = false;     // a message box
};

class UiScript : public QObject {
public:
    // A window step returns true when it is done, false to be tried again at the next tick.
    using Step = std::function<bool()>;
    // A modal step gets the modal window it took.
    using ModalStep = std::function<void(QWidget*)>;

    UiScript();
    // A failure for every modal step left (window steps left are ExpectFinished's to
    // report: a test may leave one waiting on purpose, to show that no window came).
    ~UiScript() override;

    // ---- Window steps ---------------------------------------------------------------
    UiScript& Then(Step step);
    // Waits for the window of that object name and runs `act` on it once.
    UiScript& OnWindow(const QString& objectName, std::function<void(QWidget*)> act);
    // The same, once `ready` holds for the window (for a window that is on screen already
    // and changes later, e.g. reloads after a dialog over it closed).
    UiScript& OnWindowWhen(const QString& objectName, std::function<bool(QWidget*)> ready,
                           std::function<void(QWidget*)> act);
    // Waits for a message box of the general library ("ShowMsg"), keeps its text and
    // presses `button`.
    UiScript& Answer(QMessageBox::StandardButton button, std::string* text = nullptr);
    // The same for a plain notice of the family bindings ("PlainNotice").
    UiScript& AnswerNotice(std::string* text = nullptr);
    // Lets `ms` milliseconds pass (to see that nothing appears by itself).
    UiScript& Wait(int ms);

    // ---- Modal steps ----------------------------------------------------------------
    // The next modal window goes to `act`.
    UiScript& OnModal(ModalStep act);
    // The same, and the window must carry `objectName`.
    UiScript& OnModal(const QString& objectName, ModalStep act);
    // The next modal window is a message box: its text is kept, `button` (a caption) pressed.
    UiScript& Box(const QString& button);
    // The same for a message box of that object name ("ShowMsg", "PlainNotice" ...).
    UiScript& Box(const QString& objectName, const QString& button);
    // The next modal window is the file dialog `objectName`: picks `path` (typed as a name
    // when relative), or cancels for "".
    UiScript& File(const QString& objectName, const QString& path);
    // From now on every message box with no step of its own is answered with `button`
    // (for calls that may ask any number of questions).
    UiScript& AnswerEveryBox(const QString& button);

    // ---- Clicks from a step -----------------------------------------------------------
    // Clicks the button from the event queue (the click may open a modal window).
    void ClickLater(QAbstractButton* button);
    void ClickLater(QWidget* window, const char* buttonName);
    // Clicks a button that closes its window; the script waits until the window is gone.
    void CloseLater(QWidget* window, const char* buttonName);

    // ---- State --------------------------------------------------------------------------
    bool Done() const { return steps_.empty(); }
    // Processes events until every step has run and returned (or `timeoutMs`).
    bool WaitDone(int timeoutMs = 10000);
    // Answers nothing more (so that a later script gets the next windows).
    void Stop() { timer_.stop(); }
    // Records a failure when steps are left, a step timed out or a window was unexpected.
    void ExpectFinished();
    // The texts of the message boxes answered, in order.
    QStringList Texts() const;

    std::vector<Seen> seen;  // every answered window that a step described
    QStringList unexpected;  // modal windows no step was left for

protected:
    // Adds a modal step for a window of `objectName` ("" for any).
    UiScript& AddModal(const QString& objectName, ModalStep act);

private:
    struct Entry {
        Step step;                 // a window step, or
        QString modalName;         // a modal step: the name it expects ("" for any)
        ModalStep modal;           // and what it does
    };

    void Tick();
    void PollModal();
    void Abort();
    // Holds the script until `window` is destroyed.
    void HoldUntilDestroyed(QObject* window);
    void Reject(QWidget* window);

    std::deque<Entry> steps_;
    QTimer timer_;
    int waitedMs_ = 0;
    bool aborted_ = false;
    // Clicks posted but not yet delivered, and windows a click is closing but that still
    // exist. No step runs while one is pending: a window closed by a click is destroyed
    // only after the code that showed it has gone on to its next event loop, so the next
    // step sees everything that code did after the window closed.
    int pending_ = 0;
    // Modal steps handed to the event queue and not yet returned.
    int running_ = 0;
    // Modal windows: watched once a modal step was added; the last one taken, and since when.
    bool watchModals_ = false;
    QPointer<QWidget> lastModal_;
    QElapsedTimer lastTaken_;
    QString everyBox_;  // the standing answer to message boxes, "" for none
};

}  // namespace testsupport
