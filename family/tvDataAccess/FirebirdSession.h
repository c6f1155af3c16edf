// Firebird back end on the fbclient library (legacy isc API). The attachment's character
// set is UTF-8, which the server converts to each column's set; values of columns of the
// sets NONE and OCTETS pass in and out as bytes, unchanged. Outside a transaction every
// statement runs in a transaction of its own (read committed, waiting up to 30 s for a
// lock) that is committed before the call returns.
//
// The session owns the attachment, the transaction open between Begin and Commit, its
// prepared statements (kept by text) and its shapes' prepared inserts, and drops them
// before it detaches. Its parts, in the namespace firebird: FirebirdStatus (the status
// vector as failures), FirebirdTransaction, FirebirdStatement with FirebirdDescriptor,
// FirebirdParams (binding values), FirebirdCells (reading them), FirebirdBlob,
// FirebirdColumnTypes and FirebirdInsertSql (the single-row insert and the blocks).
#pragma once

#include <ibase.h>

#include <memory>
#include <string>

#include "Session.h"
#include "StatementCache.h"

namespace tvda {
namespace firebird {
struct Statement;
}

class FirebirdSession final : public Session {
public:
    // `database` is a bare path (the in-process engine opens it) or "host[/port]:path"
    // for a Firebird server.
    static std::unique_ptr<FirebirdSession> Attach(const std::string& database,
                                                   const std::string& user,
                                                   const std::string& password, bool remote);
    ~FirebirdSession() override;

    TVDA_SESSION_STATEMENTS;
    bool LooksAlive() override { return db_ != 0; }
    void Abandon() override;
    void* NativeHandle() override { return &db_; }

    struct Insert;

protected:
    // Many rows go as EXECUTE BLOCK statements whose parameters take the columns' types,
    // as many rows per block as its input message allows (at most BlockRows()); a tail
    // goes in blocks of powers of two, so a shape keeps only a few statements.
    TVDA_SESSION_INSERTS;

private:
    FirebirdSession() = default;
    void RunInTransaction(const char* sql);
    // The EXECUTE BLOCK statement of `count` rows of a shape, prepared once.
    void PrepareBlock(Insert& insert, int32_t count);
    // Runs a query: `columns` sees the output descriptor once, `row` each fetched row.
    template <typename ColumnsFn, typename RowFn>
    void ForEachRow(const std::string& sql, ColumnsFn&& columns, RowFn&& row);

    bool remote_ = false;  // through a server, each statement a round trip
    isc_db_handle db_ = 0;
    isc_tr_handle userTr_ = 0;  // open between Begin and Commit/Rollback
    StatementCache<firebird::Statement> cache_;
};

}  // namespace tvda
