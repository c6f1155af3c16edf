// The owning list of live channels, the edit list of settings, and a channel made from
// settings.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include "ChannelObjList.h"
#include "ChannelSettingsList.h"

using namespace quillon;

namespace {

// The channel has no host and default settings, apart from its description, ID and disabled flag.
std::unique_ptr<TChannelObj> Channel(const std::string& description, int32_t id, bool disabled = false) {
    ChannelSettings settings;
    settings.Description = description;
    settings.ChannelID = id;
    settings.Disabled = disabled;
    return std::make_unique<TChannelObj>(settings, nullptr);
}

}  // namespace

TEST(ChannelList, FindEnabledCountAndDelete) {
    TChannelObjList list;
    EXPECT_EQ(list.FindByDescription("A"), nullptr);
    EXPECT_EQ(list.EnabledCount(), 0);
    TChannelObj* first = list.Add(Channel("A", 7));
    // Same description, later index
    list.Add(Channel("A", 8, true));  // same description, later index
    list.Add(Channel("B", 9));

    EXPECT_EQ(list.FindByDescription("A"), first);
    EXPECT_EQ(list.FindByDescription("a"), nullptr);   // letter case counts
    EXPECT_EQ(list.FindByDescription("A "), nullptr);  // no trimming
    // Three channels, one of them disabled, leave two enabled.
    EXPECT_EQ(list.EnabledCount(), 2);

    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    // Delete shifts later channels down, so index 0 now holds ID 8.
    EXPECT_EQ(list.Items(0)->Settings().ChannelID, 8);  // the first "A" went, the second stays
}

TEST(ChannelSettingsList, RemoveDescriptionUsedByOtherAndFreeIds) {
    ChannelSettingsList list;
    EXPECT_EQ(list.IndexOf("A"), -1);
    for (const auto& [description, id] : {std::pair{"A", 7}, std::pair{"A", 8}, std::pair{"B", 9}}) {
        ChannelSettings settings;
        settings.Description = description;
        settings.ChannelID = id;
        list.Add(settings);
    }
    EXPECT_EQ(list.IndexOf("A"), 0);
    EXPECT_EQ(list.IndexOf("a"), -1);   // letter case counts
    EXPECT_EQ(list.IndexOf("A "), -1);  // no trimming

    struct Case {
        const char* description;
        int32_t id;
        bool used;
    } cases[] = {{"A", 7, false}, {"A", 8, true}, {"B", 9, false}, {"B", 1, true}, {"C", 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(list.DescriptionUsedByOther(c.description, c.id), c.used) << c.description << " " << c.id;

    // A new channel takes the count, or the next ID above it that is free.
    EXPECT_EQ(list.FreeChannelID(), 3);
    // The IDs become 7, 8 and 3, so the count 3 is taken and the next free ID above it is 4.
    list.Replace(2, [&] {
        ChannelSettings taken = list.Items(2);
        taken.ChannelID = 3;
        return taken;
    }());
    EXPECT_EQ(list.FreeChannelID(), 4);

    // A description that is not present returns false and removes nothing.
    EXPECT_FALSE(list.RemoveByDescription("C"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_TRUE(list.RemoveByDescription("A"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).ChannelID, 8);  // the first "A" went, the second stays
    // Two entries remain, so index 2 is out of range.
    EXPECT_THROW(list.Delete(2), std::out_of_range);
}

TEST(ChannelList, AChannelMadeFromSettingsHoldsThemAndNothingOfARun) {
    ChannelSettings source;
    source.ChannelID = 4;
    source.Disabled = true;
    source.Description = "D";
    source.RuleFile = "/r.arp";
    source.ScannedLocation = "/in/";
    source.ProcessedLocation = "/out/";
    source.FileExt = ".txt";
    source.FileNameStartsWith = "LOG";
    source.FileNameEndsWith = "_A";
    source.ScanInterval = 5;
    source.DBType = "MySQL";
    source.DBServerName = "h";
    source.DBName = "n";
    source.DBUserName = "u";
    source.DBPassword = "p";
    source.Logged = true;
    source.LogFile = "/x/D.log";
    source.Options.CommitPerFile = true;
    source.Options.MaxLineLength = 7;

    TChannelObj channel(source, nullptr);
    const ChannelSettings copy = channel.Settings();
    EXPECT_EQ(copy.ChannelID, 4);
    EXPECT_TRUE(copy.Disabled);
    // Twelve text fields are checked in one comparison; the expected string is their values joined
    // in the same order.
    EXPECT_EQ(copy.Description + copy.RuleFile + copy.ScannedLocation + copy.ProcessedLocation + copy.FileExt +
                  copy.FileNameStartsWith + copy.FileNameEndsWith + copy.DBType + copy.DBServerName + copy.DBName +
                  copy.DBUserName + copy.DBPassword,
              "D/r.arp/in//out/.txtLOG_AMySQLhnup");
    EXPECT_EQ(copy.ScanInterval, 5);
    EXPECT_TRUE(copy.Logged);
    EXPECT_EQ(copy.LogFile, "/x/D.log");
    EXPECT_TRUE(copy.Options.CommitPerFile);
    EXPECT_EQ(copy.Options.MaxLineLength, 7u);
    // Made from settings alone: no worker, no open connections (-1) and no queued messages.
    EXPECT_FALSE(channel.Running());
    EXPECT_FALSE(channel.WorkerActive());
    EXPECT_EQ(channel.SettingsConnection(), -1);
    EXPECT_EQ(channel.RepositoryConnection(), -1);
    EXPECT_FALSE(channel.HasPendingMessages());

    // Settings replaced while no worker runs are the ones the next Start uses.
    ChannelSettings next = source;
    next.Description = "E";
    // Settings set while no worker runs are replaced at once and read back unchanged.
    channel.SetSettings(next);
    EXPECT_EQ(channel.Settings().Description, "E");
    // Changes the ID alone; the rest of the settings stay as set above.
    channel.SetChannelID(9);
    EXPECT_EQ(channel.Settings().ChannelID, 9);
}

TEST(ChannelList, StopOfANeverStartedChannelLeavesNoHandles) {
    // Default-constructed, with no settings and no host.
    TChannelObj channel;
    // Stop is valid before any Start and opens no connections.
    channel.Stop();
    EXPECT_FALSE(channel.Running());
    EXPECT_EQ(channel.SettingsConnection(), -1);
    EXPECT_EQ(channel.RepositoryConnection(), -1);
}
