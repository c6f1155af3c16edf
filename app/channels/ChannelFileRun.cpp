// One data file of TChannelObj: its lines through the rule (in the file's transaction
// with commit per file), and what becomes of it after: moved to the processed folder,
// failed (moved to the failed folder, or the stop-all action without one), or left where it
// is after a stop in the middle.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ChannelObj.h"
#include "FailedFileMove.h"
#include "FileTransaction.h"
#include "MessageLine.h"
#include "ProcessedFileMove.h"
#include "RepositoryDialect.h"
#include "RepositoryOutage.h"
#include "ScannedFile.h"
#include "ScriptExecutor.h"
#include "TextLineReader.h"
#include "tvGnHeader.h"

namespace {

std::string StoppedInFileMessage(const std::string& path) {
    return "Stopped in the middle of file \"" + path + "\"; it will be read again from its first line.";
}

std::string AtPlace(const Status& status) {
    return status.text + " at Line " + std::to_string(status.line) + " Char " + std::to_string(status.character);
}

// Line `number` (from 1, as the run counts them) of the open file `fd`, read again from
// its start with pread so that the descriptor's position stays where it is. A refused
// batch names a line read long before; this is how its text reaches the .reason file.
// Empty when the file no longer has that line.
std::string LineOfFile(int fd, int64_t number, uint64_t maxLineLength) {
    off_t offset = 0;
    TextLineReader reader([fd, &offset](char* buffer, size_t size) {
        const ssize_t got = pread(fd, buffer, size, offset);
        if (got > 0) offset += got;
        return got;
    });
    reader.SetMaxLineLength(maxLineLength);
    std::string line;
    for (int64_t at = 1; reader.Next(line); ++at)
        if (at == number) return line;
    return std::string();
}

// Points the executor's SaveResult at a file's queue for as long as the file is read.
class RowsInto {
public:
    RowsInto(TdmScriptExecutor& executor, BatchedRows* rows) : executor_(executor), on_(rows != nullptr) {
        if (on_) executor_.SetResultWriter(rows);
    }
    ~RowsInto() {
        if (on_) executor_.SetResultWriter(nullptr);
    }
    RowsInto(const RowsInto&) = delete;
    RowsInto& operator=(const RowsInto&) = delete;

private:
    TdmScriptExecutor& executor_;
    bool on_;
};

}  // namespace

bool TChannelObj::RunFile(WorkerThread::Worker& thread, const std::string& path, const std::string& name,
                          const ScannedFileOpen& file) {
    QueueMessage("Processing file \"" + path + "\"");
    FlushMessages();
    counters_.BeginFile(path);
    for (;;) {
        faultLineNumber_ = 0;
        faultLine_.clear();
        outage_.reset();
        Status outcome;
        std::optional<std::string> thrown;
        try {
            if (file.kind != ScannedFileOpen::Opened)
                throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(file.error));
            outcome = ProcessOpenFile(path, file.fd.Get(), settings_.ProcessedLocation + name);
        } catch (const std::exception& error) {
            thrown = error.what();
        } catch (...) {
            thrown = std::string();
        }
        if (outage_) {
            // Not the file's fault: its transaction is rolled back, it waits in the scanned
            // folder, and once the repository answers it is read again from its first line.
            PutBackClaimed();
            TidyClaims();
            if (!AwaitRepository(thread, *outage_)) {
                QueueMessage(StoppedInFileMessage(path));
                FlushMessages();
                return false;
            }
            if (!ClaimAgain(path, name, file)) return true;
            if (lseek(file.fd.Get(), 0, SEEK_SET) == 0) continue;
            thrown = "File \"" + path + "\" cannot be read again: " + strerror(errno);
        }
        if (thrown) {
            FileFailed(path, file.fd.Get(), *thrown);
            break;
        }
        switch (outcome.kind) {
            case Status::Kind::Ok:
                counters_.FileDone();
                break;
            case Status::Kind::Aborted:
                // Only a stop aborts a rule (or ends a file in the middle): the file stays,
                // and the worker ends.
                if (!outcome.text.empty())
                    QueueMessage("Rule of Channel \"" + settings_.Description + "\" was aborted at Line " +
                                 std::to_string(outcome.line) + " Char " + std::to_string(outcome.character) + ".");
                // Every begun file ends with its completion or this line.
                QueueMessage(StoppedInFileMessage(path));
                FlushMessages();
                return false;
            case Status::Kind::RuntimeError:
            case Status::Kind::CompileError:
            case Status::Kind::Failed:
                FileFailed(path, file.fd.Get(), AtPlace(outcome));
                break;
        }
        break;
    }
    QueueMessage("Completed processing file \"" + path + "\"");
    FlushMessages();
    return true;
}

void TChannelObj::SaveFailed() { NoteSaveFailure(); }

