/*
 * Implements the shared fixtures: a temporary folder, shell commands with quoted arguments,
 * Firebird files made by the project's create-database script, the lock around system users, and
 * the test server targets read from the variables test.sh sets. The file helpers read and write
 * bytes untranslated, and Utf16WithMark re-encodes UTF-8 text as UTF-16 with a byte order mark.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillon-test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place; when it fails, path_ stays empty and the destructor
    // removes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Errors of the removal go into ec instead of being thrown from a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
}

static std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // An unset variable and an empty one both give the fallback.
    return v && *v ? v : fallback;
}

std::string SourceDir() { return Env("QUILLON_SOURCE_DIR", QUILLON_SOURCE_DIR_DEFAULT); }
std::string BuildDir() { return Env("QUILLON_BUILD_DIR", QUILLON_BUILD_DIR_DEFAULT); }

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    // A command ended by a signal, or a failed std::system returning -1, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static std::string Quote(const std::string& s) {
    std::string out = "'";
    // Wraps the text in single quotes, inside which the shell expands nothing. A quote inside
    // closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool EnsureSystemUser(const std::string& name) {
    // id is checked first, so useradd, which needs root, runs only for a missing user.
    if (Run("id -u " + Quote(name) + " >/dev/null 2>&1") == 0) return true;
    return Run("useradd --system --no-create-home --shell /usr/sbin/nologin " + Quote(name) + " >/dev/null 2>&1") == 0;
}

SystemUsersLock::SystemUsersLock() {
    // One well-known file for every run; fixed (not under a test's temporary folder) so
    // that every work tree's tests meet at it. Closed on exec: the programs a test starts do
    // not keep it.
    fd_ = open("/tmp/quillon-test-users.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    // flock blocks until the lock is free. An interrupted wait is retried; any other error gives
    // up with fd_ at -1, so Held() is false.
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        close(fd_);
        fd_ = -1;
        return;
    }
}

SystemUsersLock::~SystemUsersLock() {
    if (fd_ >= 0) close(fd_);
}

bool CreateSettingsDatabase(const std::string& path) {
    const std::string db = SourceDir() + "/db/";
    return Run(Quote(SourceDir() + "/scripts/create-database.sh") + " " + Quote(path) + " " +
               Quote(db + "settings.sql") + " " + Quote(db + "security.sql") + " " +
               Quote(db + "seed.sql")) == 0;
}

bool CreateFirebirdDatabase(const std::string& path, const std::string& sql) {
    const std::string script = path + ".init.sql";
    {
        std::ofstream out(script);
        out << sql << "\nCOMMIT;\n";
    }
    const bool ok = Run(Quote(SourceDir() + "/scripts/create-database.sh") + " " + Quote(path) +
                        " " + Quote(script)) == 0;
    std::error_code ec;
    fs::remove(script, ec);
    return ok;
}

std::optional<MySqlTarget> TestMySql() {
    const char* db = std::getenv("QUILLON_TEST_MYSQL");
    if (db == nullptr || *db == '\0') return std::nullopt;
    MySqlTarget t;
    t.database = db;
    t.user = Env("QUILLON_TEST_MYSQL_USER", "quillon");
    t.password = Env("QUILLON_TEST_MYSQL_PASSWORD", "quillon");
    const std::string s = db;
    const auto colon = s.find(':');
    const std::string server = s.substr(0, colon);
    t.schema = colon == std::string::npos ? std::string() : s.substr(colon + 1);
    const auto slash = server.find('/');
    t.host = server.substr(0, slash);
    t.port = slash == std::string::npos ? 3306 : std::atoi(server.c_str() + slash + 1);
    return t;
}

std::optional<FirebirdServerTarget> TestFirebirdServer() {
    const char* server = std::getenv("QUILLON_TEST_FIREBIRD");
    if (server == nullptr || *server == '\0') return std::nullopt;
    FirebirdServerTarget t;
    t.server = server;
    t.user = Env("QUILLON_TEST_FIREBIRD_USER", "SYSDBA");
    t.password = Env("QUILLON_TEST_FIREBIRD_PASSWORD", "quillon");
    t.folder = Env("QUILLON_TEST_FIREBIRD_DIR", "");
    const auto slash = t.server.find('/');
    t.port = slash == std::string::npos ? 3050 : std::atoi(t.server.c_str() + slash + 1);
    return t;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string Utf16WithMark(const std::string& utf8, bool littleEndian) {
    std::string out;
    const auto unit = [&](uint32_t u) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    };
    // The mark comes out as FF FE little-endian and as FE FF big-endian.
    unit(0xFEFF);
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the count of continuation bytes. For é (C3 A9) that count is one,
        // and cp = (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        // Beyond the basic plane the code point becomes a surrogate pair. For U+1F600, the
        // subtraction leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

}  // namespace testsupport
