/*
 * Converts script values between kinds, builds their heap strings and arrays, and formats and
 * parses numbers and dates. A string either sits inline in the value or lives in a counted StrRep
 * block that holds its length and a trailing zero. Arrays share an ArrRep and are copied only when
 * one holder is about to change it. Dates are day counts since 1899-12-30 with the time of day as
 * the fraction. encodeDate, decodeDate and decodeTime go through a 1970-based civil-day
 * conversion, and formatDateTime and parseDateTime are built on them.
 */
#include "Value.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string_view>

namespace quillon::script {

// Checked only at compile time: it fixes sso_ at byte 1, inl_ at byte 2 and u_ at byte 8, the
// layout that the 14-byte inline limit in concat depends on.
void Value::checkLayout() {
    static_assert(offsetof(Value, sso_) == 1 && offsetof(Value, inl_) == 2 && offsetof(Value, u_) == 8,
                  "the inline text needs 14 contiguous bytes after the type");
}

// One allocation holds the header, the n bytes and a terminating zero, so data() can also be read
// as a C string. The block starts with one reference, and an oversized length throws before any
// memory is taken.
StrRep* StrRep::make(const char* p, size_t n) {
    if (n > kMaxStringBytes) throw RuntimeError("String too long (" + std::to_string(n) + " bytes)");
    auto* r = static_cast<StrRep*>(std::malloc(sizeof(StrRep) + n + 1));
    if (!r) throw std::bad_alloc();
    r->refs = 1;
    r->pad = 0;
    r->len = n;
    if (n) std::memcpy(r->data(), p, n);
    r->data()[n] = 0;
    return r;
}

Value Value::concat(std::string_view a, std::string_view b) {
    if (a.size() + b.size() > kMaxStringBytes)
        throw RuntimeError("String too long (" + std::to_string(a.size() + b.size()) + " bytes)");
    // Short results are built on the stack and handed to the string_view constructor. For example,
    // "abc" + "defg" gives 7 bytes in buf.
    if (a.size() + b.size() <= 14) {
        char buf[14];
        if (!a.empty()) std::memcpy(buf, a.data(), a.size());
        if (!b.empty()) std::memcpy(buf + a.size(), b.data(), b.size());
        return Value(std::string_view(buf, a.size() + b.size()));
    }
    // Longer results are written straight into a StrRep laid out as in StrRep::make, which avoids
    // building a temporary joined string first.
    Value v;
    auto* r = static_cast<StrRep*>(std::malloc(sizeof(StrRep) + a.size() + b.size() + 1));
    if (!r) throw std::bad_alloc();
    r->refs = 1;
    r->pad = 0;
    r->len = a.size() + b.size();
    if (!a.empty()) std::memcpy(r->data(), a.data(), a.size());
    if (!b.empty()) std::memcpy(r->data() + a.size(), b.data(), b.size());
    r->data()[r->len] = 0;
    v.u_.s = r;
    v.t_ = Type::String;
    return v;
}

Value Value::array(int64_t low, size_t count) {
    // The count is checked before anything is allocated, so an oversized request leaves no ArrRep
    // behind.
    if (count > kMaxArrayItems) throw RuntimeError("Array too large (" + std::to_string(count) + " elements)");
    Value v;
    v.u_.a = new ArrRep;
    v.t_ = Type::Array;
    v.u_.a->low = low;
    v.u_.a->items.resize(count);
    return v;
}

Value Value::arrayOf(std::vector<Value> items, int64_t low) {
    Value v;
    v.u_.a = new ArrRep;
    v.t_ = Type::Array;
    v.u_.a->low = low;
    v.u_.a->items = std::move(items);
    return v;
}

// Copy-on-write: when the rep is shared, this value takes a private copy of low and the items and
// drops its reference to the shared rep. Callers must come through here before writing to an
// array.
ArrRep& Value::mutableArray() {
    if (u_.a->refs > 1) {
        auto* copy = new ArrRep;
        copy->low = u_.a->low;
        copy->items = u_.a->items;
        --u_.a->refs;
        u_.a = copy;
    }
    return *u_.a;
}

namespace {

// The text is cut at 200 bytes with "..." added, so an error about a huge string stays short.
std::string quoted(std::string_view s) {
    std::string t = "'";
    t.append(s.substr(0, 200));
    if (s.size() > 200) t += "...";
    return t + "'";
}

[[noreturn]] void notNumber(std::string_view s) {
    throw RuntimeError(quoted(s) + " is not a valid number");
}

}  // namespace

std::string Value::toString() const {
    switch (t_) {
    case Type::Empty:
    case Type::Null: return {};
    case Type::Boolean: return u_.b ? "True" : "False";
    case Type::Integer: return std::to_string(u_.i);
    case Type::Double: return formatDouble(u_.d);
    case Type::DateTime: return formatDateTime(u_.d);
    case Type::String: return std::string(rawString());
    case Type::Array: throw RuntimeError("Type mismatch: an array has no text");
    case Type::Ref: return u_.r->toString();
    }
    return {};
}

Value Value::toNumber() const {
    switch (t_) {
    // Empty counts as integer 0 and Null stays Null. A DateTime becomes a plain Double with the
    // same serial, and a string goes through parseNumber and throws when it is not a number.
    case Type::Empty: return Value(int64_t(0));
    case Type::Null: return *this;
    case Type::Boolean: return Value(int64_t(u_.b ? 1 : 0));
    case Type::Integer:
    case Type::Double: return *this;
    case Type::DateTime: return Value(u_.d);
    case Type::String: {
        Value v;
        if (!parseNumber(rawString(), v)) notNumber(rawString());
        return v;
    }
    case Type::Array: throw RuntimeError("Type mismatch: an array is not a number");
    case Type::Ref: return u_.r->toNumber();
    }
    return {};
}

static int64_t doubleToInt(double d) {
    // The test is written as a negation so that NaN, which fails both comparisons, throws as well.
    // The upper bound is 2^63 and is excluded.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
        throw RuntimeError("Integer overflow: " + formatDouble(d));
    return int64_t(std::nearbyint(d));  // round half to even, like variant conversion
}

// Every kind but Integer and Null goes through toNumber first. For example, "2.5" becomes Double
// 2.5 and then 2, while "3.5" becomes 4.
int64_t Value::toInt() const {
    switch (t_) {
    case Type::Integer: return u_.i;
    case Type::Null: throw RuntimeError("Null cannot be converted to a number");
    default: {
        Value n = toNumber();
        return n.isInt() ? n.u_.i : doubleToInt(n.u_.d);
    }
    }
}

double Value::toDouble() const {
    switch (t_) {
    case Type::Double:
    case Type::DateTime: return u_.d;
    case Type::Integer: return double(u_.i);
    case Type::Null: throw RuntimeError("Null cannot be converted to a number");
    default: {
        Value n = toNumber();
        return n.isInt() ? double(n.u_.i) : n.u_.d;
    }
    }
}

bool Value::toBool() const {
    switch (t_) {
    case Type::Boolean: return u_.b;
    case Type::Empty: return false;
    case Type::Null: throw RuntimeError("Null cannot be converted to a Boolean");
    case Type::Integer: return u_.i != 0;
    case Type::Double:
    case Type::DateTime: return u_.d != 0;
    // "TRUE" and "false" match in any case. Any other text must parse as a number, so "0" gives
    // false and "0.5" gives true, while "yes" or "" throws.
    case Type::String: {
        std::string_view s = rawString();
        auto eq = [&](const char* w) {
            size_t n = std::strlen(w);
            if (s.size() != n) return false;
            for (size_t i = 0; i < n; ++i)
                if (std::tolower(static_cast<unsigned char>(s[i])) != w[i]) return false;
            return true;
        };
        if (eq("true")) return true;
        if (eq("false")) return false;
        Value v;
        if (parseNumber(s, v)) return v.isInt() ? v.u_.i != 0 : v.u_.d != 0;
        throw RuntimeError(quoted(s) + " is not a valid Boolean value");
    }
    case Type::Array: throw RuntimeError("Type mismatch: an array is not a Boolean");
    case Type::Ref: return u_.r->toBool();
    }
    return false;
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    if (d == 0) return "0";
    char buf[64];
    // A whole number below 10^15 is laid out as its integer's digits (every such integer
    // is a double of its own, so its digits are the shortest that read back): most values
    // a rule saves take this road, without the digit search below.
    if (std::fabs(d) < 1e15 && d == std::trunc(d)) {
        const auto whole = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, whole.ptr);
    }
    // Shortest digits that read back as the same number, then laid out in plain decimal
    // unless the magnitude is very small or very large.
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const char* p = buf;
    const bool neg = *p == '-';
    if (neg) ++p;
    const char* e = std::find(p, static_cast<const char*>(res.ptr), 'e');
    int exp = 0;
    // The exponent text may start with '+', which is skipped here because from_chars does not
    // accept it; a '-' is parsed as part of the number.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exp);
    char digitBuf[32];
    size_t n = 0;
    for (const char* q = p; q < e; ++q)
        if (*q != '.') digitBuf[n++] = *q;
    const std::string_view digits(digitBuf, n);
    std::string out;
    out.reserve(n + 24);
    if (neg) out.push_back('-');
    if (exp < -5 || exp >= 15) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits.substr(1));
        }
        out.push_back('E');
        out.append(std::to_string(exp));
    } else if (exp < 0) {
        out.append("0.");
        out.append(size_t(-exp - 1), '0');
        out.append(digits);
    } else if (size_t(exp) + 1 >= digits.size()) {
        out.append(digits);
        out.append(size_t(exp) + 1 - digits.size(), '0');
    } else {
        out.append(digits.substr(0, size_t(exp) + 1));
        out.push_back('.');
        out.append(digits.substr(size_t(exp) + 1));
    }
    return out;
}

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
static int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // The year is counted from March so that the leap day falls at the end. An era is 400 years,
    // or 146097 days. Tracing 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and
    // 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    // This is the inverse of daysFromCivil: it shifts to the same March-based era count and then
    // moves January and February back into the next calendar year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

