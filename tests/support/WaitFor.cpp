#include "WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

// Events are processed in slices of 10 ms with a short sleep between them, so that a
// waiting test leaves the processor to the threads and processes it waits for. Objects
// deleted later are deleted here too, as a running event loop would.
static void ProcessEventsSlice() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return done();
        ProcessEventsSlice();
    }
    return true;
}

void Pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) ProcessEventsSlice();
}

}  // namespace testsupport
