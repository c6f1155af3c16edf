#include "FileTransaction.h"

#include <stdexcept>

#include "tvDaHeader.h"

FileTransaction::FileTransaction(int32_t connection, bool wanted, bool batched, const std::string& path)
    : connection_(connection), open_(wanted) {
    if (open_ && !tvDa::BeginTransaction(connection_)) {
        open_ = false;
        throw std::runtime_error("No transaction could be begun for file \"" + path + "\"");
    }
    if (open_ && batched) rows_ = std::make_unique<BatchedRows>(connection_);
}

FileTransaction::~FileTransaction() { Rollback(); }

void FileTransaction::Rollback() {
    if (rows_) rows_->Settle();  // a batch under way holds the connection
    if (open_) tvDa::EndTransaction(connection_, false);
    open_ = false;
}

void FileTransaction::SendRows(const std::string& path) {
    if (rows_ && !rows_->Flush()) throw std::runtime_error(rows_->FailureText(path));
}

void FileTransaction::Commit(const std::string& path) {
    if (!open_) return;
    open_ = false;
    if (!tvDa::EndTransaction(connection_, true))
        throw std::runtime_error("The rows of file \"" + path + "\" could not be committed");
}
