// The load ledger: one row in the channel's repository for every file a channel loaded,
// written in the same transaction as the file's rows, so that a file whose commit went
// through is never loaded again (a crash or a failed move between the commit and the
// move, a second loader that took the same file over).
//
// The table, created on first use when missing (README copy of the DDL):
//
//   MariaDB / MySQL:
//     CREATE TABLE IF NOT EXISTS QUILLON_LOADED_FILE (
//       DESCRIPTION   VARBINARY(255) NOT NULL,
//       FILE_NAME     VARBINARY(255) NOT NULL,
//       FILE_SIZE     BIGINT NOT NULL,
//       FILE_MODIFIED DATETIME NOT NULL,
//       SHA256        CHAR(64) CHARACTER SET ascii NOT NULL,
//       HOST_NAME     VARCHAR(255) NOT NULL,
//       LOADED_AT     DATETIME NOT NULL,
//       CONSTRAINT QUILLON_LOADED_FILE_KEY UNIQUE (DESCRIPTION, FILE_NAME, SHA256)
//     ) ENGINE=InnoDB
//
//   Firebird:
//     CREATE TABLE QUILLON_LOADED_FILE (
//       DESCRIPTION   VARCHAR(255) CHARACTER SET OCTETS NOT NULL,
//       FILE_NAME     VARCHAR(255) CHARACTER SET OCTETS NOT NULL,
//       FILE_SIZE     BIGINT NOT NULL,
//       FILE_MODIFIED TIMESTAMP NOT NULL,
//       SHA256        CHAR(64) CHARACTER SET ASCII NOT NULL,
//       HOST_NAME     VARCHAR(255) NOT NULL,
//       LOADED_AT     TIMESTAMP NOT NULL,
//       CONSTRAINT QUILLON_LOADED_FILE_KEY UNIQUE (DESCRIPTION, FILE_NAME, SHA256)
//     )
//
// Why these types:
//  - The description and the file name are bytes (a Linux file name need not be UTF-8),
//    stored and compared as bytes: binary columns take them as they are whatever the
//    database's character set, and compare exactly (a case-insensitive collation would
//    take "A.txt" for "a.txt"). 255 bytes are the longest file name and description.
//  - Key length: 255 + 255 + 64 bytes. On MariaDB that is under 767 bytes per column and
//    3072 per key, so the key is accepted by every row format, also in a utf8mb4 schema
//    (a utf8mb4 VARCHAR(255) alone would need 1020 bytes). A Firebird index key may take
//    a quarter of a page; this key takes about 720 bytes in the index's own format, under
//    the 1020 of the smallest (4 KB) page.
//  - SHA256 is the lowercase hex digest of the file's bytes. FILE_MODIFIED and LOADED_AT
//    are UTC, so that loaders in several time zones agree; texts shown convert them to
//    local time.
//  - InnoDB: the row must be part of the file's transaction.
//
// Who calls what, on the channel's repository connection: EnsureTable once per run, at
// the channel's Start on the main thread before the worker runs, so before any file's
// transaction (MariaDB ends an open transaction at any CREATE TABLE); then the worker:
// Find before a file is loaded, outside its transaction; Record inside the file's
// transaction, after its last row and before the commit (FileRun.cpp). Lookups put
// the names into the statement as hex literals: no text of a file or channel is ever
// part of the SQL.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "RepositoryDialect.h"
#include "Status.h"

namespace quillon {

// What identifies one loaded file.
struct LedgerEntry {
    std::string name;          // file name without folder
    int64_t size = 0;          // bytes
    int64_t modifiedSeconds = 0;  // modification time, seconds since 1970 (UTC)
    std::string sha256;        // lowercase hex

    // From an fstat of the open file.
    static LedgerEntry Of(const std::string& name, const struct stat& info, const std::string& sha256);
};

class LoadLedger {
public:
    static constexpr const char* kTable = "QUILLON_LOADED_FILE";
    static constexpr const char* kKey = "QUILLON_LOADED_FILE_KEY";

    // `connection` stays the caller's; `hostName` goes into every row (this machine's
    // name when empty).
    LoadLedger(int32_t connection, RepositoryDialect dialect, std::string description, std::string hostName = {});

    static std::string CreateTableSql(RepositoryDialect dialect);

    // Creates the table when it is missing (also when another loader creates it at the
    // same moment); a table that is there is used as it is, so the repository user needs
    // the right to create tables only when nobody made it by hand. Outside any
    // transaction. Failed, saying why, when it cannot.
    Status EnsureTable();

    struct Lookup {
        enum Kind { NotLoaded, Loaded, Failed };
        Kind kind = Failed;
        std::string loadedAt;  // Loaded: local time, "yyyy-mm-dd hh:nn:ss"
        std::string hostName;  // Loaded: who loaded it
        std::string error;     // Failed
    };
    // A row of this channel with the entry's name, size and hash.
    Lookup Find(const LedgerEntry& entry) const;

    struct Recording {
        enum Kind {
            Recorded,
            // Another loader committed this file meanwhile: roll the file's transaction
            // back and move the file without loading it (Find gives the time).
            AlreadyRecorded,
            Failed,
        };
        Kind kind = Failed;
        std::string error;
    };
    // Inserts the entry's row with this channel's description, the host name and the
    // time now, inside the caller's open transaction.
    Recording Record(const LedgerEntry& entry) const;

    // File "<path>" was already loaded on <time>; moved without loading it again.
    static std::string AlreadyLoadedText(const std::string& path, const std::string& loadedAt);

private:
    int32_t connection_;
    RepositoryDialect dialect_;
    std::string description_;
    std::string hostName_;
};

}  // namespace quillon
