#include "MonitorMemoView.h"

#include <QPlainTextEdit>
#include <QTextDocument>

MonitorMemoView::MonitorMemoView(QPlainTextEdit* memo, std::function<void()> changed)
    : memo_(memo), changed_(std::move(changed)) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushMs);
    connect(&flushTimer_, &QTimer::timeout, this, &MonitorMemoView::Flush);
}

// An empty document still has one (empty) block.
int MonitorMemoView::LineCount() const {
    const int shown = cleared_ || memo_->document()->isEmpty() ? 0 : memo_->document()->blockCount();
    return shown + static_cast<int>(pending_.size());
}

void MonitorMemoView::Clear() {
    pending_.clear();
    cleared_ = true;
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void MonitorMemoView::AppendLine(const std::string& line) {
    pending_.append(QString::fromLocal8Bit(line));
    if (!flushTimer_.isActive()) flushTimer_.start();
}

void MonitorMemoView::Flush() {
    flushTimer_.stop();
    if (!cleared_ && pending_.isEmpty()) return;
    if (cleared_) memo_->clear();
    cleared_ = false;
    if (!pending_.isEmpty()) {
        // One append for the whole batch; a memo scrolled to its end follows the newest line.
        memo_->appendPlainText(pending_.join('\n'));
        pending_.clear();
    }
    if (changed_) changed_();
}
