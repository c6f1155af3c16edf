// One monitor or channel-log message is one line that says exactly what it holds: a
// carriage return or line feed inside it (a file name may hold one) would start a line
// that looks like any other message, and an escape sequence would drive the terminal that
// shows it. So every control byte is written out, and the backslash that begins those
// escapes is written out as well; otherwise a name holding a line feed and one holding
// the two characters \n would print alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// `message` with every backslash written as \\, CR as \r, LF as \n and every other
// control byte (0x00-0x1F, 0x7F) as \xHH with two upper-case hex digits. Bytes from 0x80
// up (UTF-8) are kept as they are.
std::string OneLine(std::string_view message);
// Whether OneLine(message) is `message` itself (nothing to write out).
bool IsOneLine(std::string_view message);

// A data line as messages echo it: whole when it holds at most kEchoChars characters,
// otherwise its first kEchoChars characters (UTF-8 characters, never cut inside one)
// followed by "… (<length> bytes)" with the whole line's length. The monitor stays
// readable and a long line is not copied whole into every message that names it.
inline constexpr size_t kEchoChars = 1000;
std::string EchoedLine(std::string_view line);
// Appends EchoedLine(line) to `out`: a message that names a line is built in one string.
void AppendEchoedLine(std::string& out, std::string_view line);

}  // namespace quillon
