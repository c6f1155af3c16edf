// ClaimRoster: the claim folders of one loader (one program folder of one user), one per
// scanned folder, shared by the loader's channels that scan that folder (FileClaims.h).
// The loader owns the roster and hands it to its channels through IChannelHost::Claims;
// it must outlive them. A channel's worker joins the folder it scans at the start of
// its run and leaves it at the end:
//  - the first channel to join a folder puts back every file an earlier run of this
//    loader left claimed (a SIGKILL, a power cut), before any channel claims there;
//  - the claim folder is made at the first claim and removed (with the claims folder
//    when that is empty) by Tidy once nothing is held in it: the channels tidy at the end
//    of every pass and before they wait out an outage, so a file that waits does so in
//    the scanned folder and a single loader leaves no trace there, while a pass over many
//    files does not make and remove the folder for each;
//  - while it exists its heartbeat is touched every min(30 s, gone age / 10) by a thread
//    of its own;
//  - the workers look for gone loaders on the heartbeat's pace (at most once per period
//    and folder for all of them), never per file;
//  - the last channel to leave puts back what is still claimed.
//
// Threads: Join, Leave and the folder's calls come from channel workers; SetGoneAfter
// from the main thread; ReturnEverything from any thread. Everything is guarded by the
// roster's or the folder's mutex.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "FileClaims.h"

namespace quillon {

// The `[System]` "Claim timeout" text as the gone age: a whole number of seconds from 1
// to a day; anything else (empty, 0, not a number) gives the default, 300 s. The
// heartbeat beats every tenth of it, at most every 30 s.
std::chrono::seconds ClaimTimeoutSetting(std::string_view text);

// One scanned folder's claim folder as the channels of this loader share it. Made and
// destroyed by the roster; a channel holds it between its Join and its Leave.
class SharedClaimFolder {
public:
    SharedClaimFolder(const std::string& scannedFolder, const std::string& owner, std::chrono::milliseconds goneAfter);
    ~SharedClaimFolder();

    // Claims <scanned folder>/<name>, opened as `openFd` (ClaimFolder::Take), making the
    // claim folder when this loader holds nothing there yet.
    ClaimFolder::Claim Take(const std::string& name, int openFd);
    // The claimed file will not be read here after all: back into the scanned folder.
    // False with `error` when it stays claimed.
    Status Release(const std::string& claimedPath);
    // The claimed file has left the claim folder (moved on, or taken over by another
    // loader while this one looked gone).
    void Done();
    // Removes the claim folder when no channel of this loader holds a file in it.
    void Tidy();
    std::string ShownPath(const std::string& claimedPath) const { return folder_.ShownPath(claimedPath); }
    // Takes over the claims of loaders gone silent for the gone age, when the heartbeat
    // period has passed since the last look of any channel on this folder; else nothing.
    ClaimFolder::Returned TakeBackGoneIfDue();

    std::chrono::milliseconds GoneAfter() const { return goneAfter_; }
    // How often the heartbeat is touched and gone loaders are looked for.
    static std::chrono::milliseconds HeartbeatEvery(std::chrono::milliseconds goneAfter);

private:
    friend class ClaimRoster;
    // With mutex_ held: one claim fewer.
    void DroppedLocked();
    // With mutex_ held: puts every claimed file back and removes what is empty.
    ClaimFolder::Returned VacateLocked();

    std::timed_mutex mutex_;
    ClaimFolder folder_;
    const std::chrono::milliseconds goneAfter_;
    const std::chrono::milliseconds every_;
    std::chrono::steady_clock::time_point nextLook_;
    int held_ = 0;        // files this loader holds claimed here
    bool open_ = false;   // the claim folder made, with its heartbeat
    int users_ = 0;  // channels joined; guarded by the roster's mutex
    ClaimHeartbeat heartbeat_;  // last: its thread uses what is above
};

class ClaimRoster {
public:
    // `owner`: "<host>-<instance id>" (ClaimHostName, InstanceId).
    explicit ClaimRoster(std::string owner);
    ~ClaimRoster();
    ClaimRoster(const ClaimRoster&) = delete;
    ClaimRoster& operator=(const ClaimRoster&) = delete;

    const std::string& Owner() const { return owner_; }
    // The age after which a silent loader is gone ("Claim timeout"); folders joined from
    // now on use it.
    void SetGoneAfter(std::chrono::milliseconds goneAfter);

    // Worker, at the start of its run: the shared claim folder of `scannedFolder` (the
    // same object for every spelling of one folder). The first to join puts back what
    // an earlier run left claimed; `returned` says what.
    SharedClaimFolder* Join(const std::string& scannedFolder, ClaimFolder::Returned& returned);
    // Worker, at the end of its run. The last to leave a folder vacates it.
    void Leave(SharedClaimFolder* folder, ClaimFolder::Returned& returned);
    // Any thread, when the program ends without waiting for a worker that does not end
    // (a statement that hangs): every claimed file goes back into its scanned folder, so
    // that nothing stays hidden. A folder whose lock is held past a short wait is left
    // to the next start.
    void ReturnEverything();

private:
    std::timed_mutex mutex_;
    const std::string owner_;
    std::chrono::milliseconds goneAfter_ = ClaimFolder::kGoneAfter;
    std::map<std::string, std::unique_ptr<SharedClaimFolder>> folders_;  // by canonical path
};

}  // namespace quillon
