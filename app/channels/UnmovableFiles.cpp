#include "UnmovableFiles.h"

#include <sys/stat.h>

void UnmovableFiles::Remember(const std::string& path) {
    Stamp stamp;
    if (Read(path, stamp)) files_[path] = stamp;
}

bool UnmovableFiles::LeftAlone(const std::string& path) {
    const auto found = files_.find(path);
    if (found == files_.end()) return false;
    Stamp now;
    if (Read(path, now) && now == found->second) return true;
    files_.erase(found);  // it changed: take it again
    return false;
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
