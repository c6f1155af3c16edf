// How a channel tells whether some process may still be writing a file of its scanned
// folder, from the surest way down:
//  1. a read lease (the kernel refuses it while any process has the file open for
//     writing): needs the file's owner or CAP_LEASE, which the service unit grants, and a
//     file system with leases;
//  2. otherwise inotify on the scanned folder (FolderWriters.h), which works for files of
//     any owner that were created or changed since the watch began;
//  3. otherwise (no watch, or a file already there when the watch began) a longer quiet
//     time: the file is taken once it has not changed for kBlindQuietMs. A file stamped
//     that long ago goes at once, so a backlog left while the program was down is not
//     held up. When the folder cannot be watched at all the channel says so once.
// Every way also needs the file quiet for a second (WaitingFiles.h).
//
// Worker only. One per worker run.
#pragma once

#include <cstdint>
#include <string>

#include "FolderWriters.h"

namespace quillon {

class WriterSight {
public:
    static constexpr uint32_t kBlindQuietMs = 10000;

    // Begins a worker run over `folder` (with its trailing '/'), before its first listing.
    void Begin(const std::string& folder);

    struct Verdict {
        bool writing = false;     // some process still has it open for writing
        uint32_t quietMs = 1000;  // otherwise: how long it must have been quiet
    };
    // The file `name` of the folder, open as `fd`.
    Verdict Check(const std::string& name, int fd);

    // Takes the watch's events that have come (never waits): once per pass.
    void Update() { watch_.Update(); }

    // True once per run, at the first file for which only the longer quiet time was left
    // because the folder cannot be watched: the channel says so then.
    bool TakeBlindNotice();

private:
    FolderWriters watch_;
    bool blind_ = false;      // a file was judged by the quiet time alone, without a watch
    bool blindSaid_ = false;
};

}  // namespace quillon
