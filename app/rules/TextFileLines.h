// Texts cut into lines the way a channel does: at CR LF, a lone LF or a lone CR (the breaks
// are not part of the lines), a last line without a break counted, and nothing after the
// first NUL byte read. Files are read through TextLineReader, which also decodes a file
// that begins with a UTF-16 mark and drops a UTF-8 mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The rule text a channel compiles: every line followed by CR LF.
std::string RuleTextFromLines(const std::vector<std::string>& lines);
