// The monitor's lines in the main window's memo, added in batches: a line is taken at
// once (the line count, the 5000-line clear and the order stay exact), but the memo
// receives the waiting lines together at most every kFlushMs, so that channels loading
// thousands of lines a second do not cost one layout and one repaint per line.
//
// Lines may be added by the main thread or by a worker delivering its messages under the
// window's gate (DirectCallGate.h): the waiting lines and the count belong to whoever
// holds the gate. The memo itself is touched by the main thread only, outside the gate,
// so a worker never waits for a repaint.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "MonitorLog.h"

class QPlainTextEdit;

namespace quillon {

class DirectCallGate;

class MonitorMemoView : public QObject, public MonitorLog::View {
    Q_OBJECT

public:
    // Ten updates a second still scroll smoothly; more frequent repaints cost the window
    // thread time for nothing (bench_e2e --window).
    static constexpr int kFlushMs = 100;

    // Main thread. `gate` (not owned, may be null when no worker delivers directly) must
    // outlive the view. `changed` runs whenever the memo's text has changed (lines added,
    // cleared).
    MonitorMemoView(QPlainTextEdit* memo, DirectCallGate* gate, std::function<void()> changed);

    // MonitorLog::View: the main thread, or a worker holding the gate.
    int LineCount() const override;
    void Clear() override;
    void AppendLine(const std::string& line) override;

    // Main thread: hands the waiting lines to the memo now.
    void Flush();

private:
    // With the gate held: the memo is to be brought up to date within kFlushMs.
    void ScheduleFlush();

    QPlainTextEdit* const memo_;
    DirectCallGate* const gate_;
    const std::function<void()> changed_;
    QTimer flushTimer_;  // main thread only

    // Under the gate.
    QStringList pending_;
    bool cleared_ = false;    // the memo is to be cleared before the waiting lines go in
    bool scheduled_ = false;  // a flush is on its way
    int lines_ = 0;           // lines since the last clear, shown or waiting
};

}  // namespace quillon
