/*
 * Builds and tunes the program home of a benchmark run. MakeBenchHome fills in the BenchHome paths
 * and runs the quillon beside the benchmark with --init-home --demo; the other functions rely on
 * home.root and home.settings, so it must come first. The setters change the CHANNEL_SETTING rows
 * of the settings database through the data-access library, or write files into the home. Each
 * database statement opens and closes its own connection. Every function returns an empty string
 * on success or the error text.
 */
#include "BenchHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "BenchFolders.h"
#include "tvDataAccessApi.h"
#include "tvScHeader.h"

namespace fs = std::filesystem;

namespace benche2e {
namespace {

const char* const kUser = "SYSDBA";
const char* const kPassword = "plumtrees";

// SQL literal quoting, unlike ShellWord: each quote is doubled, so O'Neil becomes 'O''Neil'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// One statement through the library on an open-and-close connection.
std::string Statement(const std::string& database, const std::string& user, const std::string& password,
                      const std::string& sql) {
    const int32_t handle = ConnectDB(database.c_str(), user.c_str(), password.c_str(), nullptr, 1);
    if (handle < 0) return "cannot connect to " + database;
    const int32_t affected = UpdateRecords(handle, sql.c_str(), 1);
    // The connection is closed before the result is judged, so it is released whether the
    // statement succeeded or not.
    DisconnectDB(handle, 1);
    // Only a negative count is a failure; a WHERE that matches no row still returns "".
    return affected < 0 ? "statement failed on " + database + ": " + sql : "";
}

}  // namespace

std::string MariaDbDatabase(const benchinsert::MariaDbServer& server) {
    // For example, host db, port 3306 and schema s give "db/3306:s".
    return server.host + "/" + std::to_string(server.port) + ":" + server.schema;
}

std::string MakeBenchHome(const std::string& root, BenchHome& home) {
    home.root = fs::path(root).lexically_normal().string();
    // The paths below are built by appending straight onto root, so root needs its trailing slash.
    if (home.root.back() != '/') home.root += '/';
    home.settings = home.root + "QUILLON.GDB";
    home.scanned = home.root + "demo/in/";
    home.processed = home.root + "demo/done/";
    home.firebird = home.root + "demo/DEMO.FDB";
    // The home as the program makes one (settings database, demo channel and repository),
    // without the demo's sample inputs: the rounds drop their own files.
    const std::string command = "QUILLON_HOME=" + ShellWord(home.root) + " " +
                                ShellWord(ProgramFolder() + "/quillon") + " --init-home --demo >/dev/null";
    // A failed launch and a nonzero exit of the program are both reported.
    if (std::system(command.c_str()) != 0) return "making the program home failed: " + command;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.scanned, ec)) fs::remove(entry.path(), ec);
    if (ec) return "cannot empty " + home.scanned + ": " + ec.message();
    // A zero exit status is not taken as proof: the settings database and the Firebird repository
    // must both exist.
    if (!fs::exists(home.settings) || !fs::exists(home.firebird)) return "the program home is incomplete";
    return {};
}

std::string SetScanInterval(const BenchHome& home, int milliseconds) {
    // Like the other setters, this changes only the channel with ID 1.
    return Statement(home.settings, kUser, kPassword,
                     "UPDATE CHANNEL_SETTING SET SCAN_INTERVAL = " + std::to_string(milliseconds) + " WHERE ID = 1");
}

std::string SetCommitPerFile(const BenchHome& home, bool on) {
    // "wb" truncates the file, so it holds only this [System] section; anything else in
    // Quillon.ini is lost.
    std::FILE* out = std::fopen((home.root + "Quillon.ini").c_str(), "wb");
    if (out == nullptr) return "cannot write " + home.root + "Quillon.ini";
    std::fprintf(out, "[System]\nCommit per file=%d\n", on ? 1 : 0);
    return std::fclose(out) == 0 ? "" : "cannot write " + home.root + "Quillon.ini";
}

