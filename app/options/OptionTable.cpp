/*
 * Turns the ROW list into a table built once. Each row becomes an OptionRow that carries its
 * metadata plus three lambdas bound to its SystemOptions member: one formats the value, one parses
 * text into it and one compares two option sets. Lookups, a reload's change lists and the
 * documents' texts all walk this table in row order. A compile-time check first makes sure each
 * member's type fits its kind.
 */
#include "OptionTable.h"

#include <charconv>
#include <type_traits>

namespace quillon {

namespace {

// Flag needs bool, Integer needs a 64-bit integer of either sign, and every other kind needs
// std::string; a mismatched row fails to compile through the static_assert below.
template <class T>
constexpr bool KindHolds(OptionKind kind) {
    switch (kind) {
        case OptionKind::Flag: return std::is_same_v<T, bool>;
        case OptionKind::Integer: return std::is_same_v<T, int64_t> || std::is_same_v<T, uint64_t>;
        default: return std::is_same_v<T, std::string>;
    }
}

#define QUILLON_OPTION_CHECK(member, type, kind, ...) \
    static_assert(KindHolds<type>(OptionKind::kind), #member ": its type does not hold its kind of value");
QUILLON_OPTION_ROWS(QUILLON_OPTION_CHECK)
#undef QUILLON_OPTION_CHECK

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Compares ASCII letters case-insensitively, independent of locale, after trimming spaces and
// tabs: "  load LEDGER " matches "Load ledger".
bool SameName(std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string RangeText(const OptionRange& range) {
    return "from " + std::to_string(range.lowest) + " to " + std::to_string(range.highest);
}

// Flags are written as 1 or 0, whatever word they were read from.
std::string Format(bool value) { return value ? "1" : "0"; }
std::string Format(int64_t value) { return std::to_string(value); }
std::string Format(uint64_t value) { return std::to_string(value); }
std::string Format(const std::string& value) { return value; }

// The words the general library's flag reading takes.
bool Parse(std::string_view text, const OptionRow&, bool& value, std::string& why) {
    // Case-insensitive: "Yes" and "TRUE" are taken, while "on" and "2" are refused.
    std::string lower;
    for (const char c : text) lower += Lower(c);
    if (lower == "1" || lower == "true" || lower == "yes") return value = true, true;
    if (lower == "0" || lower == "false" || lower == "no") return value = false, true;
    why = "not 1 or 0";
    return false;
}

template <class T>
bool ParseNumber(std::string_view text, const OptionRow& row, T& value, std::string& why) {
    // The reason is set before parsing so that every failing return carries it, e.g. "not a whole
    // number from 1 to 86400".
    why = "not a whole number " + RangeText(row.range);
    T parsed{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    // from_chars takes no '+' sign, no blanks and, for an unsigned T, no '-'; the stop != end test
    // refuses trailing text such as "300s".
    if (text.empty() || error != std::errc() || stop != end) return false;
    // A row's bounds are int64_t; an unsigned value may lie beyond them.
    if constexpr (std::is_signed_v<T>) {
        if (parsed < row.range.lowest || parsed > row.range.highest) return false;
    } else {
        // For Max line length (0 to 999999999999999999), a value of 1000000000000000000 is refused
        // by the upper bound; a lowest of 0 or less puts no lower bound on an unsigned value.
        if (row.range.highest < 0 || parsed > static_cast<uint64_t>(row.range.highest)) return false;
        if (row.range.lowest > 0 && parsed < static_cast<uint64_t>(row.range.lowest)) return false;
    }
    value = parsed;
    return true;
}

bool Parse(std::string_view text, const OptionRow& row, int64_t& value, std::string& why) {
    return ParseNumber(text, row, value, why);
}
bool Parse(std::string_view text, const OptionRow& row, uint64_t& value, std::string& why) {
    return ParseNumber(text, row, value, why);
}

bool Parse(std::string_view text, const OptionRow& row, std::string& value, std::string& why) {
    if (row.kind == OptionKind::Choice) {
        // The row's own spelling is stored, not the input's, so " second " read for a choice
        // "Second" is kept as "Second".
        for (const std::string& choice : row.range.choices)
            if (SameName(choice, text)) return value = choice, true;
        // The reason lists every choice, e.g. not one of "a", "b".
        why = "not one of";
        for (std::size_t i = 0; i < row.range.choices.size(); ++i)
            why += (i == 0 ? " \"" : ", \"") + row.range.choices[i] + "\"";
        return false;
    }
    // Every other string kind is taken as given.
    value = std::string(text);
    return true;
}

std::vector<OptionRow> MakeTable() {
    using namespace optionrows;
// Each ROW's fields fill an OptionRow in order. The lambdas capture nothing and reach their member
// by name, and `using namespace optionrows` lets the rows' Range, Choices, Page and NoRange
// resolve.
#define QUILLON_OPTION_ROW(member, type, kind, section, key, initial, range, reload, needs, page, help)         \
    OptionRow{#member,                                                                                          \
              OptionKind::kind,                                                                                 \
              section,                                                                                          \
              key,                                                                                              \
              range,                                                                                            \
              OptionReload::reload,                                                                             \
              needs,                                                                                            \
              page,                                                                                             \
              help,                                                                                             \
              [](const SystemOptions& o) { return Format(o.member); },                                          \
              [](SystemOptions& o, std::string_view text, const OptionRow& row, std::string& why) {             \
                  return Parse(text, row, o.member, why);                                                       \
              },                                                                                                \
              [](const SystemOptions& a, const SystemOptions& b) { return a.member == b.member; }},
    // The expansion leaves a trailing comma, which a braced list accepts.
    return {QUILLON_OPTION_ROWS(QUILLON_OPTION_ROW)};
#undef QUILLON_OPTION_ROW
}

}  // namespace

std::string OptionRow::Summary() const {
    // Up to the first newline, or all of the help when it has none.
    const std::string_view all(help);
    return std::string(all.substr(0, all.find('\n')));
}

std::string OptionRow::More() const {
    const std::string_view all(help);
    const std::size_t newline = all.find('\n');
    // Empty when the help has no newline.
    return newline == std::string_view::npos ? std::string() : std::string(all.substr(newline + 1));
}

std::string OptionRow::TypeText() const {
    switch (kind) {
        case OptionKind::Flag: return "flag (1 or 0)";
        case OptionKind::Integer:
            // E.g. Claim timeout gives "whole number from 1 to 86400 (seconds)".
            return "whole number " + RangeText(range) + (range.unit.empty() ? "" : " (" + range.unit + ")");
        case OptionKind::Text: return "text";
        case OptionKind::Folder: return "folder path";
        case OptionKind::Address: return "address";
        case OptionKind::Password: return "password (stored enciphered)";
        case OptionKind::Choice: {
            std::string text = "one of";
            for (std::size_t i = 0; i < range.choices.size(); ++i)
                text += (i == 0 ? " \"" : ", \"") + range.choices[i] + "\"";
            return text;
        }
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string OptionRow::ReloadText() const {
    switch (reload) {
        case OptionReload::AtOnce: return "a reload applies it at once";
        case OptionReload::RestartsChannels: return "a reload restarts the running channels";
        case OptionReload::NextStart: return "taken at the next start";
        case OptionReload::AtSave: return "acted on by the next save from the Settings page";
    }
    return {};
}

const std::vector<OptionRow>& OptionTable() {
    // A function-local static, built on the first call and kept for the rest of the run.
    static const std::vector<OptionRow> table = MakeTable();
    return table;
}

// Matches both section and key with SameName; returns null when no row matches.
const OptionRow* FindOption(std::string_view section, std::string_view key) {
    for (const OptionRow& row : OptionTable())
        if (SameName(row.section, section) && SameName(row.key, key)) return &row;
    return nullptr;
}

// Keys of the rows with the given reload kind whose values differ between a and b, in table order;
// e.g. a changed Failed folder appears only under RestartsChannels.
std::vector<std::string> ChangedOptions(const SystemOptions& a, const SystemOptions& b, OptionReload reload) {
    std::vector<std::string> keys;
    for (const OptionRow& row : OptionTable())
        if (row.reload == reload && !row.same(a, b)) keys.emplace_back(row.key);
    return keys;
}

// Every differing key, whatever its reload kind.
std::vector<std::string> ChangedOptions(const SystemOptions& a, const SystemOptions& b) {
    std::vector<std::string> keys;
    for (const OptionRow& row : OptionTable())
        if (!row.same(a, b)) keys.emplace_back(row.key);
    return keys;
}

}  // namespace quillon
