/*
 * Runs channel start and stop through the host. StartAllChannels walks the live list and calls
 * StartChannel for each enabled channel, which has the host show a failed start before the channel
 * delivers its messages. The first real failure makes the host stop every channel. StopAllChannels
 * stops each listed channel whatever its state.
 */
#include "ScanControl.h"

#include "ChannelHost.h"
#include "ChannelObj.h"
#include "ChannelObjList.h"

namespace quillon {

Status StartChannel(TChannelObj& channel, IChannelHost& host) {
    const Status started = channel.Start();
    if (started.Ok() || started.kind == Status::Kind::Aborted) return started;
    host.ShowFailure(started);
    channel.DeliverMessages();
    return started;
}

bool StartAllChannels(TChannelObjList& live, IChannelHost& host) {
    for (int32_t i = 0; i < live.Count(); ++i) {
        TChannelObj* channel = live.Items(i);
        // Disabled channels are skipped with no log line and do not count as failures.
        if (channel->Settings().Disabled) continue;
        const std::string description = channel->Settings().Description;
        const Status started = StartChannel(*channel, host);
        if (started.Ok()) {
            host.LogMessage("Channel \"" + description + "\" started!");
        } else if (started.kind == Status::Kind::Aborted) {
            return false;  // a stop came while it compiled its rule: every channel has stopped
        } else {
            host.StopAll(StopCause::StartFailed);
            host.LogMessage("Error starting channel \"" + description + "\"!");
            return false;
        }
    }
    host.LogMessage("All enabled channels successfully started!");
    return true;
}

void StopAllChannels(TChannelObjList& live, IChannelHost& host) {
    for (int32_t i = 0; i < live.Count(); ++i) {
        TChannelObj* channel = live.Items(i);
        channel->Stop();
        host.LogMessage("Channel \"" + channel->Settings().Description + "\" stopped!");
    }
}

}  // namespace quillon
