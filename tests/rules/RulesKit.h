// Shared pieces of the rule tests: the family libraries bound for the whole test run, a
// channel that records what the executor hands it, and running a rule over lines.
#pragma once

#include "TestSupport.h"

#include <atomic>
#include <string>
#include <vector>

#include "ExecutorChannel.h"
#include "ScriptExecutor.h"

namespace testsupport {

class RecordingChannel : public quillon::ExecutorChannel {
public:
    void QueueMessage(std::string text) override { queued.push_back(std::move(text)); }
    // Moves the queue to `shown`, as the main thread does, unless a stop was requested.
    void FlushMessages() override {
        ++flushes;
        if (stop) return;
        shown.insert(shown.end(), queued.begin(), queued.end());
        queued.clear();
    }
    void ShowMessageOnMain(const std::string& text) override {
        if (!stop) boxes.push_back(text);
    }
    bool StopRequested() const override { return stop; }
    void Alert(const std::string& text) override {
        if (!stop) alerts.push_back(text);
    }
    // Every alert, one after the other.
    std::string Alerts() const {
        std::string all;
        for (const std::string& text : alerts) all += text + "\n";
        return all;
    }

    std::vector<std::string> queued;
    std::vector<std::string> shown;
    std::vector<std::string> boxes;
    std::vector<std::string> alerts;  // refused rows, texts that are no number
    int flushes = 0;
    std::atomic<bool> stop{false};
};

// The source folder's file at `relative` ("rules/demo.arp").
std::string SourceFile(const std::string& relative);

// Compiles `rule` in `syntax` and runs it once per line, asserting that each step succeeds.
void RunRule(quillon::TdmScriptExecutor& executor, const std::string& syntax, const std::string& rule,
             const std::vector<std::string>& lines);

}  // namespace testsupport
