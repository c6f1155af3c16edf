/*
 * Holds one constant keyword table per rule syntax (Pascal, C++, Basic) and hands each out as a
 * span. Each row pairs a lower-case word with its Kw kind and its flags. A compile-time check
 * rejects any table that is not in strictly increasing word order. findKeyword relies on that
 * order to find a word by binary search.
 */
#include "Keywords.h"

#include <algorithm>

namespace quillon::script {

namespace {

// One-letter aliases keep the rows short; a row with flags 0 is neither reserved nor a type name,
// so outside its grammar position it is read as a name.
constexpr uint8_t R = Keyword::Reserved;
constexpr uint8_t T = Keyword::TypeName;

// Each table is sorted by word (checked below), so a lookup is a binary search.

constexpr Keyword kPascal[] = {
    {"and", Kw::And, R},         {"array", Kw::Array, R},       {"begin", Kw::Begin, R},
    {"break", Kw::Break, R},     {"case", Kw::Case, R},         {"const", Kw::Const, R},
    {"continue", Kw::Continue, R},
    {"div", Kw::Div, R},         {"do", Kw::Do, R},             {"downto", Kw::DownTo, R},
    {"else", Kw::Else, R},       {"end", Kw::End, R},           {"except", Kw::Except, R},
    {"exit", Kw::Exit, R},       {"finally", Kw::Finally, R},   {"for", Kw::For, R},
    {"forward", Kw::Forward, R}, {"function", Kw::Function, R}, {"if", Kw::If, R},
    {"in", Kw::In, R},           {"mod", Kw::Mod, R},           {"nil", Kw::None, 0},
    {"not", Kw::Not, R},         {"of", Kw::Of, R},             {"or", Kw::Or, R},
    {"otherwise", Kw::Otherwise, 0},                            {"out", Kw::Out, 0},
    {"procedure", Kw::Procedure, R},                            {"program", Kw::Program, R},
    {"repeat", Kw::Repeat, R},   {"shl", Kw::Shl, R},           {"shr", Kw::Shr, R},
    {"string", Kw::String, T},   {"then", Kw::Then, R},         {"to", Kw::To, R},
    {"try", Kw::Try, R},         {"type", Kw::Type, R},         {"until", Kw::Until, R},
    {"uses", Kw::Uses, R},       {"var", Kw::Var, R},           {"while", Kw::While, R},
    {"xor", Kw::Xor, R},
};

// Most type names here have kind Kw::None and only the TypeName flag, so they are told apart by
// flag rather than by kind; signed, unsigned and void are the type names with a kind of their own.
constexpr Keyword kCpp[] = {
    {"bool", Kw::None, T},         {"boolean", Kw::None, T},     {"break", Kw::Break, R},
    {"byte", Kw::None, T},         {"cardinal", Kw::None, T},    {"case", Kw::Case, R},
    {"catch", Kw::Catch, R},       {"char", Kw::None, T},        {"const", Kw::Const, R},
    {"continue", Kw::Continue, R}, {"currency", Kw::None, T},    {"default", Kw::Default, R},
    {"do", Kw::Do, R},             {"double", Kw::None, T},      {"else", Kw::Else, R},
    {"extended", Kw::None, T},     {"false", Kw::None, 0},       {"finally", Kw::Finally, R},
    {"float", Kw::None, T},        {"for", Kw::For, R},          {"if", Kw::If, R},
    {"int", Kw::None, T},          {"int64", Kw::None, T},       {"integer", Kw::None, T},
    {"long", Kw::None, T},         {"longint", Kw::None, T},     {"real", Kw::None, T},
    {"return", Kw::Return, R},     {"short", Kw::None, T},       {"signed", Kw::Signed, T},
    {"single", Kw::None, T},       {"smallint", Kw::None, T},    {"string", Kw::None, T},
    {"switch", Kw::Switch, R},     {"tdatetime", Kw::None, T},   {"true", Kw::None, 0},
    {"try", Kw::Try, R},           {"unsigned", Kw::Unsigned, T}, {"variant", Kw::None, T},
    {"void", Kw::Void, T},         {"while", Kw::While, R},      {"word", Kw::None, T},
};

// let, new, set, private and public carry a kind but flags 0, so they act as keywords only where
// the grammar asks for them; in, is, nothing, null, true and false have neither a kind nor flags.
constexpr Keyword kBasic[] = {
    {"and", Kw::And, R},           {"andalso", Kw::AndAlso, R},  {"as", Kw::As, R},
    {"boolean", Kw::None, T},      {"byref", Kw::ByRef, R},      {"byval", Kw::ByVal, R},
    {"call", Kw::Call, R},         {"case", Kw::Case, R},        {"catch", Kw::Catch, R},
    {"const", Kw::Const, R},       {"continue", Kw::Continue, R}, {"date", Kw::None, T},
    {"dim", Kw::Dim, R},           {"do", Kw::Do, R},            {"double", Kw::None, T},
    {"each", Kw::Each, R},         {"else", Kw::Else, R},        {"elseif", Kw::ElseIf, R},
    {"end", Kw::End, R},           {"exit", Kw::Exit, R},        {"false", Kw::None, 0},
    {"finally", Kw::Finally, R},   {"for", Kw::For, R},          {"function", Kw::Function, R},
    {"if", Kw::If, R},             {"in", Kw::None, 0},          {"integer", Kw::None, T},
    {"is", Kw::None, 0},           {"let", Kw::Let, 0},          {"long", Kw::None, T},
    {"loop", Kw::Loop, R},         {"mod", Kw::Mod, R},          {"new", Kw::New, 0},
    {"next", Kw::Next, R},         {"not", Kw::Not, R},          {"nothing", Kw::None, 0},
    {"null", Kw::None, 0},         {"optional", Kw::Optional, R}, {"or", Kw::Or, R},
    {"orelse", Kw::OrElse, R},     {"private", Kw::Private, 0},  {"public", Kw::Public, 0},
    {"rem", Kw::Rem, R},           {"return", Kw::Return, R},    {"select", Kw::Select, R},
    {"set", Kw::Set, 0},           {"step", Kw::Step, R},        {"string", Kw::None, T},
    {"sub", Kw::Sub, R},           {"then", Kw::Then, R},        {"to", Kw::To, R},
    {"true", Kw::None, 0},         {"try", Kw::Try, R},          {"until", Kw::Until, R},
    {"variant", Kw::None, T},      {"wend", Kw::Wend, R},        {"while", Kw::While, R},
    {"xor", Kw::Xor, R},
};

// Requires each word to be strictly greater than the one before, so a duplicate fails as well as a
// misplaced row; string_view compares byte by byte, the same order lower_bound uses in
// findKeyword.
constexpr bool sorted(std::span<const Keyword> table) {
    for (size_t i = 1; i < table.size(); ++i)
        if (!(table[i - 1].word < table[i].word)) return false;
    return true;
}
// Checked at compile time: a row out of order stops the build instead of making lookups miss the
// words after it.
static_assert(sorted(kPascal) && sorted(kCpp) && sorted(kBasic), "keyword tables must be sorted by word");

}  // namespace

// The spans view the static tables, so they stay valid for the whole run.
std::span<const Keyword> pascalKeywords() { return kPascal; }
std::span<const Keyword> cppKeywords() { return kCpp; }
std::span<const Keyword> basicKeywords() { return kBasic; }

// lower_bound finds the first row whose word is not less than the argument, and the equality test
// tells a hit from a neighbour: "dow" in the Pascal table lands on "downto" and yields null. The
// word must already be lower case, since "Begin" sorts before every entry and matches none.
const Keyword* findKeyword(std::span<const Keyword> table, std::string_view lowerWord) {
    auto it = std::lower_bound(table.begin(), table.end(), lowerWord,
                               [](const Keyword& k, std::string_view w) { return k.word < w; });
    // The end check covers words that sort after the last row, such as "zzz".
    return it != table.end() && it->word == lowerWord ? &*it : nullptr;
}

}  // namespace quillon::script
