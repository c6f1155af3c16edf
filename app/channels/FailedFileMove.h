// Moving a file that failed for a reason of its own (a rule error, an unreadable file, a
// line over the length limit) out of the channel's way: into
// <failed folder>/<description>/<file name>, beside a "<that name>.reason" text that says
// when, in which channel, at which line and why. The caller is the channel's worker, after
// the file's transaction has ended (rolled back or, per row, left as it is) and before it
// goes on with its next file. Nothing here touches the repository or the monitor: the
// caller queues the returned text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

struct FailedFile {
    std::string path;       // where the file is now (the scanned folder, or a claim folder)
    std::string shownPath;  // how the monitor names it (its scanned-folder path); `path` when empty
    int fd = -1;            // the open file the channel read; -1 when it could not be opened
    int64_t lineNumber = 0; // 1-based number of the line at fault; 0 when no line is
    std::string line;       // that line as read
    std::string reason;     // why the file failed, one line
};

struct FailedMove {
    bool moved = false;
    std::string target;       // where it went (moved)
    std::string error;        // why it was not moved; when moved, why the .reason is missing
    std::string monitorText;  // the line for the monitor, in every case
};

// Moves `file` into `failedFolder` (created with the channel's folder below it when
// missing) under its name, or under the first free numbered name ("name (2).ext" ...) as
// the processed move does, passing over a name whose ".reason" is still there; across
// file systems the file is copied and then removed. The file is left where it is when
// `path` no longer names the file `fd` was opened on (the producer replaced it meanwhile:
// the new file is not the one that failed). The .reason file is written after the move;
// when that fails the file stays moved and the monitor text says so.
//
// Monitor text: File "<shown path>" failed and was moved to "<target>": <reason>
FailedMove MoveFailedFile(const std::string& failedFolder, const std::string& description, const FailedFile& file);

// The text of a .reason file: Time, Channel, File, Line number and Line (when a line is
// at fault) and Reason, one "Name: value" line each. `time` is "yyyy-mm-dd hh:nn:ss".
std::string FailureReasonText(const std::string& time, const std::string& description, const FailedFile& file);

}  // namespace quillon
