/*
 * Publishes the worker's run for the main thread. The worker's RunMark stores the start tick
 * before setting inRun_ with release, so Overdue's acquire load never pairs a running flag with an
 * older start.
 */
#include "RuleRunWatch.h"

#include <algorithm>

#include "TickCount.h"

namespace quillon {

RuleRunWatch::RunMark::RunMark(RuleRunWatch& watch) : watch_(watch) {
    watch_.runStartedAt_.store(TickCount(), std::memory_order_relaxed);
    watch_.inRun_.store(true, std::memory_order_release);
}

RuleRunWatch::RunMark::~RunMark() { watch_.inRun_.store(false, std::memory_order_release); }

bool RuleRunWatch::Overdue() {
    const uint32_t now = TickCount();
    if (!waitingSinceSet_) {
        waitingSinceSet_ = true;
        waitingSince_ = now;
    }
    if (!inRun_.load(std::memory_order_acquire)) return false;
    const uint32_t running = TicksSince(now, runStartedAt_.load(std::memory_order_relaxed));
    const uint32_t waited = TicksSince(now, waitingSince_);
    // The smaller span decides: a run started 5 s before the first wait has waited 0 then, and is
    // overdue 2 s after that wait.
    return std::min(running, waited) >= kAbortGraceMs;
}

}  // namespace quillon
