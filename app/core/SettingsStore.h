// The settings store: the settings database of the program folder (the channels), the
// INI file (system and security options) and the autostart entry; the loading that builds
// both channel lists and the save that writes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelHost.h"
#include "Status.h"
#include "SystemOptions.h"

namespace quillon {

class ChannelSettingsList;
class TChannelObj;
class TChannelObjList;

class ProgramFrontEnd;

inline constexpr const char* SettingsDBFile = "QUILLON.GDB";
inline constexpr const char* SettingsDBUser = kSettingsDBUser;
inline constexpr const char* SettingsDBPassword = kSettingsDBPassword;
inline constexpr const char* IniFileName = "Quillon.ini";
// The autostart entry's name; its command is ExePath() + "quillon".
inline constexpr const char* RunAtStartupName = "Tavmere Quillon";

// ExePath() + SettingsDBFile.
std::string SettingsDBPath();

// The monitor line for "Batch rows" set without "Commit per file" (a hand-edited INI):
// batches need the file's transaction, so rows are saved one at a time as without the
// option. "" when the options agree.
std::string BatchRowsIgnored(const SystemOptions& options);

// Writes (or with `remove` deletes) the autostart entry `valueName`:
// $XDG_CONFIG_HOME/autostart/<valueName>.desktop (default ~/.config/autostart) running
// `command`. Deleting an entry that does not exist is no error. False when it failed.
bool SetRunAtStartup(const std::string& valueName, const std::string& command, bool remove);

class SettingsStore {
public:
    // `host` is every loaded channel's host; the store loads into `live` and `edit` and
    // tells `frontEnd` what it loaded. All four outlive the store.
    SettingsStore(IChannelHost& host, ProgramFrontEnd& frontEnd, TChannelObjList& live, ChannelSettingsList& edit);
    // Closes the settings connection if it is still open.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Opens the settings database (the process's first connection) and says so on the
    // monitor. A database that cannot be opened is reported there too. True when open.
    bool OpenSettingsDatabase(void* appHandle);
    // Releases the settings connection.
    void CloseSettingsDatabase();

    // The settings connection; negative when there is none.
    int32_t MainConnection() const { return mainConnection_; }

    // Stops scanning, rebuilds both channel lists from CHANNEL_SETTING (description
    // order), reads the INI options and restarts scanning when it was running.
    void LoadSettings(bool reload);

    enum class SaveResult { Saved, PasswordMismatch, NotEmptied, Failed };
    // How a save ended; the front end decides how to tell it.
    struct SaveOutcome {
        SaveResult result = SaveResult::Saved;
        // Ok when saved; otherwise what the operator is told: "Password and Confirm
        // Password do not match!", or "Error saving Settings!" with the database's reason
        // on a second line. A table that could not be emptied ends without a text.
        Status status;
        // "Settings saved!" for a save, else the status's text.
        std::string Message() const;
    };
    // Writes EditChannels to CHANNEL_SETTING as one transaction (all or nothing), then the
    // options of the Settings page's controls from `shown` to the INI file and the
    // autostart entry, and reloads. `confirmPassword` is the text of the confirmation box.
    // Options without a control are left in the file as they are.
    SaveOutcome Save(const SystemOptions& shown, const std::string& confirmPassword);

    const SystemOptions& Options() const { return options_; }
    // How the last reading of the INI file ended: failed when the file could not be read
    // as one (its options were then left as they were).
    const Status& OptionsStatus() const { return optionsStatus_; }
    IChannelHost& Host() { return host_; }
    ProgramFrontEnd& FrontEnd() { return frontEnd_; }
    TChannelObjList& LiveChannels() { return live_; }
    ChannelSettingsList& EditChannels() { return edit_; }
    bool SettingsModified = false;

    // The DISABLED and LOGGED integers of the loaded rows, in load order, as they are
    // stored: the grid shows them as they stand, the channels keep only whether each is 1.
    struct StoredFlags {
        int64_t Disabled = 0;
        int64_t Logged = 0;
    };
    const std::vector<StoredFlags>& LoadedFlags() const { return loadedFlags_; }

    // Reads the INI options into Options() (OptionsIni.h); what was not taken as written
    // is said on the monitor. A file that cannot be read as INI text leaves Options() as it
    // was, says why on the monitor and sets OptionsStatus(). "Load ledger" on with "Commit
    // per file" off (an INI edited by hand: the console allows the ledger only with commit
    // per file) is read as both on, with a monitor line that says so: the ledger the
    // operator asked for is never dropped in silence, and it cannot hold without one
    // transaction per file.
    void ReadOptions();
    // New channels, one per CHANNEL_SETTING row in description order (their host is
    // Host(), their CommitPerFile from Options()), and the rows' stored flags. False when
    // the table could not be read.
    bool ReadChannels(std::vector<std::unique_ptr<TChannelObj>>& channels, std::vector<StoredFlags>& flags);
    // The flags of the channels as last loaded (the reload replaces them).
    std::vector<StoredFlags>& MutableLoadedFlags() { return loadedFlags_; }

private:
    bool WriteChannels();
    // "Error saving Settings!", with the database's reason as its second line when it gave one.
    SaveOutcome SaveFailed(const std::string& reason) const;

    IChannelHost& host_;
    ProgramFrontEnd& frontEnd_;
    TChannelObjList& live_;
    ChannelSettingsList& edit_;
    int32_t mainConnection_ = -1;
    SystemOptions options_;
    Status optionsStatus_;
    std::vector<StoredFlags> loadedFlags_;
};

}  // namespace quillon
