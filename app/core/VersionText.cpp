#include "VersionText.h"

#include <dlfcn.h>

#include <cstdio>

#include "tvDaHeader.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "1.0"
#endif

namespace quillon {

namespace {

// The client libraries are dependencies of the data-access library: looked up through its
// handle, which searches its dependencies too, without loading anything new.
class DataAccessModule {
public:
    DataAccessModule() : handle_(::dlopen(tvDa::kFileName, RTLD_LAZY | RTLD_NOLOAD)) {}
    ~DataAccessModule() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    DataAccessModule(const DataAccessModule&) = delete;
    DataAccessModule& operator=(const DataAccessModule&) = delete;

    template <typename Fn>
    Fn Find(const char* name) const {
        return handle_ != nullptr ? reinterpret_cast<Fn>(::dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
};

// The client names itself as, e.g., "LI-V6.3.11.33637 Firebird 3.0": an InterBase-style
// number whose last two parts are the release and build of the Firebird version that
// follows. Shown as "3.0.11.33637 (LI-V6.3.11.33637 Firebird 3.0)".
std::string FirebirdClientVersion(const DataAccessModule& module) {
    using Fn = void (*)(char*);
    const auto version = module.Find<Fn>("isc_get_client_version");
    if (version == nullptr) return "not loaded";
    char buffer[256] = {};
    version(buffer);
    const std::string text = buffer;
    int v[4] = {};
    const auto number = text.find('V');
    const auto name = text.rfind("Firebird ");
    if (number == std::string::npos || name == std::string::npos ||
        std::sscanf(text.c_str() + number + 1, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) != 4)
        return text;
    return text.substr(name + 9) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]) +
           " (" + text + ")";
}

std::string MariaDbClientVersion(const DataAccessModule& module) {
    using Fn = const char* (*)();
    const auto version = module.Find<Fn>("mysql_get_client_info");
    if (version == nullptr) return "not loaded";
    const char* text = version();
    return text != nullptr ? text : "unknown";
}

}  // namespace

std::string VersionText() {
    const DataAccessModule module;
    return std::string("Tavmere Quillon ") + QUILLON_VERSION + "\n" +
           "Qt " + qVersion() + "\n" +
           "Firebird client " + FirebirdClientVersion(module) + "\n" +
           "MariaDB Connector/C " + MariaDbClientVersion(module) + "\n";
}

int RunVersion(const QStringList&) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
}

}  // namespace quillon
