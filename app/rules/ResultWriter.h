// Where SaveResult puts a row instead of inserting it at once: the dry run prints it, a
// channel in batched mode queues it for the file's batches (BatchedRows.h). Normally an
// executor has none and writes through the data-access library.
#pragma once

#include <string>
#include <vector>

class ResultWriter {
public:
    virtual ~ResultWriter() = default;
    // One row: the table and the texts of the field names and values (same count).
    // True when it was taken.
    virtual bool WriteRow(const std::string& table, const std::vector<std::string>& names,
                          const std::vector<std::string>& values) = 0;
    // After WriteRow gave false: why the row was refused, for SaveResult's message; ""
    // when there is nothing to say for this row.
    virtual std::string Refusal() const { return {}; }
};
