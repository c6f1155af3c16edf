/*
 * Prepares DSQL statements and reads back what the server reports about them through
 * isc_dsql_sql_info. Prepare allocates a handle, prepares the text and describes its output and
 * its parameters, widening either descriptor when the server reports more entries than it has
 * slots. It then records each parameter's type and character set, and the statement's type.
 * RowsAffected sums the insert, update and delete counts of the last execution.
 */
#include "FirebirdStatement.h"

#include <cstddef>

#include "FirebirdParams.h"
#include "FirebirdStatus.h"

namespace tvda::firebird {
namespace {

// Asks the statement for the information `item` into `buf`; false when the answer does
// not hold it.
template <std::size_t N>
bool AskInfo(isc_stmt_handle* stmt, char item, char (&buf)[N]) {
    const char items[] = {item};
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, stmt, sizeof items, items, static_cast<short>(N), buf);
    Check(status);
    // The reply starts by repeating the item asked for; any other first byte means the item is not
    // in it.
    return buf[0] == item;
}

int StatementType(isc_stmt_handle* stmt) {
    char buf[16];
    if (!AskInfo(stmt, isc_info_sql_stmt_type, buf)) return 0;
    // Layout of the reply: the item byte, a 2-byte little-endian length, then the value of that
    // many bytes.
    const short len = static_cast<short>(isc_vax_integer(buf + 1, 2));
    return static_cast<int>(isc_vax_integer(buf + 3, len));
}

}  // namespace

Statement::~Statement() {
    if (handle != 0) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &handle, DSQL_drop);
    }
}

std::unique_ptr<Statement> Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql) {
    auto st = std::make_unique<Statement>();
    ISC_STATUS_ARRAY status;
    isc_dsql_allocate_statement(status, db, &st->handle);
    Check(status);
    isc_dsql_prepare(status, tr, &st->handle, 0, sql.c_str(), kDialect, st->out.get());
    Check(status);
    // Prepare fills only the sqln slots `out` already has, while sqld gives the real column count,
    // so a wider result needs a larger descriptor and a second describe.
    if (st->out.get()->sqld > st->out.get()->sqln) {
        st->out.Resize(st->out.get()->sqld);
        isc_dsql_describe(status, &st->handle, 1, st->out.get());
        Check(status);
    }
    // Parameters are described the same way: first into the slots `in` has, then again if sqld
    // shows there are more.
    isc_dsql_describe_bind(status, &st->handle, 1, st->in.get());
    Check(status);
    if (st->in.get()->sqld > st->in.get()->sqln) {
        st->in.Resize(st->in.get()->sqld);
        isc_dsql_describe_bind(status, &st->handle, 1, st->in.get());
        Check(status);
    }
    for (int i = 0; i < st->in.count(); ++i) {
        const XSQLVAR& v = st->in.var(i);
        // Clearing the low bit drops the nullable flag and leaves the base type.
        st->inTypes.push_back(static_cast<short>(v.sqltype & ~1));
        const int type = v.sqltype & ~1;
        // For CHAR and VARCHAR parameters the character set id is the low byte of sqlsubtype;
        // parameters of any other type are recorded as UTF-8.
        st->inCharsets.push_back(type == SQL_TEXT || type == SQL_VARYING ? static_cast<short>(v.sqlsubtype & 0xff)
                                                                          : kCharsetUtf8);
    }
    st->type = StatementType(&st->handle);
    return st;
}

int64_t RowsAffected(isc_stmt_handle* stmt) {
    char buf[64];
    if (!AskInfo(stmt, isc_info_sql_records, buf)) return 0;
    int64_t total = 0;
    // Skips the isc_info_sql_records byte and its 2-byte length. After that come sub-items, each
    // an item byte, a 2-byte length and a value. Select counts are skipped, so 5 inserted and 2
    // updated rows give 7.
    const char* p = buf + 3;
    const char* end = buf + sizeof buf;
    while (p < end && *p != isc_info_end) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const ISC_LONG value = isc_vax_integer(p, len);
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += value;
    }
    return total;
}

}  // namespace tvda::firebird
