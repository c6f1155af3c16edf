// Window mode of the end-to-end benchmark: the road run by the main window on the
// offscreen platform (see WindowBench.cpp).
#pragma once

namespace benche2e {

// `argv[0]` is "--window"; the window mode's own options follow. The exit status.
int RunWindowBench(int argc, char** argv);

}  // namespace benche2e
