// Write transactions of the Firebird back end: read committed, seeing the latest committed
// version, waiting at most 30 s for a lock.
#pragma once

#include <ibase.h>

namespace tvda::firebird {

// Starts a write transaction into `*tr`; throws DbError, leaving `*tr` 0, when it fails.
void StartWriteTransaction(isc_db_handle* db, isc_tr_handle* tr);

// The transaction a statement runs in: the caller's open one (`*userTr` not 0), or one of
// its own that is rolled back unless committed.
class StatementTransaction {
public:
    StatementTransaction(isc_db_handle* db, isc_tr_handle* userTr);
    ~StatementTransaction();
    StatementTransaction(const StatementTransaction&) = delete;
    StatementTransaction& operator=(const StatementTransaction&) = delete;

    isc_tr_handle* handle() { return tr_; }
    // Commits a transaction of our own. A connection lost here may have committed.
    void Commit();

private:
    isc_tr_handle own_ = 0;
    isc_tr_handle* tr_;  // the caller's or own_
};

}  // namespace tvda::firebird
