/*
 * Builds a ledger entry for the open file from its fstat, its whole-file SHA-256 and the name it
 * will carry in the processed folder, then asks the ledger whether it holds that entry.
 * MoveLoadedFile moves a held file with an "already loaded" text naming when it was loaded.
 */
#include "FileLedgerStep.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "FileDigest.h"
#include "LocalTime.h"

namespace quillon {

namespace {

// The text after the last '/', or the whole path when there is none: "in/a.csv" gives "a.csv".
std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LedgerCheck CheckLedger(const LoadLedger& ledger, const ProcessedMove& move) {
    LedgerCheck check;
    struct stat info {};
    // A failed fstat keeps its errno and skips the digest; either failure makes the check
    // Unreadable, with strerror of that errno.
    int error = fstat(move.fd, &info) == 0 ? 0 : errno;
    std::optional<std::string> digest;
    if (error == 0) digest = Sha256OfFile(move.fd, error);
    if (!digest) {
        check.kind = LedgerCheck::Unreadable;
        check.error = "File \"" + move.path + "\" cannot be read: " + strerror(error);
        return check;
    }
    // The name it keeps in the processed folder: with a claim folder the file is read from
    // elsewhere, but it is known by its own name.
    check.entry = LedgerEntry::Of(BaseName(move.target), info, *digest);
    // Each lookup kind maps to one check kind; a failed lookup becomes Unanswered and carries the
    // ledger's error.
    const LoadLedger::Lookup lookup = ledger.Find(check.entry);
    switch (lookup.kind) {
        case LoadLedger::Lookup::NotLoaded:
            check.kind = LedgerCheck::NotLoaded;
            break;
        case LoadLedger::Lookup::Loaded:
            check.kind = LedgerCheck::Loaded;
            check.loadedAt = lookup.loadedAt;
            break;
        case LoadLedger::Lookup::Failed:
            check.kind = LedgerCheck::Unanswered;
            check.error = lookup.error;
            break;
    }
    return check;
}

bool MoveLoadedFile(ChannelWork& work, ChannelClaims* claims, ProcessedMove& move, const LedgerEntry& entry,
                    std::string loadedAt) {
    // With no time given, the ledger's time is used when it holds the entry with a time; otherwise
    // it falls back to the local time now.
    if (loadedAt.empty()) {
        const LoadLedger::Lookup lookup = work.ledger->Find(entry);
        loadedAt = lookup.kind == LoadLedger::Lookup::Loaded && !lookup.loadedAt.empty() ? lookup.loadedAt
                                                                                          : LocalTimeNow();
    }
    return MoveToProcessedFolder(work, claims, move, LoadLedger::AlreadyLoadedText(move.path, loadedAt));
}

}  // namespace quillon
