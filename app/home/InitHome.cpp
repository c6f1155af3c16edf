/*
 * Builds a new home for the program on `--init-home`: it checks the arguments, stops without
 * change when a settings database already exists, reads the schema scripts from the installed data
 * folder, copies the sample rules, optionally builds the demo and its channel row, then creates
 * the settings database from the scripts and writes a default options file if there is none. Every
 * failure prints one line to stderr through Fail and returns 1; success returns 0. Paths are
 * joined to the home by plain string concatenation, so the home string from ExePath must end with
 * a separator.
 */
#include "InitHome.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExePath.h"
#include "InstalledData.h"
#include "NewFirebirdFile.h"
#include "OptionDocs.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSettingsFile = "QUILLON.GDB";
// The settings database is made from these, in order.
constexpr const char* kSettingsScripts[] = {"settings.sql", "security.sql", "seed.sql"};

// The demo inside the home, as stored in its channel: relative to the home, which the
// window and the service run in.
constexpr const char* kDemoScanned = "demo/in/";
// Stored relative in the channel row, but joined to the home here when the folders are made.
constexpr const char* kDemoProcessed = "demo/done/";
constexpr const char* kDemoRule = "rules/demo.arp";
constexpr const char* kDemoRepository = "demo/DEMO.FDB";

// Reads the whole file as bytes. Streaming an empty file through rdbuf inserts nothing and sets
// failbit on `out`, so an empty file is reported as unreadable too.
bool ReadFile(const fs::path& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (!in.is_open() || !(out << in.rdbuf()) || in.bad()) {
        error = "cannot read \"" + path.string() + "\"";
        return false;
    }
    text = out.str();
    return true;
}

// One INSERT with its own COMMIT. For example, `--demo --disabled` gives DISABLED 1, and otherwise
// 0. Scan interval 1000, ID 1.
std::string DemoChannelRow(bool disabled) {
    return "INSERT INTO CHANNEL_SETTING (ID, DESCRIPTION, SCANNED_LOCATION, PROCESSED_LOCATION, "
           "FILE_EXTENSION, FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, "
           "LOGGED, RULE_FILE, DB_TYPE, DB_SERVER_NAME, DB_NAME, DB_USER_NAME, DB_PASSWORD) "
           "VALUES (1, 'Demo', " +
           SqlLiteral(kDemoScanned) + ", " + SqlLiteral(kDemoProcessed) + ", '.txt', '', '', " +
           (disabled ? "1" : "0") + ", 1000, 0, " +
           SqlLiteral(kDemoRule) + ", 'Firebird', 'embedded', " + SqlLiteral(kDemoRepository) +
           ", 'SYSDBA', '');\nCOMMIT;\n";
}

// The home's rules folder, the rule editor's default, with every sample rule it lacks.
bool CopySampleRules(const std::string& home, const std::string& data, std::string& error) {
    std::error_code ec;
    const fs::path rules = fs::path(home) / "rules";
    fs::create_directories(rules, ec);
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "rules", ec)) {
        const fs::path copy = rules / entry.path().filename();
        // A separate error code keeps a failed existence check from ending the loop. Only a failed
        // copy breaks with `ec` set.
        std::error_code exists;
        if (!entry.is_regular_file() || fs::exists(copy, exists)) continue;
        if (!fs::copy_file(entry.path(), copy, ec)) break;
    }
    // A data folder with no "rules" leaves `ec` set from directory_iterator and fails here.
    if (!ec) return true;
    error = "cannot copy the sample rules into \"" + rules.string() + "\": " + ec.message();
    return false;
}

// The demo's folders and repository; each one kept when the home has it already.
bool MakeDemo(const std::string& home, const std::string& data, std::string& error) {
    std::error_code ec;
    const fs::path in = fs::path(home) / "demo" / "in";
    // An existing "in" folder is kept as it is, even if it is empty.
    if (!fs::is_directory(in, ec)) {
        // The samples appear together: a folder filled under another name, then renamed.
        const fs::path filling = fs::path(home) / "demo" / ".in.new";
        // Clears what an interrupted earlier run left under the temporary name before refilling
        // it.
        fs::remove_all(filling, ec);
        fs::create_directories(filling, ec);
        for (const auto& entry : fs::directory_iterator(fs::path(data) / "demo" / "in", ec))
            if (entry.is_regular_file() &&
                !fs::copy_file(entry.path(), filling / entry.path().filename(), ec))
                break;
        // Renamed only when every copy succeeded, so "in" never appears half filled.
        if (!ec) fs::rename(filling, in, ec);
        if (ec) {
            error = "cannot make \"" + in.string() + "\": " + ec.message();
            return false;
        }
    }
    // create_directories returns false for a folder that already exists, so only a set `ec` counts
    // as failure.
    if (!fs::create_directories(fs::path(home) / kDemoProcessed, ec) && ec) {
        error = "cannot make \"" + home + kDemoProcessed + "\": " + ec.message();
        return false;
    }
    // RunInitHome calls CopySampleRules first, so this rule must come from the data folder's
    // rules.
    if (!fs::exists(fs::path(home) / kDemoRule, ec)) {
        error = "the demo rule \"" + home + kDemoRule + "\" is missing";
        return false;
    }
    const std::string repository = home + kDemoRepository;
    // An existing repository is kept, and its schema script is not even read.
    if (fs::exists(repository, ec)) return true;
    std::string script;
    return ReadFile(fs::path(data) / "schema" / "demo.sql", script, error) &&
           MakeFirebirdFile(repository, {script}, error);
}

