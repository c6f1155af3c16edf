// The rule editor's Test: runs a rule over a sample file on a worker thread through the
// same dry run as `quillon --dry-run` (RuleDryRun.h), with an executor of its own, no
// repository and no channel. What the rule does arrives as signals on the thread that
// made the object (the window's), in the order it happened.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

namespace quillon {

class RuleDryRun;
class DryRunSink;

class RuleTestRun : public QObject {
    Q_OBJECT
public:
    // At most this many rows and events are reported; the run goes on, the rest is counted.
    static constexpr int kMaxReports = 10000;

    explicit RuleTestRun(QObject* parent = nullptr);
    // Stops a run that is still going and waits for it.
    ~RuleTestRun() override;

    // Starts running `ruleText` (8-bit) in `syntax` ("PascalScript" ...) over `inputFile`.
    // False when a run is still going.
    bool Start(const std::string& syntax, const std::string& ruleText, const std::string& inputFile);
    // Ends the running rule with "Script aborted"; Finished follows. Any thread.
    void Stop();
    bool Running() const { return running_.load(); }
    // Stops and waits for the worker, letting the window thread's events through meanwhile
    // (a message box the rule asked for is shown by this thread).
    void StopAndWait();

signals:
    void Row(const QString& table, const QStringList& names, const QStringList& values);
    void Event(const QString& text);
    void Message(const QString& text);
    void Error(const QString& text, int line, int character, bool stopped);
    void InputError(const QString& path, const QString& reason);
    // Reports beyond kMaxReports that were left out.
    void Dropped(int count);
    void Finished(bool completed);

private:
    class Sink;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<RuleDryRun> run_;
    std::thread worker_;
    std::atomic<bool> running_{false};
};

}  // namespace quillon
