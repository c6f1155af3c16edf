// Moving a processed file to the processed folder without ever replacing a file there, and
// without ever moving or copying anything but the file that was read: the scanned folder
// may be written by others, who can swap the name for a FIFO, a symbolic link or another
// file while the rule runs.
#pragma once

#include <limits.h>

#include <cstddef>
#include <functional>
#include <string>

namespace quillon {

struct MoveOutcome {
    enum Kind {
        Moved,         // to the name it had
        MovedRenamed,  // a file of that name was there: moved under a free name
        Failed,        // left where it was
    };
    Kind kind = Failed;
    std::string target;  // where it went (Moved, MovedRenamed)
    std::string error;   // why not (Failed)
    // What was read went to `target`, but the source name no longer named it and was left
    // (what stands there now is not ours).
    bool sourceKept = false;
};

// Moves the file open as `sourceFd` (a regular file, read-only is enough), which was
// opened through the name `source`, to `target`. When `target` exists, the file goes to
// the first free name "name (2).ext", "name (3).ext" ... beside it; a name for which
// `alsoTaken` (when given) says true is passed over like an existing one (a name whose
// companion file is there, say).
// The name is renamed only while it names the open file (same device and inode), and the
// rename is undone should something else have been swapped in at that moment. Across file
// systems, or when the name names something else, the copy is made from `sourceFd` (from
// its start; the descriptor's position changes), with the permission bits less setuid,
// setgid and sticky, and its modification time; the name is then removed only while it
// still names the open file.
MoveOutcome MoveWithoutReplacing(const std::string& source, int sourceFd, const std::string& target,
                                 const std::function<bool(const std::string&)>& alsoTaken = {});
// The same for a file that is not open yet: opened as a scanned file is (never through a
// link, never waiting on a FIFO); anything but a regular file fails.
MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& target,
                                 const std::function<bool(const std::string&)>& alsoTaken = {});

// "dir/name.ext" numbered as "dir/name (n).ext" ("dir/name (n)" without an extension). A
// name that would be longer than `nameMax` bytes is shortened at the end of its base name
// (and of its extension, when the base name alone cannot make room).
std::string NumberedName(const std::string& path, int n, size_t nameMax = NAME_MAX);

}  // namespace quillon
