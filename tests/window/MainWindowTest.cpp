// TfrmMain in this process on the offscreen platform: the monitor, the monitor log file,
// the settings database and the closing. The program folder is a temporary QUILLON_HOME.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "ActivityLed.h"
#include "DirectCallGate.h"
#include "ExePath.h"
#include "MainWindow.h"
#include "ProgramHome.h"
#include "TestSupport.h"
#include "UiScript.h"
#include "WaitFor.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

// Flushes first so lines still pending reach the memo; an empty document gives an empty list,
// since splitting an empty text would give one empty string.
QStringList MemoLines(TfrmMain& window) {
    window.FlushMonitor();
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    return memo->document()->isEmpty() ? QStringList() : memo->toPlainText().split('\n');
}

// The stamp "YYYY-MM-DD HH:MM:SS" plus its two spaces is 21 characters, which is why a line's own
// text is taken with mid(21) further down.
const QRegularExpression kStamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  )");

TEST(MainWindow, MonitorIsClearedOnlyBeforeTheLineAfterTheFiveThousandth) {
    TfrmMain window;
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);

    window.FlushMonitor();
    for (int n = memo->document()->blockCount(); n < MonitorLog::kMaxLines - 1; ++n)
        window.LogMessage("line " + std::to_string(n));
    window.LogMessage("number 5000");
    window.FlushMonitor();
    ASSERT_EQ(memo->document()->blockCount(), 5000);
    EXPECT_TRUE(memo->document()->lastBlock().text().endsWith("  number 5000"));

    // The 5001st line: the memo is cleared before it is added, so it stands alone with its stamp.
    window.LogMessage("after");
    const QStringList lines = MemoLines(window);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(kStamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("  after")) << lines[0].toStdString();
}

// Workers deliver their lines on their own threads under the window's gate: the memo is
// brought up to date without the window asking, and lines from both sides keep their
// order and their count across the 5000-line clear.
TEST(MainWindow, LinesDeliveredByAWorkerUnderTheGateReachTheMemoInOrder) {
    TfrmMain window;
    auto* memo = window.findChild<QPlainTextEdit*>("mmoLog");
    // Each line takes the gate for its own LogMessage call only; the GateScope ends with each pass
    // of the loop, as it would for a worker.
    const auto deliver = [&window](const std::string& prefix, int count) {
        for (int i = 0; i < count; ++i) {
            GateScope scope(window.DirectCalls());
            window.LogMessage(prefix + std::to_string(i));
        }
    };
    std::thread first([&] { deliver("alone ", 10); });
    first.join();
    // No flush is called here: the memo has up to 2000 ms to show "alone 9" on its own after the
    // worker has finished.
    EXPECT_TRUE(testsupport::WaitFor([&] { return memo->document()->lastBlock().text().endsWith("  alone 9"); }, 2000));

    // Both sides at once: every line is kept, in each side's order.
    const int before = MemoLines(window).size();
    // Keeps the 4000 lines below clear of the 5000 limit, so no clear can happen while the order
    // is checked; for example 499 + 4000 = 4499.
    ASSERT_LT(before, 500);
    std::thread worker([&] { deliver("worker ", 2000); });
    for (int i = 0; i < 2000; ++i) {
        window.LogMessage("main " + std::to_string(i));
        // Handling events now and then lets lines the worker has handed over reach the memo while
        // the main thread keeps writing.
        if (i % 100 == 0) QApplication::processEvents();
    }
    worker.join();
    QStringList lines = MemoLines(window);
    ASSERT_EQ(lines.size(), before + 4000);
    int nextWorker = 0, nextMain = 0;
    for (const QString& line : lines.mid(before)) {
        const QString text = line.mid(21);  // without the time stamp
        int& next = text.startsWith("worker ") ? nextWorker : nextMain;
        // section(' ', 1) is the number after the prefix; each side's counter must match it, so a
        // lost, doubled or swapped line fails here.
        EXPECT_EQ(text.section(' ', 1).toInt(), next) << text.toStdString();
        ++next;
    }
    EXPECT_EQ(nextWorker, 2000);
    EXPECT_EQ(nextMain, 2000);

    // The line after the 5000th, delivered by a worker, clears the memo first.
    const int toFull = MonitorLog::kMaxLines - lines.size();
    std::thread filler([&] { deliver("filler ", toFull + 1); });
    filler.join();
    lines = MemoLines(window);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("  filler " + QString::number(toFull))) << lines[0].toStdString();
}

TEST(MainWindow, MonitorLogFileGetsTheBareTextOnlyWhileSwitchedOn) {
    if (!tvGn::Loaded()) GTEST_SKIP() << "libtvGeneral.so is not built";
    // The log file lies beside the program; it is removed first so that any file seen below comes
    // from this window.
    const std::string file = ExePath() + "Quillon.log";
    fs::remove(file);
    TfrmMain window;
    EXPECT_EQ(window.Monitor().LogFile(), file);
    window.LogMessage("not logged");
    // Writing to the file is off at creation, so the file is not even created.
    EXPECT_FALSE(fs::exists(file));

    window.Monitor().SetLogEventsToFile(true);
    window.LogMessage("Channel \"A\" started!");
    window.LogMessage("second");
    window.Monitor().SetLogEventsToFile(false);
    window.LogMessage("not logged either");

    std::ifstream in(file);
    std::stringstream content;
    content << in.rdbuf();
    // Only the text goes to the file: no stamp, one line each, quotes and "!" unchanged, and
    // nothing from before or after the switch.
    EXPECT_EQ(content.str(), "Channel \"A\" started!\nsecond\n");
}

