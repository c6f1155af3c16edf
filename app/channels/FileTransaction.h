// FileTransaction: the repository transaction of one data file in commit-per-file mode,
// begun before the file's first line and rolled back unless the file ends with Commit (a
// rule error, a read error, a stop in the file). Without commit-per-file it does nothing
// and every row commits on its own.
#pragma once

#include <cstdint>
#include <string>

class FileTransaction {
public:
    // Throws std::runtime_error when `wanted` and no transaction could be begun.
    FileTransaction(int32_t connection, bool wanted, const std::string& path);
    // Rolls back a transaction that was not committed.
    ~FileTransaction();
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Throws when the commit fails (also after the connection was lost inside the
    // transaction, whatever the rule made of SaveResult's results): that fails the file.
    void Commit(const std::string& path);
    // Ends an open transaction without its rows (the destructor's step, made early).
    void Rollback();

private:
    int32_t connection_;
    bool open_;
};
