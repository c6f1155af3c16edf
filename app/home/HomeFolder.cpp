#include "HomeFolder.h"

#include <unistd.h>

#include "ExePath.h"

void EnterHome() {
    if (::chdir(quillon::ExePath().c_str()) != 0) {
        // Nothing to do: the settings database is then reported missing by name.
    }
}
