// A prepared DSQL statement of the Firebird back end and what is asked of it after a run.
// A Statement owns its handle (dropped with it) and its two descriptors; the session that
// prepared it keeps it (statement cache, prepared inserts) and drops it before detaching.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FirebirdDescriptor.h"

namespace tvda::firebird {

// The SQL dialect of the attachment and of every statement.
inline constexpr unsigned short kDialect = 3;

struct Statement {
    isc_stmt_handle handle = 0;
    int type = 0;  // isc_info_sql_stmt_*
    Descriptor in, out;
    std::vector<short> inTypes;     // as described, before binding overwrites them
    std::vector<short> inCharsets;  // character set of each text parameter, likewise

    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();
};

// Prepares `sql` on `db` in `tr` and describes its output and its parameters.
std::unique_ptr<Statement> Prepare(isc_db_handle* db, isc_tr_handle* tr, const std::string& sql);

// Rows inserted, updated and deleted by the statement's last execution.
int64_t RowsAffected(isc_stmt_handle* stmt);

inline bool IsQueryType(int type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

}  // namespace tvda::firebird
