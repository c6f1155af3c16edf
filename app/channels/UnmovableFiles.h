// UnmovableFiles: the move bookkeeping of one channel's worker. A file whose move to the
// processed folder failed for a reason other than its name is left alone until it
// changes (size or modification time), so that it is not read again at every pass.
// With the load ledger a loaded file is never loaded again, so a file remembered with
// `retry` is also taken again once a pause has passed (1 s, doubling at every failure
// up to 60 s): its move is tried again without loading it, and it ends in the processed
// folder once the cause has gone. Worker only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quillon {

class UnmovableFiles {
public:
    static constexpr uint32_t kFirstRetryMs = 1000;
    static constexpr uint32_t kLongestRetryMs = 60000;

    // Remembers `path` as it stands now (nothing when it has gone), with `retry` to be
    // taken again after a pause (longer than the last one when it was remembered
    // already). True when it was not remembered before: the first failure, worth saying.
    bool Remember(const std::string& path, bool retry = false);
    // Whether `path` is remembered, has not changed since and its retry (if any) is not
    // due; a changed file is forgotten.
    bool LeftAlone(const std::string& path);
    // Forgets the files that have gone: they are no reason to list the folder any more.
    void ForgetGone();
    bool Any() const { return !files_.empty(); }

private:
    struct Stamp {
        int64_t size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        bool retry = false;
        uint32_t since = 0;    // tick of the failure
        uint32_t pauseMs = 0;  // until the next try
    };
    static bool Read(const std::string& path, Stamp& stamp);

    std::map<std::string, Entry> files_;
};

}  // namespace quillon
