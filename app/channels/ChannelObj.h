// TChannelObj: one running channel, a folder watcher. It keeps a copy of its settings
// (ChannelSettings.h), the two connections it uses while running, its rule executor, its
// queue of monitor messages and the worker component whose worker runs the scan cycle.
// All of that machinery is private; the settings are read through Settings() and replaced
// only while no worker runs.
//
// Where its work lives: Start, Stop, the connections and the message queue in
// ChannelObj.cpp; the worker's scan loop and the checks before a file is begun in
// ChannelScanPass.cpp; reading one file through the rule, and what becomes of it after
// (moved, failed), in ChannelFileRun.cpp. The pieces they use are classes of their own:
// the file's repository transaction (FileTransaction.h), the move bookkeeping
// (UnmovableFiles.h), the hang check (RuleRunWatch.h), the counters (ChannelCounters.h).
// The claim of a file among several loaders on one folder (ClaimRoster.h) lives in
// ChannelClaims.cpp: a run joins the loader's claim folder, each file is claimed before
// RunFile and read and moved from there, and every message names it by its scanned path.
// A new step of a file's life joins at its place there: taking a file (a claim among
// several loaders) in RunPass before RunFile; the load ledger (ChannelFileLedger.cpp)
// in ProcessOpenFile, its lookup before the file's transaction and its entry after the
// last row, so that a ledger the outage took is waited for like a lost row; the rows
// of a file (batches) in ProcessOpenFile and FileTransaction; a failed file's folder in
// FileFailed; an outage of the repository, retried, as an outcome of RunFile that is not
// a failed file; what --status and the metrics read, in ChannelCounters.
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
#include "FileClaims.h"
#include "ExecutorChannel.h"
#include "FolderWatch.h"
#include "LoadLedger.h"
#include "RepositoryOutage.h"
#include "RuleRunWatch.h"
#include "Status.h"
#include "UnmovableFiles.h"
#include "WaitingFiles.h"
#include "WorkerThread.h"
#include "WriterSight.h"

class IChannelHost;
class SharedClaimFolder;
struct ScannedFileOpen;
class TdmScriptExecutor;

class TChannelObj : public ExecutorChannel {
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
    void RowSaved() override;
    // Worker: classifies the failure; an outage ends the file after the rule's line.
    void SaveFailed() override;

private:
    // --- Start and Stop (ChannelObj.cpp)
    // Counts the failure of Start and returns it.
    Status StartFailed(Status::Kind kind, const std::string& message, int32_t line = 0, int32_t character = 0);
    void ReleaseConnections();
    // Main thread, from the failing worker: the stop-all action, then DeliverMessages.
    void StopAllAndFlush();
    // The main thread's check while it waits for the worker: aborts a rule run that has
    // gone on for kAbortGraceMs since the stop request (RuleRunWatch.h).
    void AbortHangingRun();

