// The step of a file that failed for a reason of its own (FileOutcome::IsFailure): with a
// failed folder set, the file goes there beside its .reason (FailedFileMove.h) and the
// channel goes on; without one, or when that move fails, it stays and the channel's
// Conclude runs the stop-all action. A step of the worker's, after the file's transaction
// has ended (rolled back, or per row left as it is).
#pragma once

#include <string>

#include "ChannelWork.h"
#include "FileOutcome.h"

namespace quillon {

// Moves the failed file (open as `fd`, -1 when it could not be opened; lying at
// `claimedPath`, or at outcome.path when that is empty) and sets
// outcome.movedToFailedFolder. The monitor gets the move's line when a folder is set.
void MoveToFailedFolder(ChannelWork& work, const std::string& claimedPath, int fd, FileOutcome& outcome);

}  // namespace quillon
