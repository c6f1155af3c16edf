/*
 * Builds a FailedFile from the worker's outcome, hands it to MoveFailedFile, queues the returned
 * monitor line and records whether the file moved.
 */
#include "FailedFileStep.h"

#include "ChannelSettings.h"
#include "ExecutorChannel.h"
#include "FailedFileMove.h"
#include "MessageLine.h"

namespace quillon {

void MoveToFailedFolder(ChannelWork& work, const std::string& claimedPath, int fd, FileOutcome& outcome) {
    outcome.movedToFailedFolder = false;
    // Without a failed folder nothing moves and nothing is queued; movedToFailedFolder stays
    // false.
    if (work.settings.Options.FailedFolder.empty()) return;
    FailedFile failed;
    // A claimed file lies in the claim folder, while the monitor keeps naming its scanned-folder
    // path.
    failed.path = claimedPath.empty() ? outcome.path : claimedPath;
    failed.shownPath = outcome.path;
    failed.fd = fd;
    failed.lineNumber = outcome.lineNumber;
    failed.line = outcome.line.empty() ? std::string() : EchoedLine(outcome.line);
    failed.reason = outcome.reason.empty() ? "unknown error" : outcome.reason;
    const FailedMove move = MoveFailedFile(work.settings.Options.FailedFolder, work.settings.Description, failed);
    work.messages.QueueMessage(move.monitorText);
    outcome.movedToFailedFolder = move.moved;
}

}  // namespace quillon