TEST(MainWindow, OpensTheSettingsDatabaseAtCreationAndClosesItAtDestruction) {
    const std::string path = ExePath() + "QUILLON.GDB";
    const std::string parked = ExePath() + "parked.gdb";
    const QString connecting = QString::fromStdString("Connecting to database \"" + path + "\".");
    const QString connected = QString::fromStdString("Database \"" + path + "\" connected.");

    // A database that cannot be opened: its reason in place of the "connected." line, and
    // the loading that follows claims nothing.
    fs::rename(path, parked);
    {
        // Created while the settings database file has been renamed away.
        TfrmMain window;
        const QStringList lines = MemoLines(window);
        ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].endsWith("  " + connecting)) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains(QString::fromStdString("  Database \"" + path + "\" could not be opened: ")))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[2].endsWith("  Loading settings."));
        // A negative handle means the window holds no main connection.
        EXPECT_LT(window.Settings().MainConnection(), 0);
    }
    fs::rename(parked, path);

    // Opening the database needs the data access library; without it only the failing case above
    // is checked.
    if (!tvDa::Loaded()) GTEST_SKIP() << "libtvDataAccess.so is not built";
    int32_t handle = -1;
    {
        TfrmMain window;
        const QStringList lines = MemoLines(window);
        ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
        EXPECT_TRUE(kStamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith("  " + connecting));
        EXPECT_TRUE(lines[1].endsWith("  " + connected));
        handle = window.Settings().MainConnection();
        ASSERT_GE(handle, 0);
        EXPECT_TRUE(tvDa::IsConnected(handle));
    }
    // Checked after the window is gone: its destruction closed the connection it had opened.
    EXPECT_FALSE(tvDa::IsConnected(handle));
}

TEST(MainWindow, ExactlyExitClosesWithoutTheExitQuestion) {
    // Every question box would be answered Cancel and kept open, so the window can only close here
    // if no question is asked; Texts records any box that came up.
    testsupport::UiScript answerer;
    answerer.AnswerEveryBox("Cancel");
    TfrmMain window;
    QSignalSpy closed(&window, &TfrmMain::Closed);
    window.show();
    for (const char* ignored : {"exit", "EXIT", "Exit ", " Exit", "Exit\n", ""}) {
        window.WMCopyData(QByteArray(ignored));
        // Handling events gives a close the chance to happen before visibility is checked.
        QApplication::processEvents();
        EXPECT_TRUE(window.isVisible()) << '"' << ignored << '"';
    }
    window.WMCopyData("Exit");
    EXPECT_TRUE(testsupport::WaitFor([&] { return !window.isVisible(); }, 5000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(answerer.Texts().isEmpty()) << answerer.Texts().join('|').toStdString();
}

TEST(MainWindow, ClosingAsksWhileConfirmExitIsSet) {
    // ConfirmExit is set at creation; each UiScript lives only for one close, so Cancel and Yes
    // each answer exactly one question.
    TfrmMain window;
    QSignalSpy closed(&window, &TfrmMain::Closed);
    window.show();
    ASSERT_TRUE(window.ConfirmExit());
    {
        testsupport::UiScript answerer;
        answerer.AnswerEveryBox("Cancel");
        window.close();
        EXPECT_EQ(answerer.Texts(), QStringList{"Are you sure to exit Tavmere Quillon?"});
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(closed.count(), 0);
    }
    {
        testsupport::UiScript answerer;
        answerer.AnswerEveryBox("Yes");
        window.close();
        EXPECT_EQ(answerer.Texts().size(), 1);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(closed.count(), 1);
    }
}

// A library counts as built when its file is in the build folder.
bool Built(const char* file) { return fs::exists(testsupport::BuildDir() + "/" + file); }

}  // namespace

int main(int argc, char** argv) {
    // The temporary program folder is set up before QApplication and the tests, which all use it.
    testsupport::ProgramHome folder;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);

    const std::string built = testsupport::BuildDir() + "/QUILLON.GDB";
    std::error_code ec;
    // The built database is copied in; if that fails a new one is created, and if both fail the
    // run ends with status 1.
    if (!fs::copy_file(built, folder.File("QUILLON.GDB"), ec) &&
        !testsupport::CreateSettingsDatabase(folder.File("QUILLON.GDB"))) {
        std::fprintf(stderr, "no settings database for the tests\n");
        return 1;
    }
    // Only libraries that exist: a missing one would stop the test at its notice box.
    if (Built(tvDa::kFileName)) tvDa::Bind();
    if (Built(tvGn::kFileName)) tvGn::Bind();
    if (Built(tvSc::kFileName)) tvSc::Bind();
    const int status = RUN_ALL_TESTS();
    // Released in the reverse order of binding.
    tvSc::Release();
    tvGn::Release();
    tvDa::Release();
    return status;
}

// The status LED tells a screen reader whether it is lit.
TEST(ActivityLed, ExposesOnOrOffAsItsAccessibleValue) {
    ActivityLed led;
    led.setAccessibleName("Status");
    // The interface is asked for again after each SetStatus, and its Value text follows the
    // status.
    QAccessibleInterface* lamp = QAccessible::queryAccessibleInterface(&led);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->text(QAccessible::Name), "Status");
    EXPECT_EQ(lamp->text(QAccessible::Value), "off");
    led.SetStatus(true);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&led)->text(QAccessible::Value), "on");
    led.SetStatus(false);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&led)->text(QAccessible::Value), "off");
}
