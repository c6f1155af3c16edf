#include "MariaDbSession.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "CalendarTime.h"
#include "Diagnostics.h"
#include "NumberText.h"

namespace tvda {
namespace {

// The client library's global set-up is not thread-safe; run it once before any thread
// opens a connection.
void InitClientLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// 60 seconds; tests shorten it with QUILLON_TEST_DB_TIMEOUT (seconds) so that they need
// not wait a minute for a server that hangs.
unsigned int StatementTimeoutSeconds() {
    const char* text = std::getenv("QUILLON_TEST_DB_TIMEOUT");
    if (text != nullptr && *text != '\0') {
        const auto seconds = ParseInteger(text);
        if (seconds && *seconds >= 1 && *seconds <= 3600) return static_cast<unsigned int>(*seconds);
    }
    return 60;
}

// Lost connections. "Gone away" and a kill reach us before the statement ran (a killed
// statement is rolled back); a connection lost while waiting for the answer may have
// applied it.
bool IsLost(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
           code == CR_SERVER_LOST_EXTENDED || code == ER_CONNECTION_KILLED ||
           code == ER_SERVER_SHUTDOWN || code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR;
}

bool MayHaveRun(unsigned code) { return code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED; }

[[noreturn]] void Throw(unsigned code, const char* message, bool statementMayHaveRun) {
    const bool lost = IsLost(code);
    // A deadlock victim's whole transaction is rolled back by the server; later statements
    // would run in autocommit mode, so the transaction must count as gone.
    const DbError::Kind kind = lost                        ? DbError::Kind::ConnectionLost
                               : code == ER_LOCK_DEADLOCK ? DbError::Kind::TransactionRolledBack
                                                           : DbError::Kind::Failed;
    throw DbError("MariaDB error " + std::to_string(code) + ": " + message, kind,
                  lost && statementMayHaveRun && MayHaveRun(code));
}

// "hh:mm:ss[.ffffff]" with an optional sign and more than two hour digits (TIME spans
// -838..838 hours): the dataset's time text and its fraction of days.
Cell TimeCell(std::string_view text) {
    std::string_view s = text;
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    const auto colon = s.find(':');
    const auto hours = ParseInteger(s.substr(0, colon));
    if (!hours || colon == std::string_view::npos) return Cell::Text(std::string(text));
    const auto rest = ParseCalendarTime("00" + std::string(s.substr(colon)));
    if (!rest) return Cell::Text(std::string(text));
    const int64_t micros = *hours * 3'600'000'000LL + rest->micros;
    std::string out = FormatTimeOfDay(micros % kMicrosPerDay);
    // Hours beyond a day keep their count.
    out.replace(0, 2, (*hours < 10 ? "0" : "") + std::to_string(*hours));
    const double days = static_cast<double>(micros) / static_cast<double>(kMicrosPerDay);
    return Cell::DateTime(negative ? -days : days, negative ? "-" + out : out);
}

Cell ReadCell(const MYSQL_FIELD& field, const char* data, unsigned long length) {
    if (data == nullptr) return Cell::Null();
    const std::string_view text(data, length);
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        if (const auto v = ParseInteger(text)) return Cell::Integer(*v);
        return Cell::Decimal(std::string(text));  // unsigned beyond the signed range
    case MYSQL_TYPE_BIT: {
        int64_t v = 0;
        for (unsigned char c : text) v = (v << 8) | c;
        return Cell::Integer(v);
    }
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return Cell::Decimal(std::string(text));
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: {
        const auto v = ParseNumber(text);
        if (!v) return Cell::Text(std::string(text));
        return field.type == MYSQL_TYPE_FLOAT
                   ? Cell::Float(*v, FormatFloat(static_cast<float>(*v)))
                   : Cell::Float(*v, FormatDouble(*v));
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: {
        // Zero dates ("0000-00-00") are no date: they stay text.
        const auto t = ParseCalendarTime(text);
        if (!t) return Cell::Text(std::string(text));
        const int64_t days = DaysSince1899(t->year, t->month, t->day);
        const bool dateOnly = field.type == MYSQL_TYPE_DATE || field.type == MYSQL_TYPE_NEWDATE;
        return Cell::DateTime(DateTimeNumber(days, t->micros),
                              dateOnly ? FormatDate(t->year, t->month, t->day) : FormatTimestamp(*t));
    }
    case MYSQL_TYPE_TIME:
        return TimeCell(text);
    default:
        return Cell::Text(std::string(text));
    }
}

// Binds one value as text (the server converts it to the column's type); null is NULL.
// Every statement with parameters binds its values through this.
void BindText(MYSQL_BIND& b, Param value, unsigned long& length, my_bool& isNull) {
    std::memset(&b, 0, sizeof b);
    b.buffer_type = MYSQL_TYPE_STRING;
    isNull = value ? 0 : 1;
    length = value ? value->size() : 0;
    b.buffer = value ? const_cast<char*>(value->data()) : nullptr;
    b.buffer_length = length;
    b.length = &length;
    b.is_null = &isNull;
}

Param ParamOf(const char* value) { return value == nullptr ? Param() : Param(value); }

// The most value bytes one bulk execution carries; far below the server's smallest usual
// packet limit.
constexpr std::size_t kMaxBulkBytes = 1 << 20;

// Frees a result set on every way out.
struct ResultGuard {
    MYSQL_RES* res;
    ~ResultGuard() {
        if (res != nullptr) mysql_free_result(res);
    }
};

// What a result column of the shape's columns tells of the column's type.
ColumnType ColumnTypeOf(const MYSQL_FIELD& f) {
    ColumnType c;
    c.name.assign(f.name, f.name_length);
    c.isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const auto integer = [&c](int64_t min, int64_t max, uint64_t umax) {
        c.kind = ColumnType::Kind::Integer;
        c.min = min;
        c.max = max;
        c.umax = umax;
    };
    switch (f.type) {
        case MYSQL_TYPE_TINY: integer(INT8_MIN, INT8_MAX, UINT8_MAX); break;
        case MYSQL_TYPE_SHORT: integer(INT16_MIN, INT16_MAX, UINT16_MAX); break;
        case MYSQL_TYPE_INT24: integer(-8388608, 8388607, 16777215); break;
        case MYSQL_TYPE_LONG: integer(INT32_MIN, INT32_MAX, UINT32_MAX); break;
        case MYSQL_TYPE_LONGLONG: integer(INT64_MIN, INT64_MAX, UINT64_MAX); break;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_NEWDECIMAL: {
            // The display length holds the precision, a point when there are decimals and
            // a sign unless unsigned.
            const auto precision = static_cast<int>(f.length) - (f.decimals > 0 ? 1 : 0) - (c.isUnsigned ? 0 : 1);
            c.kind = ColumnType::Kind::Decimal;
            c.scale = static_cast<int>(f.decimals);
            c.digits = std::max(precision - c.scale, 0);
            break;
        }
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            c.kind = ColumnType::Kind::Float;
            c.maxMagnitude = f.type == MYSQL_TYPE_FLOAT ? FLT_MAX : DBL_MAX;
            break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_NEWDATE:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP:
        case MYSQL_TYPE_TIME:
            c.kind = ColumnType::Kind::Date;
            break;
        case MYSQL_TYPE_STRING:
        case MYSQL_TYPE_VAR_STRING:
        case MYSQL_TYPE_VARCHAR:
        case MYSQL_TYPE_TINY_BLOB:
        case MYSQL_TYPE_BLOB:
        case MYSQL_TYPE_MEDIUM_BLOB:
        case MYSQL_TYPE_LONG_BLOB: {
            if ((f.flags & (ENUM_FLAG | SET_FLAG)) != 0) break;
            const bool blob = f.type != MYSQL_TYPE_STRING && f.type != MYSQL_TYPE_VAR_STRING &&
                              f.type != MYSQL_TYPE_VARCHAR;
            c.kind = ColumnType::Kind::Text;
            c.bytes = f.charsetnr == 63;  // binary: bytes, no character set
            if (blob) break;              // the length of TEXT types is not checked
            if (c.bytes) {
                c.maxLength = f.length;
            } else if (const MARIADB_CHARSET_INFO* set = mariadb_get_charset_by_nr(f.charsetnr);
                       set != nullptr && set->char_maxlen > 0) {
                // The length is in bytes of the result's character set.
                c.maxLength = f.length / set->char_maxlen;
            }
            break;
        }
        default:
            break;
    }
    return c;
}

}  // namespace

struct MariaDbSession::Statement {
    MYSQL_STMT* handle = nullptr;
    explicit Statement(MYSQL_STMT* h) : handle(h) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (handle != nullptr) mysql_stmt_close(handle);
    }
};

