/*
 * Loads and stores the INI options row by row. ReadIniOptions reads the whole file from disk and
 * walks its lines first, refusing anything that is not sections, keys and comments and noting
 * unknown keys in option sections. Only then does it fetch each row's value through the general
 * library, falling back to defaults or to the values in force. WriteIniOptions applies WithNeeds
 * first, then writes each chosen row and enciphers passwords.
 */
#include "OptionsIni.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tvGnHeader.h"
#include "tvScHeader.h"

namespace quillon {

namespace {

// No INI value can hold a line break: the general library hands this back only for a key
// that is not there.
constexpr const char* kMissing = "\n";

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// True when FindOption finds some row of the table under this section. A file section that holds
// no option gives false, and its keys are never noted.
bool IsOptionSection(std::string_view section) {
    for (const OptionRow& row : OptionTable())
        if (FindOption(section, row.key) == &row) return true;
    return false;
}

// The whole file; ENOENT gives an empty text and no failure.
Status ReadWholeFile(const std::string& path, std::string_view name, std::string& text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return {};
    if (fd < 0) return Status::Failure(Status::Kind::Failed, std::string(name) + " cannot be read: " + std::strerror(errno));
    char buffer[8192];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it.
            const int error = errno;
            close(fd);
            return Status::Failure(Status::Kind::Failed, std::string(name) + " cannot be read: " + std::strerror(error));
        }
        if (n == 0) break;
        // Appends to `text`, so the caller passes it empty to get the file alone.
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return {};
}

// Each entry of an option section that is no option, as "[Section] key".
template <class Entry>
Status WalkIniText(std::string_view text, std::string_view name, Entry&& entry) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        // Dropping the carriage return makes CRLF files read the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fault = [&](const std::string& why) {
            return Status::Failure(Status::Kind::Failed,
                                   std::string(name) + " line " + std::to_string(number) + " is not understood: " + why);
        };
        // Checked on the raw line before trimming: any byte below 0x20 except tab, or DEL, refuses
        // the whole file. Bytes from 0x80 up pass.
        for (const char c : line)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
                return fault("it holds control characters; the file is no text of sections and keys.");
        const std::string_view body = Trimmed(line);
        if (body.empty() || body.front() == ';' || body.front() == '#') continue;
        const std::size_t close = body.find(']');
        // Text after the first ']' is ignored, so "[System] x" sets the section to System. A '['
        // line with no ']' falls through and fails below unless it holds '='.
        if (body.front() == '[' && close != std::string_view::npos) {
            section = std::string(Trimmed(body.substr(1, close - 1)));
            continue;
        }
        const std::size_t equals = body.find('=');
        // A key line needs '=' and a non-blank key; its value is not examined here. Keys before
        // any header reach `entry` with an empty section.
        if (equals == std::string_view::npos || Trimmed(body.substr(0, equals)).empty())
            return fault("it is no [section], key=value or comment.");
        entry(section, Trimmed(body.substr(0, equals)));
    }
    return {};
}

}  // namespace

Status CheckIniText(std::string_view text, std::string_view name) {
    return WalkIniText(text, name, [](const std::string&, std::string_view) {});
}

OptionsRead ReadIniOptions(const std::string& path, const char* fileName, const SystemOptions& inForce) {
    // Starts from `inForce`, so every row left untouched below keeps the value in force.
    OptionsRead read{{}, inForce, {}};
    std::string text;
    read.status = ReadWholeFile(path, fileName, text);
    if (read.status.Ok())
        read.status = WalkIniText(text, fileName, [&](const std::string& section, std::string_view key) {
            if (IsOptionSection(section) && FindOption(section, key) == nullptr)
                read.notes.push_back("\"" + std::string(key) + "\" in [" + section + "] of " + fileName +
                                     " is no option of Quillon; it is ignored.");
        });
    // On a read or walk failure, notes gathered so far are dropped and `options` is still
    // `inForce`.
    if (!read.status.Ok()) {
        read.notes.clear();
        return read;
    }

    SystemOptions& options = read.options;
    for (const OptionRow& row : OptionTable()) {
        // The value comes from the library's own lookup by file name, not from `text`.
        std::string value = tvGn::GetInitSettingStr(row.section, row.key, fileName, kMissing);
        // An empty text stays valid for other kinds, such as an empty folder or password. Only
        // flags, numbers and choices fall back to the default.
        const bool blankNumber = value.empty() && (row.kind == OptionKind::Flag || row.kind == OptionKind::Integer ||
                                                   row.kind == OptionKind::Choice);
        if (value == kMissing || blankNumber) value = row.DefaultText();
        if (row.kind == OptionKind::Password && !value.empty()) {
            const std::optional<std::string> plain = tvSc::Decrypt(value);
            if (!plain) {
                read.notes.push_back("\"" + std::string(row.key) + "\" in " + fileName +
                                     " cannot be deciphered; the one in force is kept.");
                // Skipping set leaves the password in force in `options`.
                continue;
            }
            value = *plain;
        }
        std::string why;
        if (row.set(options, value, row, why)) continue;
        // A password is never quoted into a note. Other kinds show the kept value, read back from
        // `options` after set refused the new one.
        const std::string kept = row.kind == OptionKind::Password ? "the one in force" : "\"" + row.text(options) + "\"";
        read.notes.push_back("\"" + std::string(row.key) + "\" in " + fileName + " is \"" + value + "\", " + why +
                             "; " + kept + " is used.");
    }
    return read;
}

// One pass in table order over its own copy: a flag is turned off when the flag named by `needs`
// in the same section reads "0" at that moment. A flag turned off here therefore turns off one
// that needs it only if that one comes later in the table.
SystemOptions WithNeeds(SystemOptions options) {
    for (const OptionRow& row : OptionTable()) {
        if (row.kind != OptionKind::Flag || row.needs == nullptr) continue;
        const OptionRow* needed = FindOption(row.section, row.needs);
        std::string why;
        if (needed != nullptr && needed->text(options) == "0") row.set(options, "0", row, why);
    }
    return options;
}

Status WriteIniOptions(const SystemOptions& given, const char* fileName,
                    const std::function<bool(const OptionRow&)>& which) {
    // The options are written as they take effect, not as given.
    const SystemOptions options = WithNeeds(given);
    for (const OptionRow& row : OptionTable()) {
        if (!which(row)) continue;
        std::optional<std::string> value = row.text(options);
        // A password is never stored in plain text.
        if (row.kind == OptionKind::Password && !value->empty()) value = tvSc::Encrypt(*value);
        // An empty optional means the cipher gave nothing. Writing stops at the first failing row,
        // and rows written before it stay in the file.
        if (!value || !tvGn::SetInitSettingStr(row.section, row.key, *value, fileName))
            return Status::Failure(Status::Kind::Failed,
                                   "\"" + std::string(row.key) + "\" could not be written to " + fileName + ".");
    }
    return {};
}

}  // namespace quillon
