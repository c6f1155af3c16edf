/*
 * Implements the core's entries, each of which holds the front end's DirectCallGate through a
 * GateScope before it touches the channels, the monitor or the settings. Open connects the store,
 * loads the settings and arms the single-shot timer, whose timeout runs the front end's Start
 * action, which ends in StartAll. Close tears everything down in a fixed order and runs only once,
 * guarded by closed_. The settings store sees the core as both host and front end, so ShowOptions
 * applies the options the core owns before it passes the call on.
 */
#include "ProgramCore.h"

#include "DirectCallGate.h"
#include "ExePath.h"
#include "ScanControl.h"
#include "SettingsReload.h"

namespace quillon {

// The store receives *this twice, as host and as front end, so that its calls pass through the
// core. The lists it references are declared before it, so they already exist when it is built.
ProgramCore::ProgramCore(ProgramFrontEnd& frontEnd, MonitorLog::View& view, MetricsEndpointMaker metrics)
    : frontEnd_(frontEnd),
      monitor_(view, MonitorLogFile()),
      claims_(ClaimHostName() + "-" + InstanceId(ExePath())),
      settings_(*this, *this, liveChannels_, editChannels_),
      makeMetrics_(std::move(metrics)) {
    tmrStart.setObjectName("tmrStart");
    tmrStart.setSingleShot(true);
    tmrStart.setInterval(kAutoStartMs);
    // Fires once; starts only when a loaded channel is enabled. Scanning that the operator
    // has started already is left alone: starting a running channel again would wait for
    // its worker, which never ends while it scans.
    connect(&tmrStart, &QTimer::timeout, this, [this] {
        // The gate is held across the check and the start, so no channel work on a worker thread
        // can overlap them.
        GateScope scope(DirectCalls());
        if (!closed_ && !Scanning() && liveChannels_.EnabledCount() > 0) frontEnd_.StartAction();
    });
}

// Close does nothing when Close was already called.
ProgramCore::~ProgramCore() { Close(); }

void ProgramCore::Open(void* appHandle) {
    GateScope scope(DirectCalls());
    settings_.OpenSettingsDatabase(appHandle);
    // false: this is the first load, so the front end may hide the window when "Hide on Startup"
    // is set.
    settings_.LoadSettings(false);
    tmrStart.start();
}

void ProgramCore::Close() {
    if (closed_) return;
    GateScope scope(DirectCalls());
    closed_ = true;
    tmrStart.stop();
    // The metrics endpoint, whose callback reads the live channels, goes before the channel lists
    // are cleared.
    metrics_.reset();
    // StopAllChannels is called directly rather than StopAll, so AllChannelsStopped is not sent to
    // the front end during shut-down.
    if (Scanning()) StopAllChannels(liveChannels_, *this);
    liveChannels_.Clear();  // each channel waits for its worker
    editChannels_.Clear();
    settings_.CloseSettingsDatabase();
}

void ProgramCore::Reload(const std::function<bool()>& ended) {
    GateScope scope(DirectCalls());
    if (closed_) return;
    // While scanning, only the changed channels are restarted; otherwise LoadSettings(true)
    // rebuilds both lists and restarts scanning if anything was running.
    if (Scanning())
        ReloadChangedChannels(settings_, ended);
    else
        settings_.LoadSettings(true);
}

bool ProgramCore::Scanning() const {
    for (const auto& channel : liveChannels_)
        if (channel->Running()) return true;
    return false;
}

bool ProgramCore::StartAll() {
    GateScope scope(DirectCalls());
    // On failure ShowScanning(true) is not called.
    if (!StartAllChannels(liveChannels_, *this)) return false;  // StopAll has shown Idle
    frontEnd_.ShowScanning(true);
    return true;
}

void ProgramCore::StopAll(StopCause cause) {
    {
        GateScope scope(DirectCalls());
        StopAllChannels(liveChannels_, *this);
        frontEnd_.ShowScanning(false);
    }
    frontEnd_.AllChannelsStopped(cause);
}

void ProgramCore::LogMessage(const std::string& text) {
    GateScope scope(DirectCalls());
    monitor_.Add(text);
}

std::string ProgramCore::SettingsDatabasePath() const { return SettingsDBPath(); }

std::vector<ChannelStatus> ProgramCore::ChannelStates(bool countWaiting) {
    GateScope scope(DirectCalls());
    return CollectChannelStatus(liveChannels_, countWaiting);
}

void ProgramCore::ApplyMetricsAddress(const std::string& address) {
    if (closed_) return;
    // For example, if "a:9100" is being served and the same address arrives again, nothing
    // happens; if "b:9100" arrives, the old server is stopped and Start is called on the same
    // endpoint object.
    if (metrics_ && metrics_->Serving() && metrics_->Address() == address) return;
    if (metrics_) metrics_->Stop();
    // An empty address leaves any server stopped, and the endpoint object is kept for later use.
    if (address.empty()) return;
    if (!metrics_) {
        if (!makeMetrics_) {
            LogMessage("Metrics address \"" + address + "\" cannot be served: this form of the program has no metrics server.");
            return;
        }
        // The endpoint is made only once and reused for every later address; its callback takes
        // the gate itself through ChannelStates.
        metrics_ = makeMetrics_([this] { return ChannelStates(); });
    }
    std::string error;
    if (metrics_->Start(address, error))
        LogMessage("Metrics served on " + metrics_->Url() + "/metrics and /health.");
    else
        LogMessage("Metrics address \"" + address + "\" cannot be served: " + error);
}

void ProgramCore::ShowOptions(const SystemOptions& options, bool reload) {
    {
        GateScope scope(DirectCalls());
        monitor_.SetLogEventsToFile(options.LogEventsToFile);
    }
    ApplyMetricsAddress(options.MetricsAddress);
    // The claim timeout is applied on every load, not only when it changes.
    claims_.SetGoneAfter(std::chrono::seconds(options.ClaimTimeoutSeconds));
    frontEnd_.ShowOptions(options, reload);
}

}  // namespace quillon