// The prepared single-row insert of a shape and the binding arrays it reuses.
struct MariaDbSession::Insert final : PreparedInsert {
    Statement statement;
    int32_t columns;
    unsigned int arraySize = 0;  // as last set on the statement (0: one row)
    std::vector<MYSQL_BIND> binds;
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls;  // one row
    std::vector<const char*> buffers;  // many rows, column after column
    std::vector<char> indicators;
    Insert(MYSQL_STMT* h, int32_t n)
        : statement(h),
          columns(n),
          binds(static_cast<std::size_t>(n)),
          lengths(static_cast<std::size_t>(n)),
          nulls(static_cast<std::size_t>(n)) {}
};

std::unique_ptr<MariaDbSession> MariaDbSession::Connect(const std::string& host, int port,
                                                        const std::string& schema,
                                                        const std::string& user,
                                                        const std::string& password) {
    InitClientLibrary();
    std::unique_ptr<MariaDbSession> session(new MariaDbSession);
    session->mysql_ = mysql_init(nullptr);
    if (session->mysql_ == nullptr) throw DbError("out of memory for a MariaDB connection");
    MYSQL* m = session->mysql_;
    // A server that stops answering must not hold a worker (and so a stop or the
    // program's end) for ever: a statement gives up after the read or write timeout and
    // counts as a lost connection.
    const unsigned int statementTimeout = StatementTimeoutSeconds();
    const unsigned int connectTimeout = std::min(10u, statementTimeout);
    mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &statementTimeout);
    mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &statementTimeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Strict for every table (also non-transactional ones): a value a column cannot hold
    // is an error, never a '?' or a cut text with a warning. The server's other modes stay.
    mysql_optionsv(m, MYSQL_INIT_COMMAND,
                   "SET SESSION sql_mode = IF(@@SESSION.sql_mode = '', 'STRICT_ALL_TABLES', "
                   "CONCAT(@@SESSION.sql_mode, ',STRICT_ALL_TABLES'))");
    if (port != 0) {
        const unsigned int tcp = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &tcp);
    }
    if (mysql_real_connect(m, host.c_str(), user.c_str(), password.c_str(), schema.c_str(),
                           static_cast<unsigned>(port), nullptr, CLIENT_FOUND_ROWS) == nullptr)
        Throw(mysql_errno(m), mysql_error(m), false);
    unsigned long capabilities = 0, extended = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities);
    mariadb_get_infov(m, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended);
    session->bulk_ = (capabilities & CLIENT_MYSQL) == 0 &&
                     (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
    return session;
}

