/*
 * Lookups, removal and a new ChannelID over the edited settings. IndexOf finds the first entry
 * whose Description matches, and RemoveByDescription and DescriptionUsedByOther build on it, so
 * with duplicate descriptions only the first entry counts.
 */
#include "ChannelSettingsList.h"

namespace quillon {

void ChannelSettingsList::Delete(int32_t index) {
    (void)items_.at(static_cast<size_t>(index));  // out of range throws, as Items does
    items_.erase(items_.begin() + index);
}

int32_t ChannelSettingsList::IndexOf(const std::string& description) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Description == description) return static_cast<int32_t>(i);
    return -1;
}

bool ChannelSettingsList::RemoveByDescription(const std::string& description) {
    const int32_t index = IndexOf(description);
    if (index < 0) return false;
    Delete(index);
    return true;
}

bool ChannelSettingsList::DescriptionUsedByOther(const std::string& description, int32_t channelId) const {
    const int32_t index = IndexOf(description);
    return index >= 0 && items_[static_cast<size_t>(index)].ChannelID != channelId;
}

int32_t ChannelSettingsList::FreeChannelID() const {
    const auto taken = [this](int32_t id) {
        for (const ChannelSettings& settings : items_)
            if (settings.ChannelID == id) return true;
        return false;
    };
    // Example: IDs 0 and 2 are left after ID 1 was deleted. Count is 2, which is taken, so 3 is
    // returned. The loop ends because at most Count IDs can be taken.
    int32_t id = Count();
    while (taken(id)) ++id;
    return id;
}

}  // namespace quillon
