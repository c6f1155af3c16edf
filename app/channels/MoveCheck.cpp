#include "MoveCheck.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace quillon {

std::string WhyFolderCannotTake(const std::string& folder, const struct stat& file) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return errno == ENOENT ? std::string("it does not exist") : std::string(strerror(errno));
    if (!S_ISDIR(info.st_mode)) return "it is not a folder";
    // The effective user's right to add a name (write and search), and a file system that
    // is not mounted read-only (EROFS).
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return strerror(errno);
    if (info.st_dev == file.st_dev) return {};  // a rename: no room needed
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) return strerror(errno);
    const unsigned long long unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    // Root may use the blocks kept back for it; others may not.
    const unsigned long long blocks = geteuid() == 0 ? space.f_bfree : space.f_bavail;
    const unsigned long long free = blocks * unit;
    const unsigned long long size = static_cast<unsigned long long>(file.st_size);
    const unsigned long long needed = unit != 0 ? (size + unit - 1) / unit * unit : size;
    if (needed > free)
        return "it has no room for a file of " + std::to_string(size) + " bytes (" + std::to_string(free) +
               " bytes free)";
    // statvfs says 0 inodes for file systems that do not count them.
    const unsigned long long inodes = geteuid() == 0 ? space.f_ffree : space.f_favail;
    if (space.f_files != 0 && inodes == 0) return "it has no free inode for another file";
    return {};
}

std::string WhyFileCannotLeave(const std::string& folder, const struct stat& file) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return strerror(errno);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return strerror(errno);
    // The sticky bit lets only the owner of a name (or of the folder) remove it. Root
    // passes; a service user without CAP_FOWNER must own one of the two.
    const uid_t user = geteuid();
    if ((info.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && info.st_uid != user)
        return "the folder is sticky and neither it nor the file belongs to this program's user";
    return {};
}

}  // namespace quillon
