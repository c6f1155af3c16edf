// FileTransaction: the repository transaction of one data file in commit-per-file mode,
// begun before the file's first line and rolled back unless the file ends with Commit (a
// rule error, a read error, a stop in the file, a refused batch). Without commit-per-file
// it does nothing and every row commits on its own.
//
// In batched mode it also owns the file's queued rows (BatchedRows.h), so that they end
// with the transaction. The steps at the end of a file, in this order:
//   1. SendRows: the rows still queued go to the server.
//   2. what else belongs in the file's transaction (it sees every row of the file).
//   3. Commit.
// Each step that fails says why in its Status (Failed); the caller tells an outage of the
// repository from the file's own failure (RepositoryOutage.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BatchedRows.h"
#include "Status.h"

namespace quillon {

class FileTransaction {
public:
    // `batched` (only with `wanted`): SaveResult queues the rows in Rows().
    FileTransaction(int32_t connection, bool wanted, bool batched);
    // Rolls back a transaction that was not committed; queued rows are dropped with it.
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Begins the transaction when one is wanted.
    Status Begin(const std::string& path);
    // The file's queue in batched mode, null otherwise.
    BatchedRows* Rows() const { return rows_.get(); }
    // Sends every queued row. Fails with BatchedRows::FailureText when a batch is or was
    // refused (or the connection failed meanwhile): that fails the file.
    Status SendRows(const std::string& path);
    // Fails with the server's reason when the commit fails (also after the connection was
    // lost inside the transaction, whatever the rule made of SaveResult's results).
    Status Commit(const std::string& path);
    // Ends an open transaction without its rows (the destructor's step, made early).
    void Rollback();

private:
    const int32_t connection_;
    const bool wanted_;
    bool open_ = false;
    std::unique_ptr<BatchedRows> rows_;
};

}  // namespace quillon
