// The files of a scanned folder that are not complete yet. A file is taken only when its
// size and modification time have not changed for its quiet time (and no process holds
// it open for writing, which the channel asks the kernel or sees through inotify). A file
// whose modification time is that long in the past is quiet at once: it was written long
// ago or arrived whole by a rename. One stamped more recently, or in the future (another
// machine's clock), must keep its stamp through the quiet time of the worker's own
// watching. The quiet time is a second, and longer for a file whose writers cannot be
// seen (WriterCheck.h).
//
// Worker only. One per worker run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>

namespace quillon {

class WaitingFiles {
public:
    static constexpr uint32_t kQuietMs = 1000;

    // A pass begins; files not looked at again before EndPass are forgotten.
    void BeginPass() { ++pass_; }
    void EndPass();

    // True when `path`, whose fstat is `info`, has been quiet for `quietMs` and may be
    // taken; otherwise it is kept as waiting. `nowNs` is the wall clock (CLOCK_REALTIME)
    // in nanoseconds, `tick` the millisecond tick count.
    bool Quiet(const std::string& path, const struct stat& info, int64_t nowNs, uint32_t tick,
               uint32_t quietMs = kQuietMs);
    // `path` is quiet but a process holds it open for writing: it waits as well.
    void Hold(const std::string& path, const struct stat& info, uint32_t tick);

    // Some file waits to be complete.
    bool Any() const { return !files_.empty(); }

private:
    struct Entry {
        int64_t size = 0;
        int64_t modifiedNs = 0;
        uint32_t since = 0;  // tick from which this stamp was seen
        uint64_t pass = 0;   // the last pass that looked at it
    };
    Entry& Seen(const std::string& path, const struct stat& info, uint32_t tick);

    std::map<std::string, Entry> files_;
    uint64_t pass_ = 0;
};

}  // namespace quillon
