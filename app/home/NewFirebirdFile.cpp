/*
 * Builds a new Firebird database file in-process. MakeFirebirdFile creates it under a temporary
 * name, runs each script's statements (split by SqlStatements) through one Attachment, and links
 * it to its final name only after a commit, a clean detach and a chmod. The temporary name is
 * removed in every case, and files left by dead earlier runs are swept away first.
 */
#include "NewFirebirdFile.h"

#include <ibase.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quillon {

namespace {

constexpr const char* kUser = "SYSDBA";
constexpr const char* kPassword = "plumtrees";

// Each fb_interpret call advances `vector` past one message. The messages are joined with "; ",
// and an empty result gets a fixed text so `error` is never left empty.
std::string StatusText(const ISC_STATUS* status) {
    std::string text;
    const ISC_STATUS* vector = status;
    char buffer[512];
    while (fb_interpret(buffer, sizeof buffer, &vector) > 0) {
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text.empty() ? "unknown Firebird error" : text;
}

// Compares case-insensitively against the upper-case `word` and needs whitespace or the end right
// after it: "commit work" and "set sql dialect 3" match, "SETTINGS x" does not.
bool StartsWithWord(const std::string& statement, const char* word) {
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i)
        if (i >= statement.size() ||
            std::toupper(static_cast<unsigned char>(statement[i])) != word[i])
            return false;
    return i == statement.size() || std::isspace(static_cast<unsigned char>(statement[i]));
}

// One attachment with its open transaction; both are released by their holder.
class Attachment {
public:
    ~Attachment() {
        ISC_STATUS_ARRAY status;
        if (tr_ != 0) isc_rollback_transaction(status, &tr_);
        if (db_ != 0) isc_detach_database(status, &db_);
    }

    // With db_ and tr_ still 0, executing CREATE DATABASE leaves db_ attached to the new file; the
    // 3 is the SQL dialect, here and in Run.
    bool Create(const std::string& path, std::string& error) {
        const std::string sql = "CREATE DATABASE " + SqlLiteral(path) + " USER " + SqlLiteral(kUser) +
                                " PASSWORD " + SqlLiteral(kPassword) +
                                " PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE";
        return Check(isc_dsql_execute_immediate(status_, &db_, &tr_, 0, sql.c_str(), 3, nullptr),
                     "CREATE DATABASE", error);
    }

    // A transaction is started for the first statement and again after each COMMIT, since a
    // successful commit clears tr_; SET lines are dropped without starting one.
    bool Run(const std::string& statement, std::string& error) {
        if (StartsWithWord(statement, "COMMIT")) return Commit(error);
        if (StartsWithWord(statement, "SET")) return true;
        if (tr_ == 0 &&
            !Check(isc_start_transaction(status_, &tr_, 1, &db_, 0, nullptr), "start", error))
            return false;
        return Check(isc_dsql_execute_immediate(status_, &db_, &tr_, 0, statement.c_str(), 3,
                                                nullptr),
                     statement, error);
    }

    bool Commit(std::string& error) {
        if (tr_ == 0) return true;
        return Check(isc_commit_transaction(status_, &tr_), "COMMIT", error);
    }

    bool Detach(std::string& error) {
        return Check(isc_detach_database(status_, &db_), "detach", error);
    }

private:
    // Fails on a nonzero return or an error in the status vector; `error` then gets the engine's
    // text and at most 200 characters of the statement.
    bool Check(ISC_STATUS rc, const std::string& what, std::string& error) {
        if (rc == 0 && status_[1] == 0) return true;
        error = StatusText(status_) + " (in: " + what.substr(0, 200) + ")";
        return false;
    }

    ISC_STATUS_ARRAY status_{};
    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
};

// What a run killed while it built `target` left: ".NAME.creating.PID" of a process that is
// gone. A file of a run still going is left to it.
void RemoveLeftovers(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    const std::string prefix = "." + target.filename().string() + ".creating.";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only probes. The file goes only when the process is reported absent, so a file
        // of a process this one may not signal stays.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove(entry.path(), ec);
    }
}

}  // namespace

std::string SqlLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Each statement is trimmed and empty ones are dropped, so "a; ;b" gives "a" and "b"; a last
// statement without ";" is still kept by the final finish().
std::vector<std::string> SqlStatements(const std::string& script) {
    std::vector<std::string> statements;
    std::string current;
    auto finish = [&] {
        const auto first = current.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const auto last = current.find_last_not_of(" \t\r\n");
            statements.push_back(current.substr(first, last - first + 1));
        }
        current.clear();
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\'' || c == '"') {  // a literal or quoted name, doubled quotes inside
            // An unclosed quote takes the rest of the script. At a doubled quote the loop resumes
            // on the second quote, which opens the next piece, so 'it''s' is copied whole and a
            // ";" inside it never splits.
            const std::size_t end = script.find(c, i + 1);
            const std::size_t stop = end == std::string::npos ? script.size() : end + 1;
            current.append(script, i, stop - i);
            i = stop - 1;
            if (end != std::string::npos && end + 1 < script.size() && script[end + 1] == c) continue;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            // A comment, even an unclosed one, becomes a space or a newline, keeping the words
            // around it apart.
            const std::size_t end = script.find("*/", i + 2);
            i = end == std::string::npos ? script.size() : end + 1;
            current += ' ';
        } else if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            const std::size_t end = script.find('\n', i);
            i = end == std::string::npos ? script.size() : end;
            current += '\n';
        } else if (c == ';') {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return statements;
}

bool MakeFirebirdFile(const std::string& path, const std::vector<std::string>& scripts,
                      std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        error = "\"" + path + "\" exists already";
        return false;
    }
    const fs::path target(path);
    // The name sits beside the target, so link() stays within one file system, and carries this
    // PID for a later run's RemoveLeftovers.
    const std::string building = (target.parent_path() / ("." + target.filename().string() +
                                                          ".creating." + std::to_string(getpid())))
                                     .string();
    RemoveLeftovers(target);
    bool ok = false;
    {
        // The scope ends before chmod and link. On failure the destructor rolls back and detaches;
        // on success Commit and Detach have already cleared the handles.
        Attachment db;
        ok = db.Create(building, error);
        for (const std::string& script : scripts)
            for (const std::string& statement : SqlStatements(script))
                if (ok) ok = db.Run(statement, error);
        if (ok) ok = db.Commit(error) && db.Detach(error);
    }
    if (ok && ::chmod(building.c_str(), 0600) != 0) {
        error = "cannot set the mode of \"" + building + "\"";
        ok = false;
    }
    // link() instead of rename(): a file that appeared meanwhile under `path` is kept.
    if (ok && ::link(building.c_str(), path.c_str()) != 0) {
        error = "\"" + path + "\" could not be created: " + std::strerror(errno);
        ok = false;
    }
    // After a successful link, `path` still names the file; after a failure, this drops the
    // partial one.
    fs::remove(building, ec);
    return ok;
}

}  // namespace quillon
