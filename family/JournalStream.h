// Whether a descriptor is the systemd journal's stream. The service manager names the
// stream it connected in JOURNAL_STREAM as "<device>:<inode>"; output that still goes
// there (not redirected further by the program's caller) may carry a syslog priority
// prefix such as "<3>", which the journal takes as the line's priority.
#pragma once

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

inline bool IsJournalStream(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) return false;
    uintmax_t device = 0, inode = 0;
    if (std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX, &device, &inode) != 2) return false;
    struct stat info {};
    return ::fstat(fd, &info) == 0 && static_cast<uintmax_t>(info.st_dev) == device &&
           static_cast<uintmax_t>(info.st_ino) == inode;
}

// Syslog priorities as the journal reads them from a line's "<N>" prefix.
inline constexpr int kJournalError = 3;
inline constexpr int kJournalWarning = 4;
inline constexpr int kJournalInfo = 6;
