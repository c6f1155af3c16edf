#include "ChannelObj.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "ChannelHost.h"
#include "FileOutcome.h"
#include "FileRun.h"
#include "LogFileName.h"
#include "MessageLine.h"
#include "RepositoryDialect.h"
#include "ScanRun.h"
#include "ScannedFile.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
#include "TickCount.h"
#include "tvDaHeader.h"
#include "tvGnHeader.h"

namespace quillon {

namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string CheckSettingsHint(const std::string& description) {
    return "\r\nPlease check the settings for Channel \"" + description + "\".";
}

std::string StoppedInFileMessage(const std::string& path) {
    return "Stopped in the middle of file \"" + path + "\"; it will be read again from its first line.";
}

}  // namespace

TChannelObj::TChannelObj(IChannelHost* host) : TChannelObj(ChannelSettings(), host) {}

TChannelObj::TChannelObj(const ChannelSettings& settings, IChannelHost* host)
    : settings_(settings),
      host_(host),
      executor_(std::make_unique<TdmScriptExecutor>()),
      thread_(std::make_unique<WorkerThread>()) {
    thread_->Priority = QThread::HighPriority;
    thread_->SetOnExecute([this](WorkerThread&, WorkerThread::Worker& thread) { ThreadExecute(thread); });
    thread_->SetOnEnded([this] {
        runWatch_.WorkerEnded();
        // Whatever the worker queued last and could not flush (after a failed file the
        // stop-all action skipped its flush) comes out now, in order.
        if (!destroying_) DeliverMessages();
        // The worker has ended: now nothing uses the connections any more.
        if (!running_) ReleaseConnections();
    });
    thread_->SetOnWaiting([this] { AbortHangingRun(); });
    if (host_ != nullptr) thread_->SetGate(host_->DirectCalls());
}

TChannelObj::~TChannelObj() {
    // The worker reaches the component through thread_ while it ends: wait before the
    // component goes. The host may be going as well: nothing more goes to the monitor.
    destroying_ = true;
    thread_->Stop();
    thread_->WaitForWorker();
    thread_.reset();
    pendingMessages_.clear();
    executor_.reset();
    ruleLines_.reset();
    ReleaseConnections();
}

Status TChannelObj::StartFailed(Status::Kind kind, const std::string& message, int32_t line, int32_t character) {
    counters_.Error(message);
    // The text is the whole message: it says for itself where a compile failed.
    return Status::Failure(kind, message, line, character, true);
}

