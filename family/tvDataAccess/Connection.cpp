/*
 * Opens one session to the database the ConnectDB text names and sends every statement through Run
 * while the connection's mutex is held. Run refuses calls on a closed connection or a lost
 * transaction. Outside a transaction it re-opens a dropped session, and it sends a statement once
 * more after a lost connection unless the statement may already have been applied. The transaction
 * state moves from None to Open in Begin, and to Lost when the server rolled back or the
 * connection dropped inside it. It returns to None only in End or Close, and Close also sets
 * closed_, so Run refuses every later call.
 */
#include "Connection.h"

#include "Diagnostics.h"
#include "FirebirdSession.h"
#include "Identifier.h"
#include "MariaDbSession.h"

namespace tvda {

std::unique_ptr<Connection> Connection::Open(const std::string& database, const std::string& user,
                                             const std::string& password) {
    // If OpenSession throws, c is destroyed, and the destructor's Close finds no session to roll
    // back.
    std::unique_ptr<Connection> c(new Connection(ParseDatabaseTarget(database), database, user, password));
    c->session_ = c->OpenSession();
    return c;
}

Connection::Connection(DatabaseTarget target, std::string database, std::string user,
                       std::string password)
    : target_(std::move(target)),
      database_(std::move(database)),
      user_(std::move(user)),
      password_(std::move(password)) {}

Connection::~Connection() { Close(); }

// The Firebird kinds give fixed texts. For MariaDB, host "db1" with port 3306 gives "MariaDB
// server db1/3306", and port 0 leaves out the "/port" part.
std::string Connection::Describe() const {
    switch (target_.kind) {
    case DatabaseTarget::Kind::FirebirdLocal: return "Firebird in-process";
    case DatabaseTarget::Kind::FirebirdServer: return "Firebird server";
    case DatabaseTarget::Kind::MariaDb: break;
    }
    std::string server = "MariaDB server " + target_.host;
    if (target_.port != 0) server.append("/").append(std::to_string(target_.port));
    return server;
}

// A back end's DbError is thrown again with Describe() in front, so the message says which kind of
// server failed. The last throw is reached only for a kind outside the three listed.
std::unique_ptr<Session> Connection::OpenSession() const {
    try {
        switch (target_.kind) {
        case DatabaseTarget::Kind::FirebirdLocal:
            return FirebirdSession::Attach(target_.database, user_, password_, false);
        case DatabaseTarget::Kind::FirebirdServer:
            return FirebirdSession::Attach(target_.database, user_, password_, true);
        case DatabaseTarget::Kind::MariaDb:
            return MariaDbSession::Connect(target_.host, target_.port, target_.database, user_, password_);
        }
    } catch (const DbError& e) {
        throw DbError(Describe() + ": " + e.what());
    }
    throw DbError("unknown database kind");
}

// Leaves session_ null, which Run reads on the next call as a session that must be re-opened.
void Connection::DropLostSession() {
    if (session_) session_->Abandon();
    session_.reset();
}

// The old session is dropped first, so if opening fails session_ stays null and the next call
// outside a transaction tries again. handle_ in the report is -1 until SetHandle has been called.
void Connection::Reopen(const std::string& why) {
    DropLostSession();
    try {
        session_ = OpenSession();
    } catch (const DbError& e) {
        throw DbError("the connection was lost (" + why + ") and re-opening it failed: " + e.what());
    }
    Report("connection " + std::to_string(handle_) + " to " + Quoted(database_),
           "re-opened after the server dropped it (" + why + ")");
}

// There are at most two attempts. A lost connection on the first attempt re-opens the session and
// repeats the statement, unless a transaction is open or the statement may have run. After a
// second failure the error is passed on. For example, a Query (Repeat::Always) that loses its
// connection is re-sent on a new session, but an Execute whose error reports mayHaveRun is not.
template <typename Fn>
auto Connection::Run(Repeat repeat, Fn&& fn) -> decltype(fn(std::declval<Session&>())) {
    if (closed_) throw DbError("the connection is closed");
    if (transaction_ == Transaction::Lost)
        throw DbError("the open transaction was rolled back by the server; "
                      "end it with EndTransaction first");
    // The look at the connection before a statement only serves the transparent re-open,
    // which an open transaction never gets: there a dropped connection shows as the
    // statement's failure below, at no cost per statement.
    if (!session_) {
        // A missing session while a transaction is open means the transaction went with it.
        // Marking it Lost makes every call fail until End.
        if (transaction_ == Transaction::Open) {
            transaction_ = Transaction::Lost;
            throw DbError("the connection was lost; the open transaction was rolled back");
        }
        Reopen("an earlier statement found it gone");
    } else if (transaction_ != Transaction::Open && !session_->LooksAlive()) {
        Reopen("found closed by the server");
    }
    try {
        return fn(*session_);
    } catch (const DbError& e) {
        // A deadlock victim inside an open transaction is marked Lost. Outside a transaction the
        // same error is not a lost connection, so it is thrown again unchanged below.
        if (e.kind() == DbError::Kind::TransactionRolledBack && transaction_ == Transaction::Open) {
            transaction_ = Transaction::Lost;
            throw DbError(std::string(e.what()) + " (the server rolled back the open transaction)");
        }
        if (!e.connectionLost()) throw;
        // The session is dropped before the transaction is checked, so the next call starts from a
        // null session even when this one fails.
        DropLostSession();
        if (transaction_ == Transaction::Open) {
            transaction_ = Transaction::Lost;
            throw DbError(std::string(e.what()) +
                          " (the connection was lost; the open transaction was rolled back)");
        }
        // The session is already dropped here, so a later call re-opens it instead of failing
        // again.
        if (repeat == Repeat::UnlessMaybeApplied && e.mayHaveRun())
            throw DbError(std::string(e.what()) +
                          " (the connection was lost while the statement ran; it may have been "
                          "applied, so it was not repeated)");
        Reopen(e.what());
    }
    try {
        return fn(*session_);
    } catch (const DbError& e) {
        // Only a lost connection drops the session. Any other failure on the second attempt leaves
        // the new session in place.
        if (e.connectionLost()) DropLostSession();
        throw;
    }
}

// Reading sends nothing that could be applied twice, so a query may always be repeated.
ResultSetPtr Connection::Query(const std::string& sql) {
    std::lock_guard lock(mutex_);
    return Run(Repeat::Always, [&](Session& s) { return s.Query(sql); });
}

int64_t Connection::CountRows(const std::string& sql) {
    std::lock_guard lock(mutex_);
    return Run(Repeat::Always, [&](Session& s) { return s.CountRows(sql); });
}

// A statement that changes data is not sent again if the server may already have applied it.
int64_t Connection::Execute(const std::string& sql) {
    std::lock_guard lock(mutex_);
    return Run(Repeat::UnlessMaybeApplied, [&](Session& s) { return s.Execute(sql, {}, false); });
}

namespace {

// The arrays of one row: a value for each name.
void CheckOneRow(int32_t nameCount, const char* const* values, int32_t valueCount) {
    if (nameCount != valueCount)
        throw DbError("unequal name and value arrays (" + std::to_string(nameCount) + " names, " +
                      std::to_string(valueCount) + " values)");
    if (values == nullptr) throw DbError("no value array given");
}

}  // namespace

// The arrays are checked before the lock is taken, so a malformed call fails without waiting for
// another thread's call. The lambda returns 0 only because Run's result type is taken from fn.
void Connection::Insert(const char* table, const char* const* names, int32_t nameCount,
                        const char* const* values, int32_t valueCount) {
    CheckOneRow(nameCount, values, valueCount);
    const ShapeView shape{table, names, nameCount};
    std::lock_guard lock(mutex_);
    Run(Repeat::UnlessMaybeApplied, [&](Session& s) {
        s.InsertRows(shape, RowValues{values, nameCount}, 1);
        return 0;
    });
}

void Connection::InsertMany(const char* table, const char* const* names, int32_t nameCount,
                            const char* const* values, int32_t rowCount) {
    if (rowCount < 0) throw DbError("negative row count");
    if (rowCount > 0 && values == nullptr) throw DbError("no value array given");
    const ShapeView shape{table, names, nameCount};
    std::lock_guard lock(mutex_);
    // This test is made under the lock because transaction_ is guarded by it. A Lost transaction
    // passes this test and is refused by Run instead.
    if (transaction_ == Transaction::None)
        throw DbError("rows are sent in batches only inside a transaction (BeginTransaction)");
    // With no rows, nothing goes through Run; only CheckShape is called with the shape.
    if (rowCount == 0) {
        CheckShape(shape);
        return;
    }
    Run(Repeat::UnlessMaybeApplied, [&](Session& s) {
        s.InsertRows(shape, RowValues{values, nameCount}, rowCount);
        return 0;
    });
}

// Reading column types applies nothing, so it may be repeated. The vector is returned by value, so
// a RowCheck built from it needs no connection.
std::vector<ColumnType> Connection::RowColumns(const char* table, const char* const* names, int32_t nameCount) {
    const ShapeView shape{table, names, nameCount};
    std::lock_guard lock(mutex_);
    return Run(Repeat::Always, [&](Session& s) { return s.ColumnsOf(shape); });
}

int64_t Connection::DeleteWhere(const char* table, const char* condition) {
    RequirePlainIdentifier(table, "table");
    // A null or empty condition is refused, so this call can never delete every row. DeleteAll is
    // the separate call for that.
    if (condition == nullptr || *condition == '\0')
        throw DbError("no condition given (DeleteAllRecords empties a table)");
    std::lock_guard lock(mutex_);
    return Run(Repeat::UnlessMaybeApplied, [&](Session& s) {
        return s.Execute("DELETE FROM " + s.Identifier(table) + " WHERE " + condition, {}, false);
    });
}

int64_t Connection::DeleteAll(const char* table) {
    RequirePlainIdentifier(table, "table");
    std::lock_guard lock(mutex_);
    return Run(Repeat::UnlessMaybeApplied, [&](Session& s) {
        return s.Execute("DELETE FROM " + s.Identifier(table), {}, false);
    });
}

ResultSetPtr Connection::Table(const char* table) {
    RequirePlainIdentifier(table, "table");
    std::lock_guard lock(mutex_);
    return Run(Repeat::Always, [&](Session& s) { return s.Query("SELECT * FROM " + s.Identifier(table)); });
}

std::string Connection::GetSetting(const char* name) {
    if (name == nullptr) throw DbError("no setting name given");
    std::lock_guard lock(mutex_);
    // The name goes into the statement through the session's TextLiteral, not pasted in as is.
    ResultSetPtr rows = Run(Repeat::Always, [&](Session& s) {
        return s.Query("SELECT SETTING_VALUE FROM APP_SETTING WHERE SETTING_NAME = " + s.TextLiteral(name));
    });
    const char* text = "";
    // No row, and a negative result from FieldTextAt, both leave an empty text. A missing setting
    // therefore reads as "". text may point into rows, but the returned string is built before
    // rows is destroyed.
    if (rows->RecordCount() > 0 && rows->FieldTextAt(0, &text) < 0) text = "";
    return text;
}

void Connection::SetSetting(const char* name, const char* value) {
    if (name == nullptr || *name == '\0') throw DbError("no setting name given");
    // The parameters are built before the lock is taken. A null value becomes a
    // default-constructed Param.
    std::vector<Param> params{Param(name), value == nullptr ? Param() : Param(value)};
    std::lock_guard lock(mutex_);
    Run(Repeat::UnlessMaybeApplied, [&](Session& s) { return s.Execute(s.StoreSettingSql(), params, true, false); });
}

void Connection::Begin() {
    std::lock_guard lock(mutex_);
    // A Lost transaction also counts as open here, so the caller must call End before beginning
    // again.
    if (transaction_ != Transaction::None) throw DbError("a transaction is already open");
    Run(Repeat::Always, [](Session& s) {
        s.Begin();
        return 0;
    });
    // Set only after the session's Begin succeeded. A failed begin leaves the state at None.
    transaction_ = Transaction::Open;
}

void Connection::End(bool commit) {
    std::lock_guard lock(mutex_);
    if (closed_) throw DbError("the connection is closed");
    const Transaction state = transaction_;
    // The state is cleared before any throw, so every path out of End leaves no transaction. For
    // example, End(true) on a Lost transaction throws, yet a following Begin succeeds. End does
    // not go through Run, so nothing is re-opened here.
    transaction_ = Transaction::None;
    if (state == Transaction::None) throw DbError("no transaction is open");
    if (state == Transaction::Lost) {
        // Rolled back by the server already: a rollback has happened, a commit cannot.
        if (commit) throw DbError("the transaction was rolled back by the server");
        return;
    }
    try {
        if (commit)
            session_->Commit();
        else
            session_->Rollback();
    } catch (const DbError& e) {
        // After a lost connection, a rollback counts as done. A commit's outcome cannot be known,
        // so a commit is reported as failed.
        if (e.connectionLost()) {
            DropLostSession();
            if (!commit) return;  // the server rolls back what it never saw committed
            throw DbError(std::string(e.what()) +
                          " (the connection was lost during the commit; whether it was applied "
                          "is unknown)");
        }
        // Leave nothing half-done: what could not be committed is rolled back.
        try {
            // A failure of this rollback is ignored, so the commit's own error is the one the
            // caller sees.
            session_->Rollback();
        } catch (const DbError&) {
        }
        throw;
    }
}

bool Connection::IsConnected() {
    std::lock_guard lock(mutex_);
    // Inside a transaction a present session counts as connected without a probe. Outside one,
    // LooksAlive decides. Nothing is re-opened here.
    return !closed_ && session_ && (transaction_ != Transaction::None || session_->LooksAlive());
}

void* Connection::NativeHandle() {
    std::lock_guard lock(mutex_);
    // Going through Run re-opens a dropped session first. The pointer belongs to the session
    // current at this call, and a later re-open replaces that session.
    return Run(Repeat::Always, [](Session& s) { return s.NativeHandle(); });
}

void Connection::Close() {
    std::lock_guard lock(mutex_);
    // A failed rollback is ignored, because the connection is released either way. A second Close,
    // as from the destructor after DisconnectDB, finds no session and only sets the fields again.
    if (session_ && transaction_ == Transaction::Open) {
        try {
            session_->Rollback();
        } catch (const DbError&) {
        }
    }
    transaction_ = Transaction::None;
    session_.reset();
    closed_ = true;
}

}  // namespace tvda
