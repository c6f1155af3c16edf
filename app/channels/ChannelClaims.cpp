#include "ChannelClaims.h"

#include <sys/stat.h>

#include <utility>

#include "ChannelSettings.h"
#include "ClaimRoster.h"
#include "ExecutorChannel.h"
#include "ScannedFile.h"

namespace quillon {

namespace {

bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string FilesWere(size_t count) { return count == 1 ? "1 file was" : std::to_string(count) + " files were"; }

}  // namespace

ChannelClaims::ChannelClaims(ChannelWork& work) : work_(work) {
    if (work_.roster == nullptr) return;
    ClaimFolder::Returned returned;
    folder_ = work_.roster->Join(work_.settings.ScannedLocation, returned);
    SayReturned(returned, "an earlier run of this loader");
}

ChannelClaims::~ChannelClaims() {
    if (folder_ == nullptr) return;
    ClaimFolder::Returned returned;
    work_.roster->Leave(std::exchange(folder_, nullptr), returned);
    // Only what went wrong is worth a line here: the channel's own files were put back
    // as they were left.
    returned.names.clear();
    SayReturned(returned, std::string());
}

void ChannelClaims::SayReturned(const ClaimFolder::Returned& returned, const std::string& whose) {
    if (!returned.names.empty())
        work_.messages.QueueMessage(FilesWere(returned.names.size()) + " put back into \"" +
                                    work_.settings.ScannedLocation + "\" from the claims of " + whose + ".");
    for (const std::string& message : returned.messages) work_.messages.QueueMessage(message);
    if (!returned.names.empty() || !returned.messages.empty()) work_.messages.FlushMessages();
}

void ChannelClaims::Tidy() {
    if (folder_ != nullptr) folder_->Tidy();
}

void ChannelClaims::TakeBackGone() {
    if (folder_ == nullptr) return;
    const ClaimFolder::Returned returned = folder_->TakeBackGoneIfDue();
    SayReturned(returned, "a loader silent for " + std::to_string(folder_->GoneAfter().count() / 1000) + " s or more");
}

ChannelClaims::Claimed ChannelClaims::Take(const std::string& name, const ScannedFileOpen& file,
                                           std::string& claimedPath) {
    claimedPath.clear();
    if (folder_ == nullptr) return Claimed::Yes;
    const ClaimFolder::Claim claim = folder_->Take(name, file.kind == ScannedFileOpen::Opened ? file.fd.Get() : -1);
    const std::string scanned = "Scanned location \"" + work_.settings.ScannedLocation + "\" of channel \"" +
                                work_.settings.Description + "\" ";
    if (claim.kind != ClaimFolder::Claim::Failed && blocked_) {
        blocked_ = false;
        work_.messages.QueueMessage(scanned + "takes claims again.");
        work_.messages.FlushMessages();
    }
    switch (claim.kind) {
        case ClaimFolder::Claim::Claimed:
            claimedPath = claim.path;
            return Claimed::Yes;
        case ClaimFolder::Claim::Lost:
            return Claimed::No;  // another loader has it
        case ClaimFolder::Claim::Busy:
            // A file of that name is still being read by a channel of this loader: this
            // one waits for a later pass.
            busy_ = true;
            return Claimed::No;
        case ClaimFolder::Claim::Failed:
            break;
    }
    // Claimed all the same but not the file that was opened: it goes back first.
    if (!claim.path.empty()) {
        std::string claimed = claim.path;
        PutBack(claimed);
    }
    // What keeps a claim (a full file system, no right to make the claim folder) keeps
    // every claim: said once, and the next passes try again.
    if (!blocked_) {
        blocked_ = true;
        work_.messages.QueueMessage(scanned + "cannot take claims: " + claim.error +
                                    "; files are left in the scanned location.");
        work_.messages.FlushMessages();
    }
    return Claimed::Blocked;
}

bool ChannelClaims::TakeAgain(const std::string& path, const std::string& name, const ScannedFileOpen& file,
                              std::string& claimedPath) {
    if (folder_ == nullptr) return true;
    const ClaimFolder::Claim claim = folder_->Take(name, file.fd.Get());
    claimedPath = claim.path;
    if (claim.kind == ClaimFolder::Claim::Claimed) return true;
    PutBack(claimedPath);  // claimed all the same when it failed: it goes back
    if (claim.kind == ClaimFolder::Claim::Failed)
        work_.messages.QueueMessage("File \"" + path + "\" cannot be claimed again after the outage: " + claim.error +
                                    "; it waits in the scanned location.");
    else
        work_.messages.QueueMessage("File \"" + path +
                                    "\" was taken by another loader, or replaced, while the repository was away; it "
                                    "is not read here now.");
    work_.messages.FlushMessages();
    return false;
}

void ChannelClaims::PutBack(std::string& claimedPath) {
    if (claimedPath.empty()) return;
    const std::string claimed = std::exchange(claimedPath, std::string());
    // Moved on (processed or failed folder), or taken over by another loader meanwhile.
    if (!Exists(claimed)) {
        folder_->Done();
        return;
    }
    if (const Status released = folder_->Release(claimed); !released.Ok()) {
        // It stays claimed; the loader's next start, or another loader once this one has
        // gone silent, puts it back.
        work_.messages.QueueMessage(released.text);
        work_.messages.FlushMessages();
    }
}

}  // namespace quillon
