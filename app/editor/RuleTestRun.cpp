/*
 * Runs a RuleDryRun on a worker thread and turns each report of its sink into a call queued to the
 * owner's thread, where the matching signal is emitted in the order the reports came. Start joins
 * a finished worker before making a new dry run. The worker's last queued call emits Dropped and
 * then Finished, and only after that does the worker clear running_. StopAndWait and the
 * destructor end a running rule and join the thread.
 */
#include "RuleTestRun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>

#include "RuleDryRun.h"

namespace quillon {

namespace {

QStringList Texts(const std::vector<std::string>& items) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const std::string& s : items) out << QString::fromUtf8(s);
    return out;
}

}  // namespace

// Called on the worker; hands every report to the window thread.
class RuleTestRun::Sink : public DryRunSink {
public:
    explicit Sink(RuleTestRun& owner) : owner_(owner) {}

    void Reset() { reports_ = 0; }
    // Rows, events and messages share one count, so 10 003 of them give 3. Errors and input errors
    // are never counted or dropped.
    int Dropped() const { return reports_ > kMaxReports ? reports_ - kMaxReports : 0; }

    void Row(const std::string& table, const std::vector<std::string>& names,
             const std::vector<std::string>& values) override {
        if (++reports_ > kMaxReports) return;
        // The texts are converted to QString on the worker, so the queued lambda holds its own
        // copies.
        Post([o = &owner_, t = QString::fromUtf8(table), n = Texts(names), v = Texts(values)] { emit o->Row(t, n, v); });
    }
    void Event(const std::string& text) override {
        if (++reports_ > kMaxReports) return;
        Post([o = &owner_, t = QString::fromUtf8(text)] { emit o->Event(t); });
    }
    void Message(const std::string& text) override {
        if (++reports_ > kMaxReports) return;
        Post([o = &owner_, t = QString::fromUtf8(text)] { emit o->Message(t); });
    }
    void Error(const std::string& text, int32_t line, int32_t character, bool stopped) override {
        Post([o = &owner_, t = QString::fromUtf8(text), line, character, stopped] {
            emit o->Error(t, line, character, stopped);
        });
    }
    void InputError(const std::string& path, const std::string& reason) override {
        Post([o = &owner_, p = QString::fromUtf8(path), r = QString::fromUtf8(reason)] { emit o->InputError(p, r); });
    }

    template <typename F>
    void Post(F&& f) {
        // Because the call is queued, the lambda runs in the event loop of the owner's thread, not
        // on the worker.
        QMetaObject::invokeMethod(&owner_, std::forward<F>(f), Qt::QueuedConnection);
    }

private:
    RuleTestRun& owner_;
    int reports_ = 0;
};

RuleTestRun::RuleTestRun(QObject* parent) : QObject(parent), sink_(std::make_unique<Sink>(*this)) {}

RuleTestRun::~RuleTestRun() { StopAndWait(); }

bool RuleTestRun::Start(const std::string& syntax, const std::string& ruleText, const std::string& inputFile) {
    // A second Start while a run is going is refused, and the caller gets false.
    if (running_.load()) return false;
    if (worker_.joinable()) worker_.join();
    // The count starts again for each run.
    sink_->Reset();
    run_ = std::make_unique<RuleDryRun>(*sink_);
    run_->SetSyntaxType(syntax);
    running_.store(true);
    worker_ = std::thread([this, ruleText, inputFile] {
        const bool completed = run_->Run(ruleText, {inputFile});
        // Read after Run has returned, so no more reports can change the count.
        const int dropped = sink_->Dropped();
        // The thread itself is joined by the next Start, StopAndWait or the destructor.
        sink_->Post([this, completed, dropped] {
            if (dropped > 0) emit Dropped(dropped);
            emit Finished(completed);
        });
        // Cleared only after Finished is queued, so when Running() turns false that call is
        // already waiting.
        running_.store(false);
    });
    return true;
}

void RuleTestRun::Stop() {
    if (run_ && running_.load()) run_->Stop();
}

void RuleTestRun::StopAndWait() {
    Stop();
    // Events are processed while waiting so that calls the worker queued can be delivered.
    // ExcludeUserInputEvents keeps clicks and keys out in the meantime.
    while (running_.load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (worker_.joinable()) worker_.join();
}

}  // namespace quillon
