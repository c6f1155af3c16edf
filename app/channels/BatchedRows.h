// BatchedRows: the rows of one data file in batched mode ([System] "Batch rows" with
// "Commit per file"), between the rule's SaveResult and the repository: the file's row
// sink (FileRowSink.h). Owned by the file's transaction (FileTransaction.h); the
// channel's worker is its only user.
//
// SaveResult hands every row to SaveRow, which checks it with the data-access library's
// row check of its shape (table and columns known, values convertible, judged from the
// prepared insert: no catalogue query and no round trip per row; tvDa::RowCheck) and
// queues it, marked with the file's line number (SetLine). A row the check refuses gives
// false at once with the reason (Refusal()), as a refused row does in per-row mode; the
// file's run then fails the file at the end of that line, as for any row refused inside a
// file's transaction.
//
// Decision on order: there is one queue. A row of another table or column list first
// sends what is queued, so rows reach the repository in exactly the order the rule saved
// them, across tables too: a rule that saves a parent row and then rows that refer to it
// keeps every foreign key the per-row road satisfies. A rule that alternates tables on
// every line therefore gets small batches; one that saves into one table per file gets
// full ones. Per-table queues would batch better but could send a row before a row of
// another table that it needs.
//
// A batch goes when it is full (1,000 rows or 1 MiB), when the shape changes and at the
// end of the file (Flush, before the commit). A full batch goes on the BatchSender's
// thread while the rule runs on (BatchSender.h); every other batch goes at once. A batch
// the server refuses fails the file: Failure() keeps the server's reason and the line of
// the first refused row; it is seen when the next batch is handed over, when a row is
// refused or a new shape comes, or at Flush, and from then on every row is refused
// without a word (the file is failing). A lost connection fails the same way; the channel
// tells an outage from a refusal as it does for a row (it is waited out, and the file
// read again). Settle waits for the batches under way: everything else that uses the
// connection (the ledger's entry, the commit, the rollback) comes after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BatchSender.h"
#include "FileRowSink.h"
#include "RowBatch.h"
#include "tvDaHeader.h"

namespace quillon {

class BatchedRows : public FileRowSink {
public:
    struct Failure {
        std::string reason;   // the data-access library's
        int64_t lineNumber;   // of the first refused row; 0 when the server named none
    };

    explicit BatchedRows(int32_t connection) : FileRowSink(connection) {}

    // The file's line that the rule runs now: the mark of the rows it saves.
    void SetLine(int64_t lineNumber) { line_ = lineNumber; }

    // RowSink: check and queue (sending what is queued first when the shape differs,
    // and the batch when full). False when the check refused the row (Refusal() says why)
    // or a send failed (Failure()).
    bool SaveRow(const std::string& table, const std::vector<std::string>& names,
                  const std::vector<std::string>& values) override;
    std::string Refusal() const override { return refusal_; }

    // Sends every queued row. False when a batch failed now or before (Failure()).
    bool Flush();
    // Waits for the batches under way. False when a batch failed now or before.
    bool Settle();
    const std::optional<Failure>& Failed() const { return failure_; }
    // The monitor's text of the failure of the file `path`.
    std::string FailureText(const std::string& path) const;

private:
    struct ShapeCheck {
        std::string table;
        std::vector<std::string> names;
        std::unique_ptr<tvDa::RowCheck> check;
    };

    // The check of the row's shape, opened at its first row in the file; null when the
    // library refused the shape (refusal_) or a batch failed meanwhile.
    const tvDa::RowCheck* CheckOf(const std::string& table, const std::vector<std::string>& names);
    // Hands the full queue over to the sender.
    bool Hand();
    bool Keep(const BatchSender::Outcome& outcome);
    bool Take(const std::string& table, const std::vector<std::string>& names, const std::vector<std::string>& values);

    int64_t line_ = 0;
    tvDa::RowBatch batch_;
    std::vector<ShapeCheck> checks_;
    std::size_t lastCheck_ = 0;
    std::unique_ptr<BatchSender> sender_;
    std::string refusal_;
    std::optional<Failure> failure_;
};

}  // namespace quillon
