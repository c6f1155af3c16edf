#include "ClaimRoster.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>

namespace quillon {

namespace {

// The folder's canonical path with its trailing '/', so that two spellings of one folder
// share one claim folder; the path as given when it cannot be resolved.
std::string CanonicalFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    std::string path = realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

std::chrono::seconds ClaimTimeoutSetting(std::string_view text) {
    constexpr auto kDefault = std::chrono::duration_cast<std::chrono::seconds>(ClaimFolder::kGoneAfter);
    constexpr int64_t kMostSeconds = 24 * 60 * 60;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 6) return kDefault;
    int64_t seconds = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return kDefault;
        seconds = seconds * 10 + (c - '0');
    }
    return seconds >= 1 && seconds <= kMostSeconds ? std::chrono::seconds(seconds) : kDefault;
}

SharedClaimFolder::SharedClaimFolder(const std::string& scannedFolder, const std::string& owner,
                                     std::chrono::milliseconds goneAfter)
    : folder_(scannedFolder, owner, goneAfter),
      goneAfter_(goneAfter),
      every_(HeartbeatEvery(goneAfter)),
      nextLook_(std::chrono::steady_clock::now()),
      heartbeat_(
          [this] {
              std::lock_guard lock(mutex_);
              return open_ && folder_.Touch() == ClaimFolder::TouchResult::Recreated;
          },
          every_) {}

SharedClaimFolder::~SharedClaimFolder() = default;

std::chrono::milliseconds SharedClaimFolder::HeartbeatEvery(std::chrono::milliseconds goneAfter) {
    // Ten beats within the gone age: a loader is taken for gone only after missing many.
    // A floor keeps a tiny timeout from spinning the thread.
    return std::clamp(goneAfter / 10, std::chrono::milliseconds(50), ClaimFolder::kHeartbeatEvery);
}

ClaimFolder::Claim SharedClaimFolder::Take(const std::string& name, int openFd) {
    std::lock_guard lock(mutex_);
    if (!open_) {
        // Twice: another loader vacating its own claim folder may remove the claims
        // folder between our two mkdirs.
        Status opened = folder_.Open();
        if (!opened.Ok()) opened = folder_.Open();
        if (!opened.Ok()) {
            ClaimFolder::Claim failed;
            failed.error = opened.text;
            return failed;
        }
        open_ = true;
    }
    ClaimFolder::Claim claim = folder_.Take(name, openFd);
    if (!claim.path.empty()) ++held_;  // Claimed, or Failed and claimed all the same
    return claim;
}

Status SharedClaimFolder::Release(const std::string& claimedPath) {
    std::lock_guard lock(mutex_);
    Status released = folder_.Release(claimedPath);
    if (released.Ok()) DroppedLocked();
    return released;
}

void SharedClaimFolder::Done() {
    std::lock_guard lock(mutex_);
    DroppedLocked();
}

void SharedClaimFolder::DroppedLocked() {
    if (held_ > 0) --held_;
}

void SharedClaimFolder::Tidy() {
    std::lock_guard lock(mutex_);
    if (held_ == 0 && open_) VacateLocked();
}

ClaimFolder::Returned SharedClaimFolder::TakeBackGoneIfDue() {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextLook_) return {};
    nextLook_ = now + every_;
    ClaimFolder::Returned returned = folder_.TakeBackGone();
    // Taking over made this loader's claim folder: it goes again unless it is in use.
    if (!open_) {
        ClaimFolder::Returned left = folder_.Vacate();
        returned.messages.insert(returned.messages.end(), left.messages.begin(), left.messages.end());
    }
    return returned;
}

ClaimFolder::Returned SharedClaimFolder::VacateLocked() {
    held_ = 0;
    open_ = false;
    return folder_.Vacate();
}

ClaimRoster::ClaimRoster(std::string owner) : owner_(std::move(owner)) {}

ClaimRoster::~ClaimRoster() = default;

void ClaimRoster::SetGoneAfter(std::chrono::milliseconds goneAfter) {
    std::lock_guard lock(mutex_);
    goneAfter_ = goneAfter;
}

SharedClaimFolder* ClaimRoster::Join(const std::string& scannedFolder, ClaimFolder::Returned& returned) {
    std::lock_guard lock(mutex_);
    const std::string key = CanonicalFolder(scannedFolder);
    std::unique_ptr<SharedClaimFolder>& folder = folders_[key];
    if (!folder) {
        folder = std::make_unique<SharedClaimFolder>(key, owner_, goneAfter_);
        // No channel of this loader claims there yet: whatever lies in its claim folder
        // was left by an earlier run.
        std::lock_guard folderLock(folder->mutex_);
        returned = folder->VacateLocked();
    }
    ++folder->users_;
    return folder.get();
}

void ClaimRoster::Leave(SharedClaimFolder* folder, ClaimFolder::Returned& returned) {
    if (folder == nullptr) return;
    std::lock_guard lock(mutex_);
    if (--folder->users_ > 0) return;
    {
        std::lock_guard folderLock(folder->mutex_);
        returned = folder->VacateLocked();
    }
    for (auto it = folders_.begin(); it != folders_.end(); ++it)
        if (it->second.get() == folder) {
            folders_.erase(it);  // stops its heartbeat
            break;
        }
}

void ClaimRoster::ReturnEverything() {
    constexpr auto kWait = std::chrono::milliseconds(200);
    std::unique_lock lock(mutex_, kWait);
    if (!lock.owns_lock()) return;
    for (auto& [key, folder] : folders_) {
        std::unique_lock folderLock(folder->mutex_, kWait);
        if (folderLock.owns_lock()) folder->VacateLocked();
    }
}

}  // namespace quillon
