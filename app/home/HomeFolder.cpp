#include "HomeFolder.h"

#include <unistd.h>

#include "ExePath.h"

namespace quillon {

void EnterHome() {
    if (::chdir(ExePath().c_str()) != 0) {
        // Nothing to do: the settings database is then reported missing by name.
    }
}

}  // namespace quillon
