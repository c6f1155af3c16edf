/*
 * Reads and rewrites single values in INI-style text files while keeping every other line as it
 * was. IniDocument splits the text into lines, each tagged as a section header, a name=value entry
 * or plain text kept verbatim. Get and Set walk those lines in file order with blank-trimmed,
 * case-insensitive name matching, and Text joins them back using the byte-order mark and line
 * ending found in the input. ReadIniValue parses a file and looks up one value. WriteIniValue
 * validates its arguments, then, under a process-wide mutex, reads, edits and replaces the file
 * through a temporary file and a rename.
 */
#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace tvgeneral {
namespace {

// Byte-order mark, removed from the input and kept in bom_ so that Text() writes it back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks; any other character at either end is kept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Ignores surrounding blanks and compares ASCII letters without regard to case, so " Main "
// matches "MAIN"; every other byte must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    a = Trim(a);
    b = Trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Removes one pair of enclosing double quotes, so a stored `" a "` yields ` a `; a lone `"` is
// shorter than two characters and is returned unchanged.
std::string DecodeValue(std::string_view raw) {
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

// Quotes a value that starts or ends with a blank, which the parser would otherwise trim, and a
// value already wrapped in quotes, which DecodeValue would otherwise strip: ` x` becomes `" x"`
// and `"a"` becomes `""a""`, and both decode back to the input.
std::string EncodeValue(std::string_view value) {
    const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    std::string text;
    text.reserve(value.size() + 2);
    if (edgeBlank || quoted) text += '"';
    text.append(value);
    if (edgeBlank || quoted) text += '"';
    return text;
}

// kMissing is kept apart from kError so that a write can start from an empty document, while any
// other read failure stops the write.
enum class ReadResult { kOk, kMissing, kError };

ReadResult ReadWholeFile(const std::string& path, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kError;
    text.clear();
    char buffer[8192];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // Reads interrupted by a signal are retried, any other error closes the descriptor and
        // reports kError, and a zero-byte read marks the end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return ReadResult::kError;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ReadResult::kOk;
}

// Loops because write may take fewer bytes than offered; a zero return counts as failure, so the
// loop cannot spin without progress.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The file a write must replace: a symbolic link is followed, so that the link stays.
std::string TargetOf(const std::string& path) {
    struct stat st {};
    // lstat inspects the link itself, and realpath runs only for a link; if resolution fails, the
    // link path itself is the rename target.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
}

// Writes the text to a new temporary file beside the target, flushes it to disk, then renames it
// over the target, so a reader sees either the whole old file or the whole new one. The process id
// and a per-process counter make the temporary name distinct, and O_EXCL refuses a name that
// already exists.
bool ReplaceFile(const std::string& path, std::string_view text) {
    static std::atomic<unsigned> counter{0};
    const std::string target = TargetOf(path);
    const std::string temp = target + ".tmp." + std::to_string(getpid()) + "." +
                             std::to_string(counter.fetch_add(1));
    // A new file is readable by its owner only (it holds an enciphered password, and the
    // cipher is reversible); an existing file keeps the mode its owner gave it, below.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat old {};
    bool ok = true;
    // An existing target passes on all its permission bits (mask 07777); a new file keeps the 0600
    // requested at open, as reduced by the umask.
    if (stat(target.c_str(), &old) == 0) ok = fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
    // close runs even after an earlier failure and its result is counted; on any failure the
    // temporary is unlinked and the target is left untouched.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here no longer endangers the file.
    const std::size_t slash = target.rfind('/');
    // The target's directory with its trailing slash ("conf/a.ini" gives "conf/"), or "." for a
    // bare file name.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

// The line ending is taken from the first line that has a terminator; a text without any '\n'
// leaves eol_ at its initial value.
IniDocument::IniDocument(std::string_view text) {
    if (text.substr(0, kBom.size()) == kBom) {
        bom_ = kBom;
        text.remove_prefix(kBom.size());
    }
    bool eolKnown = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        // substr(0, npos) takes the rest, so a last line without a newline is still kept; a final
        // newline adds no empty line, because the loop stops once text is empty.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const bool crlf = !raw.empty() && raw.back() == '\r';
        if (crlf) raw.remove_suffix(1);
        if (!eolKnown && nl != std::string_view::npos) {
            eol_ = crlf ? "\r\n" : "\n";
            eolKnown = true;
        }

        // Each line keeps its text without the line break, and Text() writes that text back unless
        // Set rewrites it.
        Line line;
        line.text = std::string(raw);
        const std::string_view body = Trim(raw);
        const std::size_t close = body.find(']');
        const std::size_t equals = body.find('=');
        // A comment is recognized only at the start of the trimmed line, so a ';' after a value
        // stays part of the value.
        if (body.empty() || body.front() == ';' || body.front() == '#') {
            // blank or comment
        } else if (body.front() == '[' && close != std::string_view::npos) {
            line.kind = Kind::kSection;
            line.name = std::string(Trim(body.substr(1, close - 1)));
        } else if (equals != std::string_view::npos && !Trim(body.substr(0, equals)).empty()) {
            line.kind = Kind::kEntry;
            line.name = std::string(Trim(body.substr(0, equals)));
            line.value = std::string(Trim(body.substr(equals + 1)));
        }
        lines_.push_back(std::move(line));
    }
}

std::optional<std::string> IniDocument::Get(std::string_view section,
                                            std::string_view key) const {
    // A header switches inSection on or off, so a section that appears twice is searched in both
    // places and the first matching key wins; entries before any header never match.
    bool inSection = false;
    for (const Line& line : lines_) {
        if (line.kind == Kind::kSection)
            inSection = SameName(line.name, section);
        else if (inSection && line.kind == Kind::kEntry && SameName(line.name, key))
            return DecodeValue(line.value);
    }
    return std::nullopt;
}

// Only the name=value text of the entry is rebuilt, so the original spacing around '=' on that
// line is lost.
void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string encoded = EncodeValue(value);
    const auto entry = [&] {
        Line line;
        line.kind = Kind::kEntry;
        line.name = std::string(Trim(key));
        line.value = encoded;
        line.text = line.name + "=" + encoded;
        return line;
    };

    // The key is changed where Get finds it; a new key goes after the last entry of the
    // first section of that name.
    std::optional<std::size_t> firstSection;
    std::optional<std::size_t> lastEntryOfFirst;
    bool inSection = false;
    bool inFirst = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::kSection) {
            inSection = SameName(line.name, section);
            // inFirst holds only under the first header with this name; a later duplicate is still
            // searched for the key but never receives new keys.
            inFirst = inSection && !firstSection;
            if (inFirst) firstSection = i;
        } else if (inSection && line.kind == Kind::kEntry) {
            if (SameName(line.name, key)) {
                line.text = line.name + "=" + encoded;
                line.value = encoded;
                return;
            }
            if (inFirst) lastEntryOfFirst = i;
        }
    }
    if (firstSection) {
        // With the header at 3 and entries at 4 and 6, the new entry goes in at 7; a section with
        // no entries gets it right after its header.
        const std::size_t at = lastEntryOfFirst ? *lastEntryOfFirst + 1 : *firstSection + 1;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), entry());
        return;
    }
    // A new section goes at the end, after one blank line unless the document is empty or already
    // ends with a blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line());
    Line header;
    header.kind = Kind::kSection;
    header.name = std::string(Trim(section));
    header.text = "[" + header.name + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(entry());
}

