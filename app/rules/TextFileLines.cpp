/*
 * Cuts texts and files into lines by one break rule, and turns a NUL in a rule file into an error
 * that has a place. ReadTextFileLines and ReadRuleFileLines both go through ReadLines, which
 * streams the file through TextLineReader. Only when the reader stopped at a NUL does
 * ReadRuleFileLines read the file a second time, whole, decode it with TextLineReader::DecodeText
 * and let FindNul count the line and character. SplitTextLines and FindNul work on text already in
 * memory and keep the reader's break rule. RuleTextFromLines joins lines back with CR LF for
 * compiling.
 */
#include "TextFileLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "TextLineReader.h"

namespace quillon {

std::vector<std::string> SplitTextLines(std::string_view content) {
    // Everything from the first NUL on is dropped before splitting, as the streaming reader does.
    const size_t nul = content.find('\0');
    if (nul != std::string_view::npos) content = content.substr(0, nul);
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(content.substr(start, i - start));
        // CR LF is one break, so "a\r\nb" gives "a" and "b" with no empty line between them; a CR
        // as the last byte is a lone break.
        i += (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
    // A last line without a break is kept, but a text ending in a break adds no empty line: "a\n"
    // gives one line.
    if (start < content.size()) lines.emplace_back(content.substr(start));
    return lines;
}

bool ReadWholeFile(const std::string& path, std::string& content, std::string& error) {
    content.clear();
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, n);
        // A short read means the end of the file or an error; ferror below tells them apart.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        // A folder opens but cannot be read (EISDIR).
        error = std::strerror(errno != 0 ? errno : EIO);
        content.clear();
        return false;
    }
    return true;
}

namespace {

// ReadTextFileLines, also telling whether a NUL ended the text.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error, bool& endedAtNul) {
    lines.clear();
    endedAtNul = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    TextLineReader reader = TextLineReader::FromDescriptor(fd);
    std::string line;
    while (reader.Next(line)) lines.push_back(line);
    // FromDescriptor leaves the descriptor to the caller, so it is closed here, after the last
    // Next.
    close(fd);
    if (reader.Error() != 0) {
        // A folder opens but cannot be read (EISDIR).
        error = std::strerror(reader.Error());
        lines.clear();
        return false;
    }
    endedAtNul = reader.NulOffset().has_value();
    return true;
}

}  // namespace

bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    bool endedAtNul = false;
    return ReadLines(path, lines, error, endedAtNul);
}

std::optional<TextPosition> FindNul(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    TextPosition at;
    size_t lineStart = 0;
    for (size_t i = 0; i < nul; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        if (text[i] == '\r' && i + 1 < nul && text[i + 1] == '\n') ++i;
        ++at.line;
        lineStart = i + 1;
    }
    at.character = static_cast<int32_t>(nul - lineStart + 1);
    return at;
}

std::string RuleNulMessage(const std::string& path, TextPosition at) {
    return "Rule file \"" + path + "\" holds a NUL byte at Line " + std::to_string(at.line) + " Char " +
           std::to_string(at.character) + ".";
}

bool ReadRuleFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error,
                       std::optional<TextPosition>& nul) {
    nul.reset();
    bool endedAtNul = false;
    if (!ReadLines(path, lines, error, endedAtNul)) return false;
    if (!endedAtNul) return true;
    // Rare: the whole file again, decoded as the reader decodes it, to say where the NUL is.
    std::string bytes;
    if (!ReadWholeFile(path, bytes, error)) return false;
    // DecodeText keeps the NUL and the breaks, and the position counts bytes of the same decoded
    // UTF-8 text the lines came from, not raw UTF-16 bytes.
    nul = FindNul(TextLineReader::DecodeText(bytes));
    if (!nul) nul = TextPosition{static_cast<int32_t>(lines.size()) + 1, 1};  // changed since: near enough
    error = RuleNulMessage(path, *nul);
    // No lines are handed back, so a caller cannot compile the text that was cut at the NUL.
    lines.clear();
    return false;
}

std::string RuleTextFromLines(const std::vector<std::string>& lines) {
    std::string text;
    size_t size = 0;
    // Each line plus two bytes for its CR LF, so the text is allocated once.
    for (const std::string& line : lines) size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace quillon
