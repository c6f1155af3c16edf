/*
 * Records a channel's progress for readers on other threads. Counts live in relaxed atomics and
 * are bumped without a lock, while the current path, last error and times sit under mutex_.
 * BeginFile sets Loading with the path, and FileDone or FileFailed clears it and returns to
 * Scanning. Read takes the counts before the lock, so its numbers and texts may come from slightly
 * different moments.
 */
#include "ChannelCounters.h"

#include <ctime>

namespace quillon {

void ChannelCounters::BeginFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    file_ = path;
    activity_.store(Activity::Loading, std::memory_order_relaxed);
}

void ChannelCounters::FileDone() {
    files_.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    file_.clear();
    lastFileTime_ = std::time(nullptr);
    activity_.store(Activity::Scanning, std::memory_order_relaxed);
}

void ChannelCounters::FileFailed(const std::string& reason) {
    failedFiles_.fetch_add(1, std::memory_order_relaxed);
    // Called before the lock is taken, because Error locks mutex_ itself and std::mutex is not
    // recursive.
    Error(reason);
    std::lock_guard lock(mutex_);
    file_.clear();
    activity_.store(Activity::Scanning, std::memory_order_relaxed);
}

void ChannelCounters::Error(const std::string& text) {
    std::lock_guard lock(mutex_);
    lastError_ = text;
    lastErrorTime_ = std::time(nullptr);
}

ChannelCounters::Snapshot ChannelCounters::Read() const {
    Snapshot s;
    s.activity = activity_.load(std::memory_order_relaxed);
    s.files = files_.load(std::memory_order_relaxed);
    s.lines = lines_.load(std::memory_order_relaxed);
    s.rows = rows_.load(std::memory_order_relaxed);
    s.refusedRows = refusedRows_.load(std::memory_order_relaxed);
    s.failedFiles = failedFiles_.load(std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    s.file = file_;
    s.lastError = lastError_;
    s.lastErrorTime = lastErrorTime_;
    s.lastFileTime = lastFileTime_;
    return s;
}

}  // namespace quillon
