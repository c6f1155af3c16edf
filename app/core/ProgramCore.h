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
#include "MetricsEndpoint.h"
#include "MonitorLog.h"
#include "ProgramFrontEnd.h"
#include "SettingsStore.h"

namespace quillon {

// To the channels the core is their host. To the settings store it is the front end: it
// applies the options it owns (the monitor's log file, the metrics address) and passes
// every call on to the real front end.
class ProgramCore : public QObject, public IChannelHost, public ProgramFrontEnd {
    Q_OBJECT

public:
    // The auto-start delay after Open.
    static constexpr int kAutoStartMs = 2000;

    // `frontEnd` and `view` must outlive the core. `metrics` makes the server of
    // `[System]` "Metrics address"; without one that option is reported as not served.
    // Nothing is opened yet.
    ProgramCore(ProgramFrontEnd& frontEnd, MonitorLog::View& view, MetricsEndpointMaker metrics = {});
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

    // IChannelHost, for the settings store and the channels.
    void LogMessage(const std::string& text) override;
    // Stops every live channel (Idle), then tells the front end.
    void StopAll(StopCause cause) override;
    std::string SettingsDatabasePath() const override;
    // Both IChannelHost's and ProgramFrontEnd's: the front end shows it.
    void ShowFailure(const Status& status) override { frontEnd_.ShowFailure(status); }
    // Both IChannelHost's and ProgramFrontEnd's: the front end's gate.
    DirectCallGate* DirectCalls() override { return frontEnd_.DirectCalls(); }
    // ProgramFrontEnd, for the settings store.
    void StartAction() override { frontEnd_.StartAction(); }
    ClaimRoster* Claims() override { return &claims_; }
    void ShowOptions(const SystemOptions& options, bool reload) override;
    void ShowChannels() override { frontEnd_.ShowChannels(); }

    // The channels as last loaded (the only ones started) and the copies that the
    // settings controls edit and a save writes.
    TChannelObjList& LiveChannels() { return liveChannels_; }
    const TChannelObjList& Live() const { return liveChannels_; }
    ChannelSettingsList& EditChannels() { return editChannels_; }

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
    MetricsEndpointMaker makeMetrics_;
    std::unique_ptr<MetricsEndpoint> metrics_;
    bool closed_ = false;
};

}  // namespace quillon
