// The client library's status vector read as the library's failures: whether a call
// failed, its text, and whether it means the attachment is gone. Shared by every part of
// the Firebird back end.
#pragma once

#include <ibase.h>

#include <string>

#include "Diagnostics.h"

namespace tvda::firebird {

inline bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// Whether any error code of the vector means the server went away, the network broke or
// the attachment was shut down (e.g. killed through MON$ATTACHMENTS).
bool AnyCodeLost(const ISC_STATUS* status);

// The messages of the vector joined by "; ".
std::string StatusText(const ISC_STATUS* status);

// The failure the vector reports: ConnectionLost when the attachment is gone, then with
// `mayHaveRun` as given (a commit that lost its connection may have committed). Taken
// before a clean-up call is made, so that the text is the failure's own.
DbError ErrorOf(const ISC_STATUS* status, bool mayHaveRun = false);

[[noreturn]] inline void Throw(const ISC_STATUS* status, bool mayHaveRun = false) {
    throw ErrorOf(status, mayHaveRun);
}

inline void Check(const ISC_STATUS* status) {
    if (Failed(status)) Throw(status);
}

}  // namespace tvda::firebird
