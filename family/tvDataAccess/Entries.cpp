// The exported entries. Each one catches everything: a failure becomes the entry's
// failure result, one line on standard error naming the entry and the cause, and the
// reason LastErrorText gives for the handle.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "ColumnCheck.h"
#include "ConnectionTable.h"
#include "Diagnostics.h"
#include "LastError.h"
#include "tvDataAccessApi.h"

namespace tvda {
namespace {

// Runs `body`; on any exception reports "<context()>: <cause>", keeps the cause as the
// last failure of `handle` (of the thread when negative) and returns `failure`. The
// context is only built when something failed.
template <typename R, typename Context, typename Body>
R Guarded(R failure, int32_t handle, Context&& context, Body&& body) noexcept {
    // The failure is recorded before Report. Both context() and Report can allocate, so they are
    // wrapped to keep this function noexcept, and a failing report still leaves the reason for
    // LastErrorText.
    try {
        return body();
    } catch (const std::exception& e) {
        RecordFailure(handle, e.what());
        try {
            Report(context(), e.what());
        } catch (...) {
        }
    } catch (...) {
        // Exceptions not derived from std::exception have no text, so a fixed cause stands in.
        RecordFailure(handle, "unexpected internal error");
        try {
            Report(context(), "unexpected internal error");
        } catch (...) {
        }
    }
    return failure;
}

// For example, Call("DisconnectDB", 3) gives "DisconnectDB(3)".
std::string Call(const char* entry, int32_t handle) {
    return std::string(entry) + "(" + std::to_string(handle) + ")";
}

std::string Call(const char* entry, int32_t handle, const char* text) {
    return std::string(entry) + "(" + std::to_string(handle) + ", " + Quoted(text) + ")";
}

// Only the upper bound is clamped. For example, 3000000000 affected rows becomes 2147483647.
int32_t Clamp(int64_t n) {
    return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                    : static_cast<int32_t>(n);
}

// A null user or password is passed on as an empty text.
const char* Text(const char* s) { return s == nullptr ? "" : s; }

std::string RequireSql(const char* sql) {
    if (sql == nullptr || *sql == '\0') throw DbError("no statement given");
    return sql;
}

// A malloc'ed copy for the caller to free; null only when memory is exhausted.
char* MallocCopy(const std::string& s) {
    // One more byte than the size, so the terminating zero from c_str() is copied as well.
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out != nullptr) std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

int32_t HandOut(ResultSetPtr result, TvDataSet** dataset) {
    // The count is read before release(), which leaves result empty. The caller then owns the
    // object through *dataset.
    const int32_t count = result->RecordCount();
    *dataset = result.release();
    return count;
}

int32_t QueryInto(const char* entry, int32_t handle, const char* sql, TvDataSet** dataset) {
    // The caller's variable is nulled before anything can fail, so a failure always leaves it
    // null.
    if (dataset != nullptr) *dataset = nullptr;
    return Guarded(
        int32_t{-1}, handle, [&] { return Call(entry, handle, sql); },
        [&] {
            if (dataset == nullptr) throw DbError("no dataset variable given");
            return HandOut(Connections().Find(handle)->Query(RequireSql(sql)), dataset);
        });
}

}  // namespace
}  // namespace tvda

using namespace tvda;

// There is no handle yet, so the failure is recorded for the thread (-1). On success the result is
// the handle that Connections().Add gives out. appHandle and flag are not used.
TV_EXPORT int32_t ConnectDB(const char* database, const char* user, const char* password,
                            void* /*appHandle*/, int /*flag*/) {
    return Guarded(int32_t{-1}, int32_t{-1}, [&] { return "ConnectDB(" + Quoted(database) + ")"; },
        [&] {
            if (database == nullptr) throw DbError("no database given");
            std::shared_ptr<Connection> c = Connection::Open(database, Text(user), Text(password));
            return Connections().Add(std::move(c));
        });
}

TV_EXPORT int IsConnected(int32_t handle, int /*flag*/) {
    // A question, not an operation: an unknown handle is simply not connected.
    return Guarded(0, handle, [&] { return Call("IsConnected", handle); },
        [&] {
            // Only a DbError becomes 0 here, and it is not recorded as a failure. Anything else
            // reaches Guarded.
            try {
                return Connections().Find(handle)->IsConnected() ? 1 : 0;
            } catch (const DbError&) {
                return 0;
            }
        });
}

