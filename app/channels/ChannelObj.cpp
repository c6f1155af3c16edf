#include "ChannelObj.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "ChannelHost.h"
#include "FilePattern.h"
#include "LogFileName.h"
#include "MessageLine.h"
#include "MoveCheck.h"
#include "PlainNotice.h"
#include "ProcessedFileMove.h"
#include "ScannedFile.h"
#include "RuleError.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
#include "TextLineReader.h"
#include "TickCount.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string StoppedInFileMessage(const std::string& path) {
    return "Stopped in the middle of file \"" + path + "\"; it will be read again from its first line.";
}

std::string CheckSettingsHint(const std::string& description) {
    return "\r\nPlease check the settings for Channel \"" + description + "\".";
}

// Marks a rule run for the main thread's hang check.
class RunMark {
public:
    RunMark(std::atomic<bool>& inRun, std::atomic<uint32_t>& startedAt) : inRun_(inRun) {
        startedAt.store(TickCount(), std::memory_order_relaxed);
        inRun_.store(true, std::memory_order_release);
    }
    ~RunMark() { inRun_.store(false, std::memory_order_release); }

private:
    std::atomic<bool>& inRun_;
};

// The repository transaction of one file in commit-per-file mode: begun before the
// file's first line, rolled back unless the file ends with Commit (a rule error, a read
// error, a stop in the file).
class FileTransaction {
public:
    // Without `wanted` it does nothing: every row commits on its own.
    FileTransaction(int32_t connection, bool wanted, const std::string& path)
        : connection_(connection), open_(wanted) {
        if (open_ && !tvDa::BeginTransaction(connection_)) {
            open_ = false;
            throw std::runtime_error("No transaction could be begun for file \"" + path + "\"");
        }
    }
    ~FileTransaction() {
        if (open_) tvDa::EndTransaction(connection_, false);
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // A failed commit (also after the connection was lost inside the transaction, whatever
    // the rule made of SaveResult's results) fails the file.
    void Commit(const std::string& path) {
        if (!open_) return;
        open_ = false;
        if (!tvDa::EndTransaction(connection_, true))
            throw std::runtime_error("The rows of file \"" + path + "\" could not be committed");
    }

private:
    int32_t connection_;
    bool open_;
};

}  // namespace

TChannelObj::TChannelObj(IChannelHost* host)
    : Executor(std::make_unique<TdmScriptExecutor>()), Thread(std::make_unique<WorkerThread>()), host_(host) {
    Thread->Priority = QThread::HighPriority;
    Thread->SetOnExecute([this](WorkerThread& sender, WorkerThread::Worker& thread) { ThreadExecute(sender, thread); });
    Thread->SetOnEnded([this] {
        waitingSinceSet_ = false;
        // Whatever the worker queued last and could not flush (after a failed file the
        // stop-all action skipped its flush) comes out now, in order.
        if (!destroying_) DeliverMessages();
        // The worker has ended: now nothing uses the connections any more.
        if (!Running) ReleaseConnections();
    });
    Thread->SetOnWaiting([this] { AbortHangingRun(); });
    if (host_ != nullptr) Thread->SetGate(host_->DirectCalls());
}

TChannelObj::~TChannelObj() {
    // The worker reaches the component through Thread while it ends: wait before the
    // component goes. The host may be going as well: nothing more goes to the monitor.
    destroying_ = true;
    Thread->Stop();
    Thread->WaitForWorker();
    Thread.reset();
    PendingMessages.clear();
    Executor.reset();
    RuleLines.reset();
    ReleaseConnections();
}

void TChannelObj::Assign(const TChannelObj& source) {
    ChannelID = source.ChannelID;
    Thread->Priority = source.Thread->Priority;
    Running = source.Running;
    Disabled = source.Disabled;
    Description = source.Description;
    RuleFile = source.RuleFile;
    ScannedLocation = source.ScannedLocation;
    ProcessedLocation = source.ProcessedLocation;
    FileExt = source.FileExt;
    FileNameStartsWith = source.FileNameStartsWith;
    FileNameEndsWith = source.FileNameEndsWith;
    ScanInterval = source.ScanInterval;
    DBType = source.DBType;
    DBServerName = source.DBServerName;
    DBName = source.DBName;
    DBUserName = source.DBUserName;
    DBPassword = source.DBPassword;
    Logged = source.Logged;
    CommitPerFile = source.CommitPerFile;
    MaxLineLength = source.MaxLineLength;
}

