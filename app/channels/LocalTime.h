// The local time now as the monitor, the .reason files and the ledger's messages write it.
#pragma once

#include <time.h>

#include <string>

namespace quillon {

// "yyyy-mm-dd hh:nn:ss", local time.
inline std::string LocalTimeNow() {
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace quillon
