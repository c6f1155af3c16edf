// Binding of libtvDataAccess.so. Call Bind() once at start-up and Release() at the end;
// every wrapper is safe to call when the library or the entry is missing (it returns the
// entry's failure value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RowBatch.h"
#include "tvDataAccessApi.h"

namespace tvDa {

inline constexpr const char* kFileName = "libtvDataAccess.so";

bool Bind();
void Release();
bool Loaded();

int32_t ConnectDB(const char* database, const char* user, const char* password, void* appHandle,
                  int flag = 1);
bool IsConnected(int32_t handle);
int32_t QueryIfRecordExists(int32_t handle, const char* sql);
int32_t QueryRecords(int32_t handle, const char* sql, TvDataSet** dataset);
int32_t QueryRecordsEx(int32_t handle, const char* sql, TvDataSet** dataset);
int32_t InsertRecord(int32_t handle, const char* table, const std::vector<std::string>& names,
                     const std::vector<std::string>& values);
// Sends every row of `batch` in one InsertRecords call, inside the open transaction; true
// when all went in (the batch is then cleared). On failure the batch is kept, and
// *failedRow (when given) is the index of the first row the server refused, -1 when it
// named none: batch.MarkOf(*failedRow) is the caller's mark of that row.
bool InsertRecords(int32_t handle, RowBatch& batch, int32_t* failedRow = nullptr);

// The library's check of rows of one table and column list (OpenRowCheck), ended with
// its holder. Checking a row uses no connection: it may run while another thread sends
// on the same one.
class RowCheck {
public:
    // Null when the library refused the table or a column, or is missing
    // (LastErrorText(handle) says why).
    static std::unique_ptr<RowCheck> Open(int32_t handle, const std::string& table,
                                          const std::vector<std::string>& names);
    ~RowCheck();
    RowCheck(const RowCheck&) = delete;
    RowCheck& operator=(const RowCheck&) = delete;
    // "" when every value may go in; otherwise why not, naming the column.
    std::string Refusal(const std::vector<std::string>& values) const;

private:
    explicit RowCheck(void* check) : check_(check) {}
    void* check_;
};
int32_t UpdateRecords(int32_t handle, const char* sql);
void* GetConnection(int32_t handle);
bool DisconnectDB(int32_t handle);
int32_t DeleteRecords(int32_t handle, const char* table, const char* condition);
int32_t DeleteAllRecords(int32_t handle, const char* table);
int32_t GetTableDataSet(int32_t handle, const char* table, TvDataSet** dataset);
std::string GetDBPath(int32_t handle);
std::string GetSettingValue(int32_t handle, const char* name);
bool SetSettingValue(int32_t handle, const char* name, const char* value);
bool BeginTransaction(int32_t handle);
bool EndTransaction(int32_t handle, bool commit);
// Why the last call on `handle` failed (negative: the last failure of this thread, e.g. of
// ConnectDB); "" when none failed or the library is missing.
std::string LastErrorText(int32_t handle);

// Frees a dataset and nulls the pointer.
inline void FreeDataSet(TvDataSet*& dataset) {
    if (dataset != nullptr) dataset->Free();
    dataset = nullptr;
}

}  // namespace tvDa
