// Comparison mode of the end-to-end benchmark: the road beside the loads a user reaches
// for instead (see CompareBench.cpp).
#pragma once

namespace benche2e {

// `argv[0]` is "--compare"; the comparison's own options follow. The exit status.
int RunCompareBench(int argc, char** argv);

}  // namespace benche2e
