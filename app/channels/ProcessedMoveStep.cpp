#include "ProcessedMoveStep.h"

#include "ChannelClaims.h"
#include "ExecutorChannel.h"
#include "ProcessedFileMove.h"
#include "UnmovableFiles.h"

namespace quillon {

bool MoveToProcessedFolder(ChannelWork& work, ChannelClaims* claims, ProcessedMove& move,
                           const std::string& beforeMoved) {
    ExecutorChannel& messages = work.messages;
    const MoveOutcome outcome =
        MoveWithoutReplacing(move.claimedPath.empty() ? move.path : move.claimedPath, move.fd, move.target);
    if (outcome.kind != MoveOutcome::Failed && !beforeMoved.empty()) messages.QueueMessage(beforeMoved);
    if (outcome.sourceKept)
        messages.QueueMessage("File \"" + move.path + "\" was replaced while it was read; what was read went to \"" +
                              outcome.target + "\" and what stands under its name now was left where it is");
    switch (outcome.kind) {
        case MoveOutcome::Moved:
            return true;
        case MoveOutcome::MovedRenamed:
            messages.QueueMessage("File \"" + move.target + "\" already exists; \"" + move.path + "\" moved to \"" +
                                  outcome.target + "\"");
            return true;
        case MoveOutcome::Failed:
            break;
    }
    // Back in the scanned folder, where the operator sees it and can mend it.
    if (claims != nullptr) claims->PutBack(move.claimedPath);
    const std::string failed = "Error moving file \"" + move.path + "\" to \"" + move.target + "\": " + outcome.error;
    if (work.ledger != nullptr) {
        // The ledger keeps the file from being loaded again: it is taken again after
        // growing pauses and moved once the cause has gone. Said at the first failure.
        if (work.unmovable.Remember(move.path, true))
            messages.QueueMessage(failed + "; the move is tried again, without loading the file again, until it succeeds");
        return false;
    }
    messages.QueueMessage(failed + "; the file is left alone until it changes");
    work.unmovable.Remember(move.path);
    return false;
}

}  // namespace quillon
