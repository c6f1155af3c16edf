/*
 * Drives a test's windows from a 10 ms timer whose ticks also fire inside a modal exec's nested
 * event loop, so a test can make a blocking call while its windows are answered. Steps run
 * strictly in order. A window step is a predicate retried each tick until it returns true, and an
 * entry without one waits for the next modal window and hands it to its act. pending_ counts
 * queued clicks and awaited destructions, and running_ counts modal acts in flight. Answers go to
 * seen and surprises to unexpected, for ExpectFinished.
 */
#include "UiScript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <memory>

#include "WaitFor.h"

namespace testsupport {
namespace {

constexpr int kTickMs = 10;
constexpr int kStepTimeoutMs = 10000;
// A modal window still up this long after its step ran was not closed by it.
constexpr int kAnsweredOpenMs = 3000;

QString BoxText(QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    return box != nullptr ? box->text() : QString();
}

}  // namespace

QWidget* FindWindow(const QString& objectName) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName) found = w;
    return found;
}

void Press(QWidget* window, const QString& caption) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // The & of a mnemonic is dropped and case is ignored, so &Yes matches yes.
        if (button->text().remove('&').compare(caption, Qt::CaseInsensitive) == 0 && button->isVisible()) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString() << " in " << window->objectName().toStdString() << ": "
                  << BoxText(window).toStdString();
    // Closed on a miss, so that the test is not left waiting on this window.
    window->close();
}

void Click(QWidget* window, const char* name) {
    if (auto* button = Child<QAbstractButton>(window, name)) button->click();
}

UiScript::UiScript() {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &UiScript::Tick);
    // The timer runs from construction, so steps start as soon as any event loop runs.
    timer_.start();
}

UiScript::~UiScript() {
    timer_.stop();
    // Only modal entries lack a step; one still queued means its window never appeared.
    for (const Entry& entry : steps_)
        if (!entry.step) ADD_FAILURE() << "dialog never came: " << entry.modalName.toStdString();
}

// ---- Window steps ---------------------------------------------------------------------

UiScript& UiScript::Then(Step step) {
    steps_.push_back({std::move(step), {}, {}});
    return *this;
}

UiScript& UiScript::OnWindow(const QString& objectName, std::function<void(QWidget*)> act) {
    // Retried each tick while no visible window has that name.
    return Then([objectName, act] {
        QWidget* window = FindWindow(objectName);
        if (window == nullptr) return false;
        act(window);
        return true;
    });
}

UiScript& UiScript::OnWindowWhen(const QString& objectName, std::function<bool(QWidget*)> ready,
                                 std::function<void(QWidget*)> act) {
    return Then([objectName, ready, act] {
        QWidget* window = FindWindow(objectName);
        // ready lets the step wait for the window's state, not only for its presence.
        if (window == nullptr || !ready(window)) return false;
        act(window);
        return true;
    });
}

UiScript& UiScript::Answer(QMessageBox::StandardButton button, std::string* text) {
    return Then([this, button, text] {
        auto* box = qobject_cast<QMessageBox*>(FindWindow("ShowMsg"));
        if (box == nullptr) return false;
        if (text != nullptr) *text = box->text().toStdString();
        seen.push_back({box->objectName(), box->text(), {}, {}, {}, true});
        QAbstractButton* b = box->button(button);
        if (b == nullptr) {
            ADD_FAILURE() << "message without the expected button: " << box->text().toStdString();
            box->reject();
        } else {
            // pending_ rises twice here, once for the queued click and once for the box's
            // destruction, so the next step cannot meet this box again.
            HoldUntilDestroyed(box);
            ClickLater(b);
        }
        return true;
    });
}

