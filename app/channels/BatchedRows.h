// BatchedRows: the rows of one data file in batched mode ([System] "Batch rows" with
// "Commit per file"), between the rule's SaveResult and the repository. Owned by the
// file's transaction (FileTransaction.h); the channel's worker is its only user.
//
// SaveResult hands every row to WriteRow, which checks it with the data-access library's
// CheckRecord (table and columns known, values convertible, judged from the prepared
// insert: no catalogue query and no round trip per row) and queues it, marked with the
// file's line number (SetLine). A row the check refuses gives false at once with the
// reason (Refusal()), as a refused row does in per-row mode.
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
// end of the file (Flush, before the commit). A batch the server refuses fails the file:
// Failure() keeps the server's reason and the line of the first refused row; from then on
// every row is refused without a word (the file is failing). A lost connection fails the
// same way; the channel tells an outage from a refusal as it does for a row (it is waited
// out, and the file read again).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResultWriter.h"
#include "RowBatch.h"

class BatchedRows : public ResultWriter {
public:
    struct Failure {
        std::string reason;   // the data-access library's
        int64_t lineNumber;   // of the first refused row; 0 when the server named none
    };

    explicit BatchedRows(int32_t connection) : connection_(connection) {}

    // The file's line that the rule runs now: the mark of the rows it saves.
    void SetLine(int64_t lineNumber) { line_ = lineNumber; }

    // ResultWriter: check and queue (sending what is queued first when the shape differs,
    // and the batch when full). False when the check refused the row (Refusal() says why)
    // or a send failed (Failure()).
    bool WriteRow(const std::string& table, const std::vector<std::string>& names,
                  const std::vector<std::string>& values) override;
    std::string Refusal() const override { return refusal_; }

    // Sends every queued row. False when a batch failed now or before (Failure()).
    bool Flush();
    const std::optional<Failure>& Failed() const { return failure_; }
    // The monitor's text of the failure of the file `path`.
    std::string FailureText(const std::string& path) const;

private:
    bool Send();

    const int32_t connection_;
    int64_t line_ = 0;
    tvDa::RowBatch batch_;
    std::string refusal_;
    std::optional<Failure> failure_;
};
