// FileOutcome: how one data file of a channel ended, in one value. A file's run (FileRun.h)
// ends in exactly one; the channel turns it into the monitor's ending lines, the counters
// that --status, the metrics and /health read, and the stop-all action where one is due;
// a failed file's .reason is written from it (FailedFileStep.h). Nothing else reports how
// a file ended.
#pragma once

#include <cstdint>
#include <string>

#include "Status.h"

namespace quillon {

struct FileOutcome {
    enum class Kind {
        Loaded,         // every line run; its rows committed (or saved per row); moved on
        AlreadyLoaded,  // the load ledger holds it: moved on without loading
        RefusedRow,     // the repository refused a row of a batch: the file failed
        Outage,         // the repository went away: the file stays, to be read again
        Stopped,        // a stop ended it in the middle: the file stays
        BlockedFolder,  // not begun: its move or its claim cannot succeed now
        Failed,         // the rule, the file or its transaction failed
    };

    Kind kind = Kind::Loaded;
    std::string path;        // as the monitor names it: its scanned-folder path
    uint64_t lines = 0;      // lines run through the rule
    uint64_t rows = 0;       // rows saved (in a file's transaction: committed)
    uint64_t refusedRows = 0;  // rows SaveResult was refused
    int64_t lineNumber = 0;  // the data line at fault, from 1; 0 when no line is
    std::string line;        // its text as read; empty when none
    std::string reason;      // why it failed, stopped, waits or is blocked
    // The rule's own failure (it did not compile at the file's first line, failed at run
    // time, or was aborted by a stop), with its place in the rule; Ok otherwise.
    Status rule;
    // Failed or RefusedRow: the failed folder took the file (its line said so); otherwise
    // the file stayed and every channel is stopped.
    bool movedToFailedFolder = false;

    bool IsFailure() const { return kind == Kind::Failed || kind == Kind::RefusedRow; }

    static FileOutcome Failure(Kind kind, std::string path, std::string reason, int64_t lineNumber = 0,
                               std::string line = std::string());
};

}  // namespace quillon
