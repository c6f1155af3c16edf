// Moving a processed file to the processed folder without ever replacing a file there.
#pragma once

#include <limits.h>

#include <cstddef>
#include <functional>
#include <string>

struct MoveOutcome {
    enum Kind {
        Moved,         // to the name it had
        MovedRenamed,  // a file of that name was there: moved under a free name
        Failed,        // left where it was
    };
    Kind kind = Failed;
    std::string target;  // where it went (Moved, MovedRenamed)
    std::string error;   // why not (Failed)
};

// Moves `source` to `target`. When `target` exists, the file goes to the first free name
// "name (2).ext", "name (3).ext" ... beside it. Across file systems the file is copied
// (with the source's permission bits less setuid, setgid and sticky, and its modification
// time) and then removed. A name for which `alsoTaken` (when given) says true is passed
// over like an existing one (a name whose companion file is there, say).
MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& target,
                                 const std::function<bool(const std::string&)>& alsoTaken = {});

// "dir/name.ext" numbered as "dir/name (n).ext" ("dir/name (n)" without an extension). A
// name that would be longer than `nameMax` bytes is shortened at the end of its base name
// (and of its extension, when the base name alone cannot make room).
std::string NumberedName(const std::string& path, int n, size_t nameMax = NAME_MAX);
