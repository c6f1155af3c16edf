// Opening a file of a scanned folder so that nothing can block or redirect the read: only
// a regular file is taken, never through a symbolic link, and the open itself cannot wait
// (a FIFO swapped in between listing and opening would block a plain open for good).
#pragma once

#include <sys/stat.h>

#include <string>

namespace quillon {

// An open file descriptor, closed when the object goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

struct ScannedFileOpen {
    enum Kind {
        Opened,      // `fd` is a regular file, `info` its fstat
        Gone,        // it no longer exists: not ours any more
        NotRegular,  // a link, FIFO, socket, device or folder now stands under the name
        Failed,      // any other reason, in `error` (an errno)
    };
    Kind kind = Failed;
    UniqueFd fd;  // open only when Opened
    struct stat info {};
    int error = 0;
};

// Opens `path` read-only with O_NOFOLLOW | O_NONBLOCK and checks with fstat that it is a
// regular file.
ScannedFileOpen OpenScannedFile(const std::string& path);

// Whether `path` (not followed when it is a link) names the open file `fd`: false when
// the name now stands for another file, or for none.
bool NamesOpenFile(const std::string& path, int fd);

// Whether some process holds the open file `fd` open for writing, asked of the kernel with
// a read lease (which it refuses while a writer has the file open). The lease is given
// back at once. Unknown where the program may not take leases (another user's file
// without CAP_LEASE, a file system without them).
enum class WriterCheck { NoWriter, Writer, Unknown };
WriterCheck CheckForWriter(int fd);

}  // namespace quillon
