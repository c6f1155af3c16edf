/*
 * Reads and writes the program's settings: the system options from the INI file through tvGn, and
 * the channels from the CHANNEL_SETTING table over the single main tvDa connection. LoadSettings
 * stops and clears both channel lists, reads and shows the options, rebuilds the channels, and
 * calls the Start action again if something was running. Save replaces the stored channels in one
 * transaction, then writes the INI keys and the autostart entry, then reloads. Passwords pass
 * through tvSc in both directions.
 */
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QRegularExpression>
#include <filesystem>
#include <memory>
#include <vector>

#include "ChannelObj.h"
#include "ChannelObjList.h"
#include "ChannelSettingsList.h"
#include "ClaimRoster.h"
#include "ExePath.h"
#include "InitHome.h"
#include "ProgramFrontEnd.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"
#include "tvScHeader.h"

namespace quillon {

namespace {

// Returns an empty string when the field cannot be read as text or comes back null.
std::string Text(const TvDataSet& row, const char* field) {
    const char* value = nullptr;
    return row.FieldAsText(field, &value) && value != nullptr ? std::string(value) : std::string();
}

// The integer of a column; `otherwise` when it is null or not a number.
int64_t Integer(const TvDataSet& row, const char* field, int64_t otherwise) {
    int64_t value = 0;
    return row.FieldAsInteger(field, &value) ? value : otherwise;
}

// A stored value that fails to decrypt loads as an empty password.
std::string Deciphered(const std::string& stored) { return tvSc::Decrypt(stored).value_or(std::string()); }

// These are the DISABLED and LOGGED column values; on reading, only exactly 1 counts as set.
std::string Flag(bool on) { return on ? "1" : "0"; }

QString AutostartFolder() {
    // Uses XDG_CONFIG_HOME when it is set and not empty; otherwise uses ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + "/.config";
    return config + "/autostart";
}

// An Exec value: the path quoted when it holds characters the entry format treats apart.
QString ExecValue(const std::string& command) {
    QString path = QString::fromLocal8Bit(command);
    // The path is left unquoted when it holds no whitespace, double quote, apostrophe, backslash,
    // dollar sign or backquote.
    if (!path.contains(QRegularExpression(QStringLiteral("[\\s\"'\\\\$`]")))) return path;
    // Backslashes are escaped first, so the escapes added afterwards are not doubled. Each
    // backslash becomes four, while a quote, dollar sign or backquote gets one backslash. For
    // example, /opt/my app/quillon is written as "/opt/my app/quillon".
    path.replace("\\", "\\\\\\\\").replace("\"", "\\\"").replace("$", "\\$").replace("`", "\\`");
    return "\"" + path + "\"";
}

}  // namespace

std::string SettingsDBPath() { return ExePath() + SettingsDBFile; }

bool SetRunAtStartup(const std::string& valueName, const std::string& command, bool remove) {
    const QString file = AutostartFolder() + "/" + QString::fromLocal8Bit(valueName) + ".desktop";
    // Removing counts as success when the entry is already absent.
    if (remove) return !QFile::exists(file) || QFile::remove(file);
    if (!QDir().mkpath(AutostartFolder())) return false;
    // QSaveFile writes to a temporary file, so an existing entry is replaced only when commit
    // succeeds.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QString entry = "[Desktop Entry]\nType=Application\nName=" + QString::fromLocal8Bit(valueName) +
                          "\nExec=" + ExecValue(command) + "\n";
    out.write(entry.toUtf8());
    return out.commit();
}

// The store keeps references only; the host, front end and both lists must outlive it.
SettingsStore::SettingsStore(IChannelHost& host, ProgramFrontEnd& frontEnd, TChannelObjList& live,
                             ChannelSettingsList& edit)
    : host_(host), frontEnd_(frontEnd), live_(live), edit_(edit) {}

SettingsStore::~SettingsStore() { CloseSettingsDatabase(); }

bool SettingsStore::OpenSettingsDatabase(void* appHandle) {
    const std::string path = SettingsDBPath();
    host_.LogMessage("Connecting to database \"" + path + "\".");
    // A negative handle means the connection failed; every other method tests mainConnection_ >= 0
    // for this.
    mainConnection_ = tvDa::ConnectDB(path.c_str(), SettingsDBUser, SettingsDBPassword, appHandle, 1);
    if (mainConnection_ < 0) {
        // In place of the "connected." line, which would claim a success.
        std::string reason = tvDa::LastErrorText(-1);
        // A normal start never makes one: the operator is told how.
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) reason = MissingSettingsDatabaseText(path);
        if (reason.empty() && !tvDa::Loaded()) reason = std::string(tvDa::kFileName) + " not loaded";
        if (reason.empty()) reason = "no reason given";
        host_.LogMessage("Database \"" + path + "\" could not be opened: " + reason);
        return false;
    }
    host_.LogMessage("Database \"" + path + "\" connected.");
    return true;
}