UiScript& UiScript::AnswerNotice(std::string* text) {
    return Then([this, text] {
        auto* box = qobject_cast<QMessageBox*>(FindWindow("PlainNotice"));
        if (box == nullptr) return false;
        if (text != nullptr) *text = box->text().toStdString();
        seen.push_back({box->objectName(), box->text(), {}, {}, {}, true});
        HoldUntilDestroyed(box);
        ClickLater(box->button(QMessageBox::Ok));
        return true;
    });
}

UiScript& UiScript::Wait(int ms) {
    // Shared so that every copy of the step keeps one clock. It starts when the step first reaches
    // the front, so Wait(500) after a slow step still waits 500 ms from then.
    auto clock = std::make_shared<QElapsedTimer>();
    return Then([clock, ms] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed() >= ms;
    });
}

// ---- Modal steps ----------------------------------------------------------------------

UiScript& UiScript::AddModal(const QString& objectName, ModalStep act) {
    // From now on modal windows are checked, and one with no step waiting for it is reported as
    // unexpected.
    watchModals_ = true;
    steps_.push_back({{}, objectName, std::move(act)});
    return *this;
}

UiScript& UiScript::OnModal(ModalStep act) { return AddModal({}, std::move(act)); }

UiScript& UiScript::OnModal(const QString& objectName, ModalStep act) { return AddModal(objectName, std::move(act)); }

UiScript& UiScript::Box(const QString& button) { return Box({}, button); }

UiScript& UiScript::Box(const QString& objectName, const QString& button) {
    // A modal window that is not a message box is recorded as unexpected and rejected.
    return AddModal(objectName, [this, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box == nullptr) {
            const QString got = QString::fromLatin1(w->metaObject()->className());
            unexpected << "expected a message box, got " + got;
            ADD_FAILURE() << "expected a message box, got " << got.toStdString();
            Reject(w);
            return;
        }
        seen.push_back({box->objectName(), box->text(), {}, {}, {}, true});
        Press(box, button);
    });
}

