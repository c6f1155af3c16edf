// Who may still be writing the files of a scanned folder, seen through inotify: a file
// that was created or modified since its last close-for-write (IN_CREATE or IN_MODIFY
// with no later IN_CLOSE_WRITE) is still open for writing by someone. Unlike a read lease
// this works for files of any owner, but it knows only what happened since the watch
// began: a file that was already there then (or whose events were lost when the kernel's
// queue overflowed) is Unseen, and the channel waits a longer quiet time for it instead.
// A file renamed into the folder arrived whole.
//
// Worker only. One per worker run, begun before the run's first listing.
#pragma once

#include <map>
#include <string>

#include "ScannedFile.h"

namespace quillon {

class FolderWriters {
public:
    enum class State { Writing, Closed, Unseen };

    // Begins watching `folder` (with its trailing '/'). False, with the errno in Error(),
    // when it cannot be watched (inotify missing, its limits reached, no right to the
    // folder); every file is then Unseen.
    bool Watch(const std::string& folder);
    bool Watching() const { return fd_.Get() >= 0; }
    int Error() const { return error_; }

    // Takes the events that have come since the last call (never waits).
    void Update();
    // What the events say of the file `name` of the folder.
    State StateOf(const std::string& name) const;

private:
    std::string folder_;
    UniqueFd fd_;
    int error_ = 0;
    // Files with events since the watch began: true while open for writing.
    std::map<std::string, bool> writing_;
};

}  // namespace quillon
