/*
 * Turns a ConnectDB database text into a DatabaseTarget. It splits server from database at the
 * first colon outside brackets, reads an optional port and brackets around the host, and decides
 * from the database part whether Firebird or MariaDB serves it.
 */
#include "DatabaseTarget.h"

#include "Diagnostics.h"
#include "NumberText.h"

namespace tvda {
namespace {

// Only ASCII A to Z are folded (adding 32 makes them lower case). All other bytes must match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool IsFirebirdFileName(std::string_view database) {
    // A leading '/' counts as a Firebird path whatever its ending. A text shorter than four bytes
    // cannot carry ".fdb".
    if (!database.empty() && database.front() == '/') return true;
    if (database.size() < 4) return false;
    const auto ext = database.substr(database.size() - 4);
    return EqualsIgnoringCase(ext, ".fdb") || EqualsIgnoringCase(ext, ".gdb");
}

}  // namespace

DatabaseTarget ParseDatabaseTarget(std::string_view text) {
    DatabaseTarget t;
    if (text.empty()) throw DbError("no database given");
    // An IPv6 address stands in brackets ("[::1]/3306:repo"): its colons are not the split.
    std::size_t from = 0;
    if (text.front() == '[') {
        // from then holds the position of ']', so neither the colon search nor the slash search
        // looks inside the brackets.
        from = text.find(']');
        if (from == std::string_view::npos) throw DbError("no ']' after '['");
    }
    const auto colon = text.find(':', from);
    if (colon == std::string_view::npos) {
        // No colon, as in "data.fdb", means a local file.
        t.kind = DatabaseTarget::Kind::FirebirdLocal;
        t.database = std::string(text);
        return t;
    }
    const auto server = text.substr(0, colon);
    const auto database = text.substr(colon + 1);
    if (server.empty()) throw DbError("no server name before ':'");
    if (database.empty()) throw DbError("no database name after ':'");
    // "EMBEDDED:/x/y.fdb" opens "/x/y.fdb" in-process.
    if (EqualsIgnoringCase(server, "embedded")) {
        t.kind = DatabaseTarget::Kind::FirebirdLocal;
        t.database = std::string(database);
        return t;
    }

    // For "[::1]/3306:repo" the colon is at 9, so server is "[::1]/3306", the slash is at 5, host
    // becomes "::1" and port 3306. "repo" does not end in .fdb or .gdb, so MariaDB serves it.
    const auto slash = server.find('/', from);
    t.host = std::string(server.substr(0, slash));
    if (t.host.size() >= 2 && t.host.front() == '[') {
        if (t.host.back() != ']') throw DbError("text after ']' " + Quoted(t.host));
        t.host = t.host.substr(1, t.host.size() - 2);
    }
    if (t.host.empty()) throw DbError("no host name before '/'");
    if (slash != std::string_view::npos) {
        // Anything that is not an integer from 1 to 65535 is refused, including an empty port
        // after "/".
        const auto port = ParseInteger(server.substr(slash + 1));
        if (!port || *port < 1 || *port > 65535)
            throw DbError("bad port " + Quoted(server.substr(slash + 1)));
        t.port = static_cast<int>(*port);
    }
    if (IsFirebirdFileName(database)) {
        t.kind = DatabaseTarget::Kind::FirebirdServer;
        t.database = std::string(text);  // the Firebird client reads host/port:path itself
    } else {
        t.kind = DatabaseTarget::Kind::MariaDb;
        t.database = std::string(database);
    }
    return t;
}

}  // namespace tvda
