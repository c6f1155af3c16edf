/*
 * Keeps a per-name map of writing state fed by a non-blocking inotify descriptor: Watch resets the
 * map and opens the watch, Update drains every pending event and folds each into the map, and
 * StateOf reads it. Lost events clear the map so every file is Unseen again; a lost watch also
 * closes the descriptor, which makes Update do nothing until Watch is called again.
 */
#include "FolderWriters.h"

#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quillon {

bool FolderWriters::Watch(const std::string& folder) {
    folder_ = folder;
    writing_.clear();
    fd_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (fd_.Get() < 0) {
        error_ = errno;
        return false;
    }
    constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                               IN_ONLYDIR | IN_EXCL_UNLINK;
    if (inotify_add_watch(fd_.Get(), folder.c_str(), kMask) < 0) {
        error_ = errno;
        // Closed so that Watching() reports false and Update returns at once.
        fd_ = UniqueFd();
        return false;
    }
    error_ = 0;
    return true;
}

void FolderWriters::Update() {
    if (fd_.Get() < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd_.Get(), buffer, sizeof buffer);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return;  // EAGAIN: nothing more for now
        }
        // Each record is a fixed header followed by event.len bytes of name, so the next record
        // starts sizeof event + event.len bytes further on.
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                writing_.clear();  // events were lost: nothing is known any more
                continue;
            }
            if ((event.mask & IN_IGNORED) != 0) {
                // The folder went (or was unmounted): the watch is over.
                writing_.clear();
                fd_ = UniqueFd();
                error_ = ENOENT;
                return;
            }
            // Events without a name concern the folder itself, and subfolders are not files of it.
            if (event.len == 0 || (event.mask & IN_ISDIR) != 0) continue;
            const std::string file(name);
            if ((event.mask & (IN_MOVED_FROM | IN_DELETE)) != 0) {
                writing_.erase(file);
            } else if ((event.mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                // A close after writing or a rename in makes the file Closed, whatever came before
                // it.
                writing_[file] = false;
            } else if ((event.mask & IN_CREATE) != 0) {
                // A hard link made into the folder is created without being opened: only a
                // new file with one name is open for writing.
                struct stat info {};
                const bool linked = lstat((folder_ + file).c_str(), &info) == 0 && info.st_nlink > 1;
                writing_[file] = !linked;
            } else if ((event.mask & IN_MODIFY) != 0) {
                writing_[file] = true;
            }
        }
    }
}

FolderWriters::State FolderWriters::StateOf(const std::string& name) const {
    const auto found = writing_.find(name);
    if (found == writing_.end()) return State::Unseen;
    return found->second ? State::Writing : State::Closed;
}

}  // namespace quillon
