#include "FolderWatch.h"

#include <sys/stat.h>
#include <time.h>

bool FolderWatch::NeedsListing(const std::string& folder, bool filesWaiting) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        known_ = false;
        return true;
    }
    const int64_t modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (!filesWaiting && known_ && settled_ && info.st_dev == device_ && info.st_ino == inode_ &&
        modifiedNs == modifiedNs_)
        return false;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    known_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    modifiedNs_ = modifiedNs;
    settled_ = nowNs - modifiedNs >= kSettledNs;
    return true;
}
