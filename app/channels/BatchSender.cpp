/*
 * The channel's worker hands full row batches to one background thread through a mutex-guarded
 * deque. Send blocks while the queue is full. Run sends the front batch with the lock released,
 * then keeps its emptied storage in spare_ for a later Send. Wait and the destructor block until
 * the queue drains. The first failure is kept in outcome_ and empties the queue, so each later
 * Send drops its batch until Wait takes the outcome and resets it.
 */
#include "BatchSender.h"

#include <pthread.h>

#include <utility>

#include "tvDaHeader.h"

namespace quillon {

BatchSender::Outcome BatchSender::SendNow(int32_t connection, tvDa::RowBatch& batch) {
    int32_t refused = -1;
    if (tvDa::InsertRecords(connection, batch, &refused)) return {};
    // This thread's own failure: a call on another thread cannot have replaced it.
    std::string reason = tvDa::LastErrorText(-1);
    // The library names the row by its place in the call; the caller's mark says more.
    const std::string place = "row " + std::to_string(refused) + " refused: ";
    // The prefix is cut only when it names the same row, e.g. refused 7 turns "row 7 refused: bad
    // date" into "bad date".
    if (refused >= 0 && reason.compare(0, place.size(), place) == 0) reason.erase(0, place.size());
    const int64_t mark = batch.MarkOf(refused);
    batch.Clear();
    // A mark that is not positive is reported as 0, meaning no row was named.
    return {false, mark > 0 ? mark : 0, reason.empty() ? "the rows were not saved" : reason};
}

BatchSender::BatchSender(int32_t connection) : connection_(connection), thread_([this] { Run(); }) {}

BatchSender::~BatchSender() {
    {
        std::unique_lock lock(mutex_);
        // A failure empties the queue, so this wait also ends after a refused batch.
        changed_.wait(lock, [this] { return queue_.empty(); });
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool BatchSender::Send(tvDa::RowBatch& batch) {
    {
        std::unique_lock lock(mutex_);
        // With kQueued 2 this blocks while three batches are queued, one under way and two
        // waiting; a failure wakes it at once.
        changed_.wait(lock, [this] { return queue_.size() <= kQueued || !outcome_.sent; });
        if (!outcome_.sent) {
            batch.Clear();
            return false;
        }
        queue_.push_back(std::move(batch));
        if (spare_.empty()) {
            batch = tvDa::RowBatch();
        } else {
            batch = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    changed_.notify_all();
    return true;
}

BatchSender::Outcome BatchSender::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty(); });
    return std::exchange(outcome_, Outcome{});
}

void BatchSender::Run() {
    pthread_setname_np(pthread_self(), "rows sender");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || quit_; });
        if (queue_.empty()) return;
        tvDa::RowBatch& batch = queue_.front();
        // The lock is dropped for the round trip so Send can queue more; the front reference stays
        // valid because deque appends keep element references.
        lock.unlock();
        Outcome outcome = SendNow(connection_, batch);
        lock.lock();
        batch.Clear();
        spare_.push_back(std::move(batch));
        queue_.pop_front();
        if (!outcome.sent) {
            // What was handed over after a refused batch is not sent: the file fails on it.
            if (outcome_.sent) outcome_ = std::move(outcome);
            queue_.clear();
        }
        // Wakes a blocked Send, Wait or the destructor.
        changed_.notify_all();
    }
}

}  // namespace quillon
