// Claims of several loaders on one scanned folder. Before a loader reads a file it
// renames it into a claim folder of its own inside the scanned folder,
//   <scanned folder>/.quillon-claims/<host>-<instance id>/<file name>
// and reads and moves it from there: a rename is atomic, so of two loaders that race for
// a file exactly one gets it, and the other sees it gone (a quiet skip). The channel's
// listing never takes the claims folder: it lists only regular files, and the claims
// folder is a folder (the name ".quillon-claims" does match a pattern such as "**").
//
// A heartbeat file in the claim folder is touched while the loader lives. A claim folder
// whose heartbeat is older than the "gone" age (5 minutes) belongs to a loader that is
// gone: any other loader takes it over by renaming the whole folder into its own claim
// folder (one rename, so two takers cannot both have it), then returns its files to the
// scanned folder, where they are claimed again like new ones. A loader that was only
// slow finds its folder gone and makes a new one; a file it was reading may then be
// loaded twice unless the load ledger is on, which keeps it to once.
//
// Threads: one ClaimFolder per (scanned folder, loader); Claim, TakeBackOwn and
// TakeBackGone are called by the channel's worker, Touch by a ClaimHeartbeat. Several
// channels of one loader on one folder share the claim folder (ClaimRoster.h holds it
// for them): TakeBackOwn or Vacate belongs to the start of scanning, before any of them
// claims (it returns every file it finds).
//
// The clocks of loaders that share a folder over the network must agree to well within
// the gone age: heartbeats are compared with this machine's clock.
#pragma once

#include "Status.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon {

// This machine's name as it goes into claim folder names: letters, digits, '.', '_'
// and '-' only (anything else becomes '_').
std::string ClaimHostName();

// The instance id of a loader: 16 hex digits of the SHA-256 of the user id and the
// canonical path of the loader's home (its program folder, or QUILLON_HOME). It stays
// the same across restarts, so a loader finds its own claims again at start; two program
// folders of one machine, or two users of one folder, get different ids.
std::string InstanceId(const std::string& home);

class ClaimFolder {
public:
    static constexpr const char* kClaimsFolder = ".quillon-claims";
    static constexpr const char* kHeartbeat = ".heartbeat";
    static constexpr std::chrono::milliseconds kGoneAfter = std::chrono::minutes(5);
    static constexpr std::chrono::milliseconds kHeartbeatEvery = std::chrono::seconds(30);

    // `scannedFolder` ends with '/'; `owner` is "<host>-<instance id>".
    ClaimFolder(std::string scannedFolder, std::string owner, std::chrono::milliseconds goneAfter = kGoneAfter);

    // <scanned folder>/.quillon-claims/<owner>/
    const std::string& Path() const { return path_; }
    const std::string& Owner() const { return owner_; }

    // Makes the claim folder (and the claims folder), with the scanned folder's
    // permissions so that any loader that may take files from the folder may also take a
    // gone loader's claims, and touches the heartbeat. Failed, saying why, when it cannot.
    Status Open();

    enum class TouchResult {
        Touched,
        Recreated,  // the folder had been taken over (this loader counted as gone)
        Failed,
    };
    TouchResult Touch();

    struct Claim {
        enum Kind {
            Claimed,  // `path` is where the file is now
            Lost,     // gone before it could be claimed (another loader has it): skip
            Busy,     // a claimed file of that name is still here: try again later
            Failed,   // `error`; `path` is set when the file is claimed all the same
        };
        Kind kind = Failed;
        std::string path;
        std::string error;
    };
    // Renames <scanned folder>/<name> into the claim folder. The channel opens the file
    // and finds it complete in the scanned folder first and passes its descriptor as
    // `openFd`: when the file claimed is not that one (it was replaced between the open
    // and the claim), it is put back and the claim counts as Lost.
    Claim Take(const std::string& name, int openFd = -1);
    // Puts one claimed file back into the scanned folder (a file this loader will not
    // read after all). Failed, saying why, when it stays claimed.
    Status Release(const std::string& claimedPath);

    // The scanned-folder path of a claimed file, the one the monitor and the window show.
    std::string ShownPath(const std::string& claimedPath) const;

    struct Returned {
        std::vector<std::string> names;     // files put back into the scanned folder
        std::vector<std::string> messages;  // for the monitor: renamed on return, or failures
    };
    // Puts every file of this loader's claim folder back into the scanned folder. At the
    // start of scanning, before any claim.
    Returned TakeBackOwn();
    // Takes over the claim folders of every other loader whose heartbeat is older than
    // the gone age, and puts their files back into the scanned folder.
    Returned TakeBackGone();
    // Puts every file of this loader's claim folder back into the scanned folder and
    // removes the folder, its heartbeat and the claims folder when nothing else is in
    // them, so that a loader leaves no trace. At the start of scanning (in place of
    // TakeBackOwn) and at its clean end, while no channel of this loader claims there.
    Returned Vacate();

private:
    // Returns the files of `folder` (and of the gone loaders' folders inside it) to the
    // scanned folder; removes `folder` itself unless `keep`.
    void ReturnAll(const std::string& folder, bool keep, Returned& returned);
    int MakeFolder(const std::string& path) const;

    std::string scanned_;
    std::string owner_;
    std::string claims_;  // <scanned>/.quillon-claims/
    std::string path_;
    std::chrono::milliseconds goneAfter_;
};

// Touches a claim folder's heartbeat every `every` on a thread of its own, so that a
// long file does not make its loader look gone. The folder must outlive it.
class ClaimHeartbeat {
public:
    ClaimHeartbeat(ClaimFolder& folder, std::chrono::milliseconds every = ClaimFolder::kHeartbeatEvery);
    // Calls `touch` every `every` instead; it returns whether the touch found the folder
    // taken over.
    ClaimHeartbeat(std::function<bool()> touch, std::chrono::milliseconds every);
    ~ClaimHeartbeat();  // stops and joins the thread
    ClaimHeartbeat(const ClaimHeartbeat&) = delete;
    ClaimHeartbeat& operator=(const ClaimHeartbeat&) = delete;

    // Whether a touch found the claim folder taken over since the last call (this loader
    // counted as gone: a file it was reading may be loaded by another one too). Any thread.
    bool TakeOverSeen() { return takenOver_.exchange(false); }

private:
    std::function<bool()> touch_;
    std::chrono::milliseconds every_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> takenOver_{false};
    std::thread thread_;
};

}  // namespace quillon
