// The temporary program folder a test process runs in: what the program finds through
// QUILLON_HOME (settings database, INI file, rules, the animation) and XDG_CONFIG_HOME (the
// autostart entry), in a fresh folder that is removed with the object.
#pragma once

#include <string>

#include "TestSupport.h"

namespace testsupport {

// Sets an environment variable (or, with null, unsets it) for the life of the object; the
// previous value comes back when it dies.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// A fresh folder holding `home` (QUILLON_HOME) and `config` (XDG_CONFIG_HOME), both set
// while the object lives. Create it before the application object, which reads them.
class ProgramHome {
public:
    ProgramHome();
    ProgramHome(const ProgramHome&) = delete;
    ProgramHome& operator=(const ProgramHome&) = delete;

    const std::string& Path() const { return dir_.Path(); }   // the whole temporary folder
    std::string Home() const { return dir_.File("home"); }      // the program folder
    std::string File(const std::string& name) const { return Home() + "/" + name; }
    std::string Config() const { return dir_.File("config"); }  // the user's config folder

    // Copies the build's animation of the channel dialog (Server.gif) into the program
    // folder. False when it could not be copied.
    bool CopyAnimation() const;

private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv config_;
};

}  // namespace testsupport
