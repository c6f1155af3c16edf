#include "ScanRun.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ChannelCounters.h"
#include "ChannelSettings.h"
#include "ExecutorChannel.h"
#include "FailedFileStep.h"
#include "FilePattern.h"
#include "FileRun.h"
#include "MoveCheck.h"
#include "ScannedFile.h"
#include "TickCount.h"
#include "UnmovableFiles.h"

namespace quillon {

ScanRun::ScanRun(ChannelWork& work, WorkerThread::Worker& thread) : work_(work), thread_(thread), claims_(work) {
    writers_.Begin(work_.settings.ScannedLocation);
}

bool ScanRun::Pending() const {
    return waiting_.Any() || work_.unmovable.Any() || processedBlocked_ || scannedBlocked_ || claims_.Pending();
}

void ScanRun::Turn() {
    // The watch's events are taken at every pass, so that its queue never overflows
    // while leases tell the writers.
    writers_.Update();
    claims_.TakeBackGone();
    if (folderWatch_.NeedsListing(work_.settings.ScannedLocation, Pending())) Pass();
}

void ScanRun::Pass() {
    const ChannelSettings& settings = work_.settings;
    const std::string pattern = ChannelFilePattern(settings.FileNameStartsWith, settings.FileNameEndsWith, settings.FileExt);
    waiting_.BeginPass();
    claims_.BeginPass();
    work_.counters.SetActivity(ChannelCounters::Activity::Scanning);
    for (const std::string& name : MatchingFiles(settings.ScannedLocation, pattern)) {
        // After a stop the rest of the pass is skipped: the connections go once the
        // worker has ended, and no file is started that could not be finished.
        if (thread_.Terminated()) return;
        const std::string path = settings.ScannedLocation + name;
        if (work_.unmovable.LeftAlone(path)) continue;  // its move failed; it has not changed since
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
        std::string claimedPath;
        const ChannelClaims::Claimed claimed = claims_.Take(name, file, claimedPath);
        if (claimed == ChannelClaims::Claimed::Blocked) break;
        if (claimed == ChannelClaims::Claimed::No) continue;
        if (!TakeFile(path, name, file, std::move(claimedPath))) return;
    }
    waiting_.EndPass();
    claims_.Tidy();
    work_.counters.SetActivity(ChannelCounters::Activity::Idle);
    // A file left alone that has gone is no reason to list the folder any more.
    work_.unmovable.ForgetGone();
}

bool ScanRun::TakeFile(const std::string& path, const std::string& name, const ScannedFileOpen& file,
                       std::string claimedPath) {
    work_.messages.QueueMessage("Processing file \"" + path + "\"");
    work_.messages.FlushMessages();
    work_.counters.BeginFile(path);
    const int fd = file.kind == ScannedFileOpen::Opened ? file.fd.Get() : -1;
    FileRun run(work_, &claims_, path, fd, std::move(claimedPath), work_.settings.ProcessedLocation + name);
    FileOutcome outcome;
    if (fd < 0) {
        outcome = FileOutcome::Failure(FileOutcome::Kind::Failed, path,
                                       "File \"" + path + "\" cannot be read: " + strerror(file.error));
    } else {
        for (;;) {
            outcome = run.Read();
            if (outcome.kind != FileOutcome::Kind::Outage) break;
            // The file waits in the scanned folder and, once the repository answers, is
            // read again from its first line.
            work_.outcomes.Conclude(outcome);
            claims_.PutBack(run.ClaimedPath());
            claims_.Tidy();
            if (!AwaitRepository(outcome.reason)) {
                outcome = FileOutcome::Failure(FileOutcome::Kind::Stopped, path, std::string());
                break;
            }
            if (!claims_.TakeAgain(path, name, file, run.ClaimedPath())) return true;
            if (lseek(fd, 0, SEEK_SET) != 0) {
                outcome = FileOutcome::Failure(FileOutcome::Kind::Failed, path,
                                               "File \"" + path + "\" cannot be read again: " + strerror(errno));
                break;
            }
        }
    }
    if (outcome.IsFailure()) MoveToFailedFolder(work_, run.ClaimedPath(), fd, outcome);
    work_.outcomes.Conclude(outcome);
    claims_.PutBack(run.ClaimedPath());
    return outcome.kind != FileOutcome::Kind::Stopped;
}

bool ScanRun::AwaitRepository(const std::string& reason) {
    const std::string& description = work_.settings.Description;
    OutageRetry retry;
    work_.messages.QueueMessage(retry.Lost(description, reason));
    work_.messages.FlushMessages();
    work_.counters.SetActivity(ChannelCounters::Activity::Retrying);
    while (!thread_.WaitForTerminate(static_cast<uint32_t>(retry.PauseSeconds()) * 1000u) &&
           !work_.stopInFile.load(std::memory_order_acquire)) {
        const Status probe = RepositoryAnswers(work_.repository, DialectOfConnection(work_.repository));
        if (probe.Ok()) {
            work_.messages.QueueMessage(retry.Answered(description));
            work_.messages.FlushMessages();
            work_.counters.SetActivity(ChannelCounters::Activity::Loading);
            return true;
        }
        retry.Lost(description, probe.text);  // no text: the pause grows
    }
    return false;
}

bool ScanRun::Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    const uint32_t tick = TickCount();
    const WriterSight::Verdict verdict = writers_.Check(name, file.fd.Get());
    if (writers_.TakeBlindNotice()) {
        work_.messages.QueueMessage("Channel \"" + work_.settings.Description +
                                    "\" cannot see who writes its files; a file is taken once it has not changed for " +
                                    std::to_string(WriterSight::kBlindQuietMs / 1000) + " s.");
        work_.messages.FlushMessages();
    }
    if (verdict.writing) {
        waiting_.Hold(path, file.info, tick);
        return false;
    }
    return waiting_.Quiet(path, file.info, nowNs, tick, verdict.quietMs);
}

bool ScanRun::MoveCanSucceed(const struct stat& file) {
    const ChannelSettings& settings = work_.settings;
    // One folder's state: says the change when there is one; true when it lets the move go.
    const auto settle = [this](bool& blocked, const std::string& reason, const std::string& cannot,
                               const std::string& again) {
        if (reason.empty() == !blocked) return reason.empty();
        blocked = !reason.empty();
        work_.messages.QueueMessage(blocked ? cannot + reason + "; files are left in the scanned location." : again);
        work_.messages.FlushMessages();
        if (blocked) {
            FileOutcome outcome = FileOutcome::Failure(FileOutcome::Kind::BlockedFolder, std::string(), cannot + reason);
            work_.outcomes.Conclude(outcome);
        }
        return !blocked;
    };
    const std::string processed =
        "Processed location \"" + settings.ProcessedLocation + "\" of channel \"" + settings.Description + "\" ";
    if (!settle(processedBlocked_, WhyFolderCannotTake(settings.ProcessedLocation, file), processed + "cannot take files: ",
                processed + "takes files again."))
        return false;
    const std::string scanned =
        "Scanned location \"" + settings.ScannedLocation + "\" of channel \"" + settings.Description + "\" ";
    return settle(scannedBlocked_, WhyFileCannotLeave(settings.ScannedLocation, file), scanned + "does not let files go: ",
                  scanned + "lets files go again.");
}

}  // namespace quillon
