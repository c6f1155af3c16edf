#include "FileRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "ChannelCounters.h"
#include "ChannelSettings.h"
#include "FileLedgerStep.h"
#include "FileRowSink.h"
#include "FileTransaction.h"
#include "MessageLine.h"
#include "RepositoryDialect.h"
#include "RuleRunWatch.h"
#include "ScriptExecutor.h"
#include "TextLineReader.h"

namespace quillon {

namespace {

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

// Lends a file's row sink to the executor's SaveResult for as long as the file is read.
class SinkLent {
public:
    SinkLent(TdmScriptExecutor& executor, RowSink& sink) : executor_(executor) { executor_.SetRowSink(&sink); }
    ~SinkLent() { executor_.SetRowSink(nullptr); }
    SinkLent(const SinkLent&) = delete;
    SinkLent& operator=(const SinkLent&) = delete;

private:
    TdmScriptExecutor& executor_;
};

// "Processing line \"<line>\"", built in one string that the queue takes over.
std::string ProcessingLineMessage(const std::string& line) {
    std::string message;
    message.reserve(sizeof "Processing line \"\"" + std::min(line.size(), kEchoChars * 4) + 32);
    message += "Processing line \"";
    AppendEchoedLine(message, line);
    message += '"';
    return message;
}

}  // namespace

FileRun::FileRun(ChannelWork& work, ChannelClaims* claims, std::string path, int fd, std::string claimedPath,
                 std::string target)
    : work_(work),
      claims_(claims),
      path_(std::move(path)),
      fd_(fd),
      claimedPath_(std::move(claimedPath)),
      target_(std::move(target)) {}

FileOutcome FileRun::Read() {
    outcome_ = FileOutcome();
    outcome_.path = path_;
    outage_.reset();
    rowsCounted_ = 0;
    return Load();  // every way out of Load goes through Ended, which hands over outcome_
}

FileOutcome FileRun::Ended(FileOutcome::Kind kind, std::string reason) {
    FileOutcome outcome = std::move(outcome_);
    if (outage_) {
        // Not the file's fault: its transaction is rolled back and it is read again once
        // the repository answers.
        outcome.kind = FileOutcome::Kind::Outage;
        outcome.reason = outage_->reason;
        return outcome;
    }
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    return outcome;
}

void FileRun::NoteRepositoryFailure() {
    if (outage_ || work_.repository < 0) return;
    SaveFailure failure = ClassifySaveFailure(work_.repository, DialectOfConnection(work_.repository));
    if (failure.kind == SaveFailureKind::Outage) outage_ = std::move(failure);
}

void FileRun::NoteRefusedLine(const FileTransaction& transaction) {
    const BatchedRows* rows = transaction.Rows();
    if (rows == nullptr || !rows->Failed()) return;
    outcome_.lineNumber = rows->Failed()->lineNumber;
    outcome_.line =
        outcome_.lineNumber > 0 ? LineOfFile(fd_, outcome_.lineNumber, work_.settings.Options.MaxLineLength) : std::string();
}

void FileRun::CountSavedRows(const FileRowSink& sink, bool committed) {
    // In a file's transaction rows count once it is committed (a refused batch, an outage
    // or a stop roll them back); per row, as they are saved.
    if (work_.settings.FileTransactions() && !committed) return;
    const uint64_t taken = sink.Taken();
    work_.counters.RowsSaved(taken - rowsCounted_);
    rowsCounted_ = taken;
}

FileOutcome FileRun::Load() {
    const ChannelSettings& settings = work_.settings;
    ProcessedMove move{path_, claimedPath_, fd_, target_};
    const auto moveOn = [&](const auto& step) {
        move.claimedPath = claimedPath_;
        const bool moved = step();
        claimedPath_ = move.claimedPath;
        return moved;
    };
    // With the ledger, a file it holds was committed before (only its move was lost).
    LedgerCheck ledger;
    if (work_.ledger != nullptr) {
        ledger = CheckLedger(*work_.ledger, move);
        switch (ledger.kind) {
            case LedgerCheck::NotLoaded:
                break;
            case LedgerCheck::Loaded:
                moveOn([&] { return MoveLoadedFile(work_, claims_, move, ledger.entry, ledger.loadedAt); });
                return Ended(FileOutcome::Kind::AlreadyLoaded, std::string());
            case LedgerCheck::Unanswered:
                NoteRepositoryFailure();
                return Ended(FileOutcome::Kind::Failed, ledger.error);
            case LedgerCheck::Unreadable:
                return Ended(FileOutcome::Kind::Failed, ledger.error);
        }
    }
    FileTransaction transaction(work_.repository, settings.FileTransactions(), settings.Options.BatchRows);
    if (const Status begun = transaction.Begin(path_); !begun.Ok()) {
        NoteRepositoryFailure();
        return Ended(FileOutcome::Kind::Failed, begun.text);
    }
    // In batched mode SaveResult queues the file's rows in its transaction; otherwise each
    // row is inserted at once.
    PerRowSink perRow(work_.repository);
    BatchedRows* const batched = transaction.Rows();
    FileRowSink& sink = batched != nullptr ? static_cast<FileRowSink&>(*batched) : perRow;
    const SinkLent lent(work_.executor, sink);
    uint64_t refusedCounted = 0;
    const auto linesEnded = [&] {
        if (sink.Outage() && !outage_) outage_ = sink.Outage();
        // A row that failed because the repository went away was not refused.
        if (outage_) return;
        outcome_.refusedRows = sink.Refused();
        work_.counters.RowsRefused(sink.Refused() - refusedCounted);
        refusedCounted = sink.Refused();
    };

    // Read in blocks and run as it is read: memory does not grow with the file.
    TextLineReader reader = TextLineReader::FromDescriptor(fd_);
    reader.SetMaxLineLength(settings.Options.MaxLineLength);
    bool compileFirst = true;
    std::string line;
    int64_t lineNumber = 0;
    while (reader.Next(line)) {
        ++lineNumber;
        if (line.empty()) continue;
        if (work_.stopInFile.load(std::memory_order_acquire)) {
            linesEnded();
            return Ended(FileOutcome::Kind::Stopped, std::string());
        }
        work_.messages.QueueMessage(ProcessingLineMessage(line));
        work_.messages.FlushMessages();
        if (batched != nullptr) batched->SetLine(lineNumber);
        Status ran;
        {
            RuleRunWatch::RunMark mark(work_.runWatch);
            ran = work_.executor.Execute(work_.ruleText, line, compileFirst);
        }
        work_.counters.LineRun();
        ++outcome_.lines;
        linesEnded();
        CountSavedRows(sink, false);
        // The repository is gone: no further line is run; the caller waits for it.
        if (outage_) return Ended(FileOutcome::Kind::Outage, std::string());
        if (batched != nullptr && batched->Failed()) {
            NoteRefusedLine(transaction);
            return Ended(FileOutcome::Kind::RefusedRow, batched->FailureText(path_));
        }
        if (ran.Ok() && sink.Refused() > 0 && settings.FileTransactions()) {
            // A file's transaction is all or nothing: a refused row fails the file, whatever
            // the rule made of SaveResult's answer (false, so that it could log).
            outcome_.lineNumber = lineNumber;
            outcome_.line = line;
            return Ended(FileOutcome::Kind::RefusedRow, RefusedRowText(path_, lineNumber, sink.FirstRefusal()));
        }
        if (ran.Ok()) {
            compileFirst = false;
            continue;
        }
        outcome_.rule = ran;
        if (ran.kind == Status::Kind::Aborted) {
            // Only a stop aborts a rule: the file stays, and the worker ends.
            return Ended(FileOutcome::Kind::Stopped, ran.text);
        }
        outcome_.lineNumber = lineNumber;
        outcome_.line = line;
        if (ran.kind == Status::Kind::CompileError) {
            // Failing like a rule error stops every channel: returning quietly would leave
            // the file in place to be taken again, with the same alert, at every pass.
            work_.messages.Alert("Error in Rule File '" + settings.RuleFile + "' at Line " + std::to_string(ran.line) +
                                 ", Char " + std::to_string(ran.character) + " when processing content \"" +
                                 EchoedLine(line) + "\"!");
        }
        return Ended(FileOutcome::Kind::Failed, AtPlace(ran));
    }
    if (reader.Error() != 0)
        return Ended(FileOutcome::Kind::Failed, "File \"" + path_ + "\" cannot be read: " + strerror(reader.Error()));
    if (const auto number = reader.LongLine()) {
        outcome_.lineNumber = static_cast<int64_t>(*number);
        return Ended(FileOutcome::Kind::Failed, "Line " + std::to_string(*number) + " of file \"" + path_ +
                                                    "\" is longer than " + std::to_string(settings.Options.MaxLineLength) +
                                                    " bytes.");
    }
    // The rows still queued go first: what else the file's transaction takes sees them all.
    if (const Status sent = transaction.SendRows(path_); !sent.Ok()) {
        NoteRefusedLine(transaction);
        NoteRepositoryFailure();
        linesEnded();
        return Ended(batched != nullptr && batched->Failed() ? FileOutcome::Kind::RefusedRow : FileOutcome::Kind::Failed,
                     sent.text);
    }
    // The entry shares the rows' transaction: both are committed, or neither.
    if (work_.ledger != nullptr) {
        const LoadLedger::Recording recording = work_.ledger->Record(ledger.entry);
        switch (recording.kind) {
            case LoadLedger::Recording::Recorded:
                break;
            case LoadLedger::Recording::AlreadyRecorded:
                transaction.Rollback();
                moveOn([&] { return MoveLoadedFile(work_, claims_, move, ledger.entry, std::string()); });
                return Ended(FileOutcome::Kind::AlreadyLoaded, std::string());
            case LoadLedger::Recording::Failed:
                NoteRepositoryFailure();
                return Ended(FileOutcome::Kind::Failed, recording.error);
        }
    }
    if (const Status committed = transaction.Commit(path_); !committed.Ok()) {  // before the move
        NoteRepositoryFailure();
        return Ended(FileOutcome::Kind::Failed, committed.text);
    }
    CountSavedRows(sink, true);
    outcome_.rows = sink.Taken();
    // The rest of the file is not read, as always; but the operator learns that it exists.
    if (const auto nul = reader.NulOffset())
        work_.messages.QueueMessage("File \"" + path_ + "\" holds a NUL byte at offset " + std::to_string(*nul) +
                                    ": the rest of it was not read.");
    moveOn([&] { return MoveToProcessedFolder(work_, claims_, move); });
    return Ended(FileOutcome::Kind::Loaded, std::string());
}

}  // namespace quillon
