// Where the installation keeps what a new home is made from: the schema (schema/*.sql),
// the sample rules (rules/) and the demo's sample inputs (demo/in/).
#pragma once

#include <string>

namespace quillon {

// With a trailing '/', or empty when neither place holds the schema. Looked for, in order:
//   <program's folder>/<QUILLON_DATA_FROM_PROGRAM>/  an installed program (lib/quillon/
//                                                    beside share/quillon/);
//   <program's folder>/share/                        a program folder as the build makes it,
//                                                    also after it was copied elsewhere.
std::string InstalledDataFolder();

}  // namespace quillon
