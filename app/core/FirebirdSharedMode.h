// The in-process Firebird engine in its shared mode. The engine's server mode is a
// setting of its root folder (firebird.conf), not of a connection: the build puts a root
// of its own beside the program ("firebird/", the installed engine's files linked, with
// ServerMode = SuperClassic), and the program points FIREBIRD at it before the engine is
// loaded. Every file the program opens in-process (the settings database, embedded
// repositories) can then be opened by another process in the same mode at the same time:
// `FIREBIRD=<program folder>/firebird isql-fb ...` works on the settings database of a
// running service. Both sides must share the engine's lock folder (FIREBIRD_LOCK, by
// default /tmp/firebird).
//
// A FIREBIRD the caller has set is left as it is.
#pragma once

namespace quillon {

// Before any library is bound.
void UseFirebirdSharedMode();

}  // namespace quillon
