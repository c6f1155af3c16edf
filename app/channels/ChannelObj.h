// TChannelObj: one channel, a folder watcher. It holds the settings of one CHANNEL_SETTING
// row, the two connections it uses while running, its rule executor, its queue of monitor
// messages and the worker component whose worker runs the scan cycle.
//
// Everything runs on the main thread except ThreadExecute and what it calls. While the
// channel runs, its settings fields do not change (the user interface edits copies), so
// the worker reads them without locks; the message queue is emptied only inside the
// worker's own synchronous call, while the worker waits.
#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChannelCounters.h"
#include "ExecutorChannel.h"
#include "FolderWatch.h"
#include "TextLineReader.h"
#include "WaitingFiles.h"
#include "WorkerThread.h"
#include "WriterSight.h"

class IChannelHost;
struct ScannedFileOpen;
class TdmScriptExecutor;

class TChannelObj : public ExecutorChannel {
public:
    // A run of the rule that goes on this long after the worker was asked to end is
    // aborted (a rule that never returns must not hang the program).
    static constexpr uint32_t kAbortGraceMs = 2000;
    // The pause after a pass that takes the whole interval (or with an interval of 0).
    static constexpr uint32_t kPassPauseMs = 10;

    // `host` receives the monitor lines and the stop-all action; a channel that is only
    // data (the edit copies) needs none.
    explicit TChannelObj(IChannelHost* host = nullptr);
    // Ends the worker (waiting for it) and releases the connections.
    ~TChannelObj() override;
    TChannelObj(const TChannelObj&) = delete;
    TChannelObj& operator=(const TChannelObj&) = delete;

    // Copies the settings (CommitPerFile and MaxLineLength too), ChannelID, the worker's priority and
    // Running; never LogFile, the connections, the executor, the rule text, the queue or
    // the worker.
    void Assign(const TChannelObj& source);

    // Opens the connections, checks the folders and the rule, compiles the rule and
    // starts the worker. Every failure is shown in a message box and gives false.
    // Waits first for a worker of an earlier run that is still finishing its file.
    bool Start();
    // The last Start gave false because the channel was stopped while it compiled the rule
    // (its initializers): no failure of its own, and nothing was shown.
    bool StoppedWhileStarting() const { return stoppedWhileStarting_; }
    // Asks the worker to end and releases the connections: at once when no worker runs,
    // otherwise when the worker has ended (it finishes the file it is in).
    void Stop();
    // Main thread, for a stop that cannot wait for the file to end (the service form, a
    // few seconds after Stop): the worker ends at the next line boundary instead of
    // finishing its file (the worker's terminate request is set too, as Stop does). The file stays in its folder to be read again from its first
    // line (the rows it saved stay, or are rolled back with the file's transaction in
    // commit-per-file mode) and the monitor gets "Stopped in the middle of file \"<path>\";
    // it will be read again from its first line.", delivered like every message of the worker
    // (also after the stop request), not when the channel is destroyed first.
    void RequestStopInFile();

    // The worker's body: a pass over the scanned folder every ScanInterval ms (a folder
    // that has not changed since it was last listed is not listed again), sleeping in
    // between.
    void ThreadExecute(WorkerThread& sender, WorkerThread::Worker& thread);
    // Runs the rule over every non-empty line of Folder + FileName and moves the file to
    // TargetFolder (in one repository transaction with CommitPerFile). Throws when the
    // file cannot be read or the rule fails (also when it does not compile at the file's
    // first non-empty line, after its message box), or the transaction fails. False when
    // RequestStopInFile ended it in the middle (the file stays). A file that no longer
    // exists, or is not a regular file, is left without a word (true).
    bool ProcessFile(const std::string& folder, const std::string& fileName, const std::string& targetFolder);

    // Main thread's side (inside the worker's synchronous call, which a host's gate may
    // run on the worker): hands every queued message to the monitor and, when Logged, to
    // LogFile.
    void DeliverMessages();
    // Main thread, from the failing worker: the stop-all action, then DeliverMessages.
    void StopAllAndFlush();

    // ExecutorChannel, from the worker.
    void QueueMessage(const std::string& text) override;
    // A synchronous call of DeliverMessages; also after a stop request (so that every
    // message reaches the monitor in order while the worker finishes its file), but not
    // while the channel is being destroyed.
    void FlushMessages() override;
    void ShowMessageOnMain(const std::string& text) override;
    bool StopRequested() const override;
    void RowSaved() override { Counters.RowSaved(); }