void TChannelObj::RowSaved() {
    // A file's transaction may still be rolled back (a refused batch, an outage, a stop):
    // its rows count once it is committed.
    if (settings_.FileTransactions())
        ++rowsInTransaction_;
    else
        counters_.RowsSaved(1);
}

void TChannelObj::NoteSaveFailure() {
    if (outage_ || repositoryConnection_ < 0) return;
    SaveFailure failure = ClassifySaveFailure(repositoryConnection_, DialectOfConnection(repositoryConnection_));
    if (failure.kind == SaveFailureKind::Outage) outage_ = std::move(failure);
}

bool TChannelObj::AwaitRepository(WorkerThread::Worker& thread, const SaveFailure& outage) {
    OutageRetry retry;
    QueueMessage(retry.Lost(settings_.Description, outage.reason));
    FlushMessages();
    counters_.SetActivity(ChannelCounters::Activity::Retrying);
    std::string reason;
    while (!thread.WaitForTerminate(static_cast<uint32_t>(retry.PauseSeconds()) * 1000u) &&
           !stopInFile_.load(std::memory_order_acquire)) {
        if (RepositoryAnswers(repositoryConnection_, DialectOfConnection(repositoryConnection_), reason)) {
            QueueMessage(retry.Answered(settings_.Description));
            FlushMessages();
            counters_.SetActivity(ChannelCounters::Activity::Loading);
            return true;
        }
        retry.Lost(settings_.Description, reason);  // no text: the pause grows
    }
    return false;
}

void TChannelObj::FileFailed(const std::string& path, int fd, const std::string& reason) {
    counters_.FileFailed("Error while processing file \"" + path + "\"" + (reason.empty() ? "" : ": " + reason));
    if (!settings_.Options.FailedFolder.empty()) {
        // The file's transaction has ended (rolled back, or per row left as it is): the
        // file goes out of the channel's way and the channel takes its next one.
        FailedFile failed;
        failed.path = claimedPath_.empty() ? path : claimedPath_;
        failed.shownPath = path;
        failed.fd = fd;
        failed.lineNumber = faultLineNumber_;
        failed.line = faultLine_.empty() ? std::string() : EchoedLine(faultLine_);
        failed.reason = reason.empty() ? "unknown error" : reason;
        const FailedMove move = MoveFailedFile(settings_.Options.FailedFolder, settings_.Description, failed);
        QueueMessage(move.monitorText);
        if (move.moved) return;
    }
    QueueMessage("Error while processing file \"" + path + "\"");
    // The reason is worth a line of its own: the operator needs it to mend the rule or
    // the file.
    if (!reason.empty()) QueueMessage(reason);
    thread_->Synchronize([this] { StopAllAndFlush(); });
}

Status TChannelObj::ProcessFile(const std::string& folder, const std::string& fileName,
                                const std::string& targetFolder) {
    const std::string path = folder + fileName;
    ScannedFileOpen file = OpenScannedFile(path);
    if (file.kind == ScannedFileOpen::Gone || file.kind == ScannedFileOpen::NotRegular) return Status();
    if (file.kind != ScannedFileOpen::Opened)
        return Status::Failure(Status::Kind::Failed, "File \"" + path + "\" cannot be read: " + strerror(file.error));
    // The run's own exceptions (a file that cannot be read, a transaction that fails) end
    // here, as a status.
    try {
        return ProcessOpenFile(path, file.fd.Get(), targetFolder + fileName);
    } catch (const std::exception& e) {
        return Status::Failure(Status::Kind::Failed, e.what());
    } catch (...) {
        return Status::Failure(Status::Kind::Failed, "File \"" + path + "\" failed for an unknown reason");
    }
}

