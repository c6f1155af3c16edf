// Copies of the build's program folder (ProgramProcess runs their program).
#pragma once

#include <set>
#include <string>

#include "TestSupport.h"

// The family libraries in binding order, as the program folder holds them.
inline const char* const kDataAccess = "libtvDataAccess.so";
inline const char* const kGeneral = "libtvGeneral.so";
inline const char* const kSecurity = "libtvSecurity.so";

// True when the build's program folder holds `file`.
bool Built(const std::string& file);
// True when all three family libraries are built.
bool AllLibrariesBuilt();

class ProgramFolder {
public:
    // A folder under a fresh temporary folder (`subPath` below it, created) with the
    // build's quillon, every libtv*.so and QUILLON.GDB, less the files in `without`.
    // The copied settings database holds no channels (the build's own one may hold a
    // channel on the build's folders, which a test run must not touch); a test gives it
    // its own with WriteChannels (ChannelRows.h).
    explicit ProgramFolder(const std::string& subPath = "q", const std::set<std::string>& without = {});
    const std::string& Path() const { return path_; }
    // The temporary folder the program folder lies in, for a test's own files.
    const std::string& Root() const { return root_.Path(); }
    std::string Executable() const { return path_ + "/quillon"; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Remove(const std::string& name) const;

private:
    testsupport::TempDir root_;
    std::string path_;
};
