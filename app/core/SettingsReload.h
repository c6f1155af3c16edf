// Reloading the settings of a running service (SIGHUP): only the channels whose settings
// changed are stopped (each finishes the file it is in) and started again with their new
// settings; channels that were removed are stopped, new ones started; the others go on
// undisturbed. The monitor says what changed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillon {

struct ChannelSettings;

class SettingsStore;

// The names of the settings in which `a` and `b` differ: the channel's own as the channel
// grid titles them, then the keys of the system options whose change restarts a channel
// (the option table's rows with OptionReload::RestartsChannels).
std::vector<std::string> ChangedSettings(const ChannelSettings& a, const ChannelSettings& b);

// Reads the INI options and CHANNEL_SETTING again and applies the difference to the
// store's channel lists. When the table cannot be read, the channels go on as they are.
// A changed or new channel that cannot start runs the stop-all action, as a start does.
// `ended` tells whether the run began to end while the reload waited for channels to
// finish their file (events are handled meanwhile): then nothing is started.
void ReloadChangedChannels(SettingsStore& store, const std::function<bool()>& ended);

}  // namespace quillon