TV_EXPORT int32_t QueryIfRecordExists(int32_t handle, const char* sql, int /*flag*/) {
    return Guarded(int32_t{-1}, handle, [&] { return Call("QueryIfRecordExists", handle, sql); },
        [&] { return Clamp(Connections().Find(handle)->CountRows(RequireSql(sql))); });
}

TV_EXPORT int32_t QueryRecords(int32_t handle, const char* sql, TvDataSet** dataset, int /*flag*/) {
    return QueryInto("QueryRecords", handle, sql, dataset);
}

TV_EXPORT int32_t QueryRecordsEx(int32_t handle, const char* sql, TvDataSet** dataset,
                                 int /*flag*/) {
    return QueryInto("QueryRecordsEx", handle, sql, dataset);
}

// Unlike most entries, failure gives 0 and success gives 1. Holding the shared_ptr keeps the
// connection alive for the call even if another thread removes the handle.
TV_EXPORT int32_t InsertRecord(int32_t handle, const char* table, const char* const* names,
                               int32_t nameCount, const char* const* values, int32_t valueCount,
                               int /*flag*/) {
    return Guarded(int32_t{0}, handle, [&] { return Call("InsertRecord", handle, table); },
        [&] {
            std::shared_ptr<Connection> c = Connections().Find(handle);
            c->Insert(table, names, nameCount, values, valueCount);
            return int32_t{1};
        });
}

TV_EXPORT int32_t InsertRecords(int32_t handle, const char* table, const char* const* names,
                                int32_t nameCount, const char* const* values, int32_t rowCount,
                                int32_t* failedRow) {
    // Set before the call, so *failedRow stays -1 on every path except a row the server refused.
    if (failedRow != nullptr) *failedRow = -1;
    return Guarded(int32_t{-1}, handle,
        [&] { return Call("InsertRecords", handle, table) + " with " + std::to_string(rowCount) + " rows"; },
        [&] {
            std::shared_ptr<Connection> c = Connections().Find(handle);
            try {
                c->InsertMany(table, names, nameCount, values, rowCount);
            } catch (const DbError& e) {
                if (failedRow != nullptr) *failedRow = e.refusedRow();
                if (e.refusedRow() < 0) throw;
                // For example, a refusal of row 2 becomes "row 2 refused: <reason>". The new
                // DbError carries no row index, but *failedRow already has it.
                throw DbError("row " + std::to_string(e.refusedRow()) + " refused: " + e.what());
            }
            return rowCount;
        });
}

TV_EXPORT void* OpenRowCheck(int32_t handle, const char* table, const char* const* names, int32_t nameCount) {
    return Guarded(static_cast<void*>(nullptr), handle, [&] { return Call("OpenRowCheck", handle, table); },
        [&]() -> void* {
            // If RowColumns throws, the unique_ptr frees the check. Only a successful call hands
            // out the pointer, and the caller frees it with CloseRowCheck.
            auto check = std::make_unique<RowCheck>();
            check->columns = Connections().Find(handle)->RowColumns(table, names, nameCount);
            return check.release();
        });
}

// This entry does not use Guarded. A refusal is a result rather than a failure, so nothing is
// written to standard error or recorded for a handle. The reason is a malloc'ed copy for the
// caller to free; it may still be null with result 0 when memory is exhausted.
TV_EXPORT int32_t CheckRowValues(void* check, const char* const* values, int32_t valueCount, char** reason) {
    if (reason != nullptr) *reason = nullptr;
    const auto* rowCheck = static_cast<const RowCheck*>(check);
    std::string why;
    try {
        if (rowCheck == nullptr) {
            why = "no row check given";
        } else if (valueCount != static_cast<int32_t>(rowCheck->columns.size())) {
            why = "unequal name and value arrays (" + std::to_string(rowCheck->columns.size()) + " names, " +
                  std::to_string(valueCount) + " values)";
        } else if (values == nullptr) {
            why = "no value array given";
        } else {
            why = RowRefusal(rowCheck->columns, values, static_cast<std::size_t>(valueCount));
        }
    } catch (...) {
        why = "unexpected internal error";
    }
    if (why.empty()) return 1;
    if (reason != nullptr) *reason = MallocCopy(why);
    return 0;
}

// Deleting a null pointer does nothing, so closing a check that failed to open is harmless.
TV_EXPORT void CloseRowCheck(void* check) { delete static_cast<RowCheck*>(check); }

TV_EXPORT int32_t UpdateRecords(int32_t handle, const char* sql, int /*flag*/) {
    return Guarded(int32_t{-1}, handle, [&] { return Call("UpdateRecords", handle, sql); },
        [&] { return Clamp(Connections().Find(handle)->Execute(RequireSql(sql))); });
}