    // The worker of a run still exists (also while it finishes its file after a stop).
    bool WorkerActive() const { return Thread->HasWorker(); }
    IChannelHost* Host() const { return host_; }

    // Settings (one CHANNEL_SETTING row).
    bool Disabled = false;
    std::string Description;
    std::string RuleFile;
    std::string ScannedLocation;    // ends with '/'
    std::string ProcessedLocation;  // ends with '/'
    std::string FileExt;            // with its dot; empty: any
    std::string FileNameStartsWith;
    std::string FileNameEndsWith;
    int32_t ScanInterval = 1000;  // ms from the start of one pass to the start of the next
    std::string DBType;           // "MySQL" or "Firebird"; kept, not read by the engine
    std::string DBServerName;
    std::string DBName;
    std::string DBUserName;
    std::string DBPassword;  // plain text
    bool Logged = false;
    std::string LogFile;  // ExePath + Description + ".log", set by the loader
    // The system option "Commit per file", set by the loader: each data file's rows are
    // one transaction of the repository instead of one commit per row.
    bool CommitPerFile = false;
    // The system option "Max line length", set by the loader: a longer line (bytes) fails
    // its file without being held in memory. 0: no limit.
    uint64_t MaxLineLength = kDefaultMaxLineLength;
    int32_t ChannelID = 0;
    bool Running = false;
    int32_t SettingsConnection = -1;
    int32_t RepositoryConnection = -1;

    std::unique_ptr<TdmScriptExecutor> Executor;
    std::unique_ptr<std::vector<std::string>> RuleLines;  // none until the first Start
    std::deque<std::string> PendingMessages;
    std::unique_ptr<WorkerThread> Thread;
    // What the channel has done (read-only outside the channel).
    ChannelCounters Counters;

private:
    // Shows an error box for Start and returns false.
    bool StartFailed(const std::string& message);
    void ReleaseConnections();
    void RunPass(WorkerThread::Worker& thread);
    // Whether the open scanned file `name` is complete: not held open for writing and
    // quiet long enough (WriterSight.h). A file that is not is kept in waiting_.
    bool Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file);
    // Whether the open scanned file can be moved once it is done (MoveCheck.h): the
    // processed folder takes it and the scanned folder lets it go. For each folder it
    // says once that it cannot, with the reason, and once that it can again.
    bool MoveCanSucceed(const struct stat& file);
    // ProcessFile on a file the pass has opened (`fd`, a regular file); moved to `target`.
    bool ProcessOpenFile(const std::string& path, int fd, const std::string& target);
    // A file failed: says so (and why, when `reason` is not empty) and runs the stop-all
    // action from the worker.
    void FileFailed(const std::string& path, const std::string& reason);
    // Moves the finished file open as `fd`; says on the monitor when it went under
    // another name or could not be moved.
    void MoveProcessed(const std::string& path, int fd, const std::string& target);
    // Files whose move failed for a reason other than the name: left alone until they
    // change (size or modification time).
    struct FileStamp {
        int64_t size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static bool Stamp(const std::string& path, FileStamp& stamp);
    bool LeftAlone(const std::string& path);
    // The main thread's check while it waits for the worker: aborts a rule run that has
    // gone on for kAbortGraceMs since the stop request.
    void AbortHangingRun();

    IChannelHost* host_;
    std::string ruleText_;  // RuleLines joined with CR LF, built at Start
    std::map<std::string, FileStamp> unmovable_;  // worker only
    WaitingFiles waiting_;                         // worker only, one run
    FolderWatch folderWatch_;                      // worker only, one run
    WriterSight writers_;                          // worker only, one run
    bool processedBlocked_ = false;                // worker only, one run: said it cannot take files
    bool scannedBlocked_ = false;                  // worker only, one run: said files cannot leave

    // Set by RequestStopInFile, cleared by Start.
    std::atomic<bool> stopInFile_{false};
    // Set by the destructor: the host may be going, nothing more goes to the monitor.
    std::atomic<bool> destroying_{false};

    // Start is compiling the rule (main thread), and a Stop came meanwhile.
    bool starting_ = false;
    bool stoppedWhileStarting_ = false;
    // Tick at which the current rule run began, and whether one runs (worker writes).
    std::atomic<bool> inRun_{false};
    std::atomic<uint32_t> runStartedAt_{0};
    // Tick of the first wait for the worker after a stop request (main thread).
    bool waitingSinceSet_ = false;
    uint32_t waitingSince_ = 0;
};
