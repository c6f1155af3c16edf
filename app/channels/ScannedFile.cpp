#include "ScannedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>

namespace quillon {

namespace {

// A lease that another process breaks (by opening the file for writing while we hold it)
// sends this process SIGIO, whose default action ends it. Nothing here waits for that
// signal: the lease is only a question and is given back at once. Its default is
// replaced by "ignore" once, unless someone installed a handler.
void IgnoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

ScannedFileOpen OpenScannedFile(const std::string& path) {
    ScannedFileOpen result;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        // ELOOP: a symbolic link stands under the name now; ENXIO: a socket, or a device
        // without a driver.
        result.kind = errno == ENOENT                     ? ScannedFileOpen::Gone
                      : errno == ELOOP || errno == ENXIO ? ScannedFileOpen::NotRegular
                                                         : ScannedFileOpen::Failed;
        return result;
    }
    result.fd = UniqueFd(fd);
    if (fstat(fd, &result.info) != 0) {
        result.error = errno;
        return result;
    }
    if (S_ISREG(result.info.st_mode)) {
        result.kind = ScannedFileOpen::Opened;
    } else {
        result.kind = ScannedFileOpen::NotRegular;
        result.fd = UniqueFd();
    }
    return result;
}

bool NamesOpenFile(const std::string& path, int fd) {
    struct stat named {}, open {};
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

WriterCheck CheckForWriter(int fd) {
    IgnoreLeaseBreakSignal();
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return WriterCheck::NoWriter;
    }
    // EAGAIN: the file is open for writing. EACCES (not the owner, no CAP_LEASE) and
    // EINVAL (no leases here) tell nothing.
    return errno == EAGAIN ? WriterCheck::Writer : WriterCheck::Unknown;
}

}  // namespace quillon
