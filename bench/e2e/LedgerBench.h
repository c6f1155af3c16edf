// Ledger mode of the end-to-end benchmark: what the load ledger costs per file (see
// LedgerBench.cpp).
#pragma once

namespace benche2e {

// `argv[0]` is "--ledger"; the mode's own options follow. The exit status.
int RunLedgerBench(int argc, char** argv);

}  // namespace benche2e
