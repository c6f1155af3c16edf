/*
 * Reloads the channel settings while channels may be running, touching only what changed. Each
 * freshly read channel is matched by Description to a live one: an unchanged live channel is kept
 * as it is, and changed or removed ones are stopped and destroyed. Both lists are then rebuilt in
 * the stored order. Changed or added enabled channels are started only if some channel was running
 * before the reload.
 */
#include "SettingsReload.h"

#include <memory>

#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "MainWindowInterface.h"
#include "SettingsStore.h"
#include "tvDaHeader.h"

namespace {

// Puts ", " only between names: {"A", "B"} gives "A, B", and an empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// Gives the names of the settings that differ, in table order; an empty result means the pair
// counts as unchanged. Description is not compared, since it is the matching key. Example: if only
// the scan interval and the password differ, the result is "Scan Interval", "Database Password".
std::vector<std::string> ChangedSettings(const TChannelObj& a, const TChannelObj& b) {
    struct Field {
        const char* name;
        bool same;
    };
    const Field fields[] = {
        {"Rule File", a.RuleFile == b.RuleFile},
        {"Scanned Location", a.ScannedLocation == b.ScannedLocation},
        {"Processed Location", a.ProcessedLocation == b.ProcessedLocation},
        {"File Extension", a.FileExt == b.FileExt},
        {"Starts with", a.FileNameStartsWith == b.FileNameStartsWith},
        {"Ends with", a.FileNameEndsWith == b.FileNameEndsWith},
        {"Disabled", a.Disabled == b.Disabled},
        {"Scan Interval", a.ScanInterval == b.ScanInterval},
        {"Log Activities", a.Logged == b.Logged},
        {"Database Type", a.DBType == b.DBType},
        {"Database Server Name", a.DBServerName == b.DBServerName},
        {"Database Name", a.DBName == b.DBName},
        {"Database User Name", a.DBUserName == b.DBUserName},
        {"Database Password", a.DBPassword == b.DBPassword},
        {"Commit per file", a.CommitPerFile == b.CommitPerFile},
    };
    std::vector<std::string> changed;
    for (const Field& field : fields)
        if (!field.same) changed.emplace_back(field.name);
    return changed;
}

void ReloadChangedChannels(SettingsStore& store, IMainWindow& window) {
    window.LogMessage("Reloading settings.");
    TChannelObjList& live = window.LiveChannels();
    bool scanning = false;
    // Taken before anything is read, so it reflects the state before the reload and decides the
    // restart at the end.
    for (const auto& channel : live) scanning = scanning || channel->Running;

    store.ReadOptions();
    window.ShowOptions(store.Options(), true);
    std::vector<std::unique_ptr<TChannelObj>> fresh;
    std::vector<SettingsStore::StoredFlags> flags;
    // The live list has not been taken yet, so every channel goes on untouched, though the options
    // just read stay applied.
    if (!store.ReadChannels(fresh, flags)) {
        window.LogMessage("Settings could not be read from database \"" + SettingsDBPath() + "\": " +
                          tvDa::LastErrorText(store.MainConnection()) + "; the channels go on as they are.");
        return;
    }

    std::vector<std::unique_ptr<TChannelObj>> old = live.TakeAll();
    std::vector<std::unique_ptr<TChannelObj>> leaving;  // stopped, then destroyed
    std::vector<TChannelObj*> starting;                 // changed or new
    int unchanged = 0, changed = 0, added = 0;
    for (auto& channel : fresh) {
        std::unique_ptr<TChannelObj>* before = nullptr;
        // Every old entry is checked, so with duplicate descriptions the last match wins. A
        // matched entry is moved out and left null, so no later fresh channel can claim it.
        for (auto& o : old)
            if (o && o->Description == channel->Description) before = &o;
        if (before != nullptr && ChangedSettings(**before, *channel).empty()) {
            (*before)->ChannelID = channel->ChannelID;  // its place in the new order
            // The old object, with its worker and running state, replaces the freshly read one,
            // which is destroyed here.
            channel = std::move(*before);
            ++unchanged;
            continue;
        }
        if (before != nullptr) {
            window.LogMessage("Channel \"" + channel->Description + "\" changed: " +
                              Joined(ChangedSettings(**before, *channel)) + ".");
            leaving.push_back(std::move(*before));
            ++changed;
        } else {
            window.LogMessage("Channel \"" + channel->Description + "\" added.");
            ++added;
        }
        starting.push_back(channel.get());
    }
    int removed = 0;
    for (auto& o : old) {
        if (!o) continue;
        window.LogMessage("Channel \"" + o->Description + "\" removed.");
        leaving.push_back(std::move(o));
        ++removed;
    }
    // Each finishes the file it is in; destroying it waits for that.
    for (auto& channel : leaving) {
        if (!channel->Running) continue;
        channel->Stop();
        window.LogMessage("Channel \"" + channel->Description + "\" stopped!");
    }
    leaving.clear();

    TChannelObjList& edit = window.EditChannels();
    edit.Clear();
    for (auto& channel : fresh) {
        auto copy = std::make_unique<TChannelObj>();
        copy->Assign(*channel);
        // A kept live object may be running, and Assign would carry that into the edit copy.
        copy->Running = false;
        edit.Add(std::move(copy));
        live.Add(std::move(channel));
    }
    store.MutableLoadedFlags() = std::move(flags);
    window.ShowChannels();
    window.LogMessage("Settings reloaded: " + std::to_string(changed) + " changed, " + std::to_string(added) +
                      " added, " + std::to_string(removed) + " removed, " + std::to_string(unchanged) +
                      " unchanged.");

    // Unchanged channels run on as before. The first failed start stops every channel, including
    // those just started, and ends the loop.
    if (!scanning) return;
    for (TChannelObj* channel : starting) {
        if (channel->Disabled) continue;
        const std::string description = channel->Description;
        if (!channel->Start()) {
            window.StopAll(StopCause::StartFailed);
            window.LogMessage("Error starting channel \"" + description + "\"!");
            return;
        }
        window.LogMessage("Channel \"" + description + "\" started!");
    }
}