int Fail(const std::string& error) {
    std::fprintf(stderr, "quillon: %s\n", error.c_str());
    return 1;
}

}  // namespace

std::string MissingSettingsDatabaseText(const std::string& path) {
    return "The settings database \"" + path +
           "\" does not exist. Run \"quillon --init-home\" to make one (add --demo for the "
           "demo channel).";
}

int RunInitHome(const QStringList& arguments) {
    // Only `--demo` and `--disabled` are accepted. Any other argument fails before anything is
    // touched.
    const bool demo = arguments.contains(QStringLiteral("--demo"));
    const bool disabled = arguments.contains(QStringLiteral("--disabled"));
    for (const QString& argument : arguments)
        if (argument != QStringLiteral("--demo") && argument != QStringLiteral("--disabled"))
            return Fail("--init-home takes only --demo and --disabled, not \"" +
                        argument.toStdString() + "\"");
    if (disabled && !demo) return Fail("--disabled goes with --demo");

    const std::string home = ExePath();
    const std::string settings = home + kSettingsFile;
    std::error_code ec;
    // symlink_status also counts a dangling link as present, so nothing is written through it.
    if (fs::exists(fs::symlink_status(settings, ec))) {
        std::printf("The settings database \"%s\" exists already; nothing was changed.\n",
                    settings.c_str());
        return 0;
    }
    // An empty result means the schema is not installed, and nothing has been created yet.
    const std::string data = InstalledDataFolder();
    if (data.empty())
        return Fail("the schema of the settings database is not installed beside the program");

    // Only a newly made home gets mode 0750. An existing one keeps its permissions.
    if (!fs::is_directory(home, ec)) {
        if (!fs::create_directories(home, ec) && ec)
            return Fail("cannot make the home \"" + home + "\": " + ec.message());
        ::chmod(home.c_str(), 0750);
    }
    std::vector<std::string> scripts;
    std::string error;
    for (const char* name : kSettingsScripts) {
        std::string script;
        // All scripts are read before any file is written, so a missing script leaves the home
        // unchanged.
        if (!ReadFile(fs::path(data) / "schema" / name, script, error)) return Fail(error);
        scripts.push_back(std::move(script));
    }
    if (!CopySampleRules(home, data, error)) return Fail(error);
    if (demo) {
        if (!MakeDemo(home, data, error)) return Fail(error);
        scripts.push_back(DemoChannelRow(disabled));
    }
    // The settings database is created last, after the sample rules and the demo are in place.
    if (!MakeFirebirdFile(settings, scripts, error))
        return Fail("cannot make the settings database \"" + settings + "\": " + error);
    // A new home lists every option of Quillon.ini at its default, with a line on each, so
    // that an administrator edits a file instead of looking the keys up. One already there
    // is the administrator's own and stays as it is.
    const std::string ini = home + "Quillon.ini";
    // An options file that already exists, even as a link, is left untouched.
    if (!fs::exists(fs::symlink_status(ini, ec))) {
        std::ofstream out(ini, std::ios::binary);
        out << OptionsIniText();
        out.close();
        // It may come to hold the settings password (ciphered): private, as the database.
        if (!out || ::chmod(ini.c_str(), 0600) != 0) return Fail("cannot write \"" + ini + "\"");
        std::printf("Options file \"%s\" written with every option at its default.\n", ini.c_str());
    }

    std::printf("Settings database \"%s\" created.\n", settings.c_str());
    // Prints the demo's drop folder and repository as full paths built from the home.
    if (demo)
        std::printf("Demo channel \"Demo\" added%s: files dropped into \"%s%s\" go to the table "
                    "MEASUREMENT of \"%s%s\".\n",
                    disabled ? " (disabled)" : "", home.c_str(), kDemoScanned, home.c_str(),
                    kDemoRepository);
    return 0;
}

}  // namespace quillon