    // --- The worker's scan loop (ChannelScanPass.cpp)
    // The worker's body: a pass over the scanned folder every ScanInterval ms (a folder
    // that has not changed since it was last listed is not listed again), sleeping in
    // between.
    void ThreadExecute(WorkerThread::Worker& thread);
    void RunPass(WorkerThread::Worker& thread);
    // Whether the open scanned file `name` is complete: not held open for writing and
    // quiet long enough (WriterSight.h). A file that is not is kept in waiting_.
    bool Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file);
    // Whether the open scanned file can be moved once it is done (MoveCheck.h): the
    // processed folder takes it and the scanned folder lets it go. For each folder it
    // says once that it cannot, with the reason, and once that it can again.
    bool MoveCanSucceed(const struct stat& file);

    // --- Claims among several loaders (ChannelClaims.cpp), worker only
    // The start of a run: joins the loader's claim folder of the scanned folder (when the
    // host has a roster); the first channel there puts back what an earlier run left.
    void JoinClaims();
    // The end of a run: puts back the running file if it is still claimed and leaves the
    // claim folder (the last one out removes it).
    void LeaveClaims();
    // On the heartbeat's pace: the claims of loaders gone silent go back to the folder.
    void TakeBackGoneClaims();
    // Claims the scanned file `name`, opened as `file`, for RunFile: Yes when it may be
    // read (claimed into claimedPath_, or no roster); No when another loader has it or a
    // channel of this loader still reads a file of that name (claimBusy_); Blocked when
    // claims cannot be made (said once, and once when they can again): the pass ends.
    enum class Claimed { Yes, No, Blocked };
    Claimed ClaimFile(const std::string& name, const ScannedFileOpen& file);
    // After an outage, for which the file went back into the scanned folder: claims the
    // open file again. False (and said) when another loader has it or it was replaced.
    bool ClaimAgain(const std::string& path, const std::string& name, const ScannedFileOpen& file);
    // Puts the claimed file back into the scanned folder when it is still claimed (not
    // moved on: a stop in its middle, an outage that outlasted the run, a failed move).
    void PutBackClaimed();
    // At the end of a pass and before an outage's wait: the claim folder goes when no
    // channel of this loader holds a file in it.
    void TidyClaims();
    // Queues the monitor lines of files put back from the claims of `whose`.
    void SayReturned(const ClaimFolder::Returned& returned, const std::string& whose);

    // --- One file (ChannelFileRun.cpp)
    // Takes the opened file `file` through the rule; every outcome ends on the monitor
    // (completed, failed, stopped in the middle). False when the worker must end now.
    // A lost repository ends the file (rolled back, left in place) and is waited for;
    // then the file is taken again from its first line.
    bool RunFile(WorkerThread::Worker& thread, const std::string& path, const std::string& name,
                 const ScannedFileOpen& file);
    // Worker, after a failed SaveResult, begin or commit: sets outage_ when the repository
    // is gone rather than the row refused (RepositoryOutage.h).
    void NoteSaveFailure();
    // Says the outage on the monitor once and waits with growing pauses until the
    // repository answers (true) or a stop is requested (false).
    bool AwaitRepository(WorkerThread::Worker& thread, const SaveFailure& outage);
    // ProcessFile on a file the pass has opened (`fd`, a regular file); moved to `target`.
    // The rule's failure as its status (a compile error after its message box); Aborted
    // without a text when RequestStopInFile ended the file. Throws for what is not the
    // rule's: the file cannot be read, a line too long, the transaction.
    Status ProcessOpenFile(const std::string& path, int fd, const std::string& target);
    // A file failed: says so (and why, when `reason` is not empty) and runs the stop-all
    // action from the worker.
    // With a failed folder the file (open as `fd`, -1 when it could not be opened) is moved
    // there instead and the channel goes on; when that move fails, the stop-all action runs
    // as without a folder.
    void FileFailed(const std::string& path, int fd, const std::string& reason);
    // Moves the finished file open as `fd`; says on the monitor when it went under
    // another name or could not be moved, and `beforeMoved` (when not empty) first when
    // it was moved. False when it could not be moved.
    bool MoveProcessed(const std::string& path, int fd, const std::string& target,
                       const std::string& beforeMoved = std::string());

    // --- The load ledger in one file's run (ChannelFileLedger.cpp), with ledger_ only
    // Before the file's transaction: the entry of the open file `fd` (its fstat, the
    // digest of its bytes from offset 0 and the name it is moved under) and whether the
    // ledger holds it. True when it does: the file has been moved without loading and the
    // monitor says when it was loaded. Throws when the file cannot be read or the ledger
    // cannot be asked (after NoteSaveFailure: an outage is waited for by RunFile).
    bool FoundInLedger(const std::string& path, int fd, const std::string& target, LedgerEntry& entry);
    // Inside the file's transaction, after its last row and before the commit: enters the
    // file. False when another loader entered it meanwhile: the caller rolls back and
    // calls MoveLoadedFile. Throws with the server's reason when the row is refused
    // otherwise (after NoteSaveFailure).
    bool EnteredInLedger(const LedgerEntry& entry);
    // A file the ledger holds is moved; once it is, the monitor says when it was loaded
    // (a failed move says its own error instead). `loadedAt` empty: asked of the ledger.
    void MoveLoadedFile(const std::string& path, int fd, const std::string& target, const LedgerEntry& entry,
                        std::string loadedAt);

    ChannelSettings settings_;
    // Worker: the line of the running file at fault, for a failed file's .reason (0 and
    // empty when no line is). Set by ProcessOpenFile.
    int64_t faultLineNumber_ = 0;
    std::string faultLine_;
    // Worker: rows the running file saved inside its transaction, counted once committed.
    uint64_t rowsInTransaction_ = 0;
    // Worker: the outage found while the running file was read (NoteSaveFailure).
    std::optional<SaveFailure> outage_;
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

    // Worker only, one run: the loader's claim folder of the scanned folder (null without
    // a roster), where the running file lies while claimed (empty: in the scanned folder,
    // under the path the messages name), a claim that found its name still taken, and
    // claims that failed.
    SharedClaimFolder* claimFolder_ = nullptr;
    std::string claimedPath_;
    bool claimBusy_ = false;
    bool claimBlocked_ = false;  // said that claims cannot be made
    UnmovableFiles unmovable_;       // worker only
    WaitingFiles waiting_;           // worker only, one run
    FolderWatch folderWatch_;        // worker only, one run
    WriterSight writers_;            // worker only, one run
    bool processedBlocked_ = false;  // worker only, one run: said it cannot take files
    bool scannedBlocked_ = false;    // worker only, one run: said files cannot leave
    RuleRunWatch runWatch_;

    // Set by RequestStopInFile, cleared by Start.
    std::atomic<bool> stopInFile_{false};
    // Set by the destructor: the host may be going, nothing more goes to the monitor.
    std::atomic<bool> destroying_{false};

    // Start is compiling the rule (main thread), and a Stop came meanwhile.
    bool starting_ = false;
    bool stoppedWhileStarting_ = false;
};
