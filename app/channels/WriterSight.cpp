/*
 * Judges one file at a time: the check on its open descriptor decides when it answers Writer or
 * NoWriter, and only an Unknown answer falls back to the folder watch. Begin clears the blind
 * flags for each new run, so TakeBlindNotice says yes at most once per run.
 */
#include "WriterSight.h"

#include "WaitingFiles.h"

namespace quillon {

void WriterSight::Begin(const std::string& folder) {
    watch_.Watch(folder);
    blind_ = false;
    blindSaid_ = false;
}

WriterSight::Verdict WriterSight::Check(const std::string& name, int fd) {
    Verdict verdict;
    verdict.quietMs = WaitingFiles::kQuietMs;
    switch (CheckForWriter(fd)) {
        case WriterCheck::Writer:
            verdict.writing = true;
            return verdict;
        case WriterCheck::NoWriter:
            return verdict;
        case WriterCheck::Unknown:
            break;
    }
    watch_.Update();
    switch (watch_.StateOf(name)) {
        case FolderWriters::State::Writing:
            verdict.writing = true;
            break;
        case FolderWriters::State::Closed:
            break;
        case FolderWriters::State::Unseen:
            // An unseen name always gets the longer quiet time; it marks the run blind only when
            // the watch is not running at all.
            verdict.quietMs = kBlindQuietMs;
            if (!watch_.Watching()) blind_ = true;
            break;
    }
    return verdict;
}

bool WriterSight::TakeBlindNotice() {
    if (!blind_ || blindSaid_) return false;
    blindSaid_ = true;
    return true;
}

}  // namespace quillon