bool TChannelObj::StartFailed(const std::string& message) {
    Counters.Error(message);
    tvGn::ShowMsg(message, tvMsgError, tvBtnOK, 0);
    return false;
}

bool TChannelObj::Start() {
    // A worker of the previous run may still be finishing its file; it must end (and its
    // connections be released) before this run opens new ones.
    Thread->WaitForWorker();
    // Handles left open by an earlier failed start are not leaked.
    ReleaseConnections();
    // The description names the log file in the program folder: "../x" would write
    // outside it, "a/b" nowhere.
    if (Logged && !CanNameLogFile(Description))
        return StartFailed("Channel description \"" + Description + "\" cannot name a log file!" +
                           CheckSettingsHint(Description));

    SettingsConnection =
        tvDa::ConnectDB(host_ != nullptr ? host_->SettingsDatabasePath().c_str() : "", kSettingsDBUser,
                        kSettingsDBPassword, nullptr, 1);
    std::vector<std::string> reasons;  // the data-access library's, for the monitor
    if (SettingsConnection < 0) reasons.push_back(tvDa::LastErrorText(-1));
    RepositoryConnection =
        tvDa::ConnectDB((DBServerName + ":" + DBName).c_str(), DBUserName.c_str(), DBPassword.c_str(), nullptr, 1);
    if (RepositoryConnection < 0) reasons.push_back(tvDa::LastErrorText(-1));
    if (!reasons.empty()) {
        StartFailed("Error connecting to data repository!" + CheckSettingsHint(Description));
        for (const std::string& reason : reasons) QueueMessage("Reason: " + reason);
        DeliverMessages();
        return false;
    }
    if (!IsFolder(ScannedLocation))
        return StartFailed("Scanned Location must be a valid directory!" + CheckSettingsHint(Description));
    if (!IsFolder(ProcessedLocation) && mkdir(ProcessedLocation.c_str(), 0777) != 0)
        return StartFailed("Failed to create folder for Processed Location!" + CheckSettingsHint(Description));
    if (!IsFile(RuleFile)) return StartFailed("Rule File does not exist!" + CheckSettingsHint(Description));

    Executor->Init(RepositoryConnection, this);
    auto ruleLines = std::make_unique<std::vector<std::string>>();
    std::string error;
    std::optional<TextPosition> nul;
    if (!ReadRuleFileLines(RuleFile, *ruleLines, error, nul)) {
        if (nul) return StartFailed(error + "\r\nPlease check the syntax of the rule file.");
        return StartFailed("Rule File '" + RuleFile + "' cannot be read: " + error);
    }
    RuleLines = std::move(ruleLines);
    Executor->SetSyntaxFromRuleFile(RuleFile);
    ruleText_ = RuleTextFromLines(*RuleLines);
    if (ruleText_.empty()) return StartFailed("Rule File '" + RuleFile + "' is empty!");
    int32_t errLine = 0, errChar = 0;
    // Compiling runs the rule's initializers, which may not return: the main thread keeps
    // handling its events meanwhile, and a stop (Stop, the service's shut-down) ends them.
    Executor->RuleName = RuleFile;
    Executor->CompileAwayFromCaller = true;
    stoppedWhileStarting_ = false;
    starting_ = true;
    const bool compiled = Executor->Compile(ruleText_, errLine, errChar, false);
    starting_ = false;
    Executor->CompileAwayFromCaller = false;  // the worker compiles on its own thread
    if (stoppedWhileStarting_) {
        ReleaseConnections();
        return false;  // nothing to say: the stop has said it
    }
    if (!compiled)
        return StartFailed("There are errors in the Rule File '" + RuleFile + "' at Line " + std::to_string(errLine) +
                           ", Char " + std::to_string(errChar) + "!\r\nPlease check the syntax of the rule file.");

    stopInFile_ = false;
    Thread->ThreadName = QString::fromStdString("ch " + Description);
    Thread->Start();
    Running = true;
    return true;
}

void TChannelObj::Stop() {
    if (starting_) {
        // Called from the events handled while Start compiles.
        stoppedWhileStarting_ = true;
        Executor->RequestAbort();
    }
    Thread->Stop();
    Running = false;
    // A worker still finishing its file keeps the connections until it has ended.
    if (!Thread->HasWorker()) ReleaseConnections();
}