MariaDbSession::~MariaDbSession() {
    DropInserts();  // statements before their connection
    cache_.Clear();
    if (mysql_ != nullptr) mysql_close(mysql_);
}

void MariaDbSession::Fail(bool mayHaveRun) const {
    Throw(mysql_errno(mysql_), mysql_error(mysql_), mayHaveRun);
}

void MariaDbSession::RunText(const std::string& sql, bool mayHaveRun) {
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) Fail(mayHaveRun);
}

ResultSetPtr MariaDbSession::Query(const std::string& sql) {
    RunText(sql, false);
    ResultGuard guard{mysql_store_result(mysql_)};
    if (guard.res == nullptr) {
        if (mysql_field_count(mysql_) != 0) Fail(false);
        throw DbError("statement is not a query (it was run; it returned no rows)");
    }
    const unsigned count = mysql_num_fields(guard.res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(guard.res);
    std::vector<std::string> names;
    for (unsigned i = 0; i < count; ++i) names.emplace_back(fields[i].name, fields[i].name_length);
    ResultSetPtr result(new ResultSet(std::move(names)));
    while (MYSQL_ROW row = mysql_fetch_row(guard.res)) {
        const unsigned long* lengths = mysql_fetch_lengths(guard.res);
        std::vector<Cell> cells;
        cells.reserve(count);
        for (unsigned i = 0; i < count; ++i) cells.push_back(ReadCell(fields[i], row[i], lengths[i]));
        result->AddRow(std::move(cells));
    }
    return result;
}

int64_t MariaDbSession::CountRows(const std::string& sql) {
    RunText(sql, false);
    ResultGuard guard{mysql_store_result(mysql_)};
    if (guard.res == nullptr) {
        if (mysql_field_count(mysql_) != 0) Fail(false);
        throw DbError("statement is not a query (it was run; it returned no rows)");
    }
    return static_cast<int64_t>(mysql_num_rows(guard.res));
}

int64_t MariaDbSession::Execute(const std::string& sql, const std::vector<Param>& params,
                                bool keepPrepared, bool /*countRows: the count comes free*/) {
    if (params.empty() && !keepPrepared) {
        RunText(sql, true);
        // A statement that yields rows after all: drop them.
        if (MYSQL_RES* res = mysql_store_result(mysql_)) {
            mysql_free_result(res);
            return 0;
        }
        if (mysql_field_count(mysql_) != 0) Fail(false);
        return static_cast<int64_t>(mysql_affected_rows(mysql_));
    }

    std::unique_ptr<Statement> once;
    Statement* st = keepPrepared ? cache_.Find(sql) : nullptr;
    if (st == nullptr) {
        MYSQL_STMT* h = mysql_stmt_init(mysql_);
        if (h == nullptr) Fail(false);
        once = std::make_unique<Statement>(h);
        if (mysql_stmt_prepare(h, sql.data(), sql.size()) != 0)
            Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
        st = once.get();
    }
    const unsigned long markers = mysql_stmt_param_count(st->handle);
    if (markers != params.size())
        throw DbError("statement has " + std::to_string(markers) + " parameter markers but " +
                      std::to_string(params.size()) + " values are given");
    if (once && keepPrepared) st = cache_.Keep(sql, std::move(once));

    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<unsigned long> lengths(params.size());
    std::vector<my_bool> nulls(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) BindText(binds[i], params[i], lengths[i], nulls[i]);
    if (!binds.empty() && mysql_stmt_bind_param(st->handle, binds.data()) != 0)
        Throw(mysql_stmt_errno(st->handle), mysql_stmt_error(st->handle), false);
    if (mysql_stmt_execute(st->handle) != 0) {
        const unsigned code = mysql_stmt_errno(st->handle);
        const std::string message = mysql_stmt_error(st->handle);
        if (keepPrepared && !once) cache_.Drop(sql);
        Throw(code, message.c_str(), true);
    }
    const auto rows = mysql_stmt_affected_rows(st->handle);
    if (mysql_stmt_field_count(st->handle) > 0) mysql_stmt_free_result(st->handle);
    return rows == static_cast<my_ulonglong>(-1) ? 0 : static_cast<int64_t>(rows);
}

std::unique_ptr<Session::PreparedInsert> MariaDbSession::PrepareInsert(const ShapeView& shape) {
    std::string sql = "INSERT INTO " + Identifier(shape.table) + " (";
    for (int32_t i = 0; i < shape.count; ++i) {
        if (i > 0) sql += ", ";
        sql += Identifier(shape.columns[i]);
    }
    sql += ") VALUES (";
    for (int32_t i = 0; i < shape.count; ++i) sql += i ? ", ?" : "?";
    sql += ')';
    MYSQL_STMT* h = mysql_stmt_init(mysql_);
    if (h == nullptr) Fail(false);
    auto insert = std::make_unique<Insert>(h, shape.count);
    if (mysql_stmt_prepare(h, sql.data(), sql.size()) != 0)
        Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
    return insert;
}

std::vector<ColumnType> MariaDbSession::DescribeColumns(PreparedInsert& /*insert*/, const ShapeView& shape) {
    // A prepared insert has no result columns to describe: a query of the same columns
    // that yields no row does, prepared once and dropped.
    std::string sql = "SELECT ";
    for (int32_t i = 0; i < shape.count; ++i) sql += (i ? ", " : "") + Identifier(shape.columns[i]);
    sql += " FROM " + Identifier(shape.table) + " LIMIT 0";
    MYSQL_STMT* h = mysql_stmt_init(mysql_);
    if (h == nullptr) Fail(false);
    Statement st(h);
    if (mysql_stmt_prepare(h, sql.data(), sql.size()) != 0) Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
    ResultGuard meta{mysql_stmt_result_metadata(h)};
    if (meta.res == nullptr) Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
    const unsigned count = mysql_num_fields(meta.res);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.res);
    std::vector<ColumnType> columns;
    for (unsigned i = 0; i < count; ++i) columns.push_back(ColumnTypeOf(fields[i]));
    return columns;
}

