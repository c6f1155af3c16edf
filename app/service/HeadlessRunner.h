// The service form of the program: the main window's start-up without any window, a thin
// front end over the program core. Monitor lines go to standard output with their time
// stamps (buffered, written by a thread of their own: see StdoutMonitor); message boxes go
// to standard error (the general library does that by itself when there is no window
// application).
//
// Without a window to protect, the workers run their synchronous calls on their own
// thread under a gate that the core holds around its own channel work.
//
// The run ends with status 1 when a failed file has stopped every channel, when a channel
// could not start, or when the settings database cannot be opened, so that a service
// manager starts the program again; with status 0 on SIGINT, SIGTERM or "Exit". Either
// way it ends within 10 seconds: workers get kStopGraceMs to finish their file, then
// they stop at the next line boundary and their file stays. SIGHUP reloads the settings,
// restarting only the channels whose settings changed.
//
// For a service manager: monitor lines carry their syslog priority instead of a time
// stamp when standard output is the journal, and readiness, status, watchdog and stopping
// are told through sd_notify (ServiceNotifier).
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>
#include <string>

#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DirectCallGate.h"
#include "ProgramCore.h"
#include "ServiceNotifier.h"
#include "StdoutMonitor.h"

namespace quillon {

class HeadlessRunner : public QObject, public ProgramFrontEnd {
    Q_OBJECT

public:
    // Opens the settings database, loads the channels and arms the start two seconds
    // later when a channel is enabled.
    explicit HeadlessRunner(QObject* parent = nullptr);
    // Stops the channels, destroys them (waiting for their workers), closes the settings
    // connection and writes the monitor output that is left.
    ~HeadlessRunner() override;

    // How long workers may go on with their file after a stop before they are asked to
    // stop in the middle of it; when the runner starts waiting for those still running
    // (which aborts a rule that does not return, after the channel's own grace); and when
    // the process ends without them whatever they are doing (a statement that waits for
    // a server, say): a crash-like end, which a committed row or file survives.
    static constexpr int kStopGraceMs = 5000;
    static constexpr int kStopWaitMs = 6000;
    static constexpr int kStopDeadlineMs = 9500;

    void LogMessage(const std::string& text) { core_->LogMessage(text); }
    void bbnStartClick() { core_->StartAll(); }
    void bbnStopClick() { core_->StopAll(StopCause::Operator); }

    ProgramCore& Core() { return *core_; }
    MonitorLog& Monitor() { return core_->Monitor(); }
    SettingsStore& Settings() { return core_->Settings(); }

    // ProgramFrontEnd
    void StartAction() override;
    // Written to standard error, as every message box of the service form is.
    void ShowFailure(const Status& status) override;
    void AllChannelsStopped(StopCause cause) override;
    DirectCallGate* DirectCalls() override { return &gate_; }

public slots:
    // Exactly "Exit" ends the run with status 0; anything else is ignored.
    void WMCopyData(const QByteArray& text);
    // SIGINT or SIGTERM: ends the run with status 0.
    void ShutdownRequested(int signalNumber);
    // SIGHUP reloads the settings (ProgramCore::Reload); the others end the run.
    void SignalReceived(int signalNumber);

signals:
    // The run is over; the process ends with `status` after the shut-down.
    void Finished(int status);

private:
    class StdoutView;
    // The run is over: no automatic start any more; Finished(status) once no worker is
    // left (after the grace, workers still in a file stop in the middle of it).
    void End(int status);
    void CheckWorkersEnded();
    // Workers still in a file stop at the next line boundary; the file stays.
    void StopInFile();
    // Waits for the workers still running, aborting a rule that does not return.
    void WaitForWorkers();
    // From End on, another thread ends the process kStopDeadlineMs later unless the
    // runner is gone by then.
    void StartWatchdog();
    bool WorkersActive();

    DirectCallGate gate_;
    StdoutMonitor output_;  // outlives the view and the core
    std::unique_ptr<StdoutView> view_;
    std::unique_ptr<ProgramCore> core_;
    std::unique_ptr<ServiceNotifier> notifier_;
    bool startFailed_ = false;  // the start stopped every channel; the run is ending
    bool reloading_ = false;
    bool reloadAgain_ = false;  // a SIGHUP came during the reload
    bool ending_ = false;
    bool finished_ = false;  // Finished was emitted
    int status_ = 0;
    QTimer endPoll_;   // while ending: have the workers ended?
    QTimer endGrace_;  // single shot: the grace is over
    QTimer endWait_;   // single shot: wait for the workers
    std::thread watchdog_;
    std::mutex watchdogMutex_;
    std::condition_variable watchdogWake_;
    bool watchdogCancelled_ = false;  // guarded by watchdogMutex_
};

}  // namespace quillon
