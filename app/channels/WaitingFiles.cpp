/*
 * Tracks incomplete files pass by pass. Each pass stamps the entries it looks at through Seen,
 * which restarts a file's quiet clock whenever its size or modification time differs. EndPass
 * drops the entries the pass did not reach.
 */
#include "WaitingFiles.h"

#include "TickCount.h"

namespace quillon {

namespace {

int64_t ModifiedNs(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

void WaitingFiles::EndPass() {
    // Gone, taken, or no longer matching: nothing waits for them.
    std::erase_if(files_, [this](const auto& item) { return item.second.pass != pass_; });
}

WaitingFiles::Entry& WaitingFiles::Seen(const std::string& path, const struct stat& info, uint32_t tick) {
    const auto [found, added] = files_.try_emplace(path);
    Entry& entry = found->second;
    if (added || entry.size != info.st_size || entry.modifiedNs != ModifiedNs(info)) {
        entry.size = info.st_size;
        entry.modifiedNs = ModifiedNs(info);
        entry.since = tick;
    }
    entry.pass = pass_;
    return entry;
}

bool WaitingFiles::Quiet(const std::string& path, const struct stat& info, int64_t nowNs, uint32_t tick,
                         uint32_t quietMs) {
    // This is the wall-clock age of the stamp. With quietMs 1000, a file modified 3 s ago is quiet
    // at once. One stamped in the future gives a negative age and must wait on the tick.
    const bool oldStamp = nowNs - ModifiedNs(info) >= static_cast<int64_t>(quietMs) * 1000000;
    if (oldStamp || TicksSince(tick, Seen(path, info, tick).since) >= quietMs) {
        files_.erase(path);
        return true;
    }
    return false;
}

void WaitingFiles::Hold(const std::string& path, const struct stat& info, uint32_t tick) { Seen(path, info, tick); }

}  // namespace quillon
