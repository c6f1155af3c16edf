/*
 * Binds one parameter by rewriting the variable's type, length, data pointer and indicator, so the
 * server converts the text to the parameter's type. The declared type and character set come from
 * the caller, because binding overwrites what the describe left in `v`. A blob is written before
 * it is bound.
 */
#include "FirebirdParams.h"

#include <string>

#include "Diagnostics.h"
#include "FirebirdBlob.h"

namespace tvda::firebird {
namespace {

constexpr std::size_t kMaxTextParam = 32767;

}  // namespace

void BindValue(XSQLVAR& v, short declaredType, short declaredCharset, Param p, short& null, ISC_QUAD& blob,
               isc_db_handle* db, isc_tr_handle* tr, std::size_t number) {
    // A static byte gives NULL and empty values a non-null data pointer that outlives the call.
    static char empty = 0;
    v.sqlind = &null;
    v.sqlscale = 0;
    v.sqlsubtype = 0;
    null = 0;
    if (!p) {
        null = -1;
        v.sqltype = SQL_TEXT | 1;
        v.sqllen = 0;
        v.sqldata = &empty;
    } else if (declaredType == SQL_BLOB) {
        blob = WriteBlob(db, tr, *p);
        v.sqltype = SQL_BLOB | 1;
        v.sqllen = sizeof(ISC_QUAD);
        v.sqldata = reinterpret_cast<char*>(&blob);
    } else {
        // The length must fit the variable's short sqllen, whose largest value is 32767.
        if (p->size() > kMaxTextParam)
            throw DbError("value " + std::to_string(number) + " is too long (" +
                          std::to_string(p->size()) + " bytes; at most 32767 outside blob columns)");
        v.sqltype = SQL_TEXT | 1;
        // Any other declared set is sent as UTF-8, the set the attachment declared in lc_ctype.
        v.sqlsubtype = declaredCharset == kCharsetNone || declaredCharset == kCharsetOctets ? declaredCharset
                                                                                          : kCharsetUtf8;
        v.sqllen = static_cast<short>(p->size());
        v.sqldata = p->empty() ? &empty : const_cast<char*>(p->data());
    }
}

}  // namespace tvda::firebird
