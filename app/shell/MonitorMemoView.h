// The monitor's lines in the main window's memo, added in batches: a line is taken at
// once (the line count, the 5000-line clear and the order stay exact), but the memo
// receives the waiting lines together at most every kFlushMs, so that channels loading
// thousands of lines a second do not cost one layout and one repaint per line.
// Main thread only.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "MonitorLog.h"

class QPlainTextEdit;

class MonitorMemoView : public QObject, public MonitorLog::View {
    Q_OBJECT

public:
    // Ten updates a second still scroll smoothly; more frequent repaints cost the channels'
    // blocking flushes measurable time (bench_e2e --window).
    static constexpr int kFlushMs = 100;

    // `changed` runs whenever the memo's text has changed (lines added, cleared).
    MonitorMemoView(QPlainTextEdit* memo, std::function<void()> changed);

    int LineCount() const override;
    void Clear() override;
    void AppendLine(const std::string& line) override;

    // Hands the waiting lines to the memo now.
    void Flush();

private:
    QPlainTextEdit* memo_;
    std::function<void()> changed_;
    QStringList pending_;
    bool cleared_ = false;  // the memo is to be cleared before the waiting lines go in
    QTimer flushTimer_;
};
