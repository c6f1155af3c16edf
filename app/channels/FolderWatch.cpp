/*
 * Skips a listing only when nothing waits, the folder is still the same device and inode with the
 * same modification and change times, and the previous listing was settled.
 */
#include "FolderWatch.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace quillon {

bool FolderWatch::NeedsListing(const std::string& folder, bool filesWaiting) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        known_ = false;
        return true;
    }
    const auto ns = [](const timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec; };
    const int64_t modifiedNs = ns(info.st_mtim), changedNs = ns(info.st_ctim);
    if (!filesWaiting && known_ && settled_ && info.st_dev == device_ && info.st_ino == inode_ &&
        modifiedNs == modifiedNs_ && changedNs == changedNs_)
        return false;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    known_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    modifiedNs_ = modifiedNs;
    changedNs_ = changedNs;
    // Example: a change 1 s before this listing leaves settled_ false, so the next pass lists
    // again even with equal times.
    settled_ = nowNs - std::max(modifiedNs, changedNs) >= kSettledNs;
    return true;
}

}  // namespace quillon
