// Tokens shared by the three lexers, and the compile error that lexers, parsers and the
// compiler throw at the first fault they find.
#pragma once

#include <string>
#include <vector>

#include "Ast.h"
#include "Keywords.h"

namespace quillon::script {

enum class Tok { Ident, Int, Float, Str, Punct, Newline, End };

struct Token {
    Tok kind;
    std::string text;   // identifier as written, punctuation, or a string's value
    std::string lower;  // identifier in lower case
    Value value;        // number literals
    ast::Pos pos;
    // A word stays Tok::Ident; when its syntax's keyword table lists it, `kw` names the
    // keyword and `kwFlags` holds the table's flags (Keyword::Reserved, TypeName).
    Kw kw = Kw::None;
    uint8_t kwFlags = 0;

    bool isReserved() const { return kwFlags & Keyword::Reserved; }
};

// A word as the lexer of the syntax whose keyword table is `table` hands it on.
inline Token classifyWord(Token t, std::span<const Keyword> table) {
    if (const Keyword* k = findKeyword(table, t.lower)) {
        t.kw = k->kind;
        t.kwFlags = k->flags;
    }
    return t;
}

struct CompileError {
    std::string text;
    ast::Pos pos;
};

// One lexer per syntax; each returns the tokens ending with Tok::End, or throws CompileError.
std::vector<Token> lexPascal(std::string_view src);
std::vector<Token> lexCpp(std::string_view src);
std::vector<Token> lexBasic(std::string_view src);

}  // namespace quillon::script
