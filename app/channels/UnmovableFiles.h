// UnmovableFiles: the move bookkeeping of one channel's worker. A file whose move to the
// processed folder failed for a reason other than its name is left alone until it
// changes (size or modification time), so that it is not read again at every pass.
// Worker only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class UnmovableFiles {
public:
    // Remembers `path` as it stands now (nothing when it has gone).
    void Remember(const std::string& path);
    // Whether `path` is remembered and has not changed since; a changed file is forgotten.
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
    static bool Read(const std::string& path, Stamp& stamp);

    std::map<std::string, Stamp> files_;
};
