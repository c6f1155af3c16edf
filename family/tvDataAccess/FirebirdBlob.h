// Blob contents of the Firebird back end: read whole into a string, written from one. The
// blob handle of either lives only inside the call.
#pragma once

#include <ibase.h>

#include <string>
#include <string_view>

namespace tvda::firebird {

std::string ReadBlob(isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD id);
// A new blob in `tr` holding `text`; its id.
ISC_QUAD WriteBlob(isc_db_handle* db, isc_tr_handle* tr, std::string_view text);

}  // namespace tvda::firebird