void SettingsStore::CloseSettingsDatabase() {
    // The handle returns to -1 only when the disconnect succeeds. A later call with -1 does
    // nothing.
    if (mainConnection_ >= 0 && tvDa::DisconnectDB(mainConnection_)) mainConnection_ = -1;
}

void SettingsStore::LoadSettings(bool reload) {
    bool wasRunning = false;
    // This is taken before the StopAll below, which would otherwise make it always false.
    for (const auto& channel : live_) wasRunning = wasRunning || channel->Running();

    host_.LogMessage("Loading settings.");
    host_.StopAll(StopCause::Operator);
    // The lists are cleared before reading, so a failed read leaves both of them empty.
    live_.Clear();
    edit_.Clear();

    ReadOptions();
    frontEnd_.ShowOptions(options_, reload);
    if (const std::string ignored = BatchRowsIgnored(options_); !ignored.empty()) host_.LogMessage(ignored);

    std::vector<std::unique_ptr<TChannelObj>> channels;
    // loadedFlags_ is filled directly, one entry per channel in the same order.
    const bool read = ReadChannels(channels, loadedFlags_);
    for (auto& a : channels) {
        edit_.Add(a->Settings());
        live_.Add(std::move(a));
    }
    frontEnd_.ShowChannels();

    // The modified flag is reset even when the read failed.
    SettingsModified = false;
    if (read)
        host_.LogMessage("Settings loaded.");
    else if (mainConnection_ >= 0)
        host_.LogMessage("Settings could not be read from database \"" + SettingsDBPath() +
                           "\": " + tvDa::LastErrorText(mainConnection_));
    // Scanning resumes through the front end's Start action, the same path an operator start
    // takes.
    if (wasRunning) frontEnd_.StartAction();
}

std::string BatchRowsIgnored(const SystemOptions& options) {
    // The message is produced only when "Batch rows" is on and "Commit per file" is off; otherwise
    // the result is empty.
    if (!options.BatchRows || options.CommitPerFile) return {};
    return "\"Batch rows\" in " + std::string(IniFileName) +
           " needs \"Commit per file\"; without it rows are saved one at a time.";
}

void SettingsStore::ReadOptions() {
    // Each key defaults to false or an empty string when it is absent. The key names are used as
    // they stand.
    options_.LoadOnStartup = tvGn::GetInitSettingBool("System", "Load on Windows startup", IniFileName, false);
    options_.LogEventsToFile = tvGn::GetInitSettingBool("System", "Log Event", IniFileName, false);
    options_.HideOnStartup = tvGn::GetInitSettingBool("System", "Load on Startup", IniFileName, false);
    options_.CommitPerFile = tvGn::GetInitSettingBool("System", "Commit per file", IniFileName, false);
    options_.BatchRows = tvGn::GetInitSettingBool("System", "Batch rows", IniFileName, false);
    options_.MaxLineLength =
        MaxLineLengthSetting(tvGn::GetInitSettingStr("System", "Max line length", IniFileName, ""));
    options_.FailedFolder = tvGn::GetInitSettingStr("System", "Failed folder", IniFileName, "");
    options_.UseLoadLedger = tvGn::GetInitSettingBool("System", "Load ledger", IniFileName, false);
    // The forced "Commit per file" exists only in memory; the INI key is not rewritten here.
    if (options_.UseLoadLedger && !options_.CommitPerFile) {
        options_.CommitPerFile = true;
        host_.LogMessage(std::string("\"Load ledger\" in ") + IniFileName +
                           " needs \"Commit per file\": each file is committed as one transaction.");
    }
    options_.MetricsAddress = tvGn::GetInitSettingStr("System", "Metrics address", IniFileName, "");
    options_.ClaimTimeoutSeconds =
        ClaimTimeoutSetting(tvGn::GetInitSettingStr("System", "Claim timeout", IniFileName, "")).count();
    options_.ProtectSettings = tvGn::GetInitSettingBool("Security", "Protect Settings", IniFileName, false);
    options_.SettingsPassword = Deciphered(tvGn::GetInitSettingStr("Security", "Password", IniFileName, ""));
}

