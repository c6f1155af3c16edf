// ScanRun: one run of a channel's worker over its scanned folder, from the worker's start
// to its end, and the passes it makes: listing the folder (only when it changed or files
// wait), the files still being written, the folders that cannot take or let go of files,
// the claims among several loaders, and each file taken from its "Processing file" line
// to its ending through a FileRun (FileRun.h), with the waits of a repository outage in
// between. What lives for one run lives here; what lives for the channel is lent by
// TChannelObj (ChannelWork.h). Worker only.
#pragma once

#include <sys/stat.h>

#include <string>

#include "ChannelClaims.h"
#include "ChannelWork.h"
#include "FileOutcome.h"
#include "FolderWatch.h"
#include "RepositoryOutage.h"
#include "WaitingFiles.h"
#include "WorkerThread.h"
#include "WriterSight.h"

namespace quillon {

struct ScannedFileOpen;

class ScanRun {
public:
    // Begins watching the folder for writers (before the first listing, so that a writer
    // who opens a file from now on is seen) and joins the claims.
    ScanRun(ChannelWork& work, WorkerThread::Worker& thread);
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // What one pass's turn does: takes in the writers' events, gives back the claims of
    // loaders gone silent, and lists and works the folder when it changed or something
    // waits.
    void Turn();

private:
    void Pass();
    // From "Processing file" to its ending, reading it again after an outage. False when
    // the worker must end now.
    bool TakeFile(const std::string& path, const std::string& name, const ScannedFileOpen& file,
                  std::string claimedPath);
    // Whether the open scanned file `name` is complete: not held open for writing and
    // quiet long enough (WriterSight.h). A file that is not waits in waiting_.
    bool Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file);
    // Whether the open scanned file can be moved once it is done (MoveCheck.h): the
    // processed folder takes it and the scanned folder lets it go. For each folder it
    // says once that it cannot, with the reason, and once that it can again.
    bool MoveCanSucceed(const struct stat& file);
    // Says the outage on the monitor once and waits with growing pauses until the
    // repository answers (true) or a stop is requested (false).
    bool AwaitRepository(const std::string& reason);
    // Something the next pass must look at although the folder has not changed.
    bool Pending() const;

    ChannelWork& work_;
    WorkerThread::Worker& thread_;
    WaitingFiles waiting_;
    FolderWatch folderWatch_;
    WriterSight writers_;
    ChannelClaims claims_;
    bool processedBlocked_ = false;  // said it cannot take files
    bool scannedBlocked_ = false;    // said files cannot leave
};

}  // namespace quillon
