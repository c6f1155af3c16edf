#include "FirebirdInsertSql.h"

#include <algorithm>
#include <cstddef>

namespace tvda::firebird {
namespace {

// Rows per EXECUTE BLOCK, and the input message one block may fill (the server's limit
// is 64 KiB). Measured with 1,000-row InsertRecords calls of the demo's five columns:
// in-process, 16 and 32 rows are alike (~290k rows/s) and longer blocks are slower (64:
// ~245k, 128: ~220k); through a server on loopback each block is a round trip, and 128
// rows go fastest (16: ~80k, 32: ~110k, 64: ~125k, 128: ~130k). The in-process figure is
// 16 because beside a rule on the other core it sent more rows per second than 32.
constexpr int32_t kBlockRowsInProcess = 16;
constexpr int32_t kBlockRowsRemote = 128;
constexpr std::size_t kMaxBlockMessage = 60000;

}  // namespace

std::string SingleInsertSql(const std::string& table, const std::vector<std::string>& columns) {
    std::string names;
    for (std::size_t i = 0; i < columns.size(); ++i) names += (i ? ", " : "") + columns[i];
    std::string sql = "INSERT INTO " + table + " (" + names + ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += i ? ", ?" : "?";
    sql += ')';
    return sql;
}

std::string BlockInsertSql(const std::string& table, const std::vector<std::string>& columns, int32_t rows) {
    std::string params, body;
    for (int32_t r = 0; r < rows; ++r) {
        body += "INSERT INTO " + table + " (";
        std::string values;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const std::string name = "P" + std::to_string(r) + "_" + std::to_string(c);
            if (!params.empty()) params += ", ";
            params += name + " TYPE OF COLUMN " + table + "." + columns[c] + " = ?";
            body += (c ? ", " : "") + columns[c];
            values += (c ? ", :" : ":") + name;
        }
        body += ") VALUES (" + values + ");\n";
    }
    return "EXECUTE BLOCK (" + params + ") AS BEGIN\n" + body + "END";
}

int32_t BlockRowsFor(const Descriptor& row, bool remote) {
    // The input message of one row: every value with its length word, null indicator and
    // alignment.
    std::size_t rowBytes = 0;
    for (int i = 0; i < row.count(); ++i) rowBytes += static_cast<std::size_t>(row.var(i).sqllen) + 2 + 2 + 8;
    const int32_t most = remote ? kBlockRowsRemote : kBlockRowsInProcess;
    return static_cast<int32_t>(std::clamp<std::size_t>(kMaxBlockMessage / rowBytes, 1, static_cast<std::size_t>(most)));
}

}  // namespace tvda::firebird
