/*
 * Works out the program folder once, taking the first of these that applies: QUILLON_HOME when it
 * is set and not empty, the folder of /proc/self/exe, or the current folder. Each choice ends in a
 * '/'.
 */
#include "ExePath.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace quillon {

namespace {

std::string WithTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

const char* Home() {
    const char* home = std::getenv("QUILLON_HOME");
    return home != nullptr && *home != '\0' ? home : nullptr;
}

}  // namespace

std::string ExecutablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        // readlink adds no terminating zero, and a result that fills the whole buffer may be cut
        // short.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        // The buffer doubles on each try (256, 512, 1024 …) until the link fits with room to
        // spare.
        buffer.resize(buffer.size() * 2);
    }
}

bool HomeOverridden() { return Home() != nullptr; }

const std::string& ExePath() {
    // A function-local static is initialized once, even when the first calls race; every later
    // call returns the same string.
    static const std::string path = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (const char* home = Home())
            return WithTrailingSlash(fs::absolute(home, ec).lexically_normal().string());
        const std::string exe = ExecutablePath();
        if (!exe.empty()) return WithTrailingSlash(fs::path(exe).parent_path().string());
        // No /proc: the current folder is the best guess left.
        return WithTrailingSlash(fs::current_path(ec).string());
    }();
    return path;
}

}  // namespace quillon
