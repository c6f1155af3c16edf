// MariaDB/MySQL back end on MariaDB Connector/C. The program's texts are UTF-8, so the
// connection's character set is utf8mb4: the server converts to each column's character
// set. The session is strict (STRICT_ALL_TABLES added to the server's sql_mode), so a
// character that a column's set lacks, or a text that is no UTF-8, is refused with the
// server's reason instead of being stored as '?' or cut. UPDATE reports the rows it
// matched, as Firebird does, not only those it changed.
#pragma once

#include <memory>
#include <string>

#include "Session.h"
#include "StatementCache.h"

struct st_mysql;
struct st_mysql_stmt;

namespace tvda {

class MariaDbSession final : public Session {
public:
    // port 0: the default port; an explicit port always connects over TCP.
    static std::unique_ptr<MariaDbSession> Connect(const std::string& host, int port,
                                                   const std::string& schema,
                                                   const std::string& user,
                                                   const std::string& password);
    ~MariaDbSession() override;

    ResultSetPtr Query(const std::string& sql) override;
    int64_t CountRows(const std::string& sql) override;
    int64_t Execute(const std::string& sql, const std::vector<Param>& params,
                    bool keepPrepared, bool countRows = true) override;
    void Begin() override;
    void Commit() override;
    void Rollback() override;
    bool LooksAlive() override;
    void* NativeHandle() override { return mysql_; }
    std::string Identifier(std::string_view plainName) const override;
    std::string TextLiteral(std::string_view text) const override;
    std::string StoreSettingSql() const override;

    struct Statement;
    struct Insert;

protected:
    std::unique_ptr<PreparedInsert> PrepareInsert(const ShapeView& shape) override;
    std::vector<ColumnType> DescribeColumns(PreparedInsert& insert, const ShapeView& shape) override;
    // Many rows go through the single-row statement with array binding (one bulk
    // execution of up to 1 MiB of values); a server without bulk execution (MySQL) takes
    // them one by one.
    int32_t ChunkRows(PreparedInsert& insert, const RowValues& rows, int32_t first,
                      int32_t left) override;
    void InsertChunk(PreparedInsert& insert, const RowValues& rows, int32_t first,
                     int32_t count) override;
    void SetSavepoint() override;
    void RollbackToSavepoint() override;

private:
    MariaDbSession() = default;
    [[noreturn]] void Fail(bool mayHaveRun) const;
    void RunText(const std::string& sql, bool mayHaveRun);

    st_mysql* mysql_ = nullptr;
    bool bulk_ = false;  // the server runs array-bound statements in one execution
    StatementCache<Statement> cache_;
};

}  // namespace tvda
