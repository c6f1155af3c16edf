/*
 * Picks a repository's SQL dialect from its database text and gives each dialect a probe
 * statement; DialectOfConnection only fetches the text and hands it to DialectOfDatabase.
 */
#include "RepositoryDialect.h"

#include <string>

#include "tvDaHeader.h"

namespace quillon {

namespace {

// Only the text's ASCII letters are folded, so `end` must already be lowercase.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

}  // namespace

RepositoryDialect DialectOfDatabase(std::string_view databaseText) {
    const size_t colon = databaseText.find(':');
    if (colon == std::string_view::npos) return RepositoryDialect::Firebird;
    // Only the part before the first colon is the server; any later colon stays in the database
    // part.
    std::string server(databaseText.substr(0, colon));
    for (char& c : server)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const std::string_view database = databaseText.substr(colon + 1);
    // For "host:stock" the database part has no Firebird mark, so MariaDb; "host:Stock.FDB" or
    // "host:/data/stock" give Firebird.
    if (server == "embedded" || EndsWithNoCase(database, ".fdb") || EndsWithNoCase(database, ".gdb") ||
        (!database.empty() && database.front() == '/'))
        return RepositoryDialect::Firebird;
    return RepositoryDialect::MariaDb;
}

RepositoryDialect DialectOfConnection(int32_t connection) {
    return DialectOfDatabase(tvDa::GetDBPath(connection));
}

const char* ProbeSql(RepositoryDialect dialect) {
    return dialect == RepositoryDialect::Firebird ? "SELECT 1 AS N FROM RDB$DATABASE" : "SELECT 1 AS N";
}

}  // namespace quillon