Status TChannelObj::ProcessOpenFile(const std::string& path, int fd, const std::string& target) {
    // A begin or commit that fails may be an outage rather than the file's fault.
    const auto noted = [this](auto&& step) {
        try {
            return step();
        } catch (...) {
            NoteSaveFailure();
            throw;
        }
    };
    // With the ledger, a file it holds was committed before (only its move was lost).
    LedgerEntry entry;
    if (ledger_ && FoundInLedger(path, fd, target, entry)) return Status();
    rowsInTransaction_ = 0;
    FileTransaction transaction = noted([&] {
        return FileTransaction(repositoryConnection_, settings_.FileTransactions(), settings_.Options.BatchRows, path);
    });
    // In batched mode SaveResult queues the file's rows in its transaction.
    BatchedRows* const rows = transaction.Rows();
    const RowsInto queueing(*executor_, rows);
    // A refused batch fails the file; the line of its first refused row is the one at fault.
    const auto noteRefusedLine = [&] {
        faultLineNumber_ = rows->Failed()->lineNumber;
        faultLine_ = faultLineNumber_ > 0 ? LineOfFile(fd, faultLineNumber_, settings_.Options.MaxLineLength) : std::string();
    };
    const auto refused = [&] {
        noteRefusedLine();
        return std::runtime_error(rows->FailureText(path));
    };
    // Read in blocks and run as it is read: memory does not grow with the file.
    TextLineReader reader = TextLineReader::FromDescriptor(fd);
    reader.SetMaxLineLength(settings_.Options.MaxLineLength);
    bool compileFirst = true;
    std::string line;
    int64_t lineNumber = 0;
    while (reader.Next(line)) {
        ++lineNumber;
        if (line.empty()) continue;
        if (stopInFile_.load(std::memory_order_acquire)) return Status::Failure(Status::Kind::Aborted, std::string(), 0, 0);
        {
            // One string per line, handed over to the queue.
            std::string message;
            message.reserve(sizeof "Processing line \"\"" + std::min(line.size(), kEchoChars * 4) + 32);
            message += "Processing line \"";
            AppendEchoedLine(message, line);
            message += '"';
            QueueMessage(std::move(message));
        }
        FlushMessages();
        if (rows != nullptr) rows->SetLine(lineNumber);
        Status ran;
        {
            RuleRunWatch::RunMark mark(runWatch_);
            ran = executor_->Execute(ruleText_, line, compileFirst);
        }
        counters_.LineRun();
        // The repository is gone: no further line is run; RunFile waits for it.
        if (outage_) return Status::Failure(Status::Kind::RuntimeError, outage_->reason, 0, 0);
        if (rows != nullptr && rows->Failed()) throw refused();
        if (!ran.Ok() && ran.kind != Status::Kind::Aborted) {
            faultLineNumber_ = lineNumber;
            faultLine_ = line;
        }
        if (ran.kind == Status::Kind::CompileError) {
            tvGn::ShowMsg("Error in Rule File '" + settings_.RuleFile + "' at Line " + std::to_string(ran.line) +
                              ", Char " + std::to_string(ran.character) + " when processing content \"" +
                              EchoedLine(line) + "\"!",
                          tvMsgError, tvBtnOK, 0);
            // Failing like a rule error stops every channel: returning quietly would leave
            // the file in place to be taken again, with the same box, at every pass.
            return ran;
        }
        if (!ran.Ok()) return ran;
        compileFirst = false;
    }
    if (reader.Error() != 0)
        throw std::runtime_error("File \"" + path + "\" cannot be read: " + strerror(reader.Error()));
    if (const auto number = reader.LongLine()) {
        faultLineNumber_ = static_cast<int64_t>(*number);
        throw std::runtime_error("Line " + std::to_string(*number) + " of file \"" + path + "\" is longer than " +
                                 std::to_string(settings_.Options.MaxLineLength) + " bytes.");
    }
    // The rows still queued go first: what else the file's transaction takes sees them all.
    try {
        noted([&] { transaction.SendRows(path); });
    } catch (...) {
        if (rows != nullptr && rows->Failed()) noteRefusedLine();
        throw;
    }
    // The entry shares the rows' transaction: both are committed, or neither.
    if (ledger_ && !EnteredInLedger(entry)) {
        transaction.Rollback();
        MoveLoadedFile(path, fd, target, entry, std::string());
        return Status();
    }
    noted([&] { transaction.Commit(path); });  // before the move
    counters_.RowsSaved(std::exchange(rowsInTransaction_, 0));
    // The rest of the file is not read, as always; but the operator learns that it exists.
    if (const auto nul = reader.NulOffset())
        QueueMessage("File \"" + path + "\" holds a NUL byte at offset " + std::to_string(*nul) +
                     ": the rest of it was not read.");
    MoveProcessed(path, fd, target);
    return Status();
}

bool TChannelObj::MoveProcessed(const std::string& path, int fd, const std::string& target,
                                 const std::string& beforeMoved) {
    const MoveOutcome outcome = MoveWithoutReplacing(claimedPath_.empty() ? path : claimedPath_, fd, target);
    if (outcome.kind != MoveOutcome::Failed && !beforeMoved.empty()) QueueMessage(beforeMoved);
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
            // Back in the scanned folder, where the operator sees it and can mend it.
            PutBackClaimed();
            if (ledger_) {
                // The ledger keeps the file from being loaded again: it is taken again after
                // growing pauses and moved once the cause has gone. Said at the first failure.
                if (unmovable_.Remember(path, true))
                    QueueMessage("Error moving file \"" + path + "\" to \"" + target + "\": " + outcome.error +
                                 "; the move is tried again, without loading the file again, until it succeeds");
                return false;
            }
            QueueMessage("Error moving file \"" + path + "\" to \"" + target + "\": " + outcome.error +
                         "; the file is left alone until it changes");
            unmovable_.Remember(path);
            return false;
        }
    }
    return outcome.kind != MoveOutcome::Failed;
}
