// The last step of a file that was loaded (or that the load ledger holds): its move to the
// processed folder (ProcessedFileMove.h), with what the monitor learns of it, and the
// bookkeeping of a move that failed (UnmovableFiles.h). A step of FileRun, on the worker.
#pragma once

#include <string>

#include "ChannelWork.h"

namespace quillon {

class ChannelClaims;

struct ProcessedMove {
    std::string path;         // the scanned-folder path the messages name
    std::string claimedPath;  // where the file lies claimed; empty: at `path`
    int fd = -1;              // the file as it was read
    std::string target;       // processed folder + its name
};

// Moves the file; `beforeMoved` (when not empty) is said first once it has moved. A name
// taken in the processed folder gives a free numbered one (said); a move that fails puts
// the file back from its claim (`claims`, may be null) and is said once: with the ledger
// the move is tried again after growing pauses without loading the file again, without it
// the file is left alone until it changes. False when it could not be moved.
bool MoveToProcessedFolder(ChannelWork& work, ChannelClaims* claims, ProcessedMove& move,
                           const std::string& beforeMoved = std::string());

}  // namespace quillon
