// Which SQL dialect a repository connection speaks, told from the database text it was
// opened with, by the rule the data-access library uses to pick its client: a local path
// (no ':') or the server "embedded" is a Firebird file; "server:database" is Firebird
// when the database part ends in ".fdb" or ".gdb" (any case) or is an absolute path, and
// MariaDB/MySQL otherwise.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillon {

enum class RepositoryDialect { Firebird, MariaDb };

RepositoryDialect DialectOfDatabase(std::string_view databaseText);
// The dialect of an open connection (its database text, from the data-access library).
RepositoryDialect DialectOfConnection(int32_t connection);

// A statement that any working connection of the dialect answers with one row: the
// cheapest way to ask whether the server is there.
const char* ProbeSql(RepositoryDialect dialect);

}  // namespace quillon
