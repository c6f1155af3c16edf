// Session::InsertRows: the road of every insert, one row or many, over the back end's
// prepared statements per shape.
//
// Many rows go as chunks, each one statement that the server applies whole or not at all.
// When a chunk is refused, its rows are sent again one by one from the same point (the
// rows before it still in place, so a row that clashes with an earlier one of the call is
// found as well) until the server refuses one: that is the row to name, with the server's
// own reason for it. Then the transaction returns to a savepoint taken before the call's
// first statement, so a failed call leaves nothing behind and the caller decides what
// becomes of the transaction. The savepoint costs a statement, so it is only taken when a
// call needs more than one chunk, or when a single refused chunk has to be searched.
#include "Diagnostics.h"
#include "Session.h"

namespace tvda {

Session::~Session() = default;

Session::PreparedInsert& Session::Prepared(const ShapeView& shape) {
    PreparedInsert* insert = inserts_.Find(shape);
    if (insert == nullptr) {
        CheckShape(shape);
        insert = inserts_.Keep(shape, PrepareInsert(shape));
    }
    return *insert;
}

const std::vector<ColumnType>& Session::ColumnsOf(const ShapeView& shape) {
    PreparedInsert& insert = Prepared(shape);
    if (!insert.columns) insert.columns = DescribeColumns(insert, shape);
    return *insert.columns;
}

void Session::InsertRows(const ShapeView& shape, const RowValues& rows, int32_t rowCount) {
    PreparedInsert* insert = &Prepared(shape);

    // A statement the server refused is prepared afresh next time (the table may have
    // changed under it). Nothing else drops it.
    auto refused = [&](const DbError& e) {
        if (e.kind() == DbError::Kind::Failed) inserts_.Drop(shape);
    };

    if (rowCount == 1) {
        try {
            InsertChunk(*insert, rows, 0, 1);
        } catch (const DbError& e) {
            refused(e);
            throw;
        }
        return;
    }

    bool savepoint = false;
    for (int32_t first = 0; first < rowCount;) {
        const int32_t count = ChunkRows(*insert, rows, first, rowCount - first);
        if (!savepoint && count < rowCount - first) {
            SetSavepoint();
            savepoint = true;
        }
        try {
            InsertChunk(*insert, rows, first, count);
        } catch (const DbError& chunkError) {
            // A lost connection or a rolled-back transaction has nothing left to search.
            if (chunkError.kind() != DbError::Kind::Failed) throw;
            if (!savepoint) SetSavepoint();
            int32_t row = -1;
            std::string reason = chunkError.what();
            for (int32_t i = first; i < first + count && row < 0; ++i) {
                try {
                    InsertChunk(*insert, rows, i, 1);
                } catch (const DbError& rowError) {
                    if (rowError.kind() != DbError::Kind::Failed) throw;
                    row = i;
                    reason = rowError.what();
                }
            }
            RollbackToSavepoint();
            refused(chunkError);
            throw DbError::RefusedRow(reason, row);
        }
        first += count;
    }
}

}  // namespace tvda
