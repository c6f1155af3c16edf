/*
 * Builds an outcome of the given kind with its path, reason and faulting line; the row and line
 * counts stay zero.
 */
#include "FileOutcome.h"

#include <utility>

namespace quillon {

FileOutcome FileOutcome::Failure(Kind kind, std::string path, std::string reason, int64_t lineNumber, std::string line) {
    FileOutcome outcome;
    outcome.kind = kind;
    outcome.path = std::move(path);
    outcome.reason = std::move(reason);
    outcome.lineNumber = lineNumber;
    outcome.line = std::move(line);
    return outcome;
}

}  // namespace quillon
