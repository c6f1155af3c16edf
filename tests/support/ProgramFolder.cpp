/*
 * Builds throwaway copies of the build's program folder and reports which build files exist. The
 * constructor copies the executable, the settings database and every libtv*.so except those in
 * `without`, and skips names the build lacks. It then empties the copied CHANNEL_SETTING table
 * when the data-access library binds, and throws if that fails.
 */
#include "ProgramFolder.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "ChannelRows.h"

namespace fs = std::filesystem;

bool Built(const std::string& file) { return fs::exists(testsupport::BuildDir() + "/" + file); }

bool AllLibrariesBuilt() { return Built(kDataAccess) && Built(kGeneral) && Built(kSecurity); }

ProgramFolder::ProgramFolder(const std::string& subPath, const std::set<std::string>& without)
    : path_(root_.Path() + "/" + subPath) {
    fs::create_directories(path_);
    const fs::path build = testsupport::BuildDir();
    std::vector<std::string> names = {"quillon", "QUILLON.GDB"};
    for (const auto& entry : fs::directory_iterator(build)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 is a prefix test, so only names beginning with "libtv" and ending
        // in ".so" are added.
        if (name.rfind("libtv", 0) == 0 && entry.path().extension() == ".so") names.push_back(name);
    }
    for (const std::string& name : names) {
        if (without.count(name) != 0 || !fs::exists(build / name)) continue;
        fs::copy_file(build / name, path_ + "/" + name);
    }
    if (fs::exists(File("QUILLON.GDB")) && testsupport::DataAccessAvailable()) {
        std::string error;
        if (!testsupport::WriteChannels(File("QUILLON.GDB"), {}, &error))
            throw std::runtime_error("the copied settings database cannot be emptied: " + error);
    }
}

void ProgramFolder::Remove(const std::string& name) const { fs::remove(File(name)); }