static constexpr int64_t kUnixDay = 25569;  // 1970-01-01 as a day count since 1899-12-30

// Only years 1 to 9999 are accepted, and the day must fit its month under the Gregorian leap rule,
// so 2024-02-29 passes and 2023-02-29 fails. On failure ok is false and the result is 0. On
// success 1970-01-01 gives 25569.
double encodeDate(int64_t y, int64_t m, int64_t d, bool& ok) {
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    ok = y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1;
    if (!ok) return 0;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int md = mdays[m - 1] + (m == 2 && leap ? 1 : 0);
    ok = d <= md;
    if (!ok) return 0;
    return double(daysFromCivil(y, m, d) + kUnixDay);
}

// Splits a DateTime into whole days and milliseconds of the day; for values before the
// epoch the fraction still counts forward from midnight.
static void split(double dt, int64_t& day, int64_t& ms) {
    // Non-finite serials and serials beyond 3e6 in size become day 0 and ms 0, which decodes as
    // 1899-12-30 00:00:00.
    if (!std::isfinite(dt) || std::fabs(dt) > 3e6) { day = 0; ms = 0; return; }
    double whole = std::trunc(dt);
    day = int64_t(whole);
    ms = std::llround(std::fabs(dt - whole) * 86400000.0);
    // Rounding can reach a full day, for example a fraction of 0.9999999999. That carries one day
    // away from zero.
    if (ms >= 86400000) { ms -= 86400000; day += dt < 0 ? -1 : 1; }
}

