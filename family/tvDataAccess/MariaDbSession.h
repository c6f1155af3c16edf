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

    TVDA_SESSION_STATEMENTS;
    bool LooksAlive() override;
    void* NativeHandle() override { return mysql_; }

    struct Statement;
    struct Insert;

protected:
    // Many rows go through the single-row statement with array binding (one bulk
    // execution of up to 1 MiB of values); a server without bulk execution (MySQL) takes
    // them one by one.
    TVDA_SESSION_INSERTS;

private:
    MariaDbSession() = default;
    [[noreturn]] void Fail(bool mayHaveRun) const;
    void RunText(const std::string& sql, bool mayHaveRun);

    st_mysql* mysql_ = nullptr;
    bool bulk_ = false;  // the server runs array-bound statements in one execution
    StatementCache<Statement> cache_;
};

}  // namespace tvda
