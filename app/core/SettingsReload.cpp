/*
 * Applies a fresh read of CHANNEL_SETTING to the running channels, touching only the ones that
 * differ. ChangedSettings names the compared fields on which two settings disagree.
 * ReloadChangedChannels reads the options and rows, then pairs each fresh row with at most one
 * live channel of the same description. It stops the leaving channels and waits for them, then
 * moves the kept channels into the fresh list and rebuilds both lists. Finally, if scanning was on
 * and the run has not ended, it starts the changed and added channels.
 */
#include "SettingsReload.h"

#include <algorithm>
#include <memory>

#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelSettingsList.h"
#include "ProgramFrontEnd.h"
#include "ScanControl.h"
#include "SettingsStore.h"
#include "tvDaHeader.h"

namespace quillon {

namespace {

// Joins with ", ", so {"A","B"} gives "A, B" and an empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

// The table's order is the order of names in the "changed" message. Only these fields count: an
// empty result means the two agree on all of them, even if other fields differ.
std::vector<std::string> ChangedSettings(const ChannelSettings& a, const ChannelSettings& b) {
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
        {"Batch rows", a.BatchRows == b.BatchRows},
        {"Failed folder", a.FailedFolder == b.FailedFolder},
        {"Load ledger", a.UseLoadLedger == b.UseLoadLedger},
    };
    std::vector<std::string> changed;
    for (const Field& field : fields)
        if (!field.same) changed.emplace_back(field.name);
    return changed;
}

void ReloadChangedChannels(SettingsStore& store, const std::function<bool()>& ended) {
    IChannelHost& host = store.Host();
    ProgramFrontEnd& frontEnd = store.FrontEnd();
    host.LogMessage("Reloading settings.");
    TChannelObjList& live = store.LiveChannels();
    bool scanning = false;
    // This is recorded before anything changes, and it alone decides at the end whether new
    // channels are started.
    for (const auto& channel : live) scanning = scanning || channel->Running();

    // The options are read before the channels, because ReadChannels copies the system options
    // into each channel it builds.
    store.ReadOptions();
    frontEnd.ShowOptions(store.Options(), true);
    if (const std::string ignored = BatchRowsIgnored(store.Options()); !ignored.empty()) host.LogMessage(ignored);
    std::vector<std::unique_ptr<TChannelObj>> fresh;
    std::vector<SettingsStore::StoredFlags> flags;
    // If the read fails, the live channels and the stored flags stay as they were; only the
    // options just read and shown are new.
    if (!store.ReadChannels(fresh, flags)) {
        host.LogMessage("Settings could not be read from database \"" + SettingsDBPath() + "\": " +
                          tvDa::LastErrorText(store.MainConnection()) + "; the channels go on as they are.");
        return;
    }

    // What becomes of each live channel: kept as it runs, or leaving (changed or removed).
    // A channel is known by its description; nothing forbids two of one description, so
    // each live channel answers for one row at most: first the rows it has exactly, then
    // the changed ones. (Matching both rows with the first channel would stop it for the
    // one row and keep it, stopped, for the other, and drop the second one unasked.)
    std::vector<TChannelObj*> keptOld(fresh.size(), nullptr);  // per fresh channel
    std::vector<TChannelObj*> leaving;
    std::vector<TChannelObj*> previous(fresh.size(), nullptr);  // per fresh channel
    const auto isMatched = [&previous](const TChannelObj* channel) {
        return std::find(previous.begin(), previous.end(), channel) != previous.end();
    };
    // Two passes: the first pairs rows only with unmatched channels whose settings are identical,
    // the second with any unmatched channel of that description. Example: live A1 has interval 5
    // and A2 has interval 10, and the fresh rows are A(10) and A(7). Pass one gives row 0 to A2.
    // Pass two gives row 1 to A1, so A2 is kept and A1 is changed.
    for (const bool sameSettings : {true, false})
        for (std::size_t i = 0; i < fresh.size(); ++i)
            for (const auto& channel : live) {
                // Once a row has its channel, no other channel may take it.
                if (previous[i] != nullptr) break;
                if (channel->Settings().Description != fresh[i]->Settings().Description || isMatched(channel.get()))
                    continue;
                if (sameSettings && !ChangedSettings(channel->Settings(), fresh[i]->Settings()).empty()) continue;
                previous[i] = channel.get();
            }
    // starts marks the rows whose newly built channel replaces a changed one or adds a new one;
    // kept rows stay false.
    std::vector<bool> starts(fresh.size(), false);
    int unchanged = 0, changed = 0, added = 0, removed = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        TChannelObj* before = previous[i];
        // Settings are compared again, because a match from the second pass may differ from its
        // row.
        if (before != nullptr && ChangedSettings(before->Settings(), fresh[i]->Settings()).empty()) {
            keptOld[i] = before;
            ++unchanged;
            continue;
        }
        if (before != nullptr) {
            host.LogMessage("Channel \"" + before->Settings().Description + "\" changed: " +
                              Joined(ChangedSettings(before->Settings(), fresh[i]->Settings())) + ".");
            leaving.push_back(before);
            ++changed;
        } else {
            host.LogMessage("Channel \"" + fresh[i]->Settings().Description + "\" added.");
            ++added;
        }
        starts[i] = true;
    }
    // A live channel that no row took has been removed from the table.
    for (const auto& channel : live) {
        if (isMatched(channel.get())) continue;
        host.LogMessage("Channel \"" + channel->Settings().Description + "\" removed.");
        leaving.push_back(channel.get());
        ++removed;
    }
    // Each leaving channel finishes the file it is in. They stay in the live list while
    // they do, so that a stop of the whole run meanwhile reaches them too.
    for (TChannelObj* channel : leaving) {
        if (!channel->Running()) continue;
        channel->Stop();
        host.LogMessage("Channel \"" + channel->Settings().Description + "\" stopped!");
    }
    for (TChannelObj* channel : leaving) channel->WaitForWorker();

