// The keywords of the three rule syntaxes, one table per syntax (the way Lua keeps its
// reserved words in one list). A lexer gives every word its syntax's table lists that
// keyword's kind (Token::kw), so parsers compare kinds instead of texts; the rule
// editor's highlighters show exactly the words of the same tables.
//
// Every syntax is case-insensitive: tables hold lower-case words and are matched against a
// word's lower-case form.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quillon::script {

// Every keyword any syntax knows; a syntax's table says which of them are its own.
enum class Kw : uint8_t {
    None,  // not a keyword, or a word the editor shows as one that the parser takes as a name
    And, AndAlso, Array, As, Begin, Break, ByRef, ByVal, Call, Case, Catch, Const, Continue,
    Default, Dim, Div, Do, DownTo, Each, Else, ElseIf, End, Except, Exit, Finally, For, Forward,
    Function, If, In, Let, Loop, Mod, New, Next, Not, Of, Optional, Or, OrElse, Otherwise, Out,
    Private, Procedure, Program, Public, Rem, Repeat, Return, Select, Set, Shl, Shr, Signed,
    Step, String, Sub, Switch, Then, To, Try, Type, Unsigned, Until, Uses, Var, Void, Wend,
    While, Xor,
};

struct Keyword {
    enum Flag : uint8_t {
        // Never a name. A word without this flag is a keyword only where the grammar asks
        // for it and a name everywhere else (Pascal `out`, Basic `Set`, type names).
        Reserved = 1,
        // A built-in type name (C++ tells declarations from statements by it).
        TypeName = 2,
    };
    std::string_view word;  // lower case
    Kw kind;
    uint8_t flags;
};

std::span<const Keyword> pascalKeywords();
std::span<const Keyword> cppKeywords();
std::span<const Keyword> basicKeywords();

// The entry of `table` for a word in lower case, or null.
const Keyword* findKeyword(std::span<const Keyword> table, std::string_view lowerWord);

}  // namespace quillon::script