int32_t MariaDbSession::ChunkRows(PreparedInsert& /*insert*/, const RowValues& rows, int32_t first,
                                  int32_t left) {
    if (!bulk_) return 1;
    std::size_t bytes = 0;
    int32_t count = 0;
    for (; count < left; ++count) {
        std::size_t row = 0;
        for (int32_t c = 0; c < rows.columns; ++c) {
            const char* v = rows.At(first + count, c);
            row += (v == nullptr ? 0 : std::strlen(v)) + 4;
        }
        if (count > 0 && bytes + row > kMaxBulkBytes) break;
        bytes += row;
    }
    return count;
}

void MariaDbSession::InsertChunk(PreparedInsert& prepared, const RowValues& rows, int32_t first,
                                 int32_t count) {
    auto& in = static_cast<Insert&>(prepared);
    MYSQL_STMT* h = in.statement.handle;
    const auto columns = static_cast<std::size_t>(in.columns);
    const unsigned int arraySize = count == 1 ? 0 : static_cast<unsigned int>(count);
    if (arraySize != in.arraySize) {
        if (mysql_stmt_attr_set(h, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0)
            Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
        in.arraySize = arraySize;
    }
    if (arraySize == 0) {
        for (std::size_t c = 0; c < columns; ++c)
            BindText(in.binds[c], ParamOf(rows.At(first, static_cast<int32_t>(c))), in.lengths[c], in.nulls[c]);
    } else {
        // Column-wise arrays: for texts the buffer is an array of pointers, one per row.
        const auto n = static_cast<std::size_t>(count);
        in.buffers.resize(columns * n);
        in.lengths.resize(columns * n);
        in.indicators.resize(columns * n);
        for (std::size_t c = 0; c < columns; ++c) {
            for (std::size_t r = 0; r < n; ++r) {
                const char* v = rows.At(first + static_cast<int32_t>(r), static_cast<int32_t>(c));
                const std::size_t i = c * n + r;
                in.buffers[i] = v == nullptr ? "" : v;
                in.lengths[i] = v == nullptr ? 0 : std::strlen(v);
                in.indicators[i] = static_cast<char>(v == nullptr ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
            }
            MYSQL_BIND& b = in.binds[c];
            std::memset(&b, 0, sizeof b);
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = &in.buffers[c * n];
            b.length = &in.lengths[c * n];
            b.u.indicator = &in.indicators[c * n];
        }
    }
    if (mysql_stmt_bind_param(h, in.binds.data()) != 0)
        Throw(mysql_stmt_errno(h), mysql_stmt_error(h), false);
    if (mysql_stmt_execute(h) != 0) Throw(mysql_stmt_errno(h), mysql_stmt_error(h), true);
}

void MariaDbSession::SetSavepoint() { RunText("SAVEPOINT tvda_rows", false); }

void MariaDbSession::RollbackToSavepoint() { RunText("ROLLBACK TO SAVEPOINT tvda_rows", false); }

void MariaDbSession::Begin() { RunText("START TRANSACTION", false); }

void MariaDbSession::Commit() {
    if (mysql_commit(mysql_) != 0) Fail(true);
}

void MariaDbSession::Rollback() {
    if (mysql_rollback(mysql_) != 0) Fail(false);
}

bool MariaDbSession::LooksAlive() {
    // Between statements the server sends nothing. Anything readable on the socket is
    // its end of the connection (EOF, or the error packet of a kill or a shutdown).
    const int fd = static_cast<int>(mysql_get_socket(mysql_));
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n <= 0) return false;
    // Under TLS unsolicited records (session tickets) are normal: nothing can be told.
    return mysql_get_ssl_cipher(mysql_) != nullptr;
}

std::string MariaDbSession::Identifier(std::string_view plainName) const {
    return "`" + std::string(plainName) + "`";
}

std::string MariaDbSession::TextLiteral(std::string_view text) const {
    std::string out(text.size() * 2 + 1, '\0');
    const auto n = mysql_real_escape_string(mysql_, out.data(), text.data(),
                                            static_cast<unsigned long>(text.size()));
    out.resize(n);
    return "'" + out + "'";
}

std::string MariaDbSession::StoreSettingSql() const {
    return "INSERT INTO APP_SETTING (SETTING_NAME, SETTING_VALUE) VALUES (?, ?) "
           "ON DUPLICATE KEY UPDATE SETTING_VALUE = VALUES(SETTING_VALUE)";
}

}  // namespace tvda
