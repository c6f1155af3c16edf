/*
 * Starts write transactions from one fixed parameter block. A StatementTransaction either borrows
 * the caller's open transaction or starts its own. Its own transaction is rolled back when the
 * StatementTransaction is destroyed, unless Commit ran first.
 */
#include "FirebirdTransaction.h"

#include "FirebirdStatus.h"

namespace tvda::firebird {
namespace {

// The lock timeout entry is followed by the length of its value (1 byte) and then the value, 30
// seconds.
const char kWriteTpb[] = {isc_tpb_version3, isc_tpb_write,       isc_tpb_read_committed,
                          isc_tpb_rec_version, isc_tpb_wait,     isc_tpb_lock_timeout,
                          1,                30};

}  // namespace

void StartWriteTransaction(isc_db_handle* db, isc_tr_handle* tr) {
    ISC_STATUS_ARRAY status;
    isc_start_transaction(status, tr, 1, db, static_cast<unsigned short>(sizeof kWriteTpb), kWriteTpb);
    if (Failed(status)) {
        *tr = 0;
        Throw(status);
    }
}

StatementTransaction::StatementTransaction(isc_db_handle* db, isc_tr_handle* userTr) : tr_(userTr) {
    // With the caller's transaction, own_ stays 0, so Commit and the destructor leave it alone.
    if (*userTr != 0) return;
    tr_ = &own_;
    StartWriteTransaction(db, &own_);
}

StatementTransaction::~StatementTransaction() {
    // A successful commit zeroes own_, so only a transaction that was never committed is rolled
    // back here.
    if (own_ != 0) {
        ISC_STATUS_ARRAY status;
        isc_rollback_transaction(status, &own_);
    }
}

void StatementTransaction::Commit() {
    if (own_ == 0) return;
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &own_);
    if (Failed(status)) Throw(status, /*mayHaveRun=*/true);
}

}  // namespace tvda::firebird
