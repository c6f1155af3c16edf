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
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BatchedRows.h"

class FileTransaction {
public:
    // Throws std::runtime_error when `wanted` and no transaction could be begun. `batched`
    // (only with `wanted`): SaveResult queues the rows in Rows().
    FileTransaction(int32_t connection, bool wanted, bool batched, const std::string& path);
    // Rolls back a transaction that was not committed; queued rows are dropped with it.
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // The file's queue in batched mode, null otherwise.
    BatchedRows* Rows() const { return rows_.get(); }
    // Sends every queued row. Throws with BatchedRows::FailureText when a batch is or was
    // refused (or the connection failed meanwhile): that fails the file.
    void SendRows(const std::string& path);
    // Throws when the commit fails (also after the connection was lost inside the
    // transaction, whatever the rule made of SaveResult's results): that fails the file.
    void Commit(const std::string& path);
    // Ends an open transaction without its rows (the destructor's step, made early).
    void Rollback();

private:
    int32_t connection_;
    bool open_;
    std::unique_ptr<BatchedRows> rows_;
};