void TChannelObj::RequestStopInFile() {
    stopInFile_.store(true, std::memory_order_release);
    Thread->Stop();
}

void TChannelObj::ReleaseConnections() {
    if (SettingsConnection >= 0 && tvDa::DisconnectDB(SettingsConnection)) SettingsConnection = -1;
    if (RepositoryConnection >= 0 && tvDa::DisconnectDB(RepositoryConnection)) RepositoryConnection = -1;
}

void TChannelObj::ThreadExecute(WorkerThread&, WorkerThread::Worker& thread) {
    // No last-scan time is read from LOG_SCANNED_FILE before the first pass: nothing in
    // the scan cycle would use it and nothing writes that table. The table stays in the
    // schema for other programs of the family.
    waiting_ = WaitingFiles();
    folderWatch_ = FolderWatch();
    processedBlocked_ = false;
    scannedBlocked_ = false;
    // Watching begins before the first listing, so that a writer who opens a file from
    // now on is seen.
    writers_.Begin(ScannedLocation);
    const uint32_t interval = static_cast<uint32_t>(std::max<int32_t>(ScanInterval, 0));
    // An idle worker sleeps until its next pass is due; a stop request wakes it at once.
    // The first pass comes one interval after the start.
    if (thread.WaitForTerminate(interval)) return;
    while (!thread.Terminated()) {
        const uint32_t started = TickCount();  // the interval runs from one pass's start to the next
        // The watch's events are taken at every pass, so that its queue never overflows
        // while leases tell the writers.
        writers_.Update();
        if (folderWatch_.NeedsListing(ScannedLocation, waiting_.Any() || !unmovable_.empty() || processedBlocked_ ||
                                                       scannedBlocked_))
            RunPass(thread);
        const uint32_t spent = TicksSince(TickCount(), started);
        // At least a short pause after every pass, as with an interval of 0.
        thread.WaitForTerminate(std::max(spent < interval ? interval - spent : 0, kPassPauseMs));
    }
}

void TChannelObj::RunPass(WorkerThread::Worker& thread) {
    const std::string pattern = ChannelFilePattern(FileNameStartsWith, FileNameEndsWith, FileExt);
    waiting_.BeginPass();
    Counters.SetActivity(ChannelCounters::Activity::Scanning);
    for (const std::string& name : MatchingFiles(ScannedLocation, pattern)) {
        // After a stop the rest of the pass is skipped: the connections go once the
        // worker has ended, and no file is started that could not be finished.
        if (thread.Terminated()) return;
        const std::string path = ScannedLocation + name;
        if (LeftAlone(path)) continue;  // its move failed; it has not changed since
        ScannedFileOpen file = OpenScannedFile(path);
        // Gone since the listing (it is not ours any more), or something other than a
        // regular file stands under its name now: not taken, nothing said.
        if (file.kind == ScannedFileOpen::Gone || file.kind == ScannedFileOpen::NotRegular) continue;
        // Still being written: left for a later pass, nothing said.
        if (file.kind == ScannedFileOpen::Opened && !Complete(path, name, file)) continue;
        // A file whose move would fail is not begun. Nor is any other in this pass: the
        // next pass asks again (with the same first file), so that files too large for
        // the room left do not make the channel say "cannot" and "again" by turns.
        if (file.kind == ScannedFileOpen::Opened && !MoveCanSucceed(file.info)) break;
        QueueMessage("Processing file \"" + path + "\"");
        FlushMessages();
        Counters.BeginFile(path);
        try {
            if (file.kind != ScannedFileOpen::Opened)
                throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(file.error));
            if (!ProcessOpenFile(path, file.fd.Get(), ProcessedLocation + name)) {
                QueueMessage(StoppedInFileMessage(path));
                FlushMessages();
                return;
            }
            Counters.FileDone();
        } catch (const RuleRuntimeError& error) {
            if (!error.Aborted()) {
                FileFailed(path, std::string(error.what()) + " at Line " + std::to_string(error.Line()) + " Char " +
                                     std::to_string(error.Char()));
            } else {
                // Only a stop aborts a rule: the file stays, and the worker ends.
                QueueMessage("Rule of Channel \"" + Description + "\" was aborted at Line " +
                             std::to_string(error.Line()) + " Char " + std::to_string(error.Char()) + ".");
                // Every begun file ends with its completion or this line.
                QueueMessage(StoppedInFileMessage(path));
                FlushMessages();
                return;
            }
        } catch (const std::exception& error) {
            FileFailed(path, error.what());
        } catch (...) {
            FileFailed(path, std::string());
        }
        QueueMessage("Completed processing file \"" + path + "\"");
        FlushMessages();
    }
    waiting_.EndPass();
    Counters.SetActivity(ChannelCounters::Activity::Idle);
    // A file left alone that has gone is no reason to list the folder any more.
    std::erase_if(unmovable_, [](const auto& item) {
        struct stat info {};
        return lstat(item.first.c_str(), &info) != 0;
    });
}

