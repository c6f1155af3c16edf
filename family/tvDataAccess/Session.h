// One open session with a database, the part of a connection that depends on the client
// library. A session throws DbError on failure; kind ConnectionLost tells the connection
// that the server or the network dropped it. It is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnCheck.h"
#include "InsertShape.h"
#include "ResultSet.h"

namespace tvda {

// A statement parameter: text the database converts to the column type; nullopt is NULL.
using Param = std::optional<std::string_view>;

class Session {
public:
    virtual ~Session();

    // Runs a query and fetches every row. A statement that yields no rows at all (not a
    // query) is an error.
    virtual ResultSetPtr Query(const std::string& sql) = 0;
    // Number of rows a query yields, without keeping them.
    virtual int64_t CountRows(const std::string& sql) = 0;
    // Runs a statement that yields no rows, with `params` bound to its '?' markers; rows
    // affected. With `keepPrepared` the prepared statement is kept for the next call with
    // the same text. Outside a transaction the statement is committed before this returns.
    // Without `countRows` the result is 0 (asking for the count can cost a round trip).
    virtual int64_t Execute(const std::string& sql, const std::vector<Param>& params,
                            bool keepPrepared, bool countRows = true) = 0;

    // Inserts `rowCount` rows of `shape`, whose names are checked when it is new to the
    // session. Each shape keeps its prepared statements for the session's life. One row
    // outside a transaction is committed before this returns. Many rows go in as few statements as the back end
    // allows (each statement all or nothing) and need an open transaction; when one is
    // refused, nothing of this call stays in the transaction, and the DbError names the
    // first refused row (RefusedRow) with the server's reason for that row. Defined in
    // InsertRows.cpp.
    void InsertRows(const ShapeView& shape, const RowValues& rows, int32_t rowCount);
    // The columns of `shape` for checking rows that are to be inserted later
    // (ColumnCheck.h): the shape is prepared as for InsertRows (the server refuses an
    // unknown table or column here) and its columns are described once per prepared
    // shape, never per row. The reference lives until the shape's statement is dropped.
    // Defined in InsertRows.cpp.
    const std::vector<ColumnType>& ColumnsOf(const ShapeView& shape);

    // Between Begin and Commit/Rollback nothing is committed.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Cheap check before a statement is sent: false when the session is known to be
    // dropped (then the caller re-opens it rather than running into the failure).
    virtual bool LooksAlive() = 0;
    // The server dropped the session: its end (rollback, detach) is not to wait for an
    // answer that may never come. Called before the session is destroyed.
    virtual void Abandon() {}
    // The client library's own handle: a MYSQL* for MariaDB, a pointer to the
    // isc_db_handle for Firebird.
    virtual void* NativeHandle() = 0;

    // SQL text pieces in this database's dialect.
    virtual std::string Identifier(std::string_view plainName) const = 0;
    virtual std::string TextLiteral(std::string_view text) const = 0;
    // Insert-or-update of APP_SETTING with the parameters name, value.
    virtual std::string StoreSettingSql() const = 0;

protected:
    // What a back end keeps for one shape: at least the prepared single-row insert.
    struct PreparedInsert {
        virtual ~PreparedInsert() = default;
        std::optional<std::vector<ColumnType>> columns;  // described at the first ColumnsOf
    };
    virtual std::unique_ptr<PreparedInsert> PrepareInsert(const ShapeView& shape) = 0;
    // The shape's columns in its order, as far as the back end can tell their types.
    virtual std::vector<ColumnType> DescribeColumns(PreparedInsert& insert, const ShapeView& shape) = 0;
    // How many rows from `first` (of `left` still to go) one statement carries next; >= 1.
    virtual int32_t ChunkRows(PreparedInsert& insert, const RowValues& rows, int32_t first,
                              int32_t left) = 0;
    // Inserts rows first .. first + count - 1 in one statement, as ChunkRows sized it (1
    // is always allowed); all or nothing. Outside a transaction it is committed.
    virtual void InsertChunk(PreparedInsert& insert, const RowValues& rows, int32_t first,
                             int32_t count) = 0;
    // A savepoint of the open transaction, and the return to it.
    virtual void SetSavepoint() = 0;
    virtual void RollbackToSavepoint() = 0;
    // Statements of a session go before the session's connection: back ends call this
    // first in their destructors.
    void DropInserts() { inserts_.Clear(); }

private:
    // The shape's prepared insert, prepared (and its names checked) when new.
    PreparedInsert& Prepared(const ShapeView& shape);

    ShapeCache<PreparedInsert> inserts_;
};

}  // namespace tvda

// The members that every back end overrides, declared once here so that the back ends'
// declarations cannot drift from the interface: a back end's class says
// TVDA_SESSION_STATEMENTS in its public part and TVDA_SESSION_INSERTS in its protected
// part, and defines them in its .cpp. What they do is said above.
#define TVDA_SESSION_STATEMENTS                                                                  \
    ResultSetPtr Query(const std::string& sql) override;                                         \
    int64_t CountRows(const std::string& sql) override;                                          \
    int64_t Execute(const std::string& sql, const std::vector<Param>& params, bool keepPrepared, \
                    bool countRows = true) override;                                             \
    void Begin() override;                                                                       \
    void Commit() override;                                                                      \
    void Rollback() override;                                                                    \
    std::string Identifier(std::string_view plainName) const override;                           \
    std::string TextLiteral(std::string_view text) const override;                               \
    std::string StoreSettingSql() const override

#define TVDA_SESSION_INSERTS                                                                              \
    std::unique_ptr<PreparedInsert> PrepareInsert(const ShapeView& shape) override;                       \
    std::vector<ColumnType> DescribeColumns(PreparedInsert& insert, const ShapeView& shape) override;     \
    int32_t ChunkRows(PreparedInsert& insert, const RowValues& rows, int32_t first, int32_t left) override; \
    void InsertChunk(PreparedInsert& insert, const RowValues& rows, int32_t first, int32_t count) override; \
    void SetSavepoint() override;                                                                         \
    void RollbackToSavepoint() override
