// The claim side of TChannelObj's worker: joining the loader's claim folder of the
// scanned folder for a run, claiming each file before it is read, putting back what is
// not moved on, and taking over the claims of loaders gone silent (ClaimRoster.h).
// Every message names files by their scanned-folder path.
#include <sys/stat.h>

#include "ChannelHost.h"
#include "ChannelObj.h"
#include "ClaimRoster.h"
#include "ScannedFile.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string FilesWere(size_t count) { return count == 1 ? "1 file was" : std::to_string(count) + " files were"; }

}  // namespace

void TChannelObj::SayReturned(const ClaimFolder::Returned& returned, const std::string& whose) {
    if (!returned.names.empty())
        QueueMessage(FilesWere(returned.names.size()) + " put back into \"" + settings_.ScannedLocation +
                     "\" from the claims of " + whose + ".");
    for (const std::string& message : returned.messages) QueueMessage(message);
    if (!returned.names.empty() || !returned.messages.empty()) FlushMessages();
}

void TChannelObj::JoinClaims() {
    claimBusy_ = false;
    claimBlocked_ = false;
    claimedPath_.clear();
    ClaimRoster* roster = host_ != nullptr ? host_->Claims() : nullptr;
    if (roster == nullptr) return;
    ClaimFolder::Returned returned;
    claimFolder_ = roster->Join(settings_.ScannedLocation, returned);
    SayReturned(returned, "an earlier run of this loader");
}

void TChannelObj::LeaveClaims() {
    if (claimFolder_ == nullptr) return;
    PutBackClaimed();
    ClaimFolder::Returned returned;
    host_->Claims()->Leave(std::exchange(claimFolder_, nullptr), returned);
    // Only what went wrong is worth a line here: the channel's own files were put back
    // as they were left.
    returned.names.clear();
    SayReturned(returned, std::string());
}

void TChannelObj::TidyClaims() {
    if (claimFolder_ != nullptr) claimFolder_->Tidy();
}

void TChannelObj::TakeBackGoneClaims() {
    if (claimFolder_ == nullptr) return;
    const ClaimFolder::Returned returned = claimFolder_->TakeBackGoneIfDue();
    SayReturned(returned, "a loader silent for " + std::to_string(claimFolder_->GoneAfter().count() / 1000) +
                              " s or more");
}

TChannelObj::Claimed TChannelObj::ClaimFile(const std::string& name, const ScannedFileOpen& file) {
    claimedPath_.clear();
    if (claimFolder_ == nullptr) return Claimed::Yes;
    const ClaimFolder::Claim claim =
        claimFolder_->Take(name, file.kind == ScannedFileOpen::Opened ? file.fd.Get() : -1);
    const std::string scanned = "Scanned location \"" + settings_.ScannedLocation + "\" of channel \"" +
                                settings_.Description + "\" ";
    if (claim.kind != ClaimFolder::Claim::Failed && claimBlocked_) {
        claimBlocked_ = false;
        QueueMessage(scanned + "takes claims again.");
        FlushMessages();
    }
    switch (claim.kind) {
        case ClaimFolder::Claim::Claimed:
            claimedPath_ = claim.path;
            return Claimed::Yes;
        case ClaimFolder::Claim::Lost:
            return Claimed::No;  // another loader has it
        case ClaimFolder::Claim::Busy:
            // A file of that name is still being read by a channel of this loader: this
            // one waits for a later pass.
            claimBusy_ = true;
            return Claimed::No;
        case ClaimFolder::Claim::Failed:
            break;
    }
    // Claimed all the same but not the file that was opened: it goes back first.
    if (!claim.path.empty()) {
        claimedPath_ = claim.path;
        PutBackClaimed();
    }
    // What keeps a claim (a full file system, no right to make the claim folder) keeps
    // every claim: said once, and the next passes try again.
    if (!claimBlocked_) {
        claimBlocked_ = true;
        QueueMessage(scanned + "cannot take claims: " + claim.error + "; files are left in the scanned location.");
        FlushMessages();
    }
    return Claimed::Blocked;
}

bool TChannelObj::ClaimAgain(const std::string& path, const std::string& name, const ScannedFileOpen& file) {
    if (claimFolder_ == nullptr) return true;
    const ClaimFolder::Claim claim = claimFolder_->Take(name, file.fd.Get());
    if (claim.kind == ClaimFolder::Claim::Claimed) {
        claimedPath_ = claim.path;
        return true;
    }
    claimedPath_ = claim.path;  // claimed all the same when it failed: it goes back
    PutBackClaimed();
    if (claim.kind == ClaimFolder::Claim::Failed)
        QueueMessage("File \"" + path + "\" cannot be claimed again after the outage: " + claim.error +
                     "; it waits in the scanned location.");
    else
        QueueMessage("File \"" + path + "\" was taken by another loader, or replaced, while the repository was away; it "
                     "is not read here now.");
    FlushMessages();
    return false;
}

void TChannelObj::PutBackClaimed() {
    if (claimedPath_.empty()) return;
    const std::string claimed = std::exchange(claimedPath_, std::string());
    // Moved on (processed or failed folder), or taken over by another loader meanwhile.
    if (!Exists(claimed)) {
        claimFolder_->Done();
        return;
    }
    std::string error;
    if (!claimFolder_->Release(claimed, error)) {
        // It stays claimed; the loader's next start, or another loader once this one has
        // gone silent, puts it back.
        QueueMessage(error);
        FlushMessages();
    }
}