Status TChannelObj::Start() {
    // A worker of the previous run may still be finishing its file; it must end (and its
    // connections be released) before this run opens new ones.
    thread_->WaitForWorker();
    // Handles left open by an earlier failed start are not leaked.
    ReleaseConnections();
    // The description names the log file in the program folder: "../x" would write
    // outside it, "a/b" nowhere.
    if (settings_.Logged && !CanNameLogFile(settings_.Description))
        return StartFailed(Status::Kind::Failed, "Channel description \"" + settings_.Description + "\" cannot name a log file!" +
                           CheckSettingsHint(settings_.Description));

    settingsConnection_ =
        tvDa::ConnectDB(host_ != nullptr ? host_->SettingsDatabasePath().c_str() : "", kSettingsDBUser,
                        kSettingsDBPassword, nullptr, 1);
    std::vector<std::string> reasons;  // the data-access library's, for the monitor
    if (settingsConnection_ < 0) reasons.push_back(tvDa::LastErrorText(-1));
    repositoryConnection_ =
        tvDa::ConnectDB((settings_.DBServerName + ":" + settings_.DBName).c_str(), settings_.DBUserName.c_str(), settings_.DBPassword.c_str(), nullptr, 1);
    if (repositoryConnection_ < 0) reasons.push_back(tvDa::LastErrorText(-1));
    if (!reasons.empty()) {
        // The reasons follow the failure's box on the monitor: the caller delivers them.
        for (const std::string& reason : reasons) QueueMessage("Reason: " + reason);
        return StartFailed(Status::Kind::Failed, "Error connecting to data repository!" + CheckSettingsHint(settings_.Description));
    }
    if (!IsFolder(settings_.ScannedLocation))
        return StartFailed(Status::Kind::Failed, "Scanned Location must be a valid directory!" + CheckSettingsHint(settings_.Description));
    if (!IsFolder(settings_.ProcessedLocation) && mkdir(settings_.ProcessedLocation.c_str(), 0777) != 0)
        return StartFailed(Status::Kind::Failed, "Failed to create folder for Processed Location!" + CheckSettingsHint(settings_.Description));
    if (!IsFile(settings_.RuleFile)) return StartFailed(Status::Kind::Failed, "Rule File does not exist!" + CheckSettingsHint(settings_.Description));
    ledger_.reset();
    if (settings_.Options.UseLoadLedger) {
        // Once per run, before any file's transaction: a CREATE TABLE would end one.
        ledger_ = std::make_unique<LoadLedger>(repositoryConnection_, DialectOfConnection(repositoryConnection_),
                                               settings_.Description);
        if (const Status ensured = ledger_->EnsureTable(); !ensured.Ok())
            return StartFailed(Status::Kind::Failed, "The load ledger cannot be used: " + ensured.text +
                                                         CheckSettingsHint(settings_.Description));
    }

    executor_->Init(repositoryConnection_, this);
    auto ruleLines = std::make_unique<std::vector<std::string>>();
    std::string error;
    std::optional<TextPosition> nul;
    if (!ReadRuleFileLines(settings_.RuleFile, *ruleLines, error, nul)) {
        if (nul) return StartFailed(Status::Kind::Failed, error + "\r\nPlease check the syntax of the rule file.");
        return StartFailed(Status::Kind::Failed, "Rule File '" + settings_.RuleFile + "' cannot be read: " + error);
    }
    ruleLines_ = std::move(ruleLines);
    executor_->SetSyntaxFromRuleFile(settings_.RuleFile);
    ruleText_ = RuleTextFromLines(*ruleLines_);
    if (ruleText_.empty()) return StartFailed(Status::Kind::Failed, "Rule File '" + settings_.RuleFile + "' is empty!");
    // Compiling runs the rule's initializers, which may not return: the main thread keeps
    // handling its events meanwhile, and a stop (Stop, the service's shut-down) ends them.
    executor_->RuleName = settings_.RuleFile;
    executor_->CompileAwayFromCaller = true;
    stoppedWhileStarting_ = false;
    starting_ = true;
    const Status compiled = executor_->Compile(ruleText_);
    starting_ = false;
    executor_->CompileAwayFromCaller = false;  // the worker compiles on its own thread
    if (stoppedWhileStarting_) {
        ReleaseConnections();
        return Status::Failure(Status::Kind::Aborted, std::string());  // nothing to say: the stop has said it
    }
    if (!compiled.Ok())
        return StartFailed(Status::Kind::CompileError,
                           "There are errors in the Rule File '" + settings_.RuleFile + "' at Line " +
                               std::to_string(compiled.line) + ", Char " + std::to_string(compiled.character) +
                               "!\r\nPlease check the syntax of the rule file.",
                           compiled.line, compiled.character);

    stopInFile_ = false;
    thread_->ThreadName = QString::fromStdString("ch " + settings_.Description);
    thread_->Start();
    running_ = true;
    return Status();
}

void TChannelObj::Stop() {
    if (starting_) {
        // Called from the events handled while Start compiles.
        stoppedWhileStarting_ = true;
        executor_->RequestAbort();
    }
    thread_->Stop();
    running_ = false;
    // A worker still finishing its file keeps the connections until it has ended.
    if (!thread_->HasWorker()) ReleaseConnections();
}

void TChannelObj::RequestStopInFile() {
    stopInFile_.store(true, std::memory_order_release);
    thread_->Stop();
}

void TChannelObj::ReleaseConnections() {
    if (settingsConnection_ >= 0 && tvDa::DisconnectDB(settingsConnection_)) settingsConnection_ = -1;
    if (repositoryConnection_ >= 0 && tvDa::DisconnectDB(repositoryConnection_)) repositoryConnection_ = -1;
}

void TChannelObj::DeliverMessages() {
    while (!pendingMessages_.empty()) {
        const std::string message = std::move(pendingMessages_.front());
        pendingMessages_.pop_front();
        if (host_ != nullptr) host_->LogMessage(message);
        if (settings_.Logged) tvGn::AddLog(OneLine(message), settings_.LogFile);
    }
}

void TChannelObj::StopAllAndFlush() {
    if (host_ != nullptr) host_->StopAll(StopCause::FileFailed);
    DeliverMessages();
}

void TChannelObj::QueueMessage(std::string text) { pendingMessages_.push_back(std::move(text)); }

void TChannelObj::FlushMessages() { thread_->Deliver([this] { DeliverMessages(); }, destroying_); }

void TChannelObj::ShowMessageOnMain(const std::string& text) {
    if (host_ != nullptr) thread_->Synchronize([this, &text] { host_->ShowNotice(text); });
}

void TChannelObj::Alert(const std::string& text) {
    if (host_ != nullptr)
        thread_->Synchronize([this, &text] { host_->ShowFailure(Status::Failure(Status::Kind::Failed, text)); });
}

bool TChannelObj::StopRequested() const { return thread_->TerminateRequested(); }

void TChannelObj::AbortHangingRun() {
    // Asked at every wait, so that the wait is counted from the first.
    if (runWatch_.Overdue() && executor_ != nullptr && !executor_->AbortRequested()) executor_->RequestAbort();
}

