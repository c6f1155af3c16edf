// FileRun: one data file of a channel, from its first line to its outcome (FileOutcome.h).
// It holds what lives for the file: its scanned and claimed path, its descriptor, its
// repository transaction with the row sink (FileRowSink.h) lent to the rule's SaveResult,
// the line at fault. Read() runs every non-empty line through the rule in the file's
// transaction (commit per file) and then moves the file on; the steps it calls each live
// in a file of their own: the ledger (FileLedgerStep.h) and the processed move
// (ProcessedMoveStep.h). What a failed file becomes (FailedFileStep.h), the wait for a
// repository that went away and the ending lines are the caller's, from the outcome.
//
// Made by the worker's run (ScanRun.h) for a file it has opened and claimed, or by
// TChannelObj::ProcessFile; used on one thread. Never throws.
#pragma once

#include <optional>
#include <string>

#include "ChannelWork.h"
#include "FileOutcome.h"
#include "RepositoryOutage.h"

namespace quillon {

class ChannelClaims;
class FileRowSink;
class FileTransaction;

class FileRun {
public:
    // `path`: the file's scanned-folder path; `fd`: the file open for reading (a regular
    // file, at its start); `claimedPath`: where it lies claimed (empty: at `path`);
    // `target`: processed folder + its name. `claims` may be null (no claims).
    FileRun(ChannelWork& work, ChannelClaims* claims, std::string path, int fd, std::string claimedPath,
            std::string target);

    // Reads the file from where its descriptor stands through the rule and, when every
    // line ran, moves it on. Outage: the file's transaction was rolled back; the caller
    // waits for the repository and may read it again (from its start) with another Read.
    FileOutcome Read();

    // Where the file lies claimed now; the caller puts it back, or claims it again.
    std::string& ClaimedPath() { return claimedPath_; }

private:
    FileOutcome Load();
    // The outcome of a failure of `kind`: an outage when the repository was found gone in
    // this read (the failure follows from it), otherwise `kind` with the line at fault.
    FileOutcome Ended(FileOutcome::Kind kind, std::string reason);
    // After a repository step failed (begin, ledger, commit): is the repository gone?
    void NoteRepositoryFailure();
    // The line of a refused batch's first refused row becomes the line at fault.
    void NoteRefusedLine(const FileTransaction& transaction);
    // Rows saved for good by now, added to the channel's counters once.
    void CountSavedRows(const FileRowSink& sink, bool committed);

    ChannelWork& work_;
    ChannelClaims* claims_;
    const std::string path_;
    const int fd_;
    std::string claimedPath_;
    const std::string target_;

    // One read: the outcome under way, the outage found, the line at fault, rows counted.
    FileOutcome outcome_;
    std::optional<SaveFailure> outage_;
    uint64_t rowsCounted_ = 0;
};

}  // namespace quillon
