// The load ledger's steps in one file's run of TChannelObj (LoadLedger.h): the lookup
// before the file is loaded, the entry inside its transaction, and the move of a file the
// ledger holds already.
//
// The digest is taken over the whole file before its transaction, from the open
// descriptor (the bytes the reader reads next, from the page cache by then): the lookup
// must come before the first row, so the digest cannot wait for the reader. A file that
// changes between the two reads is no concern here: a file is begun only once it has been
// quiet (WriterSight.h), and the ledger names the bytes that were complete then.
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "ChannelObj.h"
#include "FileDigest.h"
#include "LocalTime.h"

namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool TChannelObj::FoundInLedger(const std::string& path, int fd, const std::string& target, LedgerEntry& entry) {
    struct stat info {};
    int error = fstat(fd, &info) == 0 ? 0 : errno;
    std::optional<std::string> digest;
    if (error == 0) digest = Sha256OfFile(fd, error);
    if (!digest) throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(error));
    // The name it keeps in the processed folder: with a claim folder the file is read from
    // elsewhere, but it is known by its own name.
    entry = LedgerEntry::Of(BaseName(target), info, *digest);
    const LoadLedger::Lookup lookup = ledger_->Find(entry);
    switch (lookup.kind) {
        case LoadLedger::Lookup::NotLoaded:
            return false;
        case LoadLedger::Lookup::Loaded:
            MoveLoadedFile(path, fd, target, entry, lookup.loadedAt);
            return true;
        case LoadLedger::Lookup::Failed:
            break;
    }
    NoteSaveFailure();
    throw std::runtime_error(lookup.error);
}

bool TChannelObj::EnteredInLedger(const LedgerEntry& entry) {
    const LoadLedger::Recording recording = ledger_->Record(entry);
    switch (recording.kind) {
        case LoadLedger::Recording::Recorded:
            return true;
        case LoadLedger::Recording::AlreadyRecorded:
            return false;
        case LoadLedger::Recording::Failed:
            break;
    }
    NoteSaveFailure();
    throw std::runtime_error(recording.error);
}

void TChannelObj::MoveLoadedFile(const std::string& path, int fd, const std::string& target, const LedgerEntry& entry,
                                 std::string loadedAt) {
    if (loadedAt.empty()) {
        // Another loader's commit came first, a moment ago: its time when the ledger
        // gives it, now otherwise (the file is moved all the same).
        const LoadLedger::Lookup lookup = ledger_->Find(entry);
        loadedAt = lookup.kind == LoadLedger::Lookup::Loaded && !lookup.loadedAt.empty() ? lookup.loadedAt
                                                                                          : LocalTimeNow();
    }
    MoveProcessed(path, fd, target, LoadLedger::AlreadyLoadedText(path, loadedAt));
}
