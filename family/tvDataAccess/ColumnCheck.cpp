/*
 * Checks a text value against a column's type before it goes to the server, returning why it would
 * be refused, or an empty text when it may go in. RowRefusal walks a row in column order and
 * returns the first refusal; RefusalOf picks the check by the column's kind. Numbers and dates are
 * trimmed of blanks and tabs first, while texts are checked as given except for trailing blanks.
 * Each message quotes the value, cut to 60 bytes, and names the column.
 */
#include "ColumnCheck.h"

#include <cctype>
#include <cmath>
#include <optional>

#include "NumberText.h"

namespace tvda {
namespace {

// Only spaces and tabs are trimmed; newlines and other whitespace stay.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value as the message quotes it: at most 60 bytes.
std::string Quoted(std::string_view value) {
    if (value.size() > 60) return "\"" + std::string(value.substr(0, 60)) + "...\"";
    return "\"" + std::string(value) + "\"";
}

// Gives, for example, `value "abc" of column LEVEL is not a number`.
std::string Refused(const ColumnType& column, std::string_view value, const std::string& why) {
    return "value " + Quoted(value) + " of column " + column.name + " " + why;
}

// A whole number written plainly (sign and digits): its magnitude, nullopt when it does
// not fit in 64 bits; `plain` false for any other text.
std::optional<uint64_t> PlainMagnitude(std::string_view t, bool& negative, bool& plain) {
    negative = !t.empty() && t.front() == '-';
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    // Empty or sign-only text is not plain: "-" goes on to ParseNumber.
    plain = !t.empty();
    uint64_t m = 0;
    bool overflow = false;
    for (char c : t) {
        if (c < '0' || c > '9') {
            plain = false;
            return std::nullopt;
        }
        const auto d = static_cast<uint64_t>(c - '0');
        // m*10+d fits only while m <= (max-d)/10. After an overflow the loop still scans every
        // digit, so "99999999999999999999" counts as plain with no magnitude and is refused as out
        // of range.
        if (m > (UINT64_MAX - d) / 10) overflow = true;
        if (!overflow) m = m * 10 + d;
    }
    if (overflow) return std::nullopt;
    return m;
}

std::string CheckInteger(const ColumnType& c, std::string_view value, std::string_view t) {
    bool negative = false, plain = false;
    const std::optional<uint64_t> magnitude = PlainMagnitude(t, negative, plain);
    const std::string range = c.isUnsigned ? "0 to " + std::to_string(c.umax)
                                           : std::to_string(c.min) + " to " + std::to_string(c.max);
    if (plain) {
        bool inside = magnitude.has_value();
        // -0 always passes. Otherwise comparing magnitude-1 with -(min+1) avoids negating min:
        // with min -128, "-128" gives 127 <= 127 and passes, while "-129" gives 128 and is
        // refused. Unsigned columns take only -0.
        if (inside && negative)
            inside = *magnitude == 0 ||
                     (!c.isUnsigned && *magnitude - 1 <= static_cast<uint64_t>(-(c.min + 1)));
        else if (inside)
            inside = *magnitude <= (c.isUnsigned ? c.umax : static_cast<uint64_t>(c.max));
        return inside ? std::string() : Refused(c, value, "is outside the column's range (" + range + ")");
    }
    // Text that is not plain, such as decimals or exponents, goes through ParseNumber.
    const std::optional<double> number = ParseNumber(t);
    if (!number || !std::isfinite(*number)) return Refused(c, value, "is not a number");
    // Rounded by the server; only what lies beyond the range by more than the rounding
    // is certain to be refused.
    const long double v = *number;
    const long double low = c.isUnsigned ? 0.0L : static_cast<long double>(c.min);
    const long double high = c.isUnsigned ? static_cast<long double>(c.umax) : static_cast<long double>(c.max);
    // A tolerance of 1 either side: with max 127, "127.6" passes and "128.5" is refused.
    if (v < low - 1 || v > high + 1) return Refused(c, value, "is outside the column's range (" + range + ")");
    return {};
}

std::string CheckNumber(const ColumnType& c, std::string_view value, std::string_view t) {
    const std::optional<double> number = ParseNumber(t);
    if (!number || !std::isfinite(*number)) return Refused(c, value, "is not a number");
    const long double v = *number;
    if (c.isUnsigned && v < 0) return Refused(c, value, "is negative; the column takes no sign");
    switch (c.kind) {
        case ColumnType::Kind::Scaled: {
            // Compares the stored integer |v|*10^scale with max+1, or with -(min+1)+1 when
            // negative: with scale 2 and max 32767, 327.68 passes and 327.69 is refused.
            const long double stored = std::fabs(v) * std::pow(10.0L, c.scale);
            const long double limit = static_cast<long double>(v < 0 ? -(c.min + 1) : c.max) + 1;
            if (stored > limit) return Refused(c, value, "is too large for the column");
            return {};
        }
        case ColumnType::Kind::Decimal:
            // With digits 3, 999.9 passes and 1000 is refused.
            if (std::fabs(v) >= std::pow(10.0L, c.digits))
                return Refused(c, value,
                               "has more than " + std::to_string(c.digits) + " digits before the decimal point");
            return {};
        default:
            // Float and any other kind are bounded only by maxMagnitude.
            if (std::fabs(v) > c.maxMagnitude) return Refused(c, value, "is too large for the column");
            return {};
    }
}

// The whole of t must match `word`, ignoring case; `word` must be upper case. "today" matches
// TODAY, but "todays" does not.
bool IsWord(std::string_view t, const char* word) {
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i)
        if (i >= t.size() || std::toupper(static_cast<unsigned char>(t[i])) != word[i]) return false;
    return i == t.size();
}

std::string CheckDate(const ColumnType& c, std::string_view value, std::string_view t) {
    if (t.empty()) return Refused(c, value, "is no date or time");
    // T and t do not count as letters, so "2026-12-13T10:00" passes.
    bool digit = false, letter = false;
    for (char ch : t) {
        digit = digit || std::isdigit(static_cast<unsigned char>(ch));
        letter = letter || (std::isalpha(static_cast<unsigned char>(ch)) && ch != 'T' && ch != 't');
    }
    if (c.wordsAllowed) {
        for (const char* word : {"NOW", "TODAY", "TOMORROW", "YESTERDAY"})
            if (IsWord(t, word)) return {};
        // With words allowed, any letters may appear once a digit is present.
        letter = false;  // month names
    }
    // Needs at least one digit: "13.12.2026" passes, while "13 Dec 2026" is refused unless words
    // are allowed.
    if (!digit || letter) return Refused(c, value, "is no date or time");
    return {};
}

// The number of UTF-8 characters of `s`, nullopt when it is no UTF-8.
std::optional<std::size_t> Utf8Length(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        // The last continuation byte is at i+n, so i+n must be less than the size.
        if (i + n >= s.size()) return std::nullopt;  // cut short
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cont = static_cast<unsigned char>(s[i + k]);
            if ((cont & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are no UTF-8.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        // Steps over the lead byte and its n continuation bytes: C3 A9 gives n = 1, cp = 0xE9 and
        // one character.
        i += n + 1;
    }
    return count;
}

std::string CheckText(const ColumnType& c, std::string_view value) {
    // Blanks beyond the length are dropped by the server without a complaint.
    std::string_view t = value;
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // Byte-length columns skip the UTF-8 test; maxLength 0 means no limit.
    if (c.bytes) {
        if (c.maxLength > 0 && t.size() > c.maxLength)
            return Refused(c, value, "is longer than the column's " + std::to_string(c.maxLength) + " bytes");
        return {};
    }
    const std::optional<std::size_t> length = Utf8Length(t);
    if (!length) return Refused(c, value, "is no UTF-8 text");
    // Trailing blanks are not counted: with maxLength 4, "abcd  " passes and "abcde" is refused.
    if (c.maxLength > 0 && *length > c.maxLength)
        return Refused(c, value, "is longer than the column's " + std::to_string(c.maxLength) + " characters");
    return {};
}

}  // namespace

std::string RefusalOf(const ColumnType& column, std::string_view value) {
    switch (column.kind) {
        case ColumnType::Kind::Any:
            return {};
        case ColumnType::Kind::Integer:
            return CheckInteger(column, value, Trim(value));
        case ColumnType::Kind::Scaled:
        case ColumnType::Kind::Decimal:
        case ColumnType::Kind::Float:
            return CheckNumber(column, value, Trim(value));
        case ColumnType::Kind::Date:
            return CheckDate(column, value, Trim(value));
        case ColumnType::Kind::Text:
            return CheckText(column, value);
    }
    return {};
}

std::string RowRefusal(const std::vector<ColumnType>& columns, const char* const* values, std::size_t count) {
    // Only the first min(columns, count) values are checked; the first refusal in column order is
    // returned.
    for (std::size_t i = 0; i < columns.size() && i < count; ++i) {
        if (values[i] == nullptr) continue;  // NULL: the column's constraints are the server's
        std::string why = RefusalOf(columns[i], values[i]);
        if (!why.empty()) return why;
    }
    return {};
}

}  // namespace tvda
