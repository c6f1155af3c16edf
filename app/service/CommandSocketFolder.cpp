/*
 * Opens and checks the folders that can hold the command socket, and builds socket addresses
 * inside them. The constructor opens a folder with O_PATH, refusing a symbolic link in its place.
 * It keeps the descriptor only when the folder belongs to the effective user and neither group nor
 * others can write it, and otherwise stores the reason in error_. Address names the socket through
 * /proc/self/fd, so the path goes through the folder that was opened and checked.
 * CommandSocketFolders tries the runtime folder, then the executable's folder, and returns each
 * one that passes.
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

namespace quillon {

CommandSocketFolder::CommandSocketFolder(std::string path) : path_(std::move(path)) {
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
    const int fd = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error_ = "\"" + path_ + "\": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error_ = "\"" + path_ + "\": " + std::strerror(errno);
    } else if (info.st_uid != ::geteuid()) {
        error_ = "\"" + path_ + "\" belongs to another user";
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error_ = "\"" + path_ + "\" can be written by other users";
    } else {
        fd_ = fd;
        return;
    }
    ::close(fd);
}

CommandSocketFolder::~CommandSocketFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool CommandSocketFolder::Address(const std::string& name, sockaddr_un& address, socklen_t& length) const {
    if (fd_ < 0) return false;
    const std::string path = "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence >=; the memset above has already zeroed
    // it.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    // The length covers the family field, the path and its NUL.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

std::vector<std::unique_ptr<CommandSocketFolder>> CommandSocketFolders(std::string& error) {
    std::vector<std::string> candidates;
    // XDG_RUNTIME_DIR is used only when it is set to an absolute path; an empty or relative value
    // is skipped.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        candidates.emplace_back(runtime);
    candidates.push_back(ExePath());
    std::vector<std::unique_ptr<CommandSocketFolder>> usable;
    std::string why;
    for (const std::string& candidate : candidates) {
        auto folder = std::make_unique<CommandSocketFolder>(candidate);
        if (folder->IsOpen())
            usable.push_back(std::move(folder));
        else
            why += (why.empty() ? "" : "; ") + folder->Error();
    }
    // The error stays empty as soon as one folder is usable, even when another failed.
    error = usable.empty() ? "no folder that only this user can write holds the command socket (" + why + ")" : "";
    return usable;
}

}  // namespace quillon
