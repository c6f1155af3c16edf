// The program core: everything the window (TfrmMain) and the service form without a window
// (HeadlessRunner) have in common, written once so that the two can never drift apart.
// It owns the settings store, both channel lists, the monitor, the automatic start and the
// channel side of the Start and Stop actions. A front end owns the core and shows what the
// core tells it through ProgramFrontEnd.
//
// Main thread only. With a front end that hands out a DirectCallGate, every entry of the
// core holds that gate, so workers running their synchronous calls on their own threads
// never overlap the core's channel work.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ChannelObjList.h"
#include "ChannelSettingsList.h"
#include "ChannelStatus.h"
#include "ClaimRoster.h"
#include "MainWindowInterface.h"
#include "MonitorLog.h"
#include "MetricsServer.h"
#include "SettingsStore.h"

// What the core needs of its front end. Every call comes from the main thread's side.
class ProgramFrontEnd {
public:
    virtual ~ProgramFrontEnd() = default;

    // The Start action as the front end runs it (the window first asks about unsaved
    // changes); it ends in ProgramCore::StartAll. Run by the automatic start and by a
    // reload that found scanning running.
    virtual void StartAction() = 0;
    // Idle (false) or Scanning (true): the buttons and the tray icon.
    virtual void ShowScanning(bool /*scanning*/) {}
    // Loading has read the options (the core has already applied "Log Event" to the
    // monitor); `reload` false: hide now when "Hide on Startup" is set.
    virtual void ShowOptions(const SystemOptions& /*options*/, bool /*reload*/) {}
    // Loading has rebuilt both channel lists.
    virtual void ShowChannels() {}
    // Every live channel has just been stopped, for `cause`.
    virtual void AllChannelsStopped(StopCause /*cause*/) {}
    // See IChannelHost::DirectCalls. The gate outlives the core.
    virtual DirectCallGate* DirectCalls() { return nullptr; }
};

class ProgramCore : public QObject, public IMainWindow {
    Q_OBJECT

public:
    // The auto-start delay after Open.
    static constexpr int kAutoStartMs = 2000;

    // `frontEnd` and `view` must outlive the core. Nothing is opened yet.
    ProgramCore(ProgramFrontEnd& frontEnd, MonitorLog::View& view);
    // Close().
    ~ProgramCore() override;

    // Start-up: opens the settings database (the process's first connection), loads the
    // settings and arms the automatic start.
    void Open(void* appHandle);
    // Shut-down: no automatic start any more, running channels stopped, both lists
    // destroyed (each channel waits for its worker), the settings connection closed.
    // Further calls do nothing.
    void Close();

    // The channel side of the Start action: starts every enabled live channel; all
    // started: Scanning. A failed start runs StopAll (Idle) and gives false.
    bool StartAll();
    // Reads the settings again. While scanning, only the channels whose settings changed
    // are stopped and started again (SettingsReload.h); otherwise both lists are rebuilt.
    // Nothing is started once `ended` holds.
    void Reload(const std::function<bool()>& ended);
    // The automatic start will not come (the service is ending).
    void CancelAutoStart() { tmrStart.stop(); }
    QTimer& StartTimer() { return tmrStart; }

    // Any live channel running.
    bool Scanning() const;

    // IChannelHost / IMainWindow, for the settings store and the channels.
    void LogMessage(const std::string& text) override;
    // Stops every live channel (Idle), then tells the front end.
    void StopAll(StopCause cause) override;
    std::string SettingsDatabasePath() const override;
    DirectCallGate* DirectCalls() override { return frontEnd_.DirectCalls(); }
    ClaimRoster* Claims() override { return &claims_; }
    TChannelObjList& LiveChannels() override { return liveChannels_; }
    const TChannelObjList& Live() const { return liveChannels_; }
    ChannelSettingsList& EditChannels() override { return editChannels_; }
    void bbnStartClick() override { frontEnd_.StartAction(); }
    void bbnStopClick() override { StopAll(StopCause::Operator); }
    void ShowOptions(const SystemOptions& options, bool reload) override;
    void ShowChannels() override { frontEnd_.ShowChannels(); }

    // The live channels' state (ChannelStatus.h), read under the front end's gate.
    std::vector<ChannelStatus> ChannelStates(bool countWaiting = true);

    MonitorLog& Monitor() { return monitor_; }
    SettingsStore& Settings() { return settings_; }

private:
    ProgramFrontEnd& frontEnd_;
    MonitorLog monitor_;
    // This loader's claim folders, named for this machine and the program folder; the
    // channels that use them are destroyed first.
    ClaimRoster claims_;
    // The lists outlive the store's use of them; destroyed in Close before the
    // settings connection.
    TChannelObjList liveChannels_;
    ChannelSettingsList editChannels_;
    SettingsStore settings_;
    // Serves `[System]` "Metrics address" as the last load read it; restarted when it changes.
    void ApplyMetricsAddress(const std::string& address);

    QTimer tmrStart;  // single shot, kAutoStartMs after Open
    std::unique_ptr<MetricsServer> metrics_;
    bool closed_ = false;
};