bool TChannelObj::SetRuleSyntax(const std::string& syntaxType) { return executor_->SetSyntaxType(syntaxType); }

ChannelWork TChannelObj::Work() {
    return ChannelWork{settings_, *this,       *executor_, ruleText_, repositoryConnection_,
                       ledger_.get(), counters_, runWatch_, unmovable_, stopInFile_,
                       host_ != nullptr ? host_->Claims() : nullptr, *this};
}

void TChannelObj::ThreadExecute(WorkerThread::Worker& thread) {
    // No last-scan time is read from LOG_SCANNED_FILE before the first pass: nothing in
    // the scan cycle would use it and nothing writes that table. The table stays in the
    // schema for other programs of the family.
    ChannelWork work = Work();
    ScanRun run(work, thread);
    const uint32_t interval = static_cast<uint32_t>(std::max<int32_t>(settings_.ScanInterval, 0));
    // An idle worker sleeps until its next pass is due; a stop request wakes it at once.
    // The first pass comes one interval after the start.
    if (thread.WaitForTerminate(interval)) return;
    while (!thread.Terminated()) {
        const uint32_t started = TickCount();  // the interval runs from one pass's start to the next
        run.Turn();
        const uint32_t spent = TicksSince(TickCount(), started);
        // At least a short pause after every pass, as with an interval of 0.
        thread.WaitForTerminate(std::max(spent < interval ? interval - spent : 0, kPassPauseMs));
    }
}

void TChannelObj::Conclude(const FileOutcome& outcome) {
    using Kind = FileOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Loaded:
        case Kind::AlreadyLoaded:
            counters_.FileDone();
            break;
        case Kind::Failed:
        case Kind::RefusedRow:
            counters_.FileFailed("Error while processing file \"" + outcome.path + "\"" +
                                 (outcome.reason.empty() ? "" : ": " + outcome.reason));
            if (outcome.movedToFailedFolder) break;
            QueueMessage("Error while processing file \"" + outcome.path + "\"");
            // The reason is worth a line of its own: the operator needs it to mend the rule or
            // the file.
            if (!outcome.reason.empty()) QueueMessage(outcome.reason);
            thread_->Synchronize([this] { StopAllAndFlush(); });
            break;
        case Kind::Stopped:
            if (outcome.rule.kind == Status::Kind::Aborted && !outcome.rule.text.empty())
                QueueMessage("Rule of Channel \"" + settings_.Description + "\" was aborted at Line " +
                             std::to_string(outcome.rule.line) + " Char " + std::to_string(outcome.rule.character) + ".");
            // Every begun file ends with its completion or this line.
            QueueMessage(StoppedInFileMessage(outcome.path));
            FlushMessages();
            return;
        case Kind::Outage:         // the wait for the repository says it
        case Kind::BlockedFolder:  // the folder's check says it
            return;
    }
    QueueMessage("Completed processing file \"" + outcome.path + "\"");
    // Per row, a refused row does not fail its file: the operator learns how many there were.
    if (outcome.kind == Kind::Loaded && outcome.refusedRows > 0)
        QueueMessage(std::to_string(outcome.refusedRows) + (outcome.refusedRows == 1 ? " row" : " rows") + " of file \"" +
                     outcome.path + "\" " + (outcome.refusedRows == 1 ? "was" : "were") + " refused; the others were saved.");
    FlushMessages();
}

Status TChannelObj::ProcessFile(const std::string& folder, const std::string& fileName,
                                const std::string& targetFolder) {
    const std::string path = folder + fileName;
    ScannedFileOpen file = OpenScannedFile(path);
    if (file.kind == ScannedFileOpen::Gone || file.kind == ScannedFileOpen::NotRegular) return Status();
    if (file.kind != ScannedFileOpen::Opened)
        return Status::Failure(Status::Kind::Failed, "File \"" + path + "\" cannot be read: " + strerror(file.error));
    ChannelWork work = Work();
    FileRun run(work, nullptr, path, file.fd.Get(), std::string(), targetFolder + fileName);
    const FileOutcome outcome = run.Read();
    if (!outcome.rule.Ok()) return outcome.rule;
    switch (outcome.kind) {
        case FileOutcome::Kind::Loaded:
        case FileOutcome::Kind::AlreadyLoaded:
        case FileOutcome::Kind::BlockedFolder:
            return Status();
        case FileOutcome::Kind::Stopped:
            return Status::Failure(Status::Kind::Aborted, std::string(), 0, 0);
        case FileOutcome::Kind::RefusedRow:
        case FileOutcome::Kind::Outage:
        case FileOutcome::Kind::Failed:
            break;
    }
    return Status::Failure(Status::Kind::Failed, outcome.reason);
}

}  // namespace quillon