bool TChannelObj::Complete(const std::string& path, const std::string& name, const ScannedFileOpen& file) {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    const uint32_t tick = TickCount();
    const WriterSight::Verdict verdict = writers_.Check(name, file.fd.Get());
    if (writers_.TakeBlindNotice()) {
        QueueMessage("Channel \"" + Description + "\" cannot see who writes its files; a file is taken once it has "
                     "not changed for " + std::to_string(WriterSight::kBlindQuietMs / 1000) + " s.");
        FlushMessages();
    }
    if (verdict.writing) {
        waiting_.Hold(path, file.info, tick);
        return false;
    }
    return waiting_.Quiet(path, file.info, nowNs, tick, verdict.quietMs);
}

bool TChannelObj::MoveCanSucceed(const struct stat& file) {
    // One folder's state: says the change when there is one; true when it lets the move go.
    const auto settle = [this](bool& blocked, const std::string& reason, const std::string& cannot,
                               const std::string& again) {
        if (reason.empty() == !blocked) return reason.empty();
        blocked = !reason.empty();
        QueueMessage(blocked ? cannot + reason + "; files are left in the scanned location." : again);
        FlushMessages();
        return !blocked;
    };
    const std::string processed = "Processed location \"" + ProcessedLocation + "\" of channel \"" + Description + "\" ";
    if (!settle(processedBlocked_, WhyFolderCannotTake(ProcessedLocation, file), processed + "cannot take files: ",
                processed + "takes files again."))
        return false;
    const std::string scanned = "Scanned location \"" + ScannedLocation + "\" of channel \"" + Description + "\" ";
    return settle(scannedBlocked_, WhyFileCannotLeave(ScannedLocation, file), scanned + "does not let files go: ",
                  scanned + "lets files go again.");
}

void TChannelObj::FileFailed(const std::string& path, const std::string& reason) {
    Counters.FileFailed("Error while processing file \"" + path + "\"" + (reason.empty() ? "" : ": " + reason));
    QueueMessage("Error while processing file \"" + path + "\"");
    // The reason is worth a line of its own: the operator needs it to mend the rule or
    // the file.
    if (!reason.empty()) QueueMessage(reason);
    Thread->Synchronize([this] { StopAllAndFlush(); });
}

bool TChannelObj::ProcessFile(const std::string& folder, const std::string& fileName,
                              const std::string& targetFolder) {
    const std::string path = folder + fileName;
    ScannedFileOpen file = OpenScannedFile(path);
    if (file.kind == ScannedFileOpen::Gone || file.kind == ScannedFileOpen::NotRegular) return true;
    if (file.kind != ScannedFileOpen::Opened)
        throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(file.error));
    return ProcessOpenFile(path, file.fd.Get(), targetFolder + fileName);
}

