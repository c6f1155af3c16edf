/*
 * Moves a blob's whole contents between the engine and a string, in segments of at most 32768
 * bytes each way. Each function opens or creates its own blob handle and closes it before
 * returning. When a segment fails, the handle is released with a status array that is ignored, so
 * the error thrown is the first one.
 */
#include "FirebirdBlob.h"

#include "FirebirdStatus.h"

namespace tvda::firebird {

std::string ReadBlob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id) {
    isc_blob_handle blob = 0;
    ISC_STATUS_ARRAY status;
    isc_open_blob2(status, db, tr, &blob, &id, 0, nullptr);
    Check(status);
    std::string out;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        // isc_segment means the buffer filled before the segment ended. Those bytes are kept and
        // the loop reads the rest.
        const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buf, buf);
        if (rc != 0 && rc != isc_segment) {
            if (rc == isc_segstr_eof) break;
            ISC_STATUS_ARRAY ignored;
            const DbError error = ErrorOf(status);
            isc_close_blob(ignored, &blob);
            throw error;
        }
        out.append(buf, got);
    }
    isc_close_blob(status, &blob);
    Check(status);
    return out;
}

ISC_QUAD WriteBlob(isc_db_handle* db, isc_tr_handle* tr, std::string_view text) {
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    ISC_STATUS_ARRAY status;
    isc_create_blob2(status, db, tr, &blob, &id, 0, nullptr);
    Check(status);
    while (!text.empty()) {
        // Each segment length must fit an unsigned short. For example, 70000 bytes go out as
        // 32768, 32768 and 4464.
        const auto n = static_cast<unsigned short>(text.size() < 32768 ? text.size() : 32768);
        isc_put_segment(status, &blob, n, text.data());
        if (Failed(status)) {
            ISC_STATUS_ARRAY ignored;
            const DbError error = ErrorOf(status);
            isc_cancel_blob(ignored, &blob);
            throw error;
        }
        text.remove_prefix(n);
    }
    isc_close_blob(status, &blob);
    Check(status);
    return id;
}

}  // namespace tvda::firebird
