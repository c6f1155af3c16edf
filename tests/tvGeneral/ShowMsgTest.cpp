// ShowMsg as a real box on the offscreen platform, answered by the test: icons, buttons
// and answers, Esc, and calls from worker threads while the main thread keeps running.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "WaitFor.h"
#include "tvGeneralApi.h"

namespace {

// Marker that tells Press to send Esc; NoButton can serve because no case clicks it.
constexpr QMessageBox::StandardButton kEscape = QMessageBox::NoButton;  // press Esc instead

// Qt allows one QApplication per process, so the suite creates it once and every box in every test
// uses it.
class ShowMsgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // argc_ and argv_ are static members because QApplication needs its arguments to stay
        // valid for its whole life.
        app_ = new QApplication(argc_, argv_);
        // The boxes take this display name as their title, as the first test checks.
        QApplication::setApplicationDisplayName("Quillon Test");
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Polls the main thread's windows for "ShowMsg" boxes and hands each new one to
    // `answer`, which returns true when it has answered it. Stops after `boxes` answers.
    static void AnswerBoxes(int boxes, std::function<bool(QMessageBox*)> answer) {
        // ShowMsg blocks in the box's own event loop, so the answer has to come from a timer that
        // runs inside that loop; the timer is parented to the application so it outlives this
        // call.
        auto* timer = new QTimer(app_);
        // Shared because the slot lambda is copied, and every timeout must see the same set of
        // answered boxes.
        auto handled = std::make_shared<QSet<QMessageBox*>>();
        QObject::connect(timer, &QTimer::timeout, timer, [=] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // Skips other windows, hidden boxes and boxes already answered, which may still be
                // listed while they close.
                if (box == nullptr || box->objectName() != "ShowMsg" || !box->isVisible() ||
                    handled->contains(box))
                    continue;
                // A box that `answer` declines stays unhandled and is offered again on the next
                // tick.
                if (answer(box)) handled->insert(box);
            }
            // deleteLater, because the timer must not be deleted inside its own timeout slot.
            if (handled->size() >= boxes) timer->deleteLater();
        });
        timer->start(10);
    }

    static void Press(QMessageBox* box, QMessageBox::StandardButton button) {
        if (button == kEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(button)->click();
    }

    static inline int argc_ = 1;
    static inline char name_[] = "tvGeneral_msgbox_test";
    static inline char* argv_[] = {name_, nullptr};
    static inline QApplication* app_ = nullptr;
};

TEST_F(ShowMsgTest, ShowsTheAskedButtonsAndReturnsThePressedOne) {
    using B = QMessageBox;
    // ShowMsg's kind and button bits, the button to press and the answer expected, then what the
    // box must show: its buttons, default button and icon.
    struct Case {
        int kind; int buttons; QMessageBox::StandardButton press; int answer;
        QMessageBox::StandardButtons shown; QMessageBox::StandardButton byDefault;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {tvMsgWarning, tvBtnOK, B::Ok, tvResOK, B::Ok, B::Ok, B::Warning},
        {tvMsgError, tvBtnYes | tvBtnCancel, B::Yes, tvResYes, B::Yes | B::Cancel, B::Yes, B::Critical},
        {tvMsgConfirmation, tvBtnYes | tvBtnCancel, B::Cancel, tvResCancel, B::Yes | B::Cancel, B::Yes, B::Question},
        {tvMsgConfirmation, tvBtnYes | tvBtnNo, B::No, tvResNo, B::Yes | B::No, B::Yes, B::Question},
        {tvMsgInformation, tvBtnYes | tvBtnNo | tvBtnCancel, B::Cancel, tvResCancel, B::Yes | B::No | B::Cancel, B::Yes, B::Information},
        {tvMsgConfirmation, tvBtnYes | tvBtnNo | tvBtnCancel, B::Yes, tvResYes, B::Yes | B::No | B::Cancel, B::Yes, B::Question},
        // Esc (or closing the window) gives the most cautious answer offered.
        {tvMsgConfirmation, tvBtnYes | tvBtnNo, kEscape, tvResNo, B::Yes | B::No, B::Yes, B::Question},
        {tvMsgConfirmation, tvBtnYes | tvBtnNo | tvBtnCancel, kEscape, tvResCancel, B::Yes | B::No | B::Cancel, B::Yes, B::Question},
        {tvMsgInformation, tvBtnOK, kEscape, tvResOK, B::Ok, B::Ok, B::Information},
        // No button asked for: an OK button, so that the box can be closed.
        {tvMsgWarning, 0, B::Ok, tvResOK, B::Ok, B::Ok, B::Warning},
        {42, tvBtnOK, B::Ok, tvResOK, B::Ok, B::Ok, B::NoIcon},
    };
    // Each case arms a one-shot answerer before calling ShowMsg, which returns only once the box
    // is answered.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " buttons " << c.buttons
                                        << " press " << c.press);
        bool seen = false;
        AnswerBoxes(1, [&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), "Quillon Test");
            // The '<' and '>' must appear as written, which the plain-text format checked next
            // ensures.
            EXPECT_EQ(box->text(), "Remove <all> files?");
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.shown);
            // defaultButton() gives a QPushButton and button() a QAbstractButton, hence the cast
            // before comparing.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.byDefault));
            Press(box, c.press);
            return true;
        });
        EXPECT_EQ(ShowMsg("Remove <all> files?", c.kind, c.buttons, 0), c.answer);
        // Proves the answer came from the box this test pressed.
        EXPECT_TRUE(seen);
    }
}

