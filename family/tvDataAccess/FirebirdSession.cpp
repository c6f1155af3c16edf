/*
 * Runs the Firebird back end of a Session: attaching, queries, statements, row inserts and
 * transactions. Each statement runs in a StatementTransaction over db_ and userTr_, and its Commit
 * is called only after the statement succeeded. A transaction opened by Begin stays in userTr_
 * until Commit or Rollback. Inserts prepare one single-row statement per shape, then EXECUTE BLOCK
 * statements by row count, which ChunkRows prepares and InsertChunk runs with values bound through
 * BindValue. Query and CountRows share ForEachRow.
 */
#include "FirebirdSession.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "Diagnostics.h"
#include "FirebirdCells.h"
#include "FirebirdColumnTypes.h"
#include "FirebirdInsertSql.h"
#include "FirebirdParams.h"
#include "FirebirdStatement.h"
#include "FirebirdStatus.h"
#include "FirebirdTransaction.h"

namespace tvda {

using namespace firebird;

std::unique_ptr<FirebirdSession> FirebirdSession::Attach(const std::string& database,
                                                         const std::string& user,
                                                         const std::string& password, bool remote) {
    // Each DPB value carries a one-byte length, so longer text could not be encoded.
    if (user.size() > 255 || password.size() > 255) throw DbError("user name or password too long");
    // The parameter block is a version byte followed by entries of tag, length byte and value.
    std::string dpb(1, static_cast<char>(isc_dpb_version1));
    auto add = [&dpb](char tag, std::string_view value) {
        dpb += tag;
        dpb += static_cast<char>(value.size());
        dpb.append(value);
    };
    auto addNumber = [&dpb](char tag, uint32_t value) {
        dpb += tag;
        dpb += static_cast<char>(4);
        // Numbers are written little-endian in four bytes, so 10 becomes 0A 00 00 00.
        for (int i = 0; i < 4; ++i) dpb += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    if (!user.empty()) add(isc_dpb_user_name, user);
    if (!password.empty()) add(isc_dpb_password, password);
    // The program's texts are UTF-8: the server converts them to each column's character
    // set and refuses a character the set lacks. Columns of the sets NONE and OCTETS take
    // the bytes as they are (the settings database is NONE throughout), see Execute.
    add(isc_dpb_lc_ctype, "UTF8");
    addNumber(isc_dpb_sql_dialect, kDialect);
    // Only a remote attachment gets the connect timeout.
    if (remote) addNumber(isc_dpb_connect_timeout, 10);

    std::unique_ptr<FirebirdSession> session(new FirebirdSession);
    session->remote_ = remote;
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, database.c_str(), &session->db_,
                        static_cast<short>(dpb.size()), dpb.data());
    if (Failed(status)) {
        // The handle is reset so the destructor does not detach an attachment that never opened.
        session->db_ = 0;
        Throw(status);
    }
    return session;
}

void FirebirdSession::Abandon() {
    // An attachment the server shut down (MON$ATTACHMENTS, a database shutdown) can leave
    // its socket open and never answer the rollback that ending it sends: the client side
    // is closed here, so that ending it fails at once instead of blocking its thread.
    if (db_ == 0) return;
    ISC_STATUS_ARRAY status;
    fb_cancel_operation(status, &db_, fb_cancel_abort);
}

// A shape's single-row insert and its blocks by row count, with the names to build them.
struct FirebirdSession::Insert final : PreparedInsert {
    std::string table;
    std::vector<std::string> columns;
    std::unique_ptr<Statement> single;
    int32_t blockRows = 1;  // the most rows one block carries
    // Block statements keyed by their rows per block; each size is prepared once and reused.
    std::map<int32_t, std::unique_ptr<Statement>> blocks;
    // nulls and blobs hold the indicators and blob ids that the bound variables point at, so they
    // must live until the statement has run.
    std::vector<short> nulls;
    std::vector<ISC_QUAD> blobs;
    // One entry per column, in the shape's order.
    std::vector<ColumnType> described;  // taken before a binding overwrites the descriptions
};

FirebirdSession::~FirebirdSession() {
    // Insert and cached statements are released before the transaction and attachment they depend
    // on.
    DropInserts();
    cache_.Clear();
    ISC_STATUS_ARRAY status;
    // A transaction still open when the session ends is rolled back, not committed.
    if (userTr_ != 0) isc_rollback_transaction(status, &userTr_);
    if (db_ != 0) isc_detach_database(status, &db_);
}

template <typename ColumnsFn, typename RowFn>
void FirebirdSession::ForEachRow(const std::string& sql, ColumnsFn&& columns, RowFn&& row) {
    StatementTransaction tr(&db_, &userTr_);
    auto st = Prepare(&db_, tr.handle(), sql);
    // An executable procedure with outputs returns its single row through execute2 instead of a
    // cursor.
    const bool procedure = st->type == isc_info_sql_stmt_exec_procedure && st->out.count() > 0;
    if (!IsQueryType(st->type) && !procedure)
        throw DbError("statement is not a query (nothing was run)");
    if (st->in.count() > 0)
        throw DbError("statement has parameter markers ('?') but no values are given");
    // Output buffers are set up before the columns callback reads the variables and before any
    // fetch fills them.
    st->out.AllocateOutput();
    columns(st->out);
    ISC_STATUS_ARRAY status;
    if (procedure) {
        isc_dsql_execute2(status, tr.handle(), &st->handle, 1, nullptr, st->out.get());
        Check(status);
        // The procedure's row is handed over once, as the only row.
        row(st->out, tr.handle());
    } else {
        isc_dsql_execute(status, tr.handle(), &st->handle, 1, nullptr);
        Check(status);
        for (;;) {
            const ISC_STATUS rc = isc_dsql_fetch(status, &st->handle, 1, st->out.get());
            // 100 is the end-of-cursor code; any other nonzero code is an error.
            if (rc == 100) break;
            if (rc != 0) Throw(status);
            row(st->out, tr.handle());
        }
    }
    st.reset();
    tr.Commit();
}

ResultSetPtr FirebirdSession::Query(const std::string& sql) {
    ResultSetPtr result;
    ForEachRow(
        sql,
        [&](const Descriptor& out) {
            std::vector<std::string> names;
            for (int i = 0; i < out.count(); ++i) names.push_back(ColumnName(out.var(i)));
            // The result is built from the names before any row, so AddRow below always has a
            // result to add to.
            result.reset(new ResultSet(std::move(names)));
        },
        [&](const Descriptor& out, isc_tr_handle* tr) {
            std::vector<Cell> cells;
            cells.reserve(static_cast<std::size_t>(out.count()));
            for (int i = 0; i < out.count(); ++i) cells.push_back(ReadCell(out.var(i), &db_, tr));
            result->AddRow(std::move(cells));
        });
    return result;
}

int64_t FirebirdSession::CountRows(const std::string& sql) {
    int64_t rows = 0;
    ForEachRow(
        sql, [](const Descriptor&) {}, [&rows](const Descriptor&, isc_tr_handle*) { ++rows; });
    return rows;
}

int64_t FirebirdSession::Execute(const std::string& sql, const std::vector<Param>& params,
                                 bool keepPrepared, bool countRows) {
    StatementTransaction tr(&db_, &userTr_);
    std::unique_ptr<Statement> once;
    // The cache is consulted only when keepPrepared is set; otherwise the statement is prepared
    // for this call alone.
    Statement* st = keepPrepared ? cache_.Find(sql) : nullptr;
    if (st == nullptr) {
        once = Prepare(&db_, tr.handle(), sql);
        st = once.get();
    }
    // Transaction control in SQL would bypass userTr_, so it is refused before anything runs.
    if (st->type == isc_info_sql_stmt_start_trans || st->type == isc_info_sql_stmt_commit ||
        st->type == isc_info_sql_stmt_rollback)
        throw DbError("transactions are controlled with BeginTransaction and EndTransaction");
    if (static_cast<std::size_t>(st->in.count()) != params.size())
        throw DbError("statement has " + std::to_string(st->in.count()) + " parameter markers but " +
                      std::to_string(params.size()) + " values are given");
    // The statement enters the cache only after both checks passed, so a refused statement is
    // never kept.
    if (once && keepPrepared) st = cache_.Keep(sql, std::move(once));

    // One indicator and one blob id per value, alive until the execute below, because BindValue
    // points the variables at them.
    std::vector<short> nulls(params.size(), 0);
    std::vector<ISC_QUAD> blobs(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
        BindValue(st->in.var(static_cast<int>(i)), st->inTypes[i], st->inCharsets[i], params[i], nulls[i], blobs[i], &db_,
                  tr.handle(), i + 1);

    ISC_STATUS_ARRAY status;
    // With no parameters, no input descriptor is passed.
    XSQLDA* in = params.empty() ? nullptr : st->in.get();
    if (IsQueryType(st->type)) {
        isc_dsql_execute(status, tr.handle(), &st->handle, 1, in);
        if (!Failed(status)) {
            ISC_STATUS_ARRAY ignored;
            // A query run through Execute hands out no rows, so its cursor is closed right after a
            // successful open.
            isc_dsql_free_statement(ignored, &st->handle, DSQL_close);
        }
    } else if (st->out.count() > 0) {
        st->out.AllocateOutput();  // RETURNING / procedure outputs, not handed out
        isc_dsql_execute2(status, tr.handle(), &st->handle, 1, in, st->out.get());
    } else {
        isc_dsql_execute(status, tr.handle(), &st->handle, 1, in);
    }
    if (Failed(status)) {
        // A failed statement is prepared afresh next time (the table may have changed).
        const DbError error = ErrorOf(status);
        // Only a statement taken from the cache is dropped; one prepared here is freed with
        // `once`.
        if (keepPrepared && !once) cache_.Drop(sql);
        throw error;
    }
    // Rows affected are read from the statement before the transaction commits.
    const int64_t rows = countRows ? RowsAffected(&st->handle) : 0;
    tr.Commit();
    return rows;
}

std::unique_ptr<Session::PreparedInsert> FirebirdSession::PrepareInsert(const ShapeView& shape) {
    auto insert = std::make_unique<Insert>();
    insert->table = Identifier(shape.table);
    for (int32_t i = 0; i < shape.count; ++i) insert->columns.push_back(Identifier(shape.columns[i]));
    StatementTransaction tr(&db_, &userTr_);
    insert->single = Prepare(&db_, tr.handle(), SingleInsertSql(insert->table, insert->columns));
    // A column list the server resolves differently from the shape, for example with duplicate
    // names, gives a different marker count and is refused.
    if (insert->single->in.count() != shape.count)
        throw DbError("the insert has " + std::to_string(insert->single->in.count()) +
                      " parameter markers for " + std::to_string(shape.count) + " columns");
    for (int i = 0; i < shape.count; ++i)
        insert->described.push_back(ColumnTypeOf(insert->single->in.var(i), shape.columns[i]));
    // blockRows starts from the row's parameter sizes and may only shrink later, in ChunkRows.
    insert->blockRows = BlockRowsFor(insert->single->in, remote_);
    return insert;
}

std::vector<ColumnType> FirebirdSession::DescribeColumns(PreparedInsert& insert, const ShapeView& /*shape*/) {
    return static_cast<Insert&>(insert).described;
}

int32_t FirebirdSession::ChunkRows(PreparedInsert& prepared, const RowValues& /*rows*/,
                                   int32_t /*first*/, int32_t left) {
    auto& in = static_cast<Insert&>(prepared);
    int32_t rows = in.blockRows;
    // When fewer rows are left than a block, the largest power of two not above them is used: 13
    // left gives 8.
    if (left < rows) {
        rows = 1;
        while (rows * 2 <= left) rows *= 2;
    }
    // A block the server cannot take (too many parameters for a wide table, say) is
    // halved until it can, and the shape keeps that size.
    while (rows > 1) {
        try {
            PrepareBlock(in, rows);
            return rows;
        } catch (const DbError& e) {
            // Only an error the server reported halves the block; any other error propagates
            // unchanged.
            if (e.kind() != DbError::Kind::Failed) throw;
            rows /= 2;
            // The shape's size shrinks too, so later chunks start where the last attempt may
            // succeed. For example, a failing 128 is retried as 64, and later chunks start at 64.
            in.blockRows = std::min(in.blockRows, rows);
        }
    }
    return 1;
}

void FirebirdSession::PrepareBlock(Insert& in, int32_t count) {
    // operator[] creates an empty entry; a failed prepare erases it, so the map keeps only
    // prepared blocks.
    std::unique_ptr<Statement>& block = in.blocks[count];
    if (block) return;
    StatementTransaction tr(&db_, &userTr_);
    try {
        block = Prepare(&db_, tr.handle(), BlockInsertSql(in.table, in.columns, count));
    } catch (...) {
        in.blocks.erase(count);
        throw;
    }
}

void FirebirdSession::InsertChunk(PreparedInsert& prepared, const RowValues& rows, int32_t first,
                                  int32_t count) {
    auto& in = static_cast<Insert&>(prepared);
    StatementTransaction tr(&db_, &userTr_);
    Statement* st = in.single.get();
    if (count > 1) {
        // Normally a no-op, since ChunkRows has already prepared this size.
        PrepareBlock(in, count);  // done by ChunkRows already
        st = in.blocks[count].get();
    }
    const auto columns = static_cast<int32_t>(in.columns.size());
    const auto values = static_cast<std::size_t>(count) * static_cast<std::size_t>(columns);
    in.nulls.resize(values);
    in.blobs.resize(values);
    for (int32_t r = 0; r < count; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // Block parameters run row by row, so value i is r * columns + c; with 5 columns, row
            // 2 column 1 is value 11.
            const auto i = static_cast<std::size_t>(r * columns + c);
            // The value's number in an error message is its column's position, counted from 1.
            BindValue(st->in.var(static_cast<int>(i)), st->inTypes[i], st->inCharsets[i], ParamOf(rows.At(first + r, c)), in.nulls[i],
                      in.blobs[i], &db_, tr.handle(), static_cast<std::size_t>(c) + 1);
        }
    }
    ISC_STATUS_ARRAY status;
    isc_dsql_execute(status, tr.handle(), &st->handle, 1, st->in.get());
    if (Failed(status)) Throw(status);  // in its own transaction nothing was committed
    tr.Commit();
}

void FirebirdSession::RunInTransaction(const char* sql) {
    if (userTr_ == 0) throw DbError("no transaction is open");
    ISC_STATUS_ARRAY status;
    // Runs directly in the user transaction rather than a StatementTransaction, so the savepoint
    // belongs to the open transaction.
    isc_dsql_execute_immediate(status, &db_, &userTr_, 0, sql, kDialect, nullptr);
    Check(status);
}

void FirebirdSession::SetSavepoint() { RunInTransaction("SAVEPOINT TVDA_ROWS"); }

void FirebirdSession::RollbackToSavepoint() { RunInTransaction("ROLLBACK TO SAVEPOINT TVDA_ROWS"); }

void FirebirdSession::Begin() {
    if (userTr_ != 0) throw DbError("a transaction is already open");
    // The new transaction's handle goes into userTr_, where every StatementTransaction after it
    // finds it.
    StartWriteTransaction(&db_, &userTr_);
}

void FirebirdSession::Commit() {
    if (userTr_ == 0) throw DbError("no transaction is open");
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &userTr_);
    // A failed commit may still have taken effect, and the thrown error says so.
    if (Failed(status)) Throw(status, /*mayHaveRun=*/true);
}

void FirebirdSession::Rollback() {
    if (userTr_ == 0) throw DbError("no transaction is open");
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &userTr_);
    // A failed rollback is reported without that caveat.
    if (Failed(status)) Throw(status);
}

std::string FirebirdSession::Identifier(std::string_view plainName) const {
    // Quoted in upper case: the same object as the unquoted name, and a reserved word
    // such as VALUE still works as a column name.
    std::string out = "\"";
    // Only ASCII a to z are upper-cased; any other byte, UTF-8 included, passes unchanged, so
    // value becomes "VALUE".
    for (char c : plainName) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return out + '"';
}

std::string FirebirdSession::TextLiteral(std::string_view text) const {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // Each quote is doubled, so it's becomes 'it''s'.
        if (c == '\'') out += '\'';
    }
    return out + '\'';
}

std::string FirebirdSession::StoreSettingSql() const {
    // MATCHING updates the row whose SETTING_NAME equals the first value, or inserts one when none
    // matches.
    return "UPDATE OR INSERT INTO APP_SETTING (SETTING_NAME, SETTING_VALUE) VALUES (?, ?) "
           "MATCHING (SETTING_NAME)";
}

}  // namespace tvda
