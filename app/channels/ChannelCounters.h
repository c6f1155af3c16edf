// What a channel has done since it was made, for `quillon --status`, the metrics and the
// service manager's status line. The worker writes (one relaxed atomic add per line or
// row, a short lock per file); any thread reads a snapshot.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quillon {

class ChannelCounters {
public:
    // What the worker is doing. A channel that does not run is "stopped" (or "disabled"):
    // that the status tells from the channel itself.
    enum class Activity { Idle, Scanning, Loading, Retrying };

    struct Snapshot {
        Activity activity = Activity::Idle;
        std::string file;  // Loading: the file's path
        uint64_t files = 0;        // files loaded and moved on
        uint64_t lines = 0;        // lines run through the rule
        uint64_t rows = 0;         // rows saved (in a file's transaction: once it is committed)
        uint64_t refusedRows = 0;  // rows SaveResult was refused (the row check or the repository)
        uint64_t failedFiles = 0;
        std::string lastError;     // empty: none yet
        int64_t lastErrorTime = 0;  // seconds since the epoch
        int64_t lastFileTime = 0;   // when the last file was done; 0: none yet
    };

    void SetActivity(Activity activity) { activity_.store(activity, std::memory_order_relaxed); }
    // Worker: a file is being loaded.
    void BeginFile(const std::string& path);
    // Worker: the file begun is done and moved on.
    void FileDone();
    // Worker: the file begun failed for `reason`.
    void FileFailed(const std::string& reason);
    // An error that is not a file's (a failed start, say).
    void Error(const std::string& text);
    void LineRun() { lines_.fetch_add(1, std::memory_order_relaxed); }
    void RowsSaved(uint64_t count) { rows_.fetch_add(count, std::memory_order_relaxed); }
    void RowsRefused(uint64_t count) { refusedRows_.fetch_add(count, std::memory_order_relaxed); }

    Snapshot Read() const;

private:
    std::atomic<Activity> activity_{Activity::Idle};
    std::atomic<uint64_t> files_{0}, lines_{0}, rows_{0}, refusedRows_{0}, failedFiles_{0};
    mutable std::mutex mutex_;  // guards what follows
    std::string file_;
    std::string lastError_;
    int64_t lastErrorTime_ = 0;
    int64_t lastFileTime_ = 0;
};

}  // namespace quillon
