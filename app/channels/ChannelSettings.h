// ChannelSettings: what one channel is configured to do, as one CHANNEL_SETTING row holds
// it plus the system options the loader hands every channel. A plain value: the settings
// store reads and writes it, the grid and the settings dialog show and edit copies of it,
// and a running channel (TChannelObj) keeps its own copy, which does not change while its
// worker runs (so the worker reads it without locks).
#pragma once

#include <cstdint>
#include <string>

#include "TextLineReader.h"

struct ChannelSettings {
    // The row's key; a new channel's is its place in the edit list until it is saved.
    int32_t ChannelID = 0;
    bool Disabled = false;
    std::string Description;
    std::string RuleFile;
    std::string ScannedLocation;    // ends with '/'
    std::string ProcessedLocation;  // ends with '/'
    std::string FileExt;            // with its dot; empty: any
    std::string FileNameStartsWith;
    std::string FileNameEndsWith;
    int32_t ScanInterval = 1000;  // ms from the start of one pass to the start of the next
    std::string DBType;           // "MySQL" or "Firebird"; kept, not read by the engine
    std::string DBServerName;
    std::string DBName;
    std::string DBUserName;
    std::string DBPassword;  // plain text
    bool Logged = false;

    // Set by the loader, not stored in the row.
    std::string LogFile;  // ExePath + Description + ".log"
    // The system option "Commit per file": each data file's rows are one transaction of
    // the repository instead of one commit per row.
    bool CommitPerFile = false;
    // The system option "Max line length": a longer line (bytes) fails its file without
    // being held in memory. 0: no limit.
    uint64_t MaxLineLength = kDefaultMaxLineLength;
    // The system option "Failed folder": a file that fails for a reason of its own is
    // moved below it and the channel goes on. Empty: a failed file stops every channel.
    std::string FailedFolder;
    // The system option "Load ledger": each file's transaction also enters the file in the
    // repository's QUILLON_LOADED_FILE (LoadLedger.h), and a file found there is moved
    // without being loaded again. The entry is only as good as the transaction it shares
    // with the rows, so a channel with the ledger commits each file as one transaction
    // whatever CommitPerFile says (the settings store turns CommitPerFile on with it).
    bool UseLoadLedger = false;

    // Each file's rows are one transaction of the repository.
    bool FileTransactions() const { return CommitPerFile || UseLoadLedger; }
};
