/*
 * Tells, in one pass over the bytes, whether a description can be a single file name.
 */
#include "LogFileName.h"

#include <algorithm>

namespace quillon {

bool CanNameLogFile(std::string_view description) {
    if (description.empty() || description == "." || description == "..") return false;
    return std::none_of(description.begin(), description.end(), [](char c) {
        // Unsigned, so UTF-8 bytes from 0x80 up pass.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || byte < 32 || byte == 127;
    });
}

}  // namespace quillon
