// quillon --version: the program's name and version, and the versions of the libraries it
// runs on: Qt, and the Firebird and MariaDB client libraries that the data-access library
// loaded (the ones really in use, not the ones it was built against).
#pragma once

#include <QStringList>
#include <string>

namespace quillon {

// The text --version prints, one line per item.
std::string VersionText();

// The tool's run: prints VersionText() and returns 0.
int RunVersion(const QStringList& arguments);

}  // namespace quillon
