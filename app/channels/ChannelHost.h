// What the channel engine needs of the layer above it (the main window, or the service
// form without a window). Every call comes from the main thread's side: the main thread
// itself, or a worker inside a synchronous call.
#pragma once

#include <string>

#include "Status.h"

namespace quillon {

class ClaimRoster;
class DirectCallGate;

// The settings database's user and password (its file is the host's to say).
inline constexpr const char* kSettingsDBUser = "SYSDBA";
inline constexpr const char* kSettingsDBPassword = "plumtrees";

// Why every channel is being stopped.
enum class StopCause {
    Operator,    // the Stop button, a reload, closing, a signal
    StartFailed, // a channel's Start failed
    FileFailed,  // processing a file failed (from the failing worker)
};

class IChannelHost {
public:
    virtual ~IChannelHost() = default;

    // Adds one line to the monitor.
    virtual void LogMessage(const std::string& text) = 0;
    // The stop-all action: stops every live channel (StopAllChannels) and updates
    // whatever shows the scanning state.
    virtual void StopAll(StopCause cause) = 0;
    // A failure the operator must see (a channel that cannot start): the front end shows
    // its text, a message box in the window, standard error in the service form.
    virtual void ShowFailure(const Status& status) = 0;
    // A plain notice a rule asked for (its ShowMessage): a box without an icon in the
    // window, standard error in the service form.
    virtual void ShowNotice(const std::string& text) = 0;
    // The settings database, which every running channel opens for itself.
    virtual std::string SettingsDatabasePath() const = 0;
    // Null: the workers' synchronous calls cross to the main thread. Otherwise those the
    // gate covers (DirectCallGate.h) run on the workers under it, and the host holds it
    // around its own channel and monitor work.
    virtual DirectCallGate* DirectCalls() { return nullptr; }
    // The loader's claim folders (ClaimRoster.h), which its channels share: a channel
    // claims each file there before reading it. Null: files are read where they lie
    // (a host that is no loader of its own, such as the engine's tests).
    virtual ClaimRoster* Claims() { return nullptr; }
};

}  // namespace quillon
