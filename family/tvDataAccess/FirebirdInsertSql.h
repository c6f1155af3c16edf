// The statements that insert a shape's rows on Firebird: the single-row INSERT, and the
// EXECUTE BLOCK that carries many rows in one statement, with how many rows a block of a
// shape may carry. Table and column names come quoted (FirebirdSession::Identifier).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FirebirdDescriptor.h"

namespace tvda::firebird {

// INSERT INTO table (columns) VALUES (?, ...).
std::string SingleInsertSql(const std::string& table, const std::vector<std::string>& columns);

// An EXECUTE BLOCK of `rows` single-row inserts. Its parameters take the columns' own
// types (TYPE OF COLUMN), so each value is converted as the single-row insert converts it.
std::string BlockInsertSql(const std::string& table, const std::vector<std::string>& columns, int32_t rows);

// The most rows one block of a shape carries: as many as the block's input message allows
// for the parameters of one row (`row`, the single-row insert's), at most the attachment's
// figure (`remote`: through a server, where each block is a round trip).
int32_t BlockRowsFor(const Descriptor& row, bool remote);

}  // namespace tvda::firebird
