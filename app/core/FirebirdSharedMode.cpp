/*
 * Points FIREBIRD at a firebird folder beside the executable. It does so only when the caller has
 * not set FIREBIRD and that folder holds a readable firebird.conf.
 */
#include "FirebirdSharedMode.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ExePath.h"

namespace quillon {

void UseFirebirdSharedMode() {
    if (std::getenv("FIREBIRD") != nullptr) return;
    const std::string exe = ExecutablePath();
    // With an empty executable path, rfind gives npos and npos + 1 wraps to 0, so the root becomes
    // the relative "firebird".
    const std::string root = exe.substr(0, exe.rfind('/') + 1) + "firebird";
    if (::access((root + "/firebird.conf").c_str(), R_OK) == 0) ::setenv("FIREBIRD", root.c_str(), 0);
}

}  // namespace quillon
