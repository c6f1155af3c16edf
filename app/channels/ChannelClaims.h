// ChannelClaims: one worker run's claims in the channel's scanned folder, among several
// loaders on one folder (ClaimRoster.h). Made at the start of the run (it joins the
// loader's claim folder; the first channel there puts back what an earlier run left) and
// destroyed at its end (it leaves; the last one out removes the folder). Each file is
// claimed before its run reads it, and read and moved from the claim folder; every message
// names it by its scanned-folder path. Without a roster every file is read where it lies.
// Worker only.
#pragma once

#include <string>

#include "ChannelWork.h"
#include "FileClaims.h"

namespace quillon {

class SharedClaimFolder;
struct ScannedFileOpen;

class ChannelClaims {
public:
    explicit ChannelClaims(ChannelWork& work);
    ~ChannelClaims();
    ChannelClaims(const ChannelClaims&) = delete;
    ChannelClaims& operator=(const ChannelClaims&) = delete;

    // Yes: the file may be read (claimed into `claimedPath`, or no roster: empty); No:
    // another loader has it, or a channel of this loader still reads a file of that name
    // (Busy() until the next pass); Blocked: claims cannot be made (said once, and once
    // when they can again): the pass ends.
    enum class Claimed { Yes, No, Blocked };
    Claimed Take(const std::string& name, const ScannedFileOpen& file, std::string& claimedPath);
    // After an outage, for which the file went back into the scanned folder: claims the
    // open file again. False (and said) when another loader has it or it was replaced.
    bool TakeAgain(const std::string& path, const std::string& name, const ScannedFileOpen& file,
                   std::string& claimedPath);
    // Puts the file claimed as `claimedPath` back into the scanned folder when it is still
    // there (not moved on), and empties `claimedPath`. Nothing when it is empty.
    void PutBack(std::string& claimedPath);
    // At the end of a pass and before an outage's wait: the claim folder goes when no
    // channel of this loader holds a file in it.
    void Tidy();
    // On the heartbeat's pace: the claims of loaders gone silent go back to the folder.
    void TakeBackGone();

    // A pass begins: whether a claim found its name taken is asked again.
    void BeginPass() { busy_ = false; }
    // Something the next pass must look at again although the folder has not changed.
    bool Pending() const { return busy_ || blocked_; }

private:
    void SayReturned(const ClaimFolder::Returned& returned, const std::string& whose);

    ChannelWork& work_;
    SharedClaimFolder* folder_ = nullptr;
    bool busy_ = false;     // a claim found its name still taken
    bool blocked_ = false;  // said that claims cannot be made
};

}  // namespace quillon