UiScript& UiScript::File(const QString& objectName, const QString& path) {
    return AddModal(objectName, [this, path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        seen.push_back({dialog->objectName(), {}, dialog->nameFilters(), dialog->defaultSuffix(),
                        dialog->directory().absolutePath(), false});
        // An empty path cancels the dialog.
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as a person would.
        if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit"))
            field->setText(path);
        else
            dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

UiScript& UiScript::AnswerEveryBox(const QString& button) {
    // Used only when the queue is empty, and only for message boxes.
    everyBox_ = button;
    return *this;
}

// ---- Clicks ---------------------------------------------------------------------------

void UiScript::HoldUntilDestroyed(QObject* window) {
    ++pending_;
    connect(window, &QObject::destroyed, this, [this] {
        // Abort sets pending_ to 0 while windows may still be destroyed later; this check keeps
        // the count from going negative.
        if (pending_ > 0) --pending_;
    });
}

void UiScript::ClickLater(QAbstractButton* button) {
    // A missing button is not counted, so it cannot stall the ticks.
    if (button == nullptr) return;
    ++pending_;
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QAbstractButton>(button)] {
            --pending_;  // before the click: it may open a window the next step handles
            if (target) target->click();
        },
        Qt::QueuedConnection);
}

void UiScript::ClickLater(QWidget* window, const char* buttonName) {
    ClickLater(Child<QAbstractButton>(window, buttonName));
}

void UiScript::CloseLater(QWidget* window, const char* buttonName) {
    QAbstractButton* button = Child<QAbstractButton>(window, buttonName);
    if (button == nullptr) return;
    // Held only when the button exists; otherwise nothing would close the window and the ticks
    // would wait on it forever.
    HoldUntilDestroyed(window);
    ClickLater(button);
}

// ---- Running --------------------------------------------------------------------------

void UiScript::Reject(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

void UiScript::Tick() {
    // Once aborted, every tick rejects visible dialogs again, including any opened after the
    // abort.
    if (aborted_) {
        Abort();
        return;
    }
    if (pending_ > 0) return;
    // With an empty queue or a modal entry in front, modal windows are checked instead.
    if (steps_.empty() || !steps_.front().step) {
        PollModal();
        return;
    }
    if (steps_.front().step()) {
        steps_.pop_front();
        waitedMs_ = 0;
        return;
    }
    // Counts failed ticks, not real time: after 1001 failed tries waitedMs_ is 10010 and the
    // script aborts.
    waitedMs_ += kTickMs;
    if (waitedMs_ > kStepTimeoutMs) {
        ADD_FAILURE() << "a window step timed out; " << steps_.size() << " step(s) left";
        aborted_ = true;
        Abort();
    }
}

// Hands the next modal window to the modal step in front, answers it with the standing
// answer, or rejects it as unexpected.
void UiScript::PollModal() {
    if (!watchModals_ && everyBox_.isEmpty()) return;
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || !w->isVisible()) return;
    // lastModal_ keeps one window from being handed out twice across ticks.
    if (w == lastModal_.data()) {
        // Answered but still up: the step did not close it. Closed, so the test goes on.
        if (running_ == 0 && lastTaken_.elapsed() > kAnsweredOpenMs) {
            ADD_FAILURE() << "dialog " << w->objectName().toStdString() << " stayed open after its answer";
            Reject(w);
            lastTaken_.restart();
        }
        return;
    }
    lastModal_ = w;
    lastTaken_.restart();
    // With no entries left, message boxes get the standing answer when one is set; anything else
    // is unexpected.
    if (steps_.empty()) {
        if (!everyBox_.isEmpty() && qobject_cast<QMessageBox*>(w) != nullptr) {
            seen.push_back({w->objectName(), BoxText(w), {}, {}, {}, true});
            Press(w, everyBox_);
            return;
        }
        const QString what = qobject_cast<QMessageBox*>(w) != nullptr ? BoxText(w)
                                                                      : QString::fromLatin1(w->metaObject()->className());
        unexpected << what;
        ADD_FAILURE() << "unexpected dialog " << w->objectName().toStdString() << ": " << what.toStdString();
        Reject(w);
        return;
    }
    Entry entry = std::move(steps_.front());
    steps_.pop_front();
    // The entry is used up even on a mismatch; an empty name accepts any modal window.
    if (!entry.modalName.isEmpty() && w->objectName() != entry.modalName) {
        unexpected << w->objectName();
        ADD_FAILURE() << "expected dialog " << entry.modalName.toStdString() << ", got "
                      << w->objectName().toStdString();
        Reject(w);
        return;
    }
    // Run from the event loop, not inside this tick: a step that opens another modal
    // window (a message box of a dialog's OK check) must leave the ticks running.
    ++running_;
    QTimer::singleShot(0, this, [this, act = std::move(entry.modal), window = QPointer<QWidget>(w)] {
        // The window may close before the queued act runs; QPointer turns that into a failure
        // instead of a dangling use.
        if (window)
            act(window);
        else
            ADD_FAILURE() << "a dialog closed before its step ran";
        --running_;
    });
}

bool UiScript::WaitDone(int timeoutMs) {
    // Done() alone is not enough: a queued act or click may still open or close a window.
    return WaitFor([this] { return Done() && running_ == 0 && pending_ == 0; }, timeoutMs);
}

// Closes every modal window so that the blocked call returns and the test can fail.
void UiScript::Abort() {
    steps_.clear();
    // Zeroed so that WaitDone is not kept waiting on leftover clicks and windows.
    pending_ = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible())
            dialog->reject();
}

void UiScript::ExpectFinished() {
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " window step(s) never ran";
    EXPECT_FALSE(aborted_);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('|').toStdString();
}

QStringList UiScript::Texts() const {
    QStringList texts;
    // File dialogs are recorded in seen with box false and are left out.
    for (const Seen& s : seen)
        if (s.box) texts << s.text;
    return texts;
}

}  // namespace testsupport
