// FileRowSink: where the rows of one data file go, lent to the rule's SaveResult for as
// long as the file is read (RowSink.h) and owned by the file's run (FileRun.h). Two
// kinds: PerRowSink inserts every row at once (committed at once, or in the file's
// transaction), BatchedRows queues them for the file's batches.
//
// A row the sink cannot save is told apart here, once per file: refused by the repository
// (the file's own fault), or the repository gone (an outage, waited out by the channel and
// the file read again). The run reads the counts and the outage after every line; nothing
// is called back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "RepositoryOutage.h"
#include "RowSink.h"

namespace quillon {

class FileRowSink : public RowSink {
public:
    explicit FileRowSink(int32_t connection) : connection_(connection) {}

    // Rows taken: saved, or queued to be saved with the file's transaction.
    uint64_t Taken() const { return taken_; }
    // Rows refused, by the row check or by the repository.
    uint64_t Refused() const { return refused_; }
    // The repository was found gone when a row failed.
    const std::optional<SaveFailure>& Outage() const { return outage_; }
    // Why the file's first refused row was refused (empty: none was, or the sink failed
    // as a whole, as a refused batch does).
    const std::string& FirstRefusal() const { return firstRefusal_; }

protected:
    // Counts a row's answer; after a failure (`refusal` why, when the row itself was
    // refused), tells an outage from a refusal (once an outage is found it stands for the
    // file).
    bool Counted(bool saved, const std::string& refusal = std::string());

    const int32_t connection_;

private:
    uint64_t taken_ = 0;
    uint64_t refused_ = 0;
    std::optional<SaveFailure> outage_;
    std::string firstRefusal_;
};

// The text of a file that failed for a refused row: "The repository refused the row of
// line <n> of file \"<path>\"; no row of the file was saved: <reason>".
std::string RefusedRowText(const std::string& path, int64_t lineNumber, const std::string& reason);

// Every row inserted at once with the data-access library's InsertRecord.
class PerRowSink : public FileRowSink {
public:
    using FileRowSink::FileRowSink;
    bool SaveRow(const std::string& table, const std::vector<std::string>& names,
                 const std::vector<std::string>& values) override;
    std::string Refusal() const override { return refusal_; }

private:
    std::string refusal_;
};

}  // namespace quillon