TV_EXPORT void* GetConnection(int32_t handle, int /*flag*/) {
    // The connection's NativeHandle runs through Run, so a dropped session is re-opened before its
    // handle is given out.
    return Guarded(static_cast<void*>(nullptr), handle, [&] { return Call("GetConnection", handle); },
        [&] { return Connections().Find(handle)->NativeHandle(); });
}

TV_EXPORT int DisconnectDB(int32_t handle, int /*flag*/) {
    return Guarded(0, handle, [&] { return Call("DisconnectDB", handle); },
        [&] {
            // Removing first means later calls with this handle cannot find it. The Connection
            // object lives on until the last holder of its shared_ptr lets go.
            std::shared_ptr<Connection> c = Connections().Remove(handle);
            if (!c) Connections().Find(handle);  // throws the reason
            c->Close();  // waits for a call that another thread is running on it
            // Stored failure texts for the handle are cleared once it is closed.
            ForgetFailures(handle);
            return 1;
        });
}

TV_EXPORT int32_t DeleteRecords(int32_t handle, const char* table, const char* condition,
                                int /*flag*/) {
    return Guarded(
        int32_t{-1}, handle,
        [&] {
            // Both table and condition appear in the diagnostic, because either can be the cause.
            return "DeleteRecords(" + std::to_string(handle) + ", " + Quoted(table) + ", " +
                   Quoted(condition) + ")";
        },
        [&] { return Clamp(Connections().Find(handle)->DeleteWhere(table, condition)); });
}

TV_EXPORT int32_t DeleteAllRecords(int32_t handle, const char* table, int /*flag*/) {
    return Guarded(int32_t{-1}, handle, [&] { return Call("DeleteAllRecords", handle, table); },
        [&] { return Clamp(Connections().Find(handle)->DeleteAll(table)); });
}

TV_EXPORT int32_t GetTableDataSet(int32_t handle, const char* table, TvDataSet** dataset,
                                  int /*flag*/) {
    if (dataset != nullptr) *dataset = nullptr;
    return Guarded(int32_t{-1}, handle, [&] { return Call("GetTableDataSet", handle, table); },
        [&] {
            if (dataset == nullptr) throw DbError("no dataset variable given");
            return HandOut(Connections().Find(handle)->Table(table), dataset);
        });
}

TV_EXPORT char* GetDBPath(int32_t handle, int /*flag*/) {
    // On failure the path is empty, and the caller still gets a malloc'ed "" rather than null
    // (null only when memory is exhausted). The text is the ConnectDB database text as it was
    // given.
    std::string path = Guarded(std::string(), handle, [&] { return Call("GetDBPath", handle); },
        [&] { return Connections().Find(handle)->Database(); });
    return MallocCopy(path);
}

TV_EXPORT char* GetSettingValue(int32_t handle, const char* name, int /*flag*/) {
    // A failure and a missing setting both give "". LastErrorText tells the two apart.
    std::string value = Guarded(std::string(), handle, [&] { return Call("GetSettingValue", handle, name); },
        [&] { return Connections().Find(handle)->GetSetting(name); });
    return MallocCopy(value);
}

TV_EXPORT int SetSettingValue(int32_t handle, const char* name, const char* value, int /*flag*/) {
    return Guarded(0, handle, [&] { return Call("SetSettingValue", handle, name); },
        [&] {
            Connections().Find(handle)->SetSetting(name, value);
            return 1;
        });
}

TV_EXPORT int BeginTransaction(int32_t handle) {
    return Guarded(0, handle, [&] { return Call("BeginTransaction", handle); },
        [&] {
            Connections().Find(handle)->Begin();
            return 1;
        });
}

// Any nonzero commit commits, and zero rolls back.
TV_EXPORT int EndTransaction(int32_t handle, int commit) {
    return Guarded(
        0, handle,
        [&] { return "EndTransaction(" + std::to_string(handle) + ", " + std::to_string(commit) + ")"; },
        [&] {
            Connections().Find(handle)->End(commit != 0);
            return 1;
        });
}

TV_EXPORT char* LastErrorText(int32_t handle) {
    std::string text;
    // This entry does not use Guarded, so reading the last failure never records a new one. If
    // reading fails, an empty text is returned.
    try {
        text = LastFailure(handle);
    } catch (...) {
    }
    return MallocCopy(text);
}
