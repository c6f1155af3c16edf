// What the program core and the settings store need of the front end above them: the
// window (TfrmMain) or the service form without a window (HeadlessRunner). Every call
// comes from the main thread's side.
#pragma once

#include "ChannelHost.h"

namespace quillon {

class DirectCallGate;
struct SystemOptions;

class ProgramFrontEnd {
public:
    virtual ~ProgramFrontEnd() = default;

    // The Start action as the front end runs it (the window first asks about unsaved
    // changes); it ends in ProgramCore::StartAll. Run by the automatic start and by a
    // load or reload that found scanning running.
    virtual void StartAction() = 0;
    // A failure the operator must see (IChannelHost::ShowFailure): its text in an error
    // message box, or on standard error without a window.
    virtual void ShowFailure(const Status& status) = 0;
    // A rule's plain notice (IChannelHost::ShowNotice): a box without an icon, or a line
    // on standard error without a window.
    virtual void ShowNotice(const std::string& text) = 0;
    // Idle (false) or Scanning (true): the buttons and the tray icon.
    virtual void ShowScanning(bool /*scanning*/) {}
    // Loading has read the options; `reload` false: hide now when "Hide on Startup" is
    // set. Nothing to show without a window.
    virtual void ShowOptions(const SystemOptions& /*options*/, bool /*reload*/) {}
    // Loading has rebuilt both channel lists: show them.
    virtual void ShowChannels() {}
    // Every live channel has just been stopped, for `cause`.
    virtual void AllChannelsStopped(StopCause /*cause*/) {}
    // See IChannelHost::DirectCalls. The gate outlives the core.
    virtual DirectCallGate* DirectCalls() { return nullptr; }
};

}  // namespace quillon
