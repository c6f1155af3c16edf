#include "tvDaHeader.h"

#include "EntryList.h"
#include "TakeText.h"

namespace tvDa {

// Every entry the family programs bind, in one list (see EntryList.h).
#define TVDA_ENTRIES(X)                                                                     \
    X(ConnectDB) X(IsConnected) X(QueryIfRecordExists) X(QueryRecords) X(QueryRecordsEx)    \
    X(InsertRecord) X(InsertRecords) X(CheckRecord) X(UpdateRecords) X(GetConnection) X(DisconnectDB) X(DeleteRecords)      \
    X(DeleteAllRecords) X(GetTableDataSet) X(GetDBPath) X(GetSettingValue)                  \
    X(SetSettingValue) X(BeginTransaction) X(EndTransaction) X(LastErrorText)

TV_LIBRARY_BINDING(kFileName, TVDA_ENTRIES)

// The trailing 1 of most calls is the contract's `flag` argument.

int32_t ConnectDB(const char* database, const char* user, const char* password, void* appHandle,
                  int flag) {
    return entry::ConnectDB(database, user, password, appHandle, flag).value_or(-1);
}
bool IsConnected(int32_t handle) { return entry::IsConnected(handle, 1).value_or(0) != 0; }
int32_t QueryIfRecordExists(int32_t handle, const char* sql) {
    return entry::QueryIfRecordExists(handle, sql, 1).value_or(-1);
}
int32_t QueryRecords(int32_t handle, const char* sql, TvDataSet** dataset) {
    *dataset = nullptr;
    return entry::QueryRecords(handle, sql, dataset, 1).value_or(-1);
}
int32_t QueryRecordsEx(int32_t handle, const char* sql, TvDataSet** dataset) {
    *dataset = nullptr;
    return entry::QueryRecordsEx(handle, sql, dataset, 1).value_or(-1);
}
namespace {
// The texts of a row as the entries take them.
std::vector<const char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> out;
    out.reserve(texts.size());
    for (const auto& s : texts) out.push_back(s.c_str());
    return out;
}
}  // namespace

int32_t InsertRecord(int32_t handle, const char* table, const std::vector<std::string>& names,
                     const std::vector<std::string>& values) {
    const std::vector<const char*> n = Pointers(names), v = Pointers(values);
    return entry::InsertRecord(handle, table, n.data(), static_cast<int32_t>(n.size()), v.data(),
                               static_cast<int32_t>(v.size()), 1)
        .value_or(0);
}
bool CheckRecord(int32_t handle, const char* table, const std::vector<std::string>& names,
                 const std::vector<std::string>& values) {
    const std::vector<const char*> n = Pointers(names), v = Pointers(values);
    return entry::CheckRecord(handle, table, n.data(), static_cast<int32_t>(n.size()), v.data(),
                              static_cast<int32_t>(v.size()))
               .value_or(0) == 1;
}
bool InsertRecords(int32_t handle, RowBatch& batch, int32_t* failedRow) {
    if (failedRow != nullptr) *failedRow = -1;
    if (batch.Empty()) return true;
    const std::vector<const char*> n = Pointers(batch.names()), v = Pointers(batch.values());
    int32_t refused = -1;
    const int32_t rows = entry::InsertRecords(handle, batch.table().c_str(), n.data(),
                                              static_cast<int32_t>(n.size()), v.data(), batch.rows(),
                                              &refused)
                             .value_or(-1);
    if (failedRow != nullptr) *failedRow = refused;
    if (rows != batch.rows()) return false;
    batch.Clear();
    return true;
}
int32_t UpdateRecords(int32_t handle, const char* sql) {
    return entry::UpdateRecords(handle, sql, 1).value_or(-1);
}
void* GetConnection(int32_t handle) { return entry::GetConnection(handle, 1).value_or(nullptr); }
bool DisconnectDB(int32_t handle) { return entry::DisconnectDB(handle, 1).value_or(0) != 0; }
int32_t DeleteRecords(int32_t handle, const char* table, const char* condition) {
    return entry::DeleteRecords(handle, table, condition, 1).value_or(-1);
}
int32_t DeleteAllRecords(int32_t handle, const char* table) {
    return entry::DeleteAllRecords(handle, table, 1).value_or(-1);
}
int32_t GetTableDataSet(int32_t handle, const char* table, TvDataSet** dataset) {
    *dataset = nullptr;
    return entry::GetTableDataSet(handle, table, dataset, 1).value_or(-1);
}
std::string GetDBPath(int32_t handle) {
    return tv::TakeText(entry::GetDBPath(handle, 1).value_or(nullptr));
}
std::string GetSettingValue(int32_t handle, const char* name) {
    return tv::TakeText(entry::GetSettingValue(handle, name, 1).value_or(nullptr));
}
bool SetSettingValue(int32_t handle, const char* name, const char* value) {
    return entry::SetSettingValue(handle, name, value, 1).value_or(0) != 0;
}
bool BeginTransaction(int32_t handle) { return entry::BeginTransaction(handle).value_or(0) != 0; }
bool EndTransaction(int32_t handle, bool commit) {
    return entry::EndTransaction(handle, commit ? 1 : 0).value_or(0) != 0;
}
std::string LastErrorText(int32_t handle) {
    return tv::TakeText(entry::LastErrorText(handle).value_or(nullptr));
}

}  // namespace tvDa