    // TakeAll empties the live list; old now owns every previous channel, kept or leaving.
    std::vector<std::unique_ptr<TChannelObj>> old = live.TakeAll();
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (keptOld[i] == nullptr) continue;
        for (auto& o : old)
            if (o.get() == keptOld[i]) {
                // The kept channel takes the fresh row's ID, which is its index in description
                // order.
                o->SetChannelID(fresh[i]->Settings().ChannelID);  // its place in the new order
                // The newly built duplicate in fresh[i] is destroyed here, and the kept running
                // object takes its slot, leaving a null in old.
                fresh[i] = std::move(o);
            }
    }
    // Only stopped, already-waited leaving channels and moved-from nulls remain in old.
    old.clear();  // the leaving channels, ended
    // These pointers stay valid after the move into live, because live takes ownership of the same
    // objects.
    std::vector<TChannelObj*> starting;
    for (std::size_t i = 0; i < fresh.size(); ++i)
        if (starts[i]) starting.push_back(fresh[i].get());

    ChannelSettingsList& edit = store.EditChannels();
    // The edit copies are replaced by the reloaded settings, so any unsaved edits in them are
    // lost.
    edit.Clear();
    for (auto& channel : fresh) {
        edit.Add(channel->Settings());
        live.Add(std::move(channel));
    }
    store.MutableLoadedFlags() = std::move(flags);
    frontEnd.ShowChannels();
    host.LogMessage("Settings reloaded: " + std::to_string(changed) + " changed, " + std::to_string(added) +
                      " added, " + std::to_string(removed) + " removed, " + std::to_string(unchanged) +
                      " unchanged.");

    // ended is checked after the waits, during which events were handled. Without scanning,
    // changed and added channels are left stopped.
    if (!scanning || ended()) return;
    for (TChannelObj* channel : starting) {
        // Disabled rows are rebuilt but not started.
        if (channel->Settings().Disabled) continue;
        const std::string description = channel->Settings().Description;
        // The first start that fails stops every live channel, kept ones included, and skips the
        // remaining starts.
        if (!StartChannel(*channel, host).Ok()) {
            host.StopAll(StopCause::StartFailed);
            host.LogMessage("Error starting channel \"" + description + "\"!");
            return;
        }
        host.LogMessage("Channel \"" + description + "\" started!");
    }
}

}  // namespace quillon
