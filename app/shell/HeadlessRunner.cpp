#include "HeadlessRunner.h"

#include <QCoreApplication>
#include <QThread>

#include "SingleInstance.h"
#include "tvDaHeader.h"

// Standard output is a stream: "clearing" it only starts the count again.
class HeadlessRunner::StdoutView : public MonitorLog::View {
public:
    explicit StdoutView(StdoutMonitor& output) : output_(output) {}
    int LineCount() const override { return lines_; }
    void Clear() override { lines_ = 0; }
    void AppendLine(const std::string& line) override {
        ++lines_;
        // A worker may wait for a slow standard output; the main thread never does.
        output_.Append(line, QThread::currentThread() != QCoreApplication::instance()->thread());
    }

private:
    StdoutMonitor& output_;
    int lines_ = 0;
};

HeadlessRunner::HeadlessRunner(QObject* parent)
    : QObject(parent), view_(std::make_unique<StdoutView>(output_)), core_(std::make_unique<ProgramCore>(*this, *view_)) {
    endPoll_.setInterval(20);
    connect(&endPoll_, &QTimer::timeout, this, &HeadlessRunner::CheckWorkersEnded);
    endGrace_.setSingleShot(true);
    endGrace_.setInterval(kStopGraceMs);
    connect(&endGrace_, &QTimer::timeout, this, &HeadlessRunner::StopInFile);
    core_->Open(nullptr);
    // Without its settings there is nothing to run: the service manager is to try again.
    if (core_->Settings().MainConnection() < 0) QMetaObject::invokeMethod(this, [this] { End(1); }, Qt::QueuedConnection);
}

HeadlessRunner::~HeadlessRunner() {
    core_->Close();
    core_.reset();
    output_.Finish();
}

void HeadlessRunner::StartAction() {
    // A channel that cannot start has stopped every channel and said why (AllChannelsStopped).
    core_->StartAll();
}

void HeadlessRunner::AllChannelsStopped(StopCause cause) {
    // A failed file (from the failing worker's call) or a failed start has stopped every
    // channel: the service ends with status 1 once its messages are out and the workers
    // are done, so that its manager restarts it.
    if (cause == StopCause::FileFailed || cause == StopCause::StartFailed) {
        QMetaObject::invokeMethod(this, [this] { End(1); }, Qt::QueuedConnection);
    }
}

void HeadlessRunner::End(int status) {
    if (ending_) return;
    ending_ = true;
    // A worker waiting for standard output holds the gate this needs.
    output_.GiveUpWaiting();
    status_ = status;
    core_->CancelAutoStart();
    endGrace_.start();
    endPoll_.start();
    CheckWorkersEnded();
}

void HeadlessRunner::StopInFile() {
    GateScope scope(&gate_);
    for (const auto& channel : core_->LiveChannels())
        if (channel->WorkerActive()) channel->RequestStopInFile();
}

bool HeadlessRunner::WorkersActive() {
    GateScope scope(&gate_);
    for (const auto& channel : core_->LiveChannels())
        if (channel->WorkerActive()) return true;
    return false;
}

void HeadlessRunner::CheckWorkersEnded() {
    if (WorkersActive()) return;
    endPoll_.stop();
    endGrace_.stop();
    emit Finished(status_);
}

void HeadlessRunner::WMCopyData(const QByteArray& text) {
    if (text == kExitCommand) ShutdownRequested(0);
}

void HeadlessRunner::ShutdownRequested(int) {
    if (ending_) {
        // Asked again while workers finish their file: they stop in the middle now.
        if (endGrace_.isActive()) {
            endGrace_.stop();
            StopInFile();
        }
        return;
    }
    // Before the stop takes the gate, which a worker waiting for standard output holds.
    output_.GiveUpWaiting();
    bbnStopClick();
    End(0);
}
