// Texts cut into lines the way a channel does: at CR LF, a lone LF or a lone CR (the breaks
// are not part of the lines), a last line without a break counted, and nothing after the
// first NUL byte read. Files are read through TextLineReader, which also decodes a file
// that begins with a UTF-16 mark and drops a UTF-8 mark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The lines of the bytes `content`, taken as they are (no mark is looked at). Empty lines
// are kept (callers skip them where they must).
std::vector<std::string> SplitTextLines(std::string_view content);

// Reads the file at `path` whole, as bytes. False with a reason in `error` when it cannot be
// read.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error);

// The lines of the text file at `path` as a channel reads it (rule files, dry-run input):
// UTF-16 decoded, a UTF-8 mark dropped, nothing after a NUL. False with a reason in
// `error` when it cannot be read.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error);

// A place in a text: line and character from 1, counted as compile errors count them
// (bytes; CR LF, a lone LF and a lone CR each end a line).
struct TextPosition {
    int32_t line = 1;
    int32_t character = 1;
};

// Where the first NUL byte of `text` stands; none when it holds no NUL.
std::optional<TextPosition> FindNul(std::string_view text);

// The compile error of a rule file that holds a NUL byte.
std::string RuleNulMessage(const std::string& path, TextPosition at);

// A rule file's lines, read as ReadTextFileLines reads them. A NUL anywhere in the text is
// an error (`nul` tells where, `error` gives RuleNulMessage): a rule cut at a NUL would
// compile into something its writer never wrote. False also when the file cannot be read
// (`nul` empty, `error` the reason).
bool ReadRuleFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
                       std::optional<TextPosition>& nul);

// The rule text a channel compiles: every line followed by CR LF.
std::string RuleTextFromLines(const std::vector<std::string>& lines);

}  // namespace quillon
