// BatchSender: the thread that sends a file's full batches while the channel's worker
// goes on running the rule over the next lines (batched mode, BatchedRows.h). Owned by
// the file's BatchedRows and made at its first full batch, so a file of fewer rows than a
// batch never starts it; it ends with its owner.
//
// Decision: sending overlaps running the rule. A batch's round trip (or, on an
// in-process Firebird file, the engine's own work and page writes) and the rule's work
// on the next thousand lines take about as long, and the machine has a core for each;
// one after the other, a line costs both. Batches go in the order they were handed over,
// one at a time, so rows reach the server in the order the rule saved them. Up to
// kQueued batches wait behind the one under way: a stretch of slow lines or of slow
// writes on one side does not hold up the other (with one batch in hand, either side
// waited for the other's slowest moments). After a failed batch the ones behind it are
// dropped unsent; the file fails on it, at most kQueued + 1 batches later than when the
// worker sent its batches itself. Nothing else runs on the connection while batches are
// under way (the worker's own calls wait for them first, Wait), and the only other thing
// the worker does meanwhile is checking rows with a tvDa::RowCheck, which needs no
// connection.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RowBatch.h"

namespace quillon {

class BatchSender {
public:
    static constexpr std::size_t kQueued = 2;

    struct Outcome {
        bool sent = true;
        int64_t refusedMark = 0;  // the batch's mark of the first refused row; 0 when none was named
        std::string reason;       // the data-access library's, without its "row N refused: "
    };

    // Sends `batch` on the calling thread and clears it, as the thread sends the batches
    // it is handed.
    static Outcome SendNow(int32_t connection, tvDa::RowBatch& batch);

    explicit BatchSender(int32_t connection);
    // Waits for the batches handed over, then ends the thread.
    ~BatchSender();
    BatchSender(const BatchSender&) = delete;
    BatchSender& operator=(const BatchSender&) = delete;

    // Hands `batch` over to be sent after those handed over before (waiting while
    // kQueued already wait); `batch` gets back an empty batch, with the storage of one
    // sent before. False, and `batch` dropped, when a batch handed over before failed.
    bool Send(tvDa::RowBatch& batch);
    // Waits until every batch handed over has gone, or one failed; the first failure's
    // outcome (sent when none failed). Afterwards nothing is under way and the next
    // Send starts afresh.
    Outcome Wait();

private:
    void Run();

    const int32_t connection_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Handed over, in order; the front is under way and is the thread's alone until it is
    // popped (a deque keeps it in place while the worker appends).
    std::deque<tvDa::RowBatch> queue_;
    std::vector<tvDa::RowBatch> spare_;  // sent, kept for their storage
    bool quit_ = false;
    Outcome outcome_;
    std::thread thread_;  // last: starts once the rest is made
};

}  // namespace quillon
