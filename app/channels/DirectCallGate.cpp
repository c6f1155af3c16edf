/*
 * A re-entrant gate built from a mutex, a condition variable, an owner thread id and a depth.
 * Enter counts nested entries by the holder and otherwise waits for depth zero; Leave and LeaveAll
 * drop the gate and wake waiters; EnterAgain restores a depth saved by LeaveAll.
 */
#include "DirectCallGate.h"

namespace quillon {

void DirectCallGate::Enter() {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    if (depth_ > 0 && owner_ == self) {
        ++depth_;
        return;
    }
    // Another thread's Enter blocks here until the holder's depth falls back to zero.
    free_.wait(lock, [this] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
}

void DirectCallGate::Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A Leave from a thread that does not hold the gate changes nothing.
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
    if (--depth_ == 0) {
        owner_ = {};
        free_.notify_all();
    }
}

int DirectCallGate::LeaveAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
    const int depth = depth_;
    depth_ = 0;
    owner_ = {};
    free_.notify_all();
    return depth;
}

void DirectCallGate::EnterAgain(int depth) {
    if (depth == 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [this] { return depth_ == 0; });
    owner_ = std::this_thread::get_id();
    depth_ = depth;
}

}  // namespace quillon
