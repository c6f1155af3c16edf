// Measurement lines in the demo rule's format, written into the scanned folder.
#pragma once

#include <string>

namespace benche2e {

// Line `index` of a run: "2026-01-d hh:mm:ss;CHnn;<frequency>;<level>dBm;<supply> V",
// one second apart, with readings that vary.
std::string DemoLine(int index);

// Writes lines `firstLine` .. `firstLine + count - 1` into "e2e_NNN.txt" (NNN = `file`)
// under `folder`; the file appears under its name only when complete, with a modification
// time an hour back. Returns "" or the error text.
std::string WriteDemoFile(const std::string& folder, int file, int firstLine, int count);

// How many of `lines` lines file `file` of `files` gets (the first files take the
// remainder).
int LinesOfFile(int lines, int files, int file);

}  // namespace benche2e
