/*
 * Reads the client library's status vector. AnyCodeLost walks its clusters looking for codes that
 * mean the connection is gone. StatusText joins the messages fb_interpret yields, and ErrorOf
 * combines the two into one DbError.
 */
#include "FirebirdStatus.h"

namespace tvda::firebird {
namespace {

bool IsConnectionLost(ISC_STATUS code) {
    switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_att_shutdown:
    case isc_shutdown:
    case isc_conn_lost:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool AnyCodeLost(const ISC_STATUS* s) {
    while (*s != isc_arg_end) {
        const ISC_STATUS type = *s++;
        // Clusters after a warning marker do not belong to the failure.
        if (type == isc_arg_warning) break;
        if (type == isc_arg_gds && IsConnectionLost(*s)) return true;
        // A counted string argument takes two slots, its length and its pointer; every other
        // argument takes one.
        s += type == isc_arg_cstring ? 2 : 1;
    }
    return false;
}

std::string StatusText(const ISC_STATUS* status) {
    std::string out;
    const ISC_STATUS* p = status;
    char buf[1024];
    // fb_interpret moves p past each message it formats and returns 0 once none are left.
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? std::string("unknown Firebird error") : out;
}

DbError ErrorOf(const ISC_STATUS* status, bool mayHaveRun) {
    const bool lost = AnyCodeLost(status);
    // mayHaveRun counts only when the connection was lost.
    return DbError(StatusText(status), lost ? DbError::Kind::ConnectionLost : DbError::Kind::Failed,
                   lost && mayHaveRun);
}

}  // namespace tvda::firebird