bool SettingsStore::ReadChannels(std::vector<std::unique_ptr<TChannelObj>>& channels,
                                 std::vector<StoredFlags>& flags) {
    // Both outputs are emptied first, so a failed read returns them empty.
    channels.clear();
    flags.clear();
    TvDataSet* dataset = nullptr;
    // Without the settings database there are no channels to load, and nothing to say
    // beyond the line that reported the failure to open it.
    const bool read = mainConnection_ >= 0 &&
                      tvDa::QueryRecords(mainConnection_, "SELECT * FROM CHANNEL_SETTING ORDER BY DESCRIPTION",
                                         &dataset) >= 0 &&
                      dataset != nullptr;
    if (read) {
        int32_t n = 0;
        // n counts rows from 0 in DESCRIPTION order and becomes each channel's ChannelID.
        for (dataset->First(); !dataset->Eof(); dataset->Next(), ++n) {
            ChannelSettings a;
            a.Description = Text(*dataset, "DESCRIPTION");
            a.ScannedLocation = Text(*dataset, "SCANNED_LOCATION");
            a.ProcessedLocation = Text(*dataset, "PROCESSED_LOCATION");
            a.FileExt = Text(*dataset, "FILE_EXTENSION");
            a.FileNameStartsWith = Text(*dataset, "FILE_NAME_STARTS_WITH");
            a.FileNameEndsWith = Text(*dataset, "FILE_NAME_ENDS_WITH");
            // The raw column integers are kept in flags; the settings treat only exactly 1 as
            // true.
            const StoredFlags stored{Integer(*dataset, "DISABLED", 0), Integer(*dataset, "LOGGED", 0)};
            flags.push_back(stored);
            a.Disabled = stored.Disabled == 1;
            // A null or non-numeric SCAN_INTERVAL keeps the default that ChannelSettings was built
            // with.
            a.ScanInterval = static_cast<int32_t>(Integer(*dataset, "SCAN_INTERVAL", a.ScanInterval));
            a.Logged = stored.Logged == 1;
            a.RuleFile = Text(*dataset, "RULE_FILE");
            a.DBType = Text(*dataset, "DB_TYPE");
            a.DBServerName = Text(*dataset, "DB_SERVER_NAME");
            a.DBName = Text(*dataset, "DB_NAME");
            a.DBUserName = Text(*dataset, "DB_USER_NAME");
            a.DBPassword = Deciphered(Text(*dataset, "DB_PASSWORD"));
            a.LogFile = ExePath() + a.Description + ".log";
            a.ChannelID = n;
            // The system-wide options are copied into every channel; they are not columns of
            // CHANNEL_SETTING.
            a.CommitPerFile = options_.CommitPerFile;
            // Batch rows applies only together with commit per file, matching the notice from
            // BatchRowsIgnored.
            a.BatchRows = options_.CommitPerFile && options_.BatchRows;
            a.MaxLineLength = options_.MaxLineLength;
            a.FailedFolder = options_.FailedFolder;
            a.UseLoadLedger = options_.UseLoadLedger;
            channels.push_back(std::make_unique<TChannelObj>(a, &host_));
        }
    }
    tvDa::FreeDataSet(dataset);
    return read;
}

bool SettingsStore::WriteChannels() {
    // These column names line up one to one with the values built below.
    static const std::vector<std::string> names = {
        "ID",        "DESCRIPTION",   "SCANNED_LOCATION", "PROCESSED_LOCATION", "FILE_EXTENSION", "FILE_NAME_STARTS_WITH",
        "FILE_NAME_ENDS_WITH", "DISABLED", "SCAN_INTERVAL", "LOGGED", "RULE_FILE", "DB_TYPE", "DB_SERVER_NAME",
        "DB_NAME",   "DB_USER_NAME",  "DB_PASSWORD"};
    int32_t i = 0;
    // IDs are written as 1 to n in the order of the edit list.
    for (const ChannelSettings& channel : edit_) {
        // A password is never stored in plain text: without the cipher the save fails.
        const std::optional<std::string> password = tvSc::Encrypt(channel.DBPassword);
        // Returns at the first failure. Save rolls back the transaction, which undoes the rows
        // already inserted.
        if (!password) return false;
        const std::vector<std::string> values = {std::to_string(i + 1),
                                                 channel.Description,
                                                 channel.ScannedLocation,
                                                 channel.ProcessedLocation,
                                                 channel.FileExt,
                                                 channel.FileNameStartsWith,
                                                 channel.FileNameEndsWith,
                                                 Flag(channel.Disabled),
                                                 std::to_string(channel.ScanInterval),
                                                 Flag(channel.Logged),
                                                 channel.RuleFile,
                                                 channel.DBType,
                                                 channel.DBServerName,
                                                 channel.DBName,
                                                 channel.DBUserName,
                                                 *password};
        // An insert result below 1 counts as failure.
        if (tvDa::InsertRecord(mainConnection_, "CHANNEL_SETTING", names, values) < 1) return false;
        ++i;
    }
    return true;
}

