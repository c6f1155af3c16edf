// The load ledger's steps in one file's run (LoadLedger.h): the lookup before the file is
// loaded, and the move of a file the ledger holds already. (The entry itself is made in
// the file's transaction by the run, after its last row: LoadLedger::Record.)
//
// The digest is taken over the whole file before its transaction, from the open
// descriptor (the bytes the reader reads next, from the page cache by then): the lookup
// must come before the first row, so the digest cannot wait for the reader. A file that
// changes between the two reads is no concern here: a file is begun only once it has been
// quiet (WriterSight.h), and the ledger names the bytes that were complete then.
#pragma once

#include <string>

#include "ChannelWork.h"
#include "LoadLedger.h"
#include "ProcessedMoveStep.h"

namespace quillon {

struct LedgerCheck {
    enum Kind {
        NotLoaded,    // load it; `entry` is what the file's transaction enters
        Loaded,       // loaded before, at `loadedAt`
        Unreadable,   // the file cannot be read for its digest (`error`)
        Unanswered,   // the ledger cannot be asked (`error`): an outage or the ledger's fault
    };
    Kind kind = Unanswered;
    LedgerEntry entry;
    std::string loadedAt;
    std::string error;
};

// The entry of the file open as `move.fd` (its fstat, the digest of its bytes from offset
// 0, and the name it is moved under) and whether `ledger` holds it.
LedgerCheck CheckLedger(const LoadLedger& ledger, const ProcessedMove& move);

// Moves a file the ledger holds; once it is moved the monitor says when it was loaded (a
// failed move says its own error instead). `loadedAt` empty: asked of the ledger (another
// loader's commit came first, a moment ago), or now when the ledger cannot say.
bool MoveLoadedFile(ChannelWork& work, ChannelClaims* claims, ProcessedMove& move, const LedgerEntry& entry,
                    std::string loadedAt);

}  // namespace quillon
