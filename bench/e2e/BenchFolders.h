// Folders of a benchmark run: where the benchmark itself lives (the program folder, beside
// `quillon`) and a fresh temporary folder for its program home.
#pragma once

#include <string>

namespace benche2e {

// The folder of the running benchmark executable ("." when it cannot be told).
std::string ProgramFolder();

// The regular files in `folder` (0 when it cannot be listed).
int FilesIn(const std::string& folder);

// `text` as one word of a shell command (single-quoted).
std::string ShellWord(const std::string& text);

// A fresh folder /tmp/<prefix>-XXXXXX, removed with everything in it at the end unless
// `keep` (then its path is printed). Path() is empty when it could not be made.
class TempFolder {
public:
    TempFolder(const std::string& prefix, bool keep);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool keep_;
};

}  // namespace benche2e