// Every line, the last included, is followed by eol_, so a file that lacked a final newline gains
// one.
std::string IniDocument::Text() const {
    std::string text = bom_;
    for (const Line& line : lines_) {
        text += line.text;
        text += eol_;
    }
    return text;
}

// A ']' is refused because the constructor ends a section name at the first ']'.
bool IsValidSectionName(std::string_view name) {
    return !Trim(name).empty() && !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

// Refuses keys that would read back as something else: an '=' would split them, and a leading '[',
// ';' or '#' would make a header or a comment.
bool IsValidKey(std::string_view key) {
    const std::string_view body = Trim(key);
    return !body.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
           body.front() != '[' && body.front() != ';' && body.front() != '#';
}

bool IsValidValue(std::string_view value) { return !HasLineBreak(value); }

// A missing or unreadable file and an absent key all give nullopt.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
    std::string text;
    if (ReadWholeFile(path, text) != ReadResult::kOk) return std::nullopt;
    return IniDocument(text).Get(section, key);
}

bool WriteIniValue(const std::string& path, std::string_view section, std::string_view key,
                   std::string_view value) {
    // Arguments are checked before the file is touched, so invalid input leaves it as it was.
    if (!IsValidSectionName(section) || !IsValidKey(key) || !IsValidValue(value)) return false;
    // The mutex orders the read-modify-write only among threads of this process.
    static std::mutex writers;
    std::lock_guard<std::mutex> lock(writers);
    std::string text;
    // A missing file counts as an empty document, so the first write creates it holding just the
    // new section and key.
    if (ReadWholeFile(path, text) == ReadResult::kError) return false;
    IniDocument document(text);
    document.Set(section, key, value);
    return ReplaceFile(path, document.Text());
}

}  // namespace tvgeneral
