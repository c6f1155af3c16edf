// Parameter values of the Firebird back end: every statement with parameters binds its
// values through BindValue, as text the server converts to the parameter's type.
#pragma once

#include <ibase.h>

#include <cstddef>

#include "Session.h"

namespace tvda::firebird {

// Character set ids of the engine.
inline constexpr short kCharsetNone = 0;
inline constexpr short kCharsetOctets = 1;
inline constexpr short kCharsetUtf8 = 4;

// Binds one value to `v` as text: UTF-8 (the connection's set), or the bytes unchanged for
// a parameter of the set NONE or OCTETS (`declaredCharset`). A parameter of a blob column
// (`declaredType`) gets a blob written in `tr`, whose id is kept in `blob`; null is NULL,
// through `null`. `v` points into `p`, `null` and `blob` until the statement has run.
// `number` names the value in a message.
void BindValue(XSQLVAR& v, short declaredType, short declaredCharset, Param p, short& null, ISC_QUAD& blob,
               isc_db_handle* db, isc_tr_handle* tr, std::size_t number);

inline Param ParamOf(const char* value) { return value == nullptr ? Param() : Param(value); }

}  // namespace tvda::firebird
