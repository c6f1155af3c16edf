// ChannelSettings: what one channel is configured to do, as one CHANNEL_SETTING row holds
// it plus the system options the loader hands every channel. A plain value: the settings
// store reads and writes it, the grid and the settings dialog show and edit copies of it,
// and a running channel (TChannelObj) keeps its own copy, which does not change while its
// worker runs (so the worker reads it without locks).
#pragma once

#include <cstdint>
#include <string>

#include "SystemOptions.h"

namespace quillon {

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
    // The system options of Quillon.ini as the loader hands them to every channel
    // (SystemOptions.h). Options.BatchRows is set only with Options.CommitPerFile (the loader
    // says on the monitor when the file asks for batches without it); Options.UseLoadLedger
    // makes each file one transaction whatever CommitPerFile says, since the ledger's entry
    // is only as good as the transaction it shares with the rows.
    SystemOptions Options;

    // Each file's rows are one transaction of the repository.
    bool FileTransactions() const { return Options.CommitPerFile || Options.UseLoadLedger; }
};

}  // namespace quillon
