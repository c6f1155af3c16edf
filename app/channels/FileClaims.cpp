/*
 * Claims files for one loader by renaming them from the scanned folder into
 * <scanned>/<kClaimsFolder>/<owner>/ without replacing anything, and puts them back by moving them
 * out again. A heartbeat file in that folder is touched by a ClaimHeartbeat thread; Touch remakes
 * the folder when it has vanished and reports Recreated. Take and Release move single files.
 * ReturnAll empties a folder back into the scanned folder and serves TakeBackOwn, Vacate and
 * TakeBackGone. TakeBackGone renames another owner's folder into this one once its heartbeat is
 * older than the gone age, then returns that folder's files.
 */
#include "FileClaims.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QCryptographicHash>

#include "ProcessedFileMove.h"
#include "ScannedFile.h"

namespace quillon {

namespace {

// rename(2) that never replaces `to`: 0 or an errno. Where the file system has no
// no-replace rename, `to` is checked first; only the loader's own claims go there.
int RenameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the rename fail with EEXIST when `to` exists; only EINVAL or ENOSYS,
    // the flag being unsupported, lead to the check-then-rename path below.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}


std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ClaimHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // gethostname gets one byte less than the buffer, so the name stays terminated even when cut
    // short; a failed or empty name becomes "localhost".
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string host = name;
    // Every character other than a letter, a digit, '.', '_' or '-' becomes '_', so "my host"
    // gives "my_host" for use in a folder name.
    for (char& c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            c = '_';
    return host;
}

std::string InstanceId(const std::string& home) {
    char resolved[PATH_MAX];
    const std::string canonical = realpath(home.c_str(), resolved) != nullptr ? std::string(resolved) : home;
    // The user id and the canonical home path decide the id, so two spellings of one folder give
    // the same id; 728 keeps the first 16 hex digits of the SHA-256 digest.
    const std::string identity = std::to_string(getuid()) + "\n" + canonical;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(identity), QCryptographicHash::Sha256).toHex();
    return digest.left(16).toStdString();
}

ClaimFolder::ClaimFolder(std::string scannedFolder, std::string owner, std::chrono::milliseconds goneAfter)
    : scanned_(std::move(scannedFolder)), owner_(std::move(owner)), goneAfter_(goneAfter) {
    if (scanned_.empty() || scanned_.back() != '/') scanned_ += '/';
    claims_ = scanned_ + kClaimsFolder + "/";
    path_ = claims_ + owner_ + "/";
}

int ClaimFolder::MakeFolder(const std::string& path) const {
    // A new folder starts at 0700 and then takes the scanned folder's mode masked with 03777,
    // which drops setuid; an existing entry is accepted only when lstat shows a folder rather than
    // a link.
    if (mkdir(path.c_str(), 0700) == 0) {
        // The scanned folder's permissions: whoever may take its files may take these.
        struct stat scanned {};
        if (stat(scanned_.c_str(), &scanned) == 0) chmod(path.c_str(), scanned.st_mode & 03777);
        return 0;
    }
    if (errno != EEXIST) return errno;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

Status ClaimFolder::Open() {
    for (const std::string& folder : {claims_, path_}) {
        if (const int e = MakeFolder(folder); e != 0)
            return Status::Failure(Status::Kind::Failed,
                                   "Claim folder \"" + folder + "\" cannot be made: " + strerror(e));
    }
    // The first heartbeat is written at once, so other loaders judge the new folder by a beat and
    // not by the folder's own time.
    if (Touch() == TouchResult::Failed)
        return Status::Failure(Status::Kind::Failed, "Heartbeat \"" + path_ + kHeartbeat + "\" cannot be written");
    return Status();
}

ClaimFolder::TouchResult ClaimFolder::Touch() {
    const std::string heartbeat = path_ + kHeartbeat;
    TouchResult result = TouchResult::Touched;
    // O_NOFOLLOW makes the open fail when the heartbeat name is a symbolic link; futimens with
    // null sets both of its times to now.
    int fd = open(heartbeat.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ENOENT) {
        // The folder is gone: another loader took it over, taking this one for gone.
        if (MakeFolder(claims_) != 0 || MakeFolder(path_) != 0) return TouchResult::Failed;
        result = TouchResult::Recreated;
        fd = open(heartbeat.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0) return TouchResult::Failed;
    const bool touched = futimens(fd, nullptr) == 0;
    close(fd);
    return touched ? result : TouchResult::Failed;
}

ClaimFolder::Claim ClaimFolder::Take(const std::string& name, int openFd) {
    Claim claim;
    // The heartbeat's name and any name holding a slash are refused, so only a direct entry of the
    // scanned folder can be claimed.
    if (name.empty() || name == kHeartbeat || name.find('/') != std::string::npos) {
        claim.error = "the name \"" + name + "\" cannot be claimed";
        return claim;
    }
    const std::string from = scanned_ + name;
    const std::string to = path_ + name;
    int error = RenameNoReplace(from, to);
    // ENOENT while the source still exists points to a missing destination folder, so both levels
    // are remade and the rename is tried once more.
    if (error == ENOENT && Exists(from)) {
        // Our own folder is missing (taken over while this loader looked gone).
        if (MakeFolder(claims_) == 0 && MakeFolder(path_) == 0) error = RenameNoReplace(from, to);
    }
    switch (error) {
        case 0:
            claim.kind = Claim::Claimed;
            claim.path = to;
            // The claimed path must still be the file the caller opened; if it was replaced before
            // the rename, the claim is given back and becomes Lost, or becomes Failed with its
            // path kept when the release fails.
            if (openFd >= 0 && !NamesOpenFile(to, openFd)) {
                const Status released = Release(to);
                claim.kind = released.Ok() ? Claim::Lost : Claim::Failed;
                if (released.Ok()) claim.path.clear();  // still claimed otherwise: the caller must know where
                claim.error = released.text;
            }
            break;
        case ENOENT:
            claim.kind = Claim::Lost;
            break;
        case EEXIST:
        case ENOTEMPTY:
            claim.kind = Claim::Busy;
            break;
        default:
            claim.error = "\"" + from + "\" cannot be claimed: " + strerror(error);
    }
    return claim;
}

Status ClaimFolder::Release(const std::string& claimedPath) {
    // Goes back under its own name or a free numbered one; only a Failed move is an error.
    const MoveOutcome move = MoveWithoutReplacing(claimedPath, ShownPath(claimedPath));
    if (move.kind != MoveOutcome::Failed) return Status();
    return Status::Failure(Status::Kind::Failed, "Claimed file \"" + claimedPath + "\" cannot be put back: " + move.error);
}

std::string ClaimFolder::ShownPath(const std::string& claimedPath) const { return scanned_ + BaseName(claimedPath); }

// keep true spares this loader's own heartbeat and folder; nested folders, taken over from gone
// loaders, are always emptied and removed.
void ClaimFolder::ReturnAll(const std::string& folder, bool keep, Returned& returned) {
    for (const std::string& name : Entries(folder)) {
        const std::string path = folder + name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            ReturnAll(path + "/", false, returned);  // a gone loader's folder this one took over
            continue;
        }
        if (name == kHeartbeat) {
            if (!keep) unlink(path.c_str());
            continue;
        }
        const std::string back = scanned_ + name;
        // Moved lists the name, MovedRenamed lists the new name with a message, and Failed only
        // adds a message and leaves the file in the claim folder.
        const MoveOutcome move = MoveWithoutReplacing(path, back);
        switch (move.kind) {
            case MoveOutcome::Moved:
                returned.names.push_back(name);
                break;
            case MoveOutcome::MovedRenamed:
                returned.names.push_back(BaseName(move.target));
                returned.messages.push_back("Claimed file \"" + path + "\" was put back as \"" + move.target +
                                            "\": a file of its name had arrived meanwhile");
                break;
            case MoveOutcome::Failed:
                returned.messages.push_back("Claimed file \"" + path + "\" cannot be put back into \"" + scanned_ +
                                            "\": " + move.error);
                break;
        }
    }
    // ENOENT means the folder is already gone and is not reported.
    if (!keep && rmdir(folder.c_str()) != 0 && errno != ENOENT)
        returned.messages.push_back("Claim folder \"" + folder + "\" cannot be removed: " + strerror(errno));
}

ClaimFolder::Returned ClaimFolder::TakeBackOwn() {
    Returned returned;
    ReturnAll(path_, true, returned);
    return returned;
}

ClaimFolder::Returned ClaimFolder::Vacate() {
    Returned returned;
    ReturnAll(path_, false, returned);
    // Another loader's folder may be in it: then it stays, and so does nothing else.
    rmdir(claims_.c_str());
    return returned;
}

ClaimFolder::Returned ClaimFolder::TakeBackGone() {
    Returned returned;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    for (const std::string& other : Entries(claims_)) {
        if (other == owner_) continue;
        const std::string folder = claims_ + other;
        struct stat info {};
        // A loader that died before its first heartbeat is judged by its folder.
        if (lstat((folder + "/" + kHeartbeat).c_str(), &info) != 0 &&
            (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)))
            continue;
        // With no heartbeat file, info holds the folder's own lstat, so its mtime stands in for
        // the last beat; with a 300 s gone age, a beat 299 s old is skipped.
        const auto beatMs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (nowMs - beatMs < goneAfter_.count()) continue;
        // This loader's folder must exist to receive the taken folder; when it cannot be made, the
        // look ends with what has been returned so far.
        if (MakeFolder(claims_) != 0 || MakeFolder(path_) != 0) return returned;
        // One rename takes the whole folder: of two takers, one finds it gone.
        std::string taken = path_ + ".taken-" + other;
        int error = RenameNoReplace(folder, taken);
        // When .taken-<other> is in use, the names -2, -3 and so on up to -999 are tried.
        for (int n = 2; (error == EEXIST || error == ENOTEMPTY || error == ENOTDIR) && n < 1000; ++n) {
            taken = path_ + ".taken-" + other + "-" + std::to_string(n);
            error = RenameNoReplace(folder, taken);
        }
        // ENOENT: another loader renamed the folder first, so it is left to that loader.
        if (error == ENOENT) continue;
        if (error != 0) {
            returned.messages.push_back("Claims of gone loader \"" + other + "\" cannot be taken over: " +
                                        strerror(error));
            continue;
        }
        ReturnAll(taken + "/", false, returned);
    }
    return returned;
}

ClaimHeartbeat::ClaimHeartbeat(ClaimFolder& folder, std::chrono::milliseconds every)
    : ClaimHeartbeat([&folder] { return folder.Touch() == ClaimFolder::TouchResult::Recreated; }, every) {}

ClaimHeartbeat::ClaimHeartbeat(std::function<bool()> touch, std::chrono::milliseconds every)
    : touch_(std::move(touch)), every_(every), thread_([this] {
          std::unique_lock lock(mutex_);
          while (!wake_.wait_for(lock, every_, [this] { return stop_; }))
              if (touch_()) takenOver_ = true;
      }) {}

// stop_ is set under the mutex before the notify, so the waiting thread cannot miss it; join waits
// for a touch in progress to end.
ClaimHeartbeat::~ClaimHeartbeat() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

}  // namespace quillon