// The described box, with the database's reason as its second line when it gave one.
void SettingsStore::SaveFailed() const {
    const std::string reason = tvDa::LastErrorText(mainConnection_);
    tvGn::ShowMsg(reason.empty() ? "Error saving Settings!" : "Error saving Settings!\r\n" + reason,
                  tvMsgError, tvBtnOK, 0);
}

SettingsStore::SaveResult SettingsStore::Save(const SystemOptions& shown, const std::string& confirmPassword) {
    // The password confirmation is checked only when settings protection is on.
    if (shown.ProtectSettings && shown.SettingsPassword != confirmPassword) {
        tvGn::ShowMsg("Password and Confirm Password do not match!", tvMsgWarning, tvBtnOK, 0);
        return SaveResult::PasswordMismatch;
    }
    // The delete and the inserts are one transaction: a failed insert leaves the stored
    // channels exactly as they were before the save.
    if (!tvDa::BeginTransaction(mainConnection_)) {
        SaveFailed();
        return SaveResult::Failed;
    }
    // The condition ID = ID matches every row whose ID is not null.
    if (tvDa::DeleteRecords(mainConnection_, "CHANNEL_SETTING", "ID = ID") < 0) {
        tvDa::EndTransaction(mainConnection_, false);
        // This path rolls back without showing the SaveFailed box.
        return SaveResult::NotEmptied;
    }
    if (!WriteChannels()) {
        tvDa::EndTransaction(mainConnection_, false);
        SaveFailed();
        return SaveResult::Failed;
    }
    // A failed commit also ends the save with the INI file untouched.
    if (!tvDa::EndTransaction(mainConnection_, true)) {
        SaveFailed();
        return SaveResult::Failed;
    }

    // INI keys are written only after the table commit succeeds, so a failed save leaves them as
    // they were.
    tvGn::SetInitSettingBool("System", "Load on Windows startup", shown.LoadOnStartup, IniFileName);
    // The autostart entry is created when "Load on Windows startup" is set and removed when it is
    // not.
    SetRunAtStartup(RunAtStartupName, ExePath() + "quillon", !shown.LoadOnStartup);
    tvGn::SetInitSettingBool("System", "Log Event", shown.LogEventsToFile, IniFileName);
    tvGn::SetInitSettingBool("System", "Load on Startup", shown.HideOnStartup, IniFileName);
    tvGn::SetInitSettingBool("System", "Commit per file", shown.CommitPerFile, IniFileName);
    tvGn::SetInitSettingBool("System", "Batch rows", shown.BatchRows, IniFileName);
    tvGn::SetInitSettingStr("System", "Failed folder", shown.FailedFolder, IniFileName);
    // "Load ledger" is stored as on only together with "Commit per file".
    tvGn::SetInitSettingBool("System", "Load ledger", shown.UseLoadLedger && shown.CommitPerFile, IniFileName);
    tvGn::SetInitSettingBool("Security", "Protect Settings", shown.ProtectSettings, IniFileName);
    // A password that cannot be encrypted is stored as an empty string.
    tvGn::SetInitSettingStr("Security", "Password", tvSc::Encrypt(shown.SettingsPassword).value_or(std::string()),
                            IniFileName);
    SettingsModified = false;
    tvGn::ShowMsg("Settings saved!", tvMsgInformation, tvBtnOK, 0);
    // The reload rebuilds the lists from what was just written; if anything was scanning, it is
    // stopped and then started again through the Start action.
    LoadSettings(true);
    return SaveResult::Saved;
}

}  // namespace quillon
