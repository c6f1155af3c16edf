// TChannelObj: one channel, a folder watcher: its lifecycle (Start, Stop), the two
// connections it holds while running, its rule executor, its queue of monitor messages and
// the worker component whose worker runs the scan cycle. It keeps a copy of its settings
// (ChannelSettings.h), read through Settings() and replaced only while no worker runs.
//
// The worker's run over the folder is a ScanRun (ScanRun.h), each file a FileRun
// (FileRun.h); both borrow the channel's parts through ChannelWork (ChannelWork.h). A
// file ends in one FileOutcome (FileOutcome.h), which the channel's Conclude turns into
// the monitor's ending lines, the counters (ChannelCounters.h) and the stop-all action.
//
// Everything runs on the main thread except ThreadExecute and what it calls. The message
// queue is emptied only inside the worker's own synchronous call, while the worker waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChannelCounters.h"
#include "ChannelSettings.h"
#include "ChannelWork.h"
#include "ExecutorChannel.h"
#include "LoadLedger.h"
#include "RuleRunWatch.h"
#include "Status.h"
#include "UnmovableFiles.h"
#include "WorkerThread.h"

namespace quillon {

class IChannelHost;
class TdmScriptExecutor;

class TChannelObj : public ExecutorChannel, private FileOutcomeSink {
public:
    // A run of the rule that goes on this long after the worker was asked to end is
    // aborted (a rule that never returns must not hang the program).
    static constexpr uint32_t kAbortGraceMs = RuleRunWatch::kAbortGraceMs;
    // The pause after a pass that takes the whole interval (or with an interval of 0).
    static constexpr uint32_t kPassPauseMs = 10;

    // `host` receives the monitor lines and the stop-all action; a channel that is never
    // started needs none.
    explicit TChannelObj(IChannelHost* host = nullptr);
    TChannelObj(const ChannelSettings& settings, IChannelHost* host);
    // Ends the worker (waiting for it) and releases the connections.
    ~TChannelObj() override;
    TChannelObj(const TChannelObj&) = delete;
    TChannelObj& operator=(const TChannelObj&) = delete;

    const ChannelSettings& Settings() const { return settings_; }
    // Main thread, while no worker runs: the next Start uses these.
    void SetSettings(const ChannelSettings& settings) { settings_ = settings; }
    // Main thread: the channel's place in a reloaded list (the worker does not read it).
    void SetChannelID(int32_t id) { settings_.ChannelID = id; }

    // Opens the connections, checks the folders and the rule, compiles the rule and
    // starts the worker. Waits first for a worker of an earlier run that is still
    // finishing its file. A failure is the caller's to show (ScanControl.h's StartChannel
    // is the one way): its text is the message box's, CompileError carries the rule's
    // line and character, and a connection that failed leaves the data-access library's
    // reasons queued for the monitor, to deliver after the box (DeliverMessages). Aborted
    // (no text): a stop came while the rule compiled (its initializers); nothing to show.
    Status Start();
    // Asks the worker to end and releases the connections: at once when no worker runs,
    // otherwise when the worker has ended (it finishes the file it is in).
    void Stop();
    // Main thread, for a stop that cannot wait for the file to end (the service form, a
    // few seconds after Stop): the worker ends at the next line boundary instead of
    // finishing its file (the worker's terminate request is set too, as Stop does). The
    // file stays in its folder to be read again from its first line (the rows it saved
    // stay, or are rolled back with the file's transaction in commit-per-file mode) and
    // the monitor gets "Stopped in the middle of file \"<path>\"; it will be read again
    // from its first line.", delivered like every message of the worker (also after the
    // stop request), not when the channel is destroyed first.
    void RequestStopInFile();
    // Started and not stopped since.
    bool Running() const { return running_; }
    // The worker of a run still exists (also while it finishes its file after a stop).
    bool WorkerActive() const { return thread_->HasWorker(); }
    // Main thread: waits (handling events) until the worker of a run has ended.
    void WaitForWorker() { thread_->WaitForWorker(); }

