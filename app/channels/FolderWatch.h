// Whether a scanned folder needs listing again. A folder whose modification and change
// times have not changed since a listing holds the same names: listing it again (a folder
// of 20,000 files the pattern does not take, 100 times a second) would find nothing new.
// The change time is watched as well because the modification time can be set back (a
// copy tool that keeps the times of the folder it copies from does so); the change time
// cannot. The files
// of the folder that wait to be complete, or are left alone after a failed move, can
// change without the folder changing: while there are any, the folder is listed at every
// pass.
//
// A time stamp has the file system's granularity (up to 2 s), so a change made in the same
// tick as the listing could leave the folder's time as it was. A listing is relied on only
// when it began well after the folder's last change.
//
// Worker only. One per worker run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quillon {

class FolderWatch {
public:
    static constexpr int64_t kSettledNs = int64_t{3} * 1000000000;

    // Just before a pass: true when `folder` must be listed. `filesWaiting`: some of its
    // files wait to be complete or are left alone.
    bool NeedsListing(const std::string& folder, bool filesWaiting);

private:
    bool known_ = false;
    bool settled_ = false;  // the last listing began kSettledNs after the folder changed
    dev_t device_ = 0;
    ino_t inode_ = 0;
    int64_t modifiedNs_ = 0;
    int64_t changedNs_ = 0;
};

}  // namespace quillon
