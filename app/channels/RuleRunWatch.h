// RuleRunWatch: the hang check of one channel. The worker marks every run of the rule
// (RunMark); the main thread, while it waits for that worker after a stop request, asks
// Overdue() and aborts the run once it has gone on for the grace since both its own start
// and the first wait. A rule that never returns must not hang the program.
#pragma once

#include <atomic>
#include <cstdint>

namespace quillon {

class RuleRunWatch {
public:
    // How long a run may go on after the worker was asked to end.
    static constexpr uint32_t kAbortGraceMs = 2000;

    // Worker: marks one run of the rule for the lifetime of the mark.
    class RunMark {
    public:
        explicit RunMark(RuleRunWatch& watch);
        ~RunMark();
        RunMark(const RunMark&) = delete;
        RunMark& operator=(const RunMark&) = delete;

    private:
        RuleRunWatch& watch_;
    };

    // Main thread, at every wait for the worker: true when a run is going on and has
    // lasted kAbortGraceMs, counted from the later of its start and the first wait.
    bool Overdue();
    // Main thread: the worker has ended; the next wait counts from anew.
    void WorkerEnded() { waitingSinceSet_ = false; }

private:
    // Tick at which the current run began, and whether one runs (worker writes).
    std::atomic<bool> inRun_{false};
    std::atomic<uint32_t> runStartedAt_{0};
    // Tick of the first wait for the worker after a stop request (main thread).
    bool waitingSinceSet_ = false;
    uint32_t waitingSince_ = 0;
};

}  // namespace quillon