void decodeDate(double dt, int64_t& y, int64_t& m, int64_t& d) {
    int64_t day, ms;
    split(dt, day, ms);
    civilFromDays(day - kUnixDay, y, m, d);
}

void decodeTime(double dt, int64_t& h, int64_t& n, int64_t& s, int64_t& ms) {
    int64_t day, t;
    split(dt, day, t);
    // For example, t = 45296789 gives 12:34:56.789.
    h = t / 3600000;
    n = t / 60000 % 60;
    s = t / 1000 % 60;
    ms = t % 1000;
}

std::string formatDateTime(double dt) {
    int64_t y, m, d, h, n, s, ms;
    decodeDate(dt, y, m, d);
    decodeTime(dt, h, n, s, ms);
    char buf[64];
    // Milliseconds are printed only when they are not zero.
    if (ms)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld.%03lld", (long long)y,
                      (long long)m, (long long)d, (long long)h, (long long)n, (long long)s, (long long)ms);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)y,
                      (long long)m, (long long)d, (long long)h, (long long)n, (long long)s);
    return buf;
}

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool parseNumber(std::string_view t, Value& out) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    if (t.empty()) return false;
    bool neg = false;
    std::string_view body = t;
    if (body[0] == '+' || body[0] == '-') { neg = body[0] == '-'; body.remove_prefix(1); }
    if (body.empty()) return false;
    // Hexadecimal: $FF, 0xFF.
    std::string_view hex;
    // "$FF" and "0xFF" are both hex, with up to 16 digits. The value wraps into int64, so
    // $FFFFFFFFFFFFFFFF gives -1. "$" alone fails, while "0x" alone falls through to the decimal
    // check, where 'x' rejects it.
    if (body[0] == '$') hex = body.substr(1);
    else if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) hex = body.substr(2);
    if (!hex.empty() || body[0] == '$') {
        if (hex.empty() || hex.size() > 16) return false;
        uint64_t u = 0;
        auto r = std::from_chars(hex.data(), hex.data() + hex.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return false;
        int64_t v = int64_t(u);
        out = Value(neg ? int64_t(0 - u) : v);
        return true;
    }
    // Only digits, '.', 'e', 'E', '+' and '-' can get past this loop. Any of the non-digits sends
    // the text to the floating-point parse, and from_chars must then consume all of it, so "1.2.3"
    // fails.
    bool integral = true;
    for (char c : body) {
        if (c >= '0' && c <= '9') continue;
        if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') { integral = false; continue; }
        return false;
    }
    if (body[0] == '.' && body.size() == 1) return false;
    if (integral) {
        uint64_t u = 0;
        auto r = std::from_chars(body.data(), body.data() + body.size(), u, 10);
        if (r.ec == std::errc() && r.ptr == body.data() + body.size() &&
            u <= (neg ? uint64_t(1) << 63 : uint64_t(INT64_MAX))) {
            out = Value(neg ? int64_t(0 - u) : int64_t(u));
            return true;
        }
    }
    double d = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
    if (r.ptr != body.data() + body.size()) return false;
    // An out-of-range result is accepted rather than refused, while any other from_chars error
    // refuses the text.
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return false;
    out = Value(neg ? -d : d);
    return true;
}

