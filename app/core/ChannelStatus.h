// The state of each live channel, as `quillon --status`, the metrics and the service
// manager's status line show it. Main thread (the channels' settings and Running are the
// main thread's; the counters may be read from anywhere).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ChannelCounters.h"

namespace quillon {

class TChannelObjList;

struct ChannelStatus {
    std::string description;
    // "idle", "scanning", "loading", "retrying", "stopped" or "disabled".
    std::string state;
    bool running = false;
    bool enabled = false;
    ChannelCounters::Snapshot counters;
    // Matching files in the scanned folder now; -1 when the folder cannot be read.
    int64_t waitingFiles = 0;
};

// With `countWaiting` false the scanned folders are not listed (waitingFiles stays 0).
std::vector<ChannelStatus> CollectChannelStatus(const TChannelObjList& channels, bool countWaiting = true);

// One line per channel:
//   "Demo": loading "/srv/in/a.txt"; 3 files, 120 rows since start; 0 failed files;
//   2 files waiting; last error: none
std::string StatusText(const std::vector<ChannelStatus>& channels);
// The same as one JSON object: {"channels": [{"description": ..., "state": ..., ...}]}.
std::string StatusJson(const std::vector<ChannelStatus>& channels);
// The service manager's one-line summary, e.g.
// "3 channels loading, 12345 rows, last file 14:02:11".
std::string StatusSummary(const std::vector<ChannelStatus>& channels);

}  // namespace quillon
