#include "ProgramHome.h"

#include <cstdlib>
#include <filesystem>

namespace testsupport {
namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
}

// The folders are made before the variables point at them, so that the program never sees
// a home that does not exist.
static std::string Made(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

ProgramHome::ProgramHome()
    : home_("QUILLON_HOME", Made(dir_.File("home")).c_str()),
      config_("XDG_CONFIG_HOME", Made(dir_.File("config")).c_str()) {}

bool ProgramHome::CopyAnimation() const {
    std::error_code ec;
    fs::copy_file(BuildDir() + "/Server.gif", File("Server.gif"), fs::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace testsupport