std::string SetRule(const BenchHome& home, const std::string& name, const std::string& text) {
    const std::string path = home.root + "rules/" + name;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return "cannot write " + path;
    std::fwrite(text.data(), 1, text.size(), out);
    if (std::fclose(out) != 0) return "cannot write " + path;
    // The rule file's full path is stored, not just the name.
    return Statement(home.settings, kUser, kPassword,
                     "UPDATE CHANNEL_SETTING SET RULE_FILE = " + Quoted(path) + " WHERE ID = 1");
}

std::string AddChannels(const BenchHome& home, int count) {
    for (int i = 0; i < count; ++i) {
        char number[16];
        // Channels get IDs 2 to count+1, and their folder names are zero-padded to two digits: i =
        // 0 gives ID 2 and idle/02/. A count of 0 adds nothing.
        std::snprintf(number, sizeof number, "%02d", i + 2);
        const std::string folder = home.root + "idle/" + number + "/";
        std::error_code ec;
        fs::create_directories(folder + "in", ec);
        if (ec) return "cannot create " + folder + ": " + ec.message();
        // INSERT ... SELECT copies every other column from channel 1, so the new channels share
        // its rule, repository and interval. Only the ID, the description and the two locations
        // differ. Only in/ is created; the processed folder is only named.
        const std::string error = Statement(
            home.settings, kUser, kPassword,
            "INSERT INTO CHANNEL_SETTING (ID, DESCRIPTION, SCANNED_LOCATION, PROCESSED_LOCATION, FILE_EXTENSION, "
            "FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, LOGGED, RULE_FILE, DB_TYPE, "
            "DB_SERVER_NAME, DB_NAME, DB_USER_NAME, DB_PASSWORD) SELECT " +
                std::to_string(i + 2) + ", " + Quoted(std::string("Channel ") + number) + ", " +
                Quoted(folder + "in/") + ", " + Quoted(folder + "done/") +
                ", FILE_EXTENSION, FILE_NAME_STARTS_WITH, FILE_NAME_ENDS_WITH, DISABLED, SCAN_INTERVAL, LOGGED, "
                "RULE_FILE, DB_TYPE, DB_SERVER_NAME, DB_NAME, DB_USER_NAME, DB_PASSWORD FROM CHANNEL_SETTING "
                "WHERE ID = 1");
        if (!error.empty()) return error;
    }
    return {};
}

std::string UseMariaDbRepository(const BenchHome& home, const benchinsert::MariaDbServer& server) {
    // The settings database keeps repository passwords enciphered.
    const std::optional<std::string> password = tvSc::Bind() ? tvSc::Encrypt(server.password) : std::nullopt;
    if (!password) return "cannot encipher the repository password (libtvSecurity.so)";
    return Statement(home.settings, kUser, kPassword,
                     "UPDATE CHANNEL_SETTING SET DB_TYPE = 'MySQL', DB_SERVER_NAME = " +
                         Quoted(server.host + "/" + std::to_string(server.port)) +
                         ", DB_NAME = " + Quoted(server.schema) + ", DB_USER_NAME = " + Quoted(server.user) +
                         ", DB_PASSWORD = " + Quoted(*password) + " WHERE ID = 1");
}

int64_t CountRows(const std::string& database, const std::string& user, const std::string& password,
                  const std::string& table) {
    const int32_t handle = ConnectDB(database.c_str(), user.c_str(), password.c_str(), nullptr, 1);
    if (handle < 0) return -1;
    TvDataSet* rows = nullptr;
    int64_t count = -1;
    // A result of 1 is taken as success. The table name is appended unquoted.
    if (QueryRecords(handle, ("SELECT COUNT(*) AS N FROM " + table).c_str(), &rows, 1) == 1 && rows != nullptr) {
        // COUNT(*) yields a single row, read by its alias N.
        rows->First();
        if (rows->FieldAsInteger("N", &count) != 1) count = -1;
    }
    // The dataset is freed even when the query failed but still returned one.
    if (rows != nullptr) rows->Free();
    DisconnectDB(handle, 1);
    return count;
}

}  // namespace benche2e
