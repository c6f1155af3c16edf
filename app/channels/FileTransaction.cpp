/*
 * Drives one file's transaction on the connection through the data-access library; open_ marks a
 * transaction begun and not yet ended, so Commit, Rollback and the destructor end it at most once
 * between them.
 */
#include "FileTransaction.h"

#include "tvDaHeader.h"

namespace quillon {

FileTransaction::FileTransaction(int32_t connection, bool wanted, bool batched)
    : connection_(connection), wanted_(wanted) {
    // Without a wanted transaction no queue is made, so Rows() is null and SendRows always
    // succeeds.
    if (wanted && batched) rows_ = std::make_unique<BatchedRows>(connection_);
}

FileTransaction::~FileTransaction() { Rollback(); }

Status FileTransaction::Begin(const std::string& path) {
    if (!wanted_) return Status();
    if (!tvDa::BeginTransaction(connection_))
        return Status::Failure(Status::Kind::Failed, "No transaction could be begun for file \"" + path + "\"");
    open_ = true;
    return Status();
}

void FileTransaction::Rollback() {
    if (rows_) rows_->Settle();  // a batch under way holds the connection
    if (open_) tvDa::EndTransaction(connection_, false);
    open_ = false;
}

Status FileTransaction::SendRows(const std::string& path) {
    if (rows_ && !rows_->Flush()) return Status::Failure(Status::Kind::Failed, rows_->FailureText(path));
    return Status();
}

Status FileTransaction::Commit(const std::string& path) {
    if (!open_) return Status();
    // Cleared before ending, so after a failed commit the destructor's Rollback does not end it
    // again.
    open_ = false;
    if (tvDa::EndTransaction(connection_, true)) return Status();
    std::string text = "The rows of file \"" + path + "\" could not be committed";
    const std::string reason = tvDa::LastErrorText(connection_);
    if (!reason.empty()) text += ": " + reason;
    return Status::Failure(Status::Kind::Failed, text);
}

}  // namespace quillon
