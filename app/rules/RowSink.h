// RowSink: where SaveResult hands every row. The executor holds one (not owned) for as
// long as its owner sets it: a channel's file run lends the file's sink (a row inserted
// at once, or queued for the file's batches; both live in the channel engine), the dry run
// one that prints. SaveResult returns the sink's answer as it stands; nothing comes back
// up to the channel from here. An executor without a sink has no repository: SaveResult
// checks the row and answers true.
#pragma once

#include <string>
#include <vector>

namespace quillon {

class RowSink {
public:
    virtual ~RowSink() = default;
    // One row: the table and the texts of the field names and values (same count).
    // True when the row is saved (or taken to be saved with its file).
    virtual bool SaveRow(const std::string& table, const std::vector<std::string>& names,
                         const std::vector<std::string>& values) = 0;
    // After SaveRow gave false: why the row was refused, for SaveResult's message; ""
    // when the sink has failed as a whole (a refused batch) and its owner reports that
    // once.
    virtual std::string Refusal() const { return {}; }
};

}  // namespace quillon