bool parseDateTime(std::string_view t, double& out) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    size_t i = 0;
    // Reads at most maxDigits digits and fails only when there are none, so "2024-1-5" is
    // accepted.
    auto num = [&](int maxDigits, int64_t& v) {
        size_t start = i;
        v = 0;
        while (i < t.size() && i - start < size_t(maxDigits) && t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i++] - '0');
        return i > start;
    };
    auto lit = [&](char c) {
        if (i < t.size() && t[i] == c) { ++i; return true; }
        return false;
    };
    int64_t y, m, d, h = 0, n = 0, s = 0, ms = 0;
    if (!(num(4, y) && lit('-') && num(2, m) && lit('-') && num(2, d))) return false;
    bool ok;
    double date = encodeDate(y, m, d, ok);
    if (!ok) return false;
    if (i < t.size()) {
        // Either ' ' or 'T' separates the date from the time, and extra spaces may follow. Hours
        // and minutes are required, and seconds and fractions are optional.
        if (!(lit(' ') || lit('T'))) return false;
        while (lit(' ')) {}
        if (!(num(2, h) && lit(':') && num(2, n))) return false;
        if (lit(':')) {
            if (!num(2, s)) return false;
            if (lit('.')) {
                size_t start = i;
                if (!num(3, ms)) return false;
                // A fraction of one or two digits is scaled to milliseconds, so ".5" gives 500 and
                // ".05" gives 50. A fourth digit is left unread and then fails the end check.
                for (size_t k = i - start; k < 3; ++k) ms *= 10;
            }
        }
        if (i != t.size() || h > 23 || n > 59 || s > 59) return false;
    }
    double time = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    // For dates before the epoch the time is subtracted, to match split, which counts the fraction
    // forward from midnight whatever the sign.
    out = date >= 0 ? date + time : date - time;
    return true;
}

}  // namespace quillon::script
