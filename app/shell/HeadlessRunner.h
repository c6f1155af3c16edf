// The service form of the program: the main window's start-up without any window, a thin
// front end over the program core. Monitor lines go to standard output with their time
// stamps; message boxes go to standard error (the general library does that by itself
// when there is no window application).
//
// Without a window to protect, the workers run their synchronous calls on their own
// thread under a gate that the core holds around its own channel work.
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>
#include <string>

#include "DirectCallGate.h"
#include "ProgramCore.h"

class HeadlessRunner : public QObject, public ProgramFrontEnd {
    Q_OBJECT

public:
    // Opens the settings database, loads the channels and arms the start two seconds
    // later when a channel is enabled.
    explicit HeadlessRunner(QObject* parent = nullptr);
    // Stops the channels, destroys them (waiting for their workers) and closes the
    // settings connection.
    ~HeadlessRunner() override;

    void LogMessage(const std::string& text) { core_->LogMessage(text); }
    void bbnStartClick() { core_->StartAll(); }
    void bbnStopClick() { core_->StopAll(StopCause::Operator); }

    ProgramCore& Core() { return *core_; }
    MonitorLog& Monitor() { return core_->Monitor(); }
    SettingsStore& Settings() { return core_->Settings(); }

    // ProgramFrontEnd
    void StartAction() override { bbnStartClick(); }
    void AllChannelsStopped(StopCause cause) override;
    DirectCallGate* DirectCalls() override { return &gate_; }

public slots:
    // Exactly "Exit" ends the run with status 0; anything else is ignored.
    void WMCopyData(const QByteArray& text);
    // SIGINT or SIGTERM: ends the run with status 0.
    void ShutdownRequested(int signalNumber);

signals:
    // The run is over; the process ends with `status` after the shut-down.
    void Finished(int status);

private:
    class StdoutView;
    void End(int status);

    DirectCallGate gate_;
    std::unique_ptr<StdoutView> view_;
    std::unique_ptr<ProgramCore> core_;
    bool ending_ = false;
};
