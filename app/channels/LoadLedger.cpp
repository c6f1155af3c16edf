/*
 * Looks up and records loaded files in a ledger table of the repository through the data-access
 * library, for the MariaDB and Firebird dialects. EnsureTable makes the table when the catalogue
 * lacks it; Find asks whether a file of the same description, name, size and digest was loaded;
 * Record inserts one row and tells a duplicate by the unique key's name in the server's error.
 * Description and name go into Find's SQL as hex literals, and the digest is checked to be 64
 * lowercase hex digits before it is quoted.
 */
#include "LoadLedger.h"

#include <time.h>
#include <unistd.h>

#include <cmath>

#include "tvDaHeader.h"

namespace quillon {

namespace {

// X'...' holds any bytes in both dialects, with nothing to escape.
std::string HexLiteral(const std::string& bytes) {
    // Each byte becomes two digits, high nibble first: the byte 0x4A gives "4a".
    static const char digits[] = "0123456789abcdef";
    std::string text = "X'";
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text + "'";
}

// A digest as the ledger keeps it: 64 lowercase hex digits, nothing else.
bool IsDigest(const std::string& text) {
    // Uppercase digits fail too, so the digest placed between single quotes in Find's SQL holds
    // nothing but hex digits.
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Seconds since the epoch as UTC text in the form the time columns take; 0 gives 1970-01-01
// 00:00:00.
std::string UtcText(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm utc {};
    gmtime_r(&t, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// A UTC date-time of the data-access library (days since 1899-12-30) in local time.
std::string LocalTextOfUtcDays(double days) {
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so days minus it, times 86400,
    // are Unix seconds: 25569.5 gives 43200, noon of 1970-01-01 UTC.
    const time_t t = static_cast<time_t>(std::llround((days - 25569.0) * 86400.0));
    tm local {};
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string ThisHost() {
    char name[256] = {};
    // One byte is kept back so the zeroed array stays NUL-terminated even when gethostname
    // truncates the name.
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

std::string Failure(int32_t connection, const std::string& what) {
    const std::string reason = tvDa::LastErrorText(connection);
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

LedgerEntry LedgerEntry::Of(const std::string& name, const struct stat& info, const std::string& sha256) {
    LedgerEntry entry;
    entry.name = name;
    entry.size = info.st_size;
    entry.modifiedSeconds = info.st_mtim.tv_sec;
    entry.sha256 = sha256;
    return entry;
}

// An empty host name is replaced by this machine's name, or "unknown" when that cannot be read.
LoadLedger::LoadLedger(int32_t connection, RepositoryDialect dialect, std::string description, std::string hostName)
    : connection_(connection),
      dialect_(dialect),
      description_(std::move(description)),
      hostName_(hostName.empty() ? ThisHost() : std::move(hostName)) {}

std::string LoadLedger::CreateTableSql(RepositoryDialect dialect) {
    const bool firebird = dialect == RepositoryDialect::Firebird;
    // Name and description columns are byte strings in both dialects so any bytes fit; the
    // Firebird statement has no IF NOT EXISTS, so it fails when the table is there and
    // EnsureTable's second catalogue query covers that.
    const std::string bytes = firebird ? "VARCHAR(255) CHARACTER SET OCTETS" : "VARBINARY(255)";
    const std::string time = firebird ? "TIMESTAMP" : "DATETIME";
    std::string sql = firebird ? "CREATE TABLE " : "CREATE TABLE IF NOT EXISTS ";
    sql += std::string(kTable) + " (DESCRIPTION " + bytes + " NOT NULL, FILE_NAME " + bytes +
           " NOT NULL, FILE_SIZE BIGINT NOT NULL, FILE_MODIFIED " + time + " NOT NULL, SHA256 CHAR(64) CHARACTER SET " +
           (firebird ? "ASCII" : "ascii") + " NOT NULL, HOST_NAME VARCHAR(255) NOT NULL, LOADED_AT " + time +
           " NOT NULL, CONSTRAINT " + kKey + " UNIQUE (DESCRIPTION, FILE_NAME, SHA256))";
    if (!firebird) sql += " ENGINE=InnoDB";
    return sql;
}

Status LoadLedger::EnsureTable() {
    // The catalogue first: a loader whose user may not create tables still uses a table
    // made by hand. Asked again after a failed create, which another loader's create of
    // the same moment explains.
    const std::string exists =
        dialect_ == RepositoryDialect::Firebird
            ? std::string("SELECT 1 AS N FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '") + kTable + "'"
            : std::string("SELECT 1 AS N FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                          "TABLE_NAME = '") + kTable + "'";
    // Only a result of exactly 1 counts as present; any other result, none or an error, goes on to
    // the create.
    if (tvDa::QueryIfRecordExists(connection_, exists.c_str()) == 1) return Status();
    if (tvDa::UpdateRecords(connection_, CreateTableSql(dialect_).c_str()) >= 0) return Status();
    const std::string error = Failure(connection_, std::string("Table ") + kTable + " cannot be created");
    // The error text was taken before this query, which could replace the connection's last error.
    if (tvDa::QueryIfRecordExists(connection_, exists.c_str()) == 1) return Status();
    return Status::Failure(Status::Kind::Failed, error);
}

LoadLedger::Lookup LoadLedger::Find(const LedgerEntry& entry) const {
    Lookup lookup;
    if (!IsDigest(entry.sha256)) {
        lookup.error = "\"" + entry.sha256 + "\" is not a SHA-256 digest";
        return lookup;
    }
    // FILE_MODIFIED is not compared: a file with the same name, size and digest counts as loaded
    // whatever its time.
    const std::string sql = std::string("SELECT LOADED_AT, HOST_NAME FROM ") + kTable +
                            " WHERE DESCRIPTION = " + HexLiteral(description_) +
                            " AND FILE_NAME = " + HexLiteral(entry.name) +
                            " AND FILE_SIZE = " + std::to_string(entry.size) + " AND SHA256 = '" + entry.sha256 + "'";
    TvDataSet* rows = nullptr;
    const int32_t count = tvDa::QueryRecords(connection_, sql.c_str(), &rows);
    // A negative count and a missing result set both count as a failed read.
    if (count < 0 || rows == nullptr) {
        lookup.error = Failure(connection_, std::string("The load ledger ") + kTable + " cannot be read");
        tvDa::FreeDataSet(rows);
        return lookup;
    }
    lookup.kind = Lookup::NotLoaded;
    // Only the first matching row is read; a field that cannot be read leaves its text as it was.
    if (count > 0) {
        rows->First();
        double days = 0;
        const char* host = "";
        lookup.kind = Lookup::Loaded;
        if (rows->FieldAsDateTime("LOADED_AT", &days) == 1) lookup.loadedAt = LocalTextOfUtcDays(days);
        if (rows->FieldAsText("HOST_NAME", &host) == 1) lookup.hostName = host;
    }
    tvDa::FreeDataSet(rows);
    return lookup;
}

LoadLedger::Recording LoadLedger::Record(const LedgerEntry& entry) const {
    Recording recording;
    if (!IsDigest(entry.sha256)) {
        recording.error = "\"" + entry.sha256 + "\" is not a SHA-256 digest";
        return recording;
    }
    static const std::vector<std::string> names = {"DESCRIPTION", "FILE_NAME", "FILE_SIZE", "FILE_MODIFIED",
                                                   "SHA256",      "HOST_NAME", "LOADED_AT"};
    // Values follow names position by position; both times are written as UTC text, LOADED_AT from
    // the clock at this call.
    const std::vector<std::string> values = {description_,
                                             entry.name,
                                             std::to_string(entry.size),
                                             UtcText(entry.modifiedSeconds),
                                             entry.sha256,
                                             hostName_,
                                             UtcText(time(nullptr))};
    if (tvDa::InsertRecord(connection_, kTable, names, values) == 1) {
        recording.kind = Recording::Recorded;
        return recording;
    }
    recording.error = Failure(connection_, std::string("The file could not be entered into ") + kTable);
    // Both servers name the violated key in their message (MariaDB "for key '...'",
    // Firebird "constraint \"...\""), and nothing else of this table carries its name.
    if (recording.error.find(kKey) != std::string::npos) recording.kind = Recording::AlreadyRecorded;
    return recording;
}

std::string LoadLedger::AlreadyLoadedText(const std::string& path, const std::string& loadedAt) {
    return "File \"" + path + "\" was already loaded on " + loadedAt + "; moved without loading it again.";
}

}  // namespace quillon
