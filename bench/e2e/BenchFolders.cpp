/*
 * Helpers for a benchmark run: finding the running executable's folder through /proc/self/exe,
 * counting the regular files in a folder, quoting text for a shell, and owning a mkdtemp folder
 * under /tmp. TempFolder keeps its path empty when mkdtemp fails, and its destructor then does
 * nothing.
 */
#include "BenchFolders.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace benche2e {

std::string ShellWord(const std::string& text) {
    std::string out = "'";
    // Each single quote closes the quoted word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ProgramFolder() {
    char buffer[4096];
    // readlink writes no terminator, so the string is built from the n bytes it returned.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return ".";
    return fs::path(std::string(buffer, static_cast<size_t>(n))).parent_path().string();
}

int FilesIn(const std::string& folder) {
    int n = 0;
    std::error_code ec;
    // With the error_code overload, a folder that cannot be opened gives an empty range, so the
    // count stays 0.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) ++n;
    return n;
}

TempFolder::TempFolder(const std::string& prefix, bool keep) : keep_(keep) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, terminated copy of the
    // pattern.
    if (mkdtemp(text.data()) != nullptr) path_ = text.data();
}

TempFolder::~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    if (keep_)
        std::printf("kept %s\n", path_.c_str());
    else
        fs::remove_all(path_, ec);
}

}  // namespace benche2e
