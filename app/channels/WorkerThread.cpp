#include "WorkerThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>

#include "DirectCallGate.h"

namespace quillon {

void WorkerThread::Worker::run() {
    if (component_.onExecute_) component_.onExecute_(component_, *this);
}

void WorkerThread::Worker::RequestTerminate() {
    {
        // Under the lock, so that a worker about to wait cannot miss it.
        std::lock_guard lock(wakeMutex_);
        terminate_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool WorkerThread::Worker::WaitForTerminate(uint32_t ms) {
    std::unique_lock lock(wakeMutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
}

WorkerThread::WorkerThread(QObject* parent) : QObject(parent) {}

WorkerThread::~WorkerThread() {
    Stop();
    WaitForWorker();
}

bool WorkerThread::Start() {
    if (worker_) return false;
    worker_ = std::make_unique<Worker>(*this);
    current_.store(worker_.get(), std::memory_order_release);
    const uint64_t generation = ++generation_;
    // The component forgets the worker on the main thread once it has ended (unless a
    // wait forgot it first; the generation tells a later worker apart).
    connect(worker_.get(), &QThread::finished, this, [this, generation] {
        if (worker_ && generation_ == generation) ForgetWorker();
    }, Qt::QueuedConnection);
    if (!ThreadName.isEmpty()) worker_->setObjectName(ThreadName);
    worker_->start(Priority);
    return true;
}

void WorkerThread::Stop() {
    if (worker_) worker_->RequestTerminate();
}

bool WorkerThread::TerminateRequested() const {
    const Worker* worker = current_.load(std::memory_order_acquire);
    return worker == nullptr || worker->Terminated();
}

bool WorkerThread::Synchronize(const std::function<void()>& call, CallKind kind) {
    Worker* worker = current_.load(std::memory_order_acquire);
    if (worker == nullptr || worker->Terminated()) return false;
    // A stop the main thread requested while we waited for the gate or the main thread
    // counts too.
    return RunCall(call, gate_ != nullptr && (kind == CallKind::Messages || gate_->CoversWindowWork()),
                   [worker] { return worker->Terminated(); });
}

bool WorkerThread::Deliver(const std::function<void()>& call, const std::atomic<bool>& skip) {
    if (current_.load(std::memory_order_acquire) == nullptr || skip.load(std::memory_order_acquire)) return false;
    return RunCall(call, gate_ != nullptr, [&skip] { return skip.load(std::memory_order_acquire); });
}

bool WorkerThread::RunCall(const std::function<void()>& call, bool underGate, const std::function<bool()>& skipped) {
    if (underGate) {
        GateScope scope(gate_);
        if (skipped()) return false;
        call();
        return true;
    }
    if (QThread::currentThread() == thread()) {
        call();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(this, [&] {
        if (skipped()) return;
        call();
        ran = true;
    }, Qt::BlockingQueuedConnection);
    return ran;
}

void WorkerThread::WaitForWorker() {
    if (!worker_) return;
    auto wait = [this] {
        while (worker_ && !worker_->wait(QDeadlineTimer(5))) {
            // Pending synchronous calls of this worker (and of others) run here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (onWaiting_) onWaiting_();
        }
    };
    if (gate_ != nullptr)
        gate_->ReleasedWhile(wait);
    else
        wait();
    if (worker_) ForgetWorker();
}

void WorkerThread::ForgetWorker() {
    worker_->wait();
    current_.store(nullptr, std::memory_order_release);
    worker_.reset();
    if (onEnded_) {
        GateScope scope(gate_);
        onEnded_();
    }
}

}  // namespace quillon
