#include "FileTransaction.h"

#include <stdexcept>

#include "tvDaHeader.h"

FileTransaction::FileTransaction(int32_t connection, bool wanted, const std::string& path)
    : connection_(connection), open_(wanted) {
    if (open_ && !tvDa::BeginTransaction(connection_)) {
        open_ = false;
        throw std::runtime_error("No transaction could be begun for file \"" + path + "\"");
    }
}

FileTransaction::~FileTransaction() { Rollback(); }

void FileTransaction::Rollback() {
    if (open_) tvDa::EndTransaction(connection_, false);
    open_ = false;
}

void FileTransaction::Commit(const std::string& path) {
    if (!open_) return;
    open_ = false;
    if (!tvDa::EndTransaction(connection_, true))
        throw std::runtime_error("The rows of file \"" + path + "\" could not be committed");
}
