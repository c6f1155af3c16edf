/*
 * Wraps libtvDataAccess.so: each public function calls its entry through entry::<Name> and turns
 * an empty result, from a missing library or entry, into its failure value with value_or. Text
 * lists go out as C pointer arrays built by Pointers, which borrow the caller's strings only for
 * the call. Texts coming back are turned into std::string by tv::TakeText. Until Bind succeeds,
 * every wrapper returns its failure value.
 */
#include "tvDaHeader.h"

#include <optional>

#include "EntryList.h"
#include "TakeText.h"

namespace tvDa {

// Every entry the family programs bind, in one list (see EntryList.h).
#define TVDA_ENTRIES(X)                                                                     \
    X(ConnectDB) X(IsConnected) X(QueryIfRecordExists) X(QueryRecords) X(QueryRecordsEx)    \
    X(InsertRecord) X(InsertRecords) X(OpenRowCheck) X(CheckRowValues) X(CloseRowCheck)     \
    X(UpdateRecords) X(GetConnection) X(DisconnectDB) X(DeleteRecords)                      \
    X(DeleteAllRecords) X(GetTableDataSet) X(GetDBPath) X(GetSettingValue)                  \
    X(SetSettingValue) X(BeginTransaction) X(EndTransaction) X(LastErrorText)

// The order of TVDA_ENTRIES sets the slot indices, and each entry::<Name> is typed by the
// declaration of <Name> in tvDataAccessApi.h.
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
// *dataset is nulled first, so a missing entry leaves no stale pointer behind for FreeDataSet.
int32_t QueryRecords(int32_t handle, const char* sql, TvDataSet** dataset) {
    *dataset = nullptr;
    return entry::QueryRecords(handle, sql, dataset, 1).value_or(-1);
}
int32_t QueryRecordsEx(int32_t handle, const char* sql, TvDataSet** dataset) {
    *dataset = nullptr;
    return entry::QueryRecordsEx(handle, sql, dataset, 1).value_or(-1);
}
namespace {
// The texts of a row as the entries take them. A row is called for on every line of a
// file, so a row of up to kInline texts keeps its pointers on the stack: no allocation per
// call; a wider row (and a batch) takes them from the heap.
class Pointers {
public:
    // Stores the c_str() of each text without copying, so `texts` must outlive this object and
    // stay unchanged.
    explicit Pointers(const std::vector<std::string>& texts) : size_(texts.size()) {
        const char** out = inline_;
        // A row of 3 columns uses inline_; 40 texts get a heap_ of 40 pointers.
        if (size_ > kInline) {
            heap_.resize(size_);
            out = heap_.data();
        }
        for (std::size_t i = 0; i < size_; ++i) out[i] = texts[i].c_str();
    }
    Pointers(const Pointers&) = delete;
    Pointers& operator=(const Pointers&) = delete;

    // Chooses the same array by the same size test that the constructor used.
    const char* const* data() const { return size_ > kInline ? heap_.data() : inline_; }
    int32_t size() const { return static_cast<int32_t>(size_); }

private:
    static constexpr std::size_t kInline = 32;
    std::size_t size_;
    const char* inline_[kInline];
    std::vector<const char*> heap_;
};
}  // namespace

int32_t InsertRecord(int32_t handle, const char* table, const std::vector<std::string>& names,
                     const std::vector<std::string>& values) {
    const Pointers n(names), v(values);
    return entry::InsertRecord(handle, table, n.data(), n.size(), v.data(), v.size(), 1).value_or(0);
}
std::unique_ptr<RowCheck> RowCheck::Open(int32_t handle, const std::string& table,
                                         const std::vector<std::string>& names) {
    const Pointers n(names);
    // A null result, from refusal or a missing library, gives a null holder, so ~RowCheck only
    // ever closes a check that was opened.
    void* check = entry::OpenRowCheck(handle, table.c_str(), n.data(), n.size()).value_or(nullptr);
    return check == nullptr ? nullptr : std::unique_ptr<RowCheck>(new RowCheck(check));
}
RowCheck::~RowCheck() { entry::CloseRowCheck(check_); }
std::string RowCheck::Refusal(const std::vector<std::string>& values) const {
    const Pointers v(values);
    char* reason = nullptr;
    const std::optional<int32_t> passed = entry::CheckRowValues(check_, v.data(), v.size(), &reason);
    // The reason is taken whether or not the row passed; only a result of exactly 1 passes, so a
    // missing entry counts as refusal.
    std::string why = tv::TakeText(reason);
    if (passed.value_or(0) == 1) return {};
    return why.empty() ? "the row was refused" : why;
}
bool InsertRecords(int32_t handle, RowBatch& batch, int32_t* failedRow) {
    // Set before the early return, so the caller always reads a defined value.
    if (failedRow != nullptr) *failedRow = -1;
    if (batch.Empty()) return true;
    const Pointers n(batch.names()), v(batch.values());
    int32_t refused = -1;
    // The count passed is batch.rows(), not v.size(): v holds rows times names values.
    const int32_t rows = entry::InsertRecords(handle, batch.table().c_str(), n.data(), n.size(), v.data(),
                                              batch.rows(), &refused)
                             .value_or(-1);
    if (failedRow != nullptr) *failedRow = refused;
    // Success needs the entry to report every row; -1 from a missing library also fails, and the
    // kept batch still answers MarkOf for the refused row.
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
    // The commit flag goes to the entry as 1 or 0; false rolls back.
    return entry::EndTransaction(handle, commit ? 1 : 0).value_or(0) != 0;
}
std::string LastErrorText(int32_t handle) {
    return tv::TakeText(entry::LastErrorText(handle).value_or(nullptr));
}

}  // namespace tvDa
