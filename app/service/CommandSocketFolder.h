// The folders that hold the instance's command socket and its lock.
//
// Only a folder that nobody but this process's user can write is used: another local user
// who could create entries there could take the instance's name first (the service would
// refuse to start) or stand in for it (and be handed its "Exit"). The candidates are
// $XDG_RUNTIME_DIR and the data folder (ExePath()), in this order; a candidate is used when
// it is a real folder (no symbolic link) owned by the effective user, with no write bit for
// group or others. It is opened once and used through its descriptor, so a folder swapped
// after the check is never the one used.
//
// Socket addresses hold at most 107 bytes, which a deep folder can exceed: the socket is
// named through the descriptor ("/proc/self/fd/N/<name>"), whatever the folder's length.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon {

class CommandSocketFolder {
public:
    // Opens `path` when it passes the check; Error() says why it did not.
    explicit CommandSocketFolder(std::string path);
    ~CommandSocketFolder();
    CommandSocketFolder(const CommandSocketFolder&) = delete;
    CommandSocketFolder& operator=(const CommandSocketFolder&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The folder's path, for messages, and that of its entry `name`.
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const {
        return path_ + (!path_.empty() && path_.back() == '/' ? "" : "/") + name;
    }
    // Why the folder cannot be used (empty when it is open).
    const std::string& Error() const { return error_; }

    // The address of the entry `name` of this folder; false when it does not fit.
    bool Address(const std::string& name, sockaddr_un& address, socklen_t& length) const;

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};

// The candidates that pass the check, in order. Empty with `error` saying why each failed.
std::vector<std::unique_ptr<CommandSocketFolder>> CommandSocketFolders(std::string& error);

}  // namespace quillon
