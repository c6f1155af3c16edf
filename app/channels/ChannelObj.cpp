#include "ChannelObj.h"

#include <sys/stat.h>

#include "ChannelHost.h"
#include "LogFileName.h"
#include "MessageLine.h"
#include "PlainNotice.h"
#include "RepositoryDialect.h"
#include "ScriptExecutor.h"
#include "TextFileLines.h"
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

std::string CheckSettingsHint(const std::string& description) {
    return "\r\nPlease check the settings for Channel \"" + description + "\".";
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
        std::string error;
        if (!ledger_->EnsureTable(error))
            return StartFailed(Status::Kind::Failed,
                               "The load ledger cannot be used: " + error + CheckSettingsHint(settings_.Description));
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
    thread_->Synchronize([&text] { tv::ShowPlainNotice(text); });
}

bool TChannelObj::StopRequested() const { return thread_->TerminateRequested(); }

void TChannelObj::AbortHangingRun() {
    // Asked at every wait, so that the wait is counted from the first.
    if (runWatch_.Overdue() && executor_ != nullptr && !executor_->AbortRequested()) executor_->RequestAbort();
}

bool TChannelObj::SetRuleSyntax(const std::string& syntaxType) { return executor_->SetSyntaxType(syntaxType); }
