// The worker's side of TChannelObj: the scan loop, one pass over the scanned folder, and
// the checks a file passes before it is begun (complete, movable).
#include <time.h>

#include <algorithm>

#include "ChannelObj.h"
#include "FilePattern.h"
#include "MoveCheck.h"
#include "ScannedFile.h"
#include "TickCount.h"

void TChannelObj::ThreadExecute(WorkerThread::Worker& thread) {
    // No last-scan time is read from LOG_SCANNED_FILE before the first pass: nothing in
    // the scan cycle would use it and nothing writes that table. The table stays in the
    // schema for other programs of the family.
    waiting_ = WaitingFiles();
    folderWatch_ = FolderWatch();
    processedBlocked_ = false;
    scannedBlocked_ = false;
    // Watching begins before the first listing, so that a writer who opens a file from
    // now on is seen.
    writers_.Begin(settings_.ScannedLocation);
    // Before the first claim; the run leaves the claim folder however it ends.
    JoinClaims();
    struct ClaimsLeft {
        TChannelObj& channel;
        ~ClaimsLeft() { channel.LeaveClaims(); }
    } claimsLeft{*this};
    const uint32_t interval = static_cast<uint32_t>(std::max<int32_t>(settings_.ScanInterval, 0));
    // An idle worker sleeps until its next pass is due; a stop request wakes it at once.
    // The first pass comes one interval after the start.
    if (thread.WaitForTerminate(interval)) return;
    while (!thread.Terminated()) {
        const uint32_t started = TickCount();  // the interval runs from one pass's start to the next
        // The watch's events are taken at every pass, so that its queue never overflows
        // while leases tell the writers.
        writers_.Update();
        TakeBackGoneClaims();
        if (folderWatch_.NeedsListing(settings_.ScannedLocation, waiting_.Any() || unmovable_.Any() || processedBlocked_ ||
                                                                      scannedBlocked_ || claimBusy_ ||
                                                                      claimBlocked_))
            RunPass(thread);
        const uint32_t spent = TicksSince(TickCount(), started);
        // At least a short pause after every pass, as with an interval of 0.
        thread.WaitForTerminate(std::max(spent < interval ? interval - spent : 0, kPassPauseMs));
    }
}

void TChannelObj::RunPass(WorkerThread::Worker& thread) {
    const std::string pattern = ChannelFilePattern(settings_.FileNameStartsWith, settings_.FileNameEndsWith, settings_.FileExt);
    waiting_.BeginPass();
    claimBusy_ = false;
    counters_.SetActivity(ChannelCounters::Activity::Scanning);
    for (const std::string& name : MatchingFiles(settings_.ScannedLocation, pattern)) {
        // After a stop the rest of the pass is skipped: the connections go once the
        // worker has ended, and no file is started that could not be finished.
        if (thread.Terminated()) return;
        const std::string path = settings_.ScannedLocation + name;
        if (unmovable_.LeftAlone(path)) continue;  // its move failed; it has not changed since
        ScannedFileOpen file = OpenScannedFile(path);
        // Gone since the listing (it is not ours any more), or something other than a
        // regular file stands under its name now: not taken, nothing said.
        if (file.kind == ScannedFileOpen::Gone || file.kind == ScannedFileOpen::NotRegular) continue;
        // Still being written: left for a later pass, nothing said.
        if (file.kind == ScannedFileOpen::Opened && !Complete(path, name, file)) continue;
        // A file whose move would fail is not begun. Nor is any other in this pass: the
        // next pass asks again (with the same first file), so that files too large for
        // the room left do not make the channel say "cannot" and "again" by turns.
        if (file.kind == ScannedFileOpen::Opened && !MoveCanSucceed(file.info)) break;
        // Read and moved from the claim folder; gone to another loader: skipped quietly.
        const Claimed claimed = ClaimFile(name, file);
        if (claimed == Claimed::Blocked) break;
        if (claimed == Claimed::No) continue;
        const bool goOn = RunFile(thread, path, name, file);
        PutBackClaimed();
        if (!goOn) return;
    }
    waiting_.EndPass();
    TidyClaims();
    counters_.SetActivity(ChannelCounters::Activity::Idle);
    // A file left alone that has gone is no reason to list the folder any more.
    unmovable_.ForgetGone();
}

bool TChannelObj::Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    const uint32_t tick = TickCount();
    const WriterSight::Verdict verdict = writers_.Check(name, file.fd.Get());
    if (writers_.TakeBlindNotice()) {
        QueueMessage("Channel \"" + settings_.Description + "\" cannot see who writes its files; a file is taken once it has "
                     "not changed for " + std::to_string(WriterSight::kBlindQuietMs / 1000) + " s.");
        FlushMessages();
    }
    if (verdict.writing) {
        waiting_.Hold(path, file.info, tick);
        return false;
    }
    return waiting_.Quiet(path, file.info, nowNs, tick, verdict.quietMs);
}

bool TChannelObj::MoveCanSucceed(const struct stat& file) {
    // One folder's state: says the change when there is one; true when it lets the move go.
    const auto settle = [this](bool& blocked, const std::string& reason, const std::string& cannot,
                               const std::string& again) {
        if (reason.empty() == !blocked) return reason.empty();
        blocked = !reason.empty();
        QueueMessage(blocked ? cannot + reason + "; files are left in the scanned location." : again);
        FlushMessages();
        return !blocked;
    };
    const std::string processed = "Processed location \"" + settings_.ProcessedLocation + "\" of channel \"" + settings_.Description + "\" ";
    if (!settle(processedBlocked_, WhyFolderCannotTake(settings_.ProcessedLocation, file), processed + "cannot take files: ",
                processed + "takes files again."))
        return false;
    const std::string scanned = "Scanned location \"" + settings_.ScannedLocation + "\" of channel \"" + settings_.Description + "\" ";
    return settle(scannedBlocked_, WhyFileCannotLeave(settings_.ScannedLocation, file), scanned + "does not let files go: ",
                  scanned + "lets files go again.");
}