bool TChannelObj::ProcessOpenFile(const std::string& path, int fd, const std::string& target) {
    FileTransaction transaction(RepositoryConnection, CommitPerFile, path);
    // Read in blocks and run as it is read: memory does not grow with the file.
    TextLineReader reader = TextLineReader::FromDescriptor(fd);
    reader.SetMaxLineLength(MaxLineLength);
    bool compileFirst = true;
    std::string line;
    while (reader.Next(line)) {
        if (line.empty()) continue;
        if (stopInFile_.load(std::memory_order_acquire)) return false;
        QueueMessage("Processing line \"" + EchoedLine(line) + "\"");
        FlushMessages();
        int32_t errLine = 0, errChar = 0;
        bool ok;
        {
            RunMark mark(inRun_, runStartedAt_);
            ok = Executor->Execute(ruleText_, errLine, errChar, false, line, compileFirst);
        }
        Counters.LineRun();
        if (!ok) {
            tvGn::ShowMsg("Error in Rule File '" + RuleFile + "' at Line " + std::to_string(errLine) + ", Char " +
                              std::to_string(errChar) + " when processing content \"" + EchoedLine(line) + "\"!",
                          tvMsgError, tvBtnOK, 0);
            // Failing like a rule error stops every channel: returning quietly would leave
            // the file in place to be taken again, with the same box, at every pass.
            throw std::runtime_error(
                TdmScriptExecutor::CompileErrorMessage(Executor->LastError(), errLine, errChar));
        }
        compileFirst = false;
    }
    if (reader.Error() != 0)
        throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(reader.Error()));
    if (const auto number = reader.LongLine())
        throw std::runtime_error("Line " + std::to_string(*number) + " of file \"" + path + "\" is longer than " +
                                 std::to_string(MaxLineLength) + " bytes.");
    transaction.Commit(path);  // before the move
    // The rest of the file is not read, as always; but the operator learns that it exists.
    if (const auto nul = reader.NulOffset())
        QueueMessage("File \"" + path + "\" holds a NUL byte at offset " + std::to_string(*nul) +
                     ": the rest of it was not read.");
    MoveProcessed(path, fd, target);
    return true;
}

void TChannelObj::MoveProcessed(const std::string& path, int fd, const std::string& target) {
    const MoveOutcome outcome = MoveWithoutReplacing(path, fd, target);
    if (outcome.sourceKept)
        QueueMessage("File \"" + path + "\" was replaced while it was read; what was read went to \"" +
                     outcome.target + "\" and what stands under its name now was left where it is");
    switch (outcome.kind) {
        case MoveOutcome::Moved:
            break;
        case MoveOutcome::MovedRenamed:
            QueueMessage("File \"" + target + "\" already exists; \"" + path + "\" moved to \"" + outcome.target +
                         "\"");
            break;
        case MoveOutcome::Failed: {
            QueueMessage("Error moving file \"" + path + "\" to \"" + target + "\": " + outcome.error +
                         "; the file is left alone until it changes");
            FileStamp stamp;
            if (Stamp(path, stamp)) unmovable_[path] = stamp;
            break;
        }
    }
}

bool TChannelObj::Stamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    stamp.size = info.st_size;
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool TChannelObj::LeftAlone(const std::string& path) {
    const auto found = unmovable_.find(path);
    if (found == unmovable_.end()) return false;
    FileStamp now;
    if (Stamp(path, now) && now == found->second) return true;
    unmovable_.erase(found);  // it changed: take it again
    return false;
}

void TChannelObj::DeliverMessages() {
    while (!PendingMessages.empty()) {
        const std::string message = std::move(PendingMessages.front());
        PendingMessages.pop_front();
        if (host_ != nullptr) host_->LogMessage(message);
        if (Logged) tvGn::AddLog(OneLine(message), LogFile);
    }
}

void TChannelObj::StopAllAndFlush() {
    if (host_ != nullptr) host_->StopAll(StopCause::FileFailed);
    DeliverMessages();
}

void TChannelObj::QueueMessage(const std::string& text) { PendingMessages.push_back(text); }

void TChannelObj::FlushMessages() { Thread->Deliver([this] { DeliverMessages(); }, destroying_); }

void TChannelObj::ShowMessageOnMain(const std::string& text) {
    Thread->Synchronize([&text] { tv::ShowPlainNotice(text); });
}

bool TChannelObj::StopRequested() const { return Thread->TerminateRequested(); }

void TChannelObj::AbortHangingRun() {
    const uint32_t now = TickCount();
    if (!waitingSinceSet_) {
        waitingSinceSet_ = true;
        waitingSince_ = now;
    }
    if (!inRun_.load(std::memory_order_acquire) || Executor == nullptr || Executor->AbortRequested()) return;
    const uint32_t running = TicksSince(now, runStartedAt_.load(std::memory_order_relaxed));
    const uint32_t waited = TicksSince(now, waitingSince_);
    if (std::min(running, waited) >= kAbortGraceMs) Executor->RequestAbort();
}
