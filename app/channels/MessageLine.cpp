#include "MessageLine.h"

#include <algorithm>

namespace quillon {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool IsOneLine(std::string_view message) {
    return std::all_of(message.begin(), message.end(),
                       [](char c) { return c != '\\' && !IsControl(static_cast<unsigned char>(c)); });
}

std::string OneLine(std::string_view message) {
    // Most messages have nothing to write out: one scan, one copy.
    if (IsOneLine(message)) return std::string(message);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(message.size() + 16);
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\n') {
            line += "\\n";
        } else if (IsControl(byte)) {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0F];
        } else {
            line += c;
        }
    }
    return line;
}

std::string EchoedLine(std::string_view line) {
    std::string echoed;
    AppendEchoedLine(echoed, line);
    return echoed;
}

void AppendEchoedLine(std::string& out, std::string_view line) {
    // Fewer bytes than the limit of characters: nothing to count.
    if (line.size() <= kEchoChars) {
        out += line;
        return;
    }
    size_t chars = 0;
    size_t at = 0;
    for (; at < line.size(); ++at) {
        // A byte that does not continue a UTF-8 character begins one.
        if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80 && chars++ == kEchoChars) break;
    }
    out += line.substr(0, at);
    if (at < line.size()) out += "\xE2\x80\xA6 (" + std::to_string(line.size()) + " bytes)";
}

}  // namespace quillon
