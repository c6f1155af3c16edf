/*
 * Moves a failed file into <failed folder>/<description>/ and writes a .reason text beside it.
 * MoveFailedFile checks the description, the folder setting and that the path still names the open
 * file. It then makes both folder levels and moves the file without replacing anything. Last, it
 * writes the reason built by FailureReasonText. Every return fills monitorText, through notMoved
 * when the file stays where it is.
 */
#include "FailedFileMove.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "LogFileName.h"
#include "MessageLine.h"
#include "ProcessedFileMove.h"
#include "LocalTime.h"
#include "ScannedFile.h"

namespace quillon {

namespace {

// `path` as a folder, made when missing (its parent must exist). An errno, 0 on success.
int MakeFolder(const std::string& path) {
    // EEXIST counts as success only when the existing entry is a folder; stat follows a link, so a
    // link to a folder passes too.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) return errno;
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    }
    return errno;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Writes `text` into the new file `path`, never over an existing one. An errno, 0 on success.
int WriteNewFile(const std::string& path, const std::string& text) {
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing .reason is
    // never overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    // Loops until every byte is written: a short write advances done, EINTR retries, and any other
    // error ends the loop.
    for (size_t done = 0; done < text.size() && error == 0;) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        done += static_cast<size_t>(put);
    }
    // A close error is only kept when nothing failed before it, so the first error is the one
    // reported.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    // A half-written reason would mislead more than a missing one.
    if (error != 0) unlink(path.c_str());
    return error;
}

}  // namespace

std::string FailureReasonText(const std::string& time, const std::string& description, const FailedFile& file) {
    std::string text = "Time: " + time + "\n";
    text += "Channel: " + OneLine(description) + "\n";
    text += "File: " + OneLine(file.shownPath.empty() ? file.path : file.shownPath) + "\n";
    if (file.lineNumber > 0) {
        text += "Line number: " + std::to_string(file.lineNumber) + "\n";
        // Shortened and escaped as the monitor shows it: one line of the file per line here.
        text += "Line: " + OneLine(EchoedLine(file.line)) + "\n";
    }
    text += "Reason: " + OneLine(file.reason) + "\n";
    return text;
}

FailedMove MoveFailedFile(const std::string& failedFolder, const std::string& description, const FailedFile& file) {
    FailedMove result;
    const std::string shown = file.shownPath.empty() ? file.path : file.shownPath;
    // Each early return goes through here, so the monitor line names the file, the folder, the
    // move error and the file's own reason.
    const auto notMoved = [&](const std::string& error) {
        result.error = error;
        result.monitorText = "File \"" + shown + "\" failed and could not be moved to the failed folder \"" +
                             failedFolder + "\": " + error + ". Why it failed: " + file.reason;
        return result;
    };
    // The description names a folder, as it names the channel's log file.
    if (!CanNameLogFile(description)) return notMoved("the channel description \"" + description + "\" cannot name a folder");
    if (failedFolder.empty()) return notMoved("no failed folder is set");
    // Only checked when the file was opened; with fd -1 there is nothing to compare the path with.
    if (file.fd >= 0 && !NamesOpenFile(file.path, file.fd))
        return notMoved("\"" + file.path + "\" was replaced or removed while it was read");

    std::string folder = failedFolder;
    if (folder.back() != '/') folder += '/';
    // The failed folder first and then the channel's folder, since MakeFolder needs the parent to
    // exist.
    for (const std::string& level : {folder, folder + description + "/"}) {
        if (const int error = MakeFolder(level); error != 0)
            return notMoved("folder \"" + level + "\" cannot be made: " + strerror(error));
    }
    const std::string wanted = folder + description + "/" + BaseName(file.path);
    // A candidate name is passed over while its .reason file still exists, so a new file never
    // sits beside an old reason.
    const auto reasonThere = [](const std::string& candidate) { return Exists(candidate + ".reason"); };
    const MoveOutcome move = file.fd >= 0 ? MoveWithoutReplacing(file.path, file.fd, wanted, reasonThere)
                                          : MoveWithoutReplacing(file.path, wanted, reasonThere);
    if (move.kind == MoveOutcome::Failed) return notMoved(move.error);

    result.moved = true;
    result.target = move.target;
    result.monitorText = "File \"" + shown + "\" failed and was moved to \"" + move.target + "\": " + file.reason;
    const std::string reasonPath = move.target + ".reason";
    // The file has already moved, so a failed write only adds its error to the monitor line and
    // leaves moved true.
    if (const int error = WriteNewFile(reasonPath, FailureReasonText(LocalTimeNow(), description, file)); error != 0) {
        result.error = "\"" + reasonPath + "\" could not be written: " + strerror(error);
        result.monitorText += " (" + result.error + ")";
    }
    return result;
}

}  // namespace quillon
