/*
 * Finds a folder for the command socket that only the current user can write. It tries
 * XDG_RUNTIME_DIR first, only when that is an absolute path, and then ExePath(), and keeps the
 * chosen folder open as a descriptor. Address then forms socket paths as
 * /proc/self/fd/<fd>/<name>, so binding and connecting go through the folder that was checked and
 * do not look its path up again. If a candidate fails, its reason is appended to error_, joined by
 * "; ". Address returns false whenever fd_ is negative.
 */
#include "CommandSocketFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ExePath.h"

namespace {

// Opens `path` as a folder that only this user can write; -1 with `why` set otherwise.
int OpenPrivateFolder(const std::string& path, std::string& why) {
    // O_NOFOLLOW refuses a symbolic link at the path instead of following it. O_PATH gives a
    // handle that fstat and /proc/self/fd paths can use without read permission on the folder.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = "\"" + path + "\": " + std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why = "\"" + path + "\": " + std::strerror(errno);
    } else if (info.st_uid != ::geteuid()) {
        why = "\"" + path + "\" belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "\"" + path + "\" can be written by other users";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

CommandSocketFolder::CommandSocketFolder() {
    std::string candidates[2];
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        candidates[0] = runtime;
    candidates[1] = ExePath();
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        std::string why;
        fd_ = OpenPrivateFolder(candidate, why);
        if (fd_ >= 0) {
            path_ = candidate;
            error_.clear();
            return;
        }
        // Reasons pile up across both candidates, so the final message names every folder that was
        // refused and why.
        error_ += (error_.empty() ? "" : "; ") + why;
    }
    error_ = "no folder that only this user can write holds the command socket (" + error_ + ")";
}

CommandSocketFolder::~CommandSocketFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool CommandSocketFolder::Address(const std::string& name, sockaddr_un& address, socklen_t& length) const {
    if (fd_ < 0) return false;
    const std::string path = "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its terminating zero must fit in sun_path. A name that makes the path exactly
    // sizeof(sun_path) long is already refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The length counts the header up to sun_path, the path's bytes, and one terminating zero.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}
