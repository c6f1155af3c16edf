// Shared fixtures of the tests: temporary folders, real Firebird files made from the
// project's schema, and the private MariaDB and Firebird servers that test.sh starts.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// A fresh folder under /tmp, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string SourceDir();  // the project's source folder
std::string BuildDir();   // the program folder the tests run against

// Creates a Firebird file at `path` with the settings-database schema and seed data
// (the same scripts that make QUILLON.GDB). Returns false when creation failed.
bool CreateSettingsDatabase(const std::string& path);
// Creates a Firebird file at `path` and runs the given SQL text into it.
bool CreateFirebirdDatabase(const std::string& path, const std::string& sql = {});

// The private MariaDB server of test.sh, when it runs.
struct MySqlTarget {
    std::string database;  // "127.0.0.1/port:quillon_test", as ConnectDB takes it
    std::string user;
    std::string password;
    std::string host;
    int port = 0;
    std::string schema;
};
std::optional<MySqlTarget> TestMySql();

// The private Firebird server of test.sh, when it runs (QUILLON_TEST_FIREBIRD). It serves
// database files of this machine by their absolute path; it runs as the tests' user.
struct FirebirdServerTarget {
    std::string server;  // "127.0.0.1/port", as a channel's DBServerName
    std::string user;
    std::string password;
    int port = 0;
    std::string folder;  // the server's folder (QUILLON_TEST_FIREBIRD_DIR), empty when unknown
    // The ConnectDB text of the database file `path` on this server.
    std::string Database(const std::string& path) const { return server + ":" + path; }
};
std::optional<FirebirdServerTarget> TestFirebirdServer();

// `utf8` as UTF-16 bytes (little- or big-endian) after the UTF-16 mark of that order.
std::string Utf16WithMark(const std::string& utf8, bool littleEndian);

// A file's bytes (empty when it cannot be read), and a file written with exactly `content`.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// Runs a shell command; returns its exit status.
int Run(const std::string& command);

// A system user `name` without a home or login shell, made with useradd when missing (only
// root can). False when there is none and it could not be made.
bool EnsureSystemUser(const std::string& name);

// Such users are the machine's, shared by every test run on it from every work tree, and
// some of their limits count per user across the machine (inotify instances: a test that
// takes them all for one user makes every program of that user blind). A test whose
// processes run as those users holds this lock while they run, so that no process of
// another run meets its own. The constructor waits until the lock is free; it is given up
// at destruction (or when the test process ends).
class SystemUsersLock {
public:
    SystemUsersLock();
    ~SystemUsersLock();
    SystemUsersLock(const SystemUsersLock&) = delete;
    SystemUsersLock& operator=(const SystemUsersLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace testsupport
