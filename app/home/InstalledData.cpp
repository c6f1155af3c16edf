/*
 * Checks the two candidates under the running program's folder in order and takes the first that
 * holds schema/settings.sql as a regular file; lexically_normal collapses the "../..", so a
 * program in /opt/q/lib/quillon gives /opt/q/share/quillon/.
 */
#include "InstalledData.h"

#include <filesystem>

#include "ExePath.h"

#ifndef QUILLON_DATA_FROM_PROGRAM
#define QUILLON_DATA_FROM_PROGRAM "../../share/quillon"
#endif

namespace quillon {

std::string InstalledDataFolder() {
    namespace fs = std::filesystem;
    const fs::path program = fs::path(ExecutablePath()).parent_path();
    for (const fs::path& candidate : {program / QUILLON_DATA_FROM_PROGRAM, program / "share"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate / "schema" / "settings.sql", ec))
            return candidate.lexically_normal().string() + "/";
    }
    return {};
}

}  // namespace quillon
