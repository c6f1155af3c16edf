#include "ProcessedFileMove.h"

#include <errno.h>
#include <limits.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ScannedFile.h"

namespace quillon {

namespace {

std::string ErrorText(int error) { return strerror(error); }

// Whether `path` (not followed) names the file of `info`.
bool NamesFile(const std::string& path, const struct stat& info) {
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// Copies the open file `in` (from its start) into a new file `target` (never an existing
// one); the errno on failure.
int CopyToNewFile(int in, const struct stat& info, const std::string& target) {
    // The copy belongs to whoever runs the program (root for a service): it must not keep
    // a setuid, setgid or sticky bit.
    const mode_t mode = info.st_mode & 0777;
    if (lseek(in, 0, SEEK_SET) != 0) return errno;
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) return errno;
    char buffer[1 << 16];
    int error = 0;
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            done += put;
        }
        if (error != 0) break;
    }
    // The source's permission bits (the umask made no difference to a rename either) and
    // its modification time.
    if (error == 0 && fchmod(out, mode) != 0) error = errno;
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (error == 0 && futimens(out, times) != 0) error = errno;
    if (error == 0 && fsync(out) != 0) error = errno;
    close(out);
    if (error != 0) unlink(target.c_str());
    return error;
}

// One attempt at `target`: 0, EEXIST, or another errno. `kept` is set when the source
// name was left because it no longer names the file that was read.
int MoveOnce(const std::string& source, int fd, const struct stat& info, const std::string& target, bool& kept) {
    // Renaming moves whatever the name holds: only while it holds the file that was read.
    // Otherwise what was read is copied from the descriptor, and whatever stands under the
    // name now (somebody else's) is left. What a name holds can change between this look
    // and the rename; that moment is checked after it.
    if (NamesFile(source, info)) {
        if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            if (NamesFile(target, info)) return 0;
            // Something else was swapped in at that moment: give it its name back.
            renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, source.c_str(), RENAME_NOREPLACE);
        } else {
            const int error = errno;
            if (error == EINVAL || error == ENOSYS) {
                // File systems without the no-replace rename: a hard link never replaces either.
                if (link(source.c_str(), target.c_str()) == 0) {
                    if (NamesFile(target, info)) {
                        if (NamesFile(source, info)) unlink(source.c_str());
                        return 0;
                    }
                    unlink(target.c_str());
                } else if (errno != EXDEV) {
                    return errno;
                }
            } else if (error != EXDEV) {
                return error;
            }
        }
    }
    const int error = CopyToNewFile(fd, info, target);
    if (error != 0) return error;
    // The copy is the file that was read. Its name is removed only while it still names
    // that file.
    if (!NamesFile(source, info)) {
        kept = true;
        return 0;
    }
    if (unlink(source.c_str()) != 0) {
        // Both copies exist now; keep the source, which is the one that will be retried.
        const int unlinked = errno;
        unlink(target.c_str());
        return unlinked;
    }
    return 0;
}

}  // namespace

std::string NumberedName(const std::string& path, int n, size_t nameMax) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // no extension (".profile" is a name)
    const std::string number = " (" + std::to_string(n) + ")";
    std::string base = path.substr(nameStart, dot - nameStart);
    std::string extension = path.substr(dot);
    if (base.size() + number.size() + extension.size() > nameMax) {
        // Too long for the file system: the base name gives way, and the extension too
        // when even that is not enough. Never cut inside a UTF-8 character.
        const auto cut = [](std::string& text, size_t keep) {
            while (keep > 0 && keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
            text.resize(std::min(keep, text.size()));
        };
        const size_t room = nameMax > number.size() ? nameMax - number.size() : 0;
        if (extension.size() < room) {
            cut(base, room - extension.size());
        } else {
            base += extension;
            extension.clear();
            cut(base, room);
        }
    }
    return path.substr(0, nameStart) + base + number + extension;
}

MoveOutcome MoveWithoutReplacing(const std::string& source, int sourceFd, const std::string& target,
                                 const std::function<bool(const std::string&)>& alsoTaken) {
    MoveOutcome outcome;
    struct stat info {};
    if (fstat(sourceFd, &info) != 0) {
        outcome.error = ErrorText(errno);
        return outcome;
    }
    if (!S_ISREG(info.st_mode)) {
        outcome.error = ErrorText(EINVAL);
        return outcome;
    }
    const auto attempt = [&](const std::string& candidate) {
        return alsoTaken && alsoTaken(candidate) ? EEXIST
                                                 : MoveOnce(source, sourceFd, info, candidate, outcome.sourceKept);
    };
    int error = attempt(target);
    if (error == 0) {
        outcome.kind = MoveOutcome::Moved;
        outcome.target = target;
        return outcome;
    }
    const size_t slash = target.rfind('/');
    const long limit = pathconf(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(), _PC_NAME_MAX);
    const size_t nameMax = limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
    for (int n = 2; error == EEXIST && n < 100000; ++n) {
        const std::string candidate = NumberedName(target, n, nameMax);
        error = attempt(candidate);
        if (error == 0) {
            outcome.kind = MoveOutcome::MovedRenamed;
            outcome.target = candidate;
            return outcome;
        }
    }
    outcome.error = ErrorText(error);
    return outcome;
}

MoveOutcome MoveWithoutReplacing(const std::string& source, const std::string& target,
                                 const std::function<bool(const std::string&)>& alsoTaken) {
    const ScannedFileOpen file = OpenScannedFile(source);
    if (file.kind != ScannedFileOpen::Opened) {
        MoveOutcome outcome;
        outcome.error = ErrorText(file.kind == ScannedFileOpen::NotRegular ? EINVAL : file.error);
        return outcome;
    }
    return MoveWithoutReplacing(source, file.fd.Get(), target, alsoTaken);
}

}  // namespace quillon
