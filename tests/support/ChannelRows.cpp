/*
 * Writes channel rows into Firebird files, and reads query columns from them, through the
 * data-access library bound into the test process. DataAccessAvailable binds the library once and
 * gates both entry points. Each entry point opens a Connection that lasts only for the call,
 * because the engine locks the file against the program under test while it is open. WriteChannels
 * clears CHANNEL_SETTING and inserts the rows in one transaction. QueryColumn collects the first
 * column of each row as text.
 */
#include "ChannelRows.h"

#include "ProgramFolder.h"
#include "tvDaHeader.h"

namespace testsupport {

namespace {

// The settings database's own user; the in-process engine does not check the password.
constexpr const char* kUser = "SYSDBA";
constexpr const char* kPassword = "plumtrees";

// `error` is optional; with null the message is dropped and only the false return remains.
void Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

// One connection for one piece of work, released on every way out: the in-process engine
// keeps the file locked against other processes while a connection is open.
class Connection {
public:
    // A failed connect leaves a negative handle, which callers test and the destructor leaves
    // alone.
    explicit Connection(const std::string& database)
        : handle_(tvDa::ConnectDB(database.c_str(), kUser, kPassword, nullptr, 1)) {}
    ~Connection() {
        if (handle_ >= 0) tvDa::DisconnectDB(handle_);
    }
    // Copying is deleted so that one handle can never be disconnected twice.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int32_t Handle() const { return handle_; }

private:
    int32_t handle_;
};

// Boolean columns are stored as the texts "1" and "0".
const char* Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

bool DataAccessAvailable() {
    // The static local binds at most once per process and caches the result; the Built check comes
    // first, so Bind is never tried when the library file is absent.
    static const bool bound = Built(kDataAccess) && tvDa::Bind();
    return bound;
}

bool WriteChannels(const std::string& settingsDb, const std::vector<ChannelRow>& rows, std::string* error) {
    if (!DataAccessAvailable()) {
        Fail(error, "the data-access library is not built");
        return false;
    }
    Connection db(settingsDb);
    if (db.Handle() < 0) {
        Fail(error, "cannot open " + settingsDb);
        return false;
    }
    // Returning here still disconnects through Connection's destructor; nothing has been deleted
    // yet.
    if (!tvDa::BeginTransaction(db.Handle())) {
        Fail(error, "no transaction on " + settingsDb);
        return false;
    }
    // Deleting first makes the rows replace the table rather than add to it; with an empty `rows`
    // the table is just emptied. If the delete fails, the loop breaks before any insert.
    bool ok = tvDa::DeleteAllRecords(db.Handle(), "CHANNEL_SETTING") >= 0;
    // These names pair by position with `values` below, so both lists must keep the same order.
    const std::vector<std::string> names = {
        "ID",           "DESCRIPTION",   "SCANNED_LOCATION", "PROCESSED_LOCATION", "FILE_EXTENSION",
        "FILE_NAME_STARTS_WITH", "FILE_NAME_ENDS_WITH", "DISABLED", "SCAN_INTERVAL", "LOGGED",
        "RULE_FILE",    "DB_TYPE",       "DB_SERVER_NAME",   "DB_NAME",            "DB_USER_NAME",
        "DB_PASSWORD"};
    // IDs follow the order of `rows`: two rows get IDs 1 and 2.
    int id = 1;
    for (const ChannelRow& r : rows) {
        if (!ok) break;
        const std::vector<std::string> values = {
            std::to_string(id++), r.description,        r.scannedLocation,  r.processedLocation,
            r.fileExt,            r.fileNameStartsWith, r.fileNameEndsWith, Flag(r.disabled),
            std::to_string(r.scanInterval), Flag(r.logged), r.ruleFile,      r.dbType,
            r.dbServerName,       r.dbName,             r.dbUserName,       r.dbPassword};
        // Each insert must report exactly one row; any other result stops the loop.
        ok = tvDa::InsertRecord(db.Handle(), "CHANNEL_SETTING", names, values) == 1;
    }
    // EndTransaction is told whether every step succeeded; the call fails when either the ending
    // itself fails or any earlier step did.
    if (!tvDa::EndTransaction(db.Handle(), ok) || !ok) {
        Fail(error, "writing CHANNEL_SETTING of " + settingsDb + " failed (see the diagnostics above)");
        return false;
    }
    return true;
}

bool QueryColumn(const std::string& database, const std::string& sql, std::vector<std::string>& values,
                 std::string* error) {
    // Cleared first, so a caller sees no stale values after a failure.
    values.clear();
    if (!DataAccessAvailable()) {
        Fail(error, "the data-access library is not built");
        return false;
    }
    Connection db(database);
    TvDataSet* data = nullptr;
    // Short-circuiting means no query runs on a failed connection, and a null dataset also counts
    // as failure.
    if (db.Handle() < 0 || tvDa::QueryRecords(db.Handle(), sql.c_str(), &data) < 0 || data == nullptr) {
        Fail(error, "query failed on " + database + ": " + sql);
        return false;
    }
    for (data->First(); !data->Eof(); data->Next()) {
        const char* text = nullptr;
        // A failed field read and a NULL field both give "".
        values.emplace_back(data->FieldTextAt(0, &text) == 1 && text != nullptr ? text : "");
    }
    tvDa::FreeDataSet(data);
    return true;
}

}  // namespace testsupport
