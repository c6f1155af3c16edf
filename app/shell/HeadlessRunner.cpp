#include "HeadlessRunner.h"

#include <cstdio>

#include "SingleInstance.h"

// Standard output is a stream: "clearing" it only starts the count again.
class HeadlessRunner::StdoutView : public MonitorLog::View {
public:
    int LineCount() const override { return lines_; }
    void Clear() override { lines_ = 0; }
    void AppendLine(const std::string& line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);  // a service journal shows each line as it happens
        ++lines_;
    }

private:
    int lines_ = 0;
};

HeadlessRunner::HeadlessRunner(QObject* parent)
    : QObject(parent), view_(std::make_unique<StdoutView>()), core_(std::make_unique<ProgramCore>(*this, *view_)) {
    core_->Open(nullptr);
}

HeadlessRunner::~HeadlessRunner() { core_->Close(); }

void HeadlessRunner::AllChannelsStopped(StopCause cause) {
    // A failed file has stopped every channel: the service ends with status 1 once the
    // workers are done (the destructor waits for them), so that its manager restarts it.
    if (cause == StopCause::FileFailed) {
        QMetaObject::invokeMethod(this, [this] { End(1); }, Qt::QueuedConnection);
    }
}

void HeadlessRunner::End(int status) {
    if (ending_) return;
    ending_ = true;
    core_->CancelAutoStart();
    emit Finished(status);
}

void HeadlessRunner::WMCopyData(const QByteArray& text) {
    if (text == kExitCommand) {
        bbnStopClick();
        End(0);
    }
}

void HeadlessRunner::ShutdownRequested(int) {
    bbnStopClick();
    End(0);
}
