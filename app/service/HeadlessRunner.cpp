#include "HeadlessRunner.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>

#include "ChannelStatus.h"
#include "JournalStream.h"
#include "MessagePriority.h"
#include "MetricsPages.h"
#include "SingleInstance.h"
#include "WorkerThread.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace quillon {

// Standard output is a stream: "clearing" it only starts the count again. When it is the
// journal, which stamps every line itself, a message goes out without its own time stamp
// and with its syslog priority in front ("<3>" error, "<4>" warning, "<6>" the rest).
class HeadlessRunner::StdoutView : public MonitorLog::View {
public:
    explicit StdoutView(StdoutMonitor& output) : output_(output), journal_(IsJournalStream(1)) {}
    int LineCount() const override { return lines_; }
    void Clear() override { lines_ = 0; }
    void AppendLine(const std::string& line) override { Append({}, line); }
    void AppendMessage(const std::string& stamp, const std::string& text) override {
        if (!journal_) return Append(stamp, text);
        const std::string priority = "<" + std::to_string(priorities_.Next(text)) + ">";
        Append(priority, text);
    }

private:
    void Append(std::string_view head, std::string_view text) {
        ++lines_;
        // A worker may wait for a slow standard output; the main thread never does.
        output_.Append(head, text, QThread::currentThread() != QCoreApplication::instance()->thread());
    }

    StdoutMonitor& output_;
    const bool journal_;
    MessagePriorities priorities_;  // the monitor's messages come one at a time
    int lines_ = 0;
};

HeadlessRunner::HeadlessRunner(QObject* parent)
    : QObject(parent), view_(std::make_unique<StdoutView>(output_)), core_(std::make_unique<ProgramCore>(*this, *view_, MakeMetricsServer)) {
    endPoll_.setInterval(20);
    connect(&endPoll_, &QTimer::timeout, this, &HeadlessRunner::CheckWorkersEnded);
    endGrace_.setSingleShot(true);
    endGrace_.setInterval(kStopGraceMs);
    connect(&endGrace_, &QTimer::timeout, this, &HeadlessRunner::StopInFile);
    endWait_.setSingleShot(true);
    endWait_.setInterval(kStopWaitMs);
    connect(&endWait_, &QTimer::timeout, this, &HeadlessRunner::WaitForWorkers);
    notifier_ = std::make_unique<ServiceNotifier>(
        [this] { return StatusSummary(core_->ChannelStates(false)); });
    core_->Open(nullptr);
    // The automatic start has run (after the core's own handler): ready, unless it failed.
    connect(&core_->StartTimer(), &QTimer::timeout, this, [this] {
        if (!startFailed_ && !ending_) notifier_->Ready();
    });
    // Without its settings there is nothing to run: the service manager is to try again.
    if (core_->Settings().MainConnection() < 0) QMetaObject::invokeMethod(this, [this] { End(1); }, Qt::QueuedConnection);
}

HeadlessRunner::~HeadlessRunner() {
    core_->Close();
    {
        std::lock_guard lock(watchdogMutex_);
        core_.reset();
    }
    output_.Finish();
    {
        std::lock_guard lock(watchdogMutex_);
        watchdogCancelled_ = true;
    }
    watchdogWake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
}

void HeadlessRunner::StartWatchdog() {
    watchdog_ = std::thread([this, status = status_] {
        std::unique_lock lock(watchdogMutex_);
        if (watchdogWake_.wait_for(lock, std::chrono::milliseconds(kStopDeadlineMs), [this] { return watchdogCancelled_; }))
            return;
        output_.Finish(300);
        // The file a hanging worker holds claimed is not left hidden in its claim folder
        // (core_ is reset only under this lock).
        if (core_) core_->Claims()->ReturnEverything();
        std::fprintf(stderr, "Quillon: a channel did not end within 10 seconds of the stop; the program ends "
                             "without waiting for it.\n");
        std::fflush(stderr);
        _exit(status);
    });
}

void HeadlessRunner::WaitForWorkers() {
    endPoll_.stop();
    {
        GateScope scope(&gate_);
        for (const auto& channel : core_->LiveChannels())
            if (channel->WorkerActive()) channel->WaitForWorker();
    }
    CheckWorkersEnded();
}

void HeadlessRunner::StartAction() {
    // A channel that cannot start has stopped every channel and said why (AllChannelsStopped).
    core_->StartAll();
}

void HeadlessRunner::ShowFailure(const Status& status) { tvGn::ShowMsg(status.text, tvMsgError, tvBtnOK, 0); }

void HeadlessRunner::AllChannelsStopped(StopCause cause) {
    // A failed file (from the failing worker's call) or a failed start has stopped every
    // channel: the service ends with status 1 once its messages are out and the workers
    // are done, so that its manager restarts it.
    if (cause == StopCause::StartFailed) startFailed_ = true;
    if (cause == StopCause::FileFailed || cause == StopCause::StartFailed) {
        QMetaObject::invokeMethod(this, [this] { End(1); }, Qt::QueuedConnection);
    }
}

void HeadlessRunner::End(int status) {
    if (ending_) return;
    ending_ = true;
    notifier_->Stopping();
    // A worker waiting for standard output holds the gate this needs.
    output_.GiveUpWaiting();
    status_ = status;
    core_->CancelAutoStart();
    StartWatchdog();
    endGrace_.start();
    endWait_.start();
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
    if (finished_ || WorkersActive()) return;
    finished_ = true;
    endPoll_.stop();
    endGrace_.stop();
    endWait_.stop();
    emit Finished(status_);
}

void HeadlessRunner::WMCopyData(const QByteArray& text) {
    if (text == kExitCommand) ShutdownRequested(0);
}

void HeadlessRunner::SignalReceived(int signalNumber) {
    if (signalNumber != SIGHUP) return ShutdownRequested(signalNumber);
    // A reload waits for changed channels to finish their file, handling events: another
    // SIGHUP meanwhile is done once this one is over.
    if (reloading_) {
        reloadAgain_ = true;
        return;
    }
    reloading_ = true;
    do {
        reloadAgain_ = false;
        if (ending_) break;
        output_.GiveUpWaiting();  // as for a stop: the reload takes the gate
        core_->Reload([this] { return ending_; });
    } while (reloadAgain_);
    reloading_ = false;
    if (!ending_) {
        output_.KeepWaiting();
        return;
    }
    // The run began to end during the reload, which may have started channels after the
    // stop: they are stopped too.
    if (core_->Scanning()) core_->StopAll(StopCause::Operator);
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

}  // namespace quillon