// Boxes asked for by worker threads must be shown by the main thread while both workers block, and
// the main event loop must keep running under them.
TEST_F(ShowMsgTest, WorkerThreadsWaitWhileTheMainThreadShowsTheirBoxes) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Counts turns of the main event loop every 5 ms; a stalled loop would stop the count.
    ticker.start(5);

    // Atomic because the workers write these while the main thread's answerer reads them.
    std::atomic<int> answerA{0}, answerB{0};
    std::thread workerA([&] { answerA = ShowMsg("Delete channel A?", tvMsgConfirmation,
                                                tvBtnYes | tvBtnNo, 0); });
    std::thread workerB([&] { answerB = ShowMsg("Stop channel B?", tvMsgConfirmation,
                                                tvBtnYes | tvBtnCancel, 0); });

    // Answer only once both boxes are up and the main loop has kept ticking under them.
    QList<QMessageBox*> boxes;
    // -1 means no box has been seen yet.
    int ticksAtFirstBox = -1;
    bool workersWaited = false;
    AnswerBoxes(2, [&](QMessageBox* box) {
        if (!boxes.contains(box)) boxes.append(box);
        if (ticksAtFirstBox < 0) ticksAtFirstBox = ticks;
        // Declines until both boxes are up and five more ticks have passed since the first,
        // showing the main loop ran with the boxes open.
        if (boxes.size() < 2 || ticks < ticksAtFirstBox + 5) return false;
        // The box must live in the main thread, not in the worker that asked for it.
        EXPECT_EQ(box->thread(), QApplication::instance()->thread());
        // Both answers still zero means neither worker returned before its box was pressed.
        workersWaited = answerA == 0 && answerB == 0;
        // Channel A's box is answered No and channel B's Cancel, so each answer can be matched to
        // its thread.
        Press(box, box->text() == "Delete channel A?" ? QMessageBox::No : QMessageBox::Cancel);
        return true;
    });

    // A guard against hanging, not a speed check.
    const bool finished = testsupport::WaitFor([&] { return answerA != 0 && answerB != 0; }, 20000);
    // Joined before the assertion, because an early return would destroy joinable std::thread
    // objects and end the process.
    workerA.join();
    workerB.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(answerA, tvResNo);
    EXPECT_EQ(answerB, tvResCancel);
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_TRUE(workersWaited) << "a worker returned before its box was answered";
    // At least five ticks ran while the boxes were open.
    EXPECT_GE(ticks, ticksAtFirstBox + 5);
}

}  // namespace
