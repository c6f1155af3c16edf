// ChannelSettingsList: the channels' settings as the operator edits them (the settings
// grid and dialog) and a save writes them, in grid order. Only values: nothing here runs.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelSettings.h"

namespace quillon {

class ChannelSettingsList {
public:
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    const ChannelSettings& Items(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
    void Add(const ChannelSettings& settings) { items_.push_back(settings); }
    void Replace(int32_t index, const ChannelSettings& settings) { items_.at(static_cast<size_t>(index)) = settings; }
    void Delete(int32_t index);
    void Clear() { items_.clear(); }

    // The index of the first entry whose Description is equal byte for byte; -1 when none.
    int32_t IndexOf(const std::string& description) const;
    // Deletes the first entry of that description; false (nothing changed) when none.
    bool RemoveByDescription(const std::string& description);
    // True exactly when the first entry of that description has another ChannelID.
    bool DescriptionUsedByOther(const std::string& description, int32_t channelId) const;
    // The count of entries, or when that ID is taken (after deletions) the smallest
    // higher ID that is free: the ChannelID of a new entry.
    int32_t FreeChannelID() const;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<ChannelSettings> items_;
};

}  // namespace quillon
