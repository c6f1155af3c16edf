// The channel side of the Start and Stop actions, written once for the main window and
// for the service form. The caller updates its own scanning state (buttons, tray icon).
#pragma once

#include "Status.h"

namespace quillon {

class IChannelHost;
class TChannelObj;
class TChannelObjList;

// Starts one channel. A failure is shown by the host (ShowFailure), then what the channel
// has to add reaches the monitor (the data-access library's reasons). Returns Start's status;
// Aborted: a stop came while the rule compiled, nothing was shown.
Status StartChannel(TChannelObj& channel, IChannelHost& host);

// Starts every enabled channel in list order, logging "Channel \"D\" started!" for each.
// At the first failure it runs the host's stop-all action, logs "Error starting channel
// \"D\"!" and returns false; the channels after it are not tried. Otherwise logs "All
// enabled channels successfully started!" and returns true.
bool StartAllChannels(TChannelObjList& live, IChannelHost& host);

// Stops every channel in list order, running or not, logging "Channel \"D\" stopped!".
void StopAllChannels(TChannelObjList& live, IChannelHost& host);

}  // namespace quillon
