#include "MonitorMemoView.h"

#include <QPlainTextEdit>
#include <QThread>

#include "DirectCallGate.h"

namespace quillon {

MonitorMemoView::MonitorMemoView(QPlainTextEdit* memo, DirectCallGate* gate, std::function<void()> changed)
    : memo_(memo), gate_(gate), changed_(std::move(changed)) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &MonitorMemoView::Flush);
}

int MonitorMemoView::LineCount() const {
    GateScope scope(gate_);
    return lines_;
}

void MonitorMemoView::Clear() {
    GateScope scope(gate_);
    pending_.clear();
    cleared_ = true;
    lines_ = 0;
    ScheduleFlush();
}

void MonitorMemoView::AppendLine(const std::string& line) {
    GateScope scope(gate_);
    pending_.append(QString::fromLocal8Bit(line));
    ++lines_;
    ScheduleFlush();
}

void MonitorMemoView::ScheduleFlush() {
    if (scheduled_) return;
    scheduled_ = true;
    // A timer belongs to its thread: a worker asks the main thread to start it (one post
    // per batch, not per line).
    if (QThread::currentThread() == thread())
        flushTimer_.start();
    else
        QMetaObject::invokeMethod(this, [this] { flushTimer_.start(); }, Qt::QueuedConnection);
}

void MonitorMemoView::Flush() {
    flushTimer_.stop();
    QStringList lines;
    bool cleared;
    {
        GateScope scope(gate_);
        lines.swap(pending_);
        cleared = cleared_;
        cleared_ = false;
        scheduled_ = false;
    }
    if (!cleared && lines.isEmpty()) return;
    if (cleared) memo_->clear();
    // One append for the whole batch; a memo scrolled to its end follows the newest line.
    if (!lines.isEmpty()) memo_->appendPlainText(lines.join('\n'));
    if (changed_) changed_();
}

}  // namespace quillon
