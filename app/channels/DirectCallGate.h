// The lock that stands in for the main thread when workers run their synchronous calls
// on their own thread. The main thread holds it around everything it does with the
// channels and the monitor; a worker holds it for the length of one synchronous call. So
// the calls keep their order and never overlap the main thread's work, without the cost
// of a thread switch per monitor message.
//
// The service form has no window to protect: its gate covers every synchronous call. The
// main window's gate covers only the calls that deliver monitor messages; the others
// (stopping every channel, which also sets the buttons, and a rule's message box) still
// cross to the main thread, which owns the widgets.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillon {

class DirectCallGate {
public:
    // `windowWork` false: only the delivery of monitor messages runs on the workers.
    explicit DirectCallGate(bool windowWork = true) : windowWork_(windowWork) {}
    bool CoversWindowWork() const { return windowWork_; }

    // Re-entrant for the thread that holds it.
    void Enter();
    void Leave();

    // Leaves completely (whatever the depth), runs `wait`, and enters again as deep as
    // before. For the main thread waiting for a worker that may need the gate to finish.
    template <typename Wait>
    void ReleasedWhile(Wait&& wait) {
        const int depth = LeaveAll();
        wait();
        EnterAgain(depth);
    }

private:
    int LeaveAll();
    void EnterAgain(int depth);

    const bool windowWork_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_{};
    int depth_ = 0;
};

// Holds a gate for one scope; a null gate does nothing.
class GateScope {
public:
    explicit GateScope(DirectCallGate* gate) : gate_(gate) {
        if (gate_ != nullptr) gate_->Enter();
    }
    ~GateScope() {
        if (gate_ != nullptr) gate_->Leave();
    }
    GateScope(const GateScope&) = delete;
    GateScope& operator=(const GateScope&) = delete;

private:
    DirectCallGate* gate_;
};

}  // namespace quillon
