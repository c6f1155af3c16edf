/*
 * Keeps each unmovable file under its path with its size and modification stamp. Remember records
 * it, and LeftAlone compares a fresh lstat stamp against it at each pass, dropping the entry on
 * any change. ForgetGone prunes the paths that no longer exist.
 */
#include "UnmovableFiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "TickCount.h"

namespace quillon {

bool UnmovableFiles::Remember(const std::string& path, bool retry) {
    Entry entry;
    if (!Read(path, entry.stamp)) return false;
    const auto found = files_.find(path);
    const bool first = found == files_.end();
    entry.retry = retry;
    entry.since = TickCount();
    // The pause doubles from the previous entry's, 1000, 2000, 4000 and so on, capped at 60000 ms;
    // a new entry starts at 1000.
    entry.pauseMs = first ? kFirstRetryMs : std::min(found->second.pauseMs * 2, kLongestRetryMs);
    files_[path] = entry;
    return first;
}

bool UnmovableFiles::LeftAlone(const std::string& path) {
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    Stamp now;
    // A failed lstat also counts as a change and forgets the entry.
    if (!Read(path, now) || !(now == found->second.stamp)) {
        files_.erase(found);  // it changed: take it again
        return false;
    }
    // Kept while it is retried, so that the next failure pauses longer.
    return !found->second.retry || TicksSince(TickCount(), found->second.since) < found->second.pauseMs;
}

void UnmovableFiles::ForgetGone() {
    std::erase_if(files_, [](const auto& item) {
        struct stat info {};
        return lstat(item.first.c_str(), &info) != 0;
    });
}

bool UnmovableFiles::Read(const std::string& path, Stamp& stamp) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    stamp.size = info.st_size;
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

}  // namespace quillon