    // Runs the rule over every non-empty line of folder + fileName and moves the file to
    // targetFolder (in one repository transaction with CommitPerFile). Ok when done; the
    // rule's CompileError or RuntimeError (the compile at the file's first non-empty line
    // comes after its message box); Failed when the file cannot be read or the
    // transaction fails; Aborted without a text when RequestStopInFile ended it in the
    // middle (the file stays). A file that no longer exists, or is not a regular file, is
    // left without a word (Ok).
    Status ProcessFile(const std::string& folder, const std::string& fileName, const std::string& targetFolder);

    IChannelHost* Host() const { return host_; }
    // The connections while they are held; negative when none.
    int32_t SettingsConnection() const { return settingsConnection_; }
    int32_t RepositoryConnection() const { return repositoryConnection_; }
    // Messages queued that the monitor has not had yet.
    bool HasPendingMessages() const { return !pendingMessages_.empty(); }
    // Main thread's side, while no worker runs or inside the worker's synchronous call
    // (which a host's gate may run on the worker): hands every queued message to the
    // monitor and, when Logged, to LogFile, in order.
    void DeliverMessages();
    // What the channel has done (read on any thread, see ChannelCounters.h).
    const ChannelCounters& Counters() const { return counters_; }
    // Main thread, while the worker does not run the rule (tests): the syntax the rule is
    // compiled in from now on, as TdmScriptExecutor::SetSyntaxType takes it.
    bool SetRuleSyntax(const std::string& syntaxType);

    // ExecutorChannel, from the worker.
    void QueueMessage(std::string text) override;
    // A synchronous call of DeliverMessages; also after a stop request (so that every
    // message reaches the monitor in order while the worker finishes its file), but not
    // while the channel is being destroyed.
    void FlushMessages() override;
    void ShowMessageOnMain(const std::string& text) override;
    bool StopRequested() const override;
    // The host's ShowFailure, from the worker through a synchronous call.
    void Alert(const std::string& text) override;

private:
    // Counts the failure of Start and returns it.
    Status StartFailed(Status::Kind kind, const std::string& message, int32_t line = 0, int32_t character = 0);
    void ReleaseConnections();
    // Main thread, from the failing worker: the stop-all action, then DeliverMessages.
    void StopAllAndFlush();
    // The main thread's check while it waits for the worker: aborts a rule run that has
    // gone on for kAbortGraceMs since the stop request (RuleRunWatch.h).
    void AbortHangingRun();
    // The worker's body: a ScanRun's turn every ScanInterval ms, sleeping in between.
    void ThreadExecute(WorkerThread::Worker& thread);
    // What the worker's runs borrow.
    ChannelWork Work();
    // Worker: a file's end (FileOutcome.h): its monitor lines, the counters, and the
    // stop-all action after a failed file that stayed in place.
    void Conclude(const FileOutcome& outcome) override;

    ChannelSettings settings_;
    // With "Load ledger": the ledger on the repository connection, made by Start (which
    // ensures its table, outside any transaction) and used by the worker only.
    std::unique_ptr<LoadLedger> ledger_;
    IChannelHost* host_;
    // Held from Start until the channel has stopped and its worker has ended.
    int32_t settingsConnection_ = -1;
    int32_t repositoryConnection_ = -1;
    bool running_ = false;

    std::unique_ptr<TdmScriptExecutor> executor_;
    std::unique_ptr<std::vector<std::string>> ruleLines_;  // none until the first Start
    std::string ruleText_;                                 // ruleLines_ joined with CR LF, built at Start
    std::deque<std::string> pendingMessages_;
    std::unique_ptr<WorkerThread> thread_;
    ChannelCounters counters_;

    UnmovableFiles unmovable_;  // worker only; lives across runs
    RuleRunWatch runWatch_;

    // Set by RequestStopInFile, cleared by Start.
    std::atomic<bool> stopInFile_{false};
    // Set by the destructor: the host may be going, nothing more goes to the monitor.
    std::atomic<bool> destroying_{false};

    // Start is compiling the rule (main thread), and a Stop came meanwhile.
    bool starting_ = false;
    bool stoppedWhileStarting_ = false;
};

}  // namespace quillon
