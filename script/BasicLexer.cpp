// Tokens of the Basic syntax: line ends are tokens (as is ':', which joins statements),
// comments ' and REM, "say ""hi""" strings, &HFF hexadecimal, `_` continues a line.
#include "Scanner.h"

namespace quillon::script {

// Scans the source in one pass, dropping blanks and comments and folding each run of statement
// ends into a single Newline token; the list always ends with a Newline followed by End.
std::vector<Token> lexBasic(std::string_view src) {
    Scanner sc(src);
    std::vector<Token> out;
    // Merges consecutive separators, and a real line end among them sets the text to "\n": "a : \n
    // b" yields one Newline whose text is "\n", the form the parser's atLineEnd looks for.
    auto newline = [&](ast::Pos p, const char* text) {
        if (!out.empty() && out.back().kind == Tok::Newline) {
            if (text[0] == '\n') out.back().text = "\n";  // a real line end wins over ':'
            return;
        }
        out.push_back(Token{Tok::Newline, text, {}, {}, p});
    };
    while (!sc.atEnd()) {
        char c = sc.peek();
        ast::Pos p = sc.pos();
        // '\r' is skipped as a blank, so a CRLF line ends at its '\n'.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') { sc.next(); continue; }
        if (c == '\n') { sc.next(); newline(p, "\n"); continue; }
        if (c == ':') { sc.next(); newline(p, ":"); continue; }
        if (c == '\'') {
            while (!sc.atEnd() && sc.peek() != '\n') sc.next();
            continue;
        }
        if (c == '_' && !Scanner::isIdentChar(sc.peek(1))) {
            // line continuation: `_` then only blanks up to the line end
            size_t k = 1;
            while (sc.peek(k) == ' ' || sc.peek(k) == '\t' || sc.peek(k) == '\r') ++k;
            if (sc.peek(k) == '\n' || sc.peek(k) == '\0') {
                // Consumes the `_`, the blanks and the line break itself (k + 1 characters): for
                // "_ \n", k is 2 and three characters go, so no Newline token is made and the
                // statement continues on the next line.
                for (size_t i = 0; i <= k && !sc.atEnd(); ++i) sc.next();
                continue;
            }
        }
        if (c == '"') {
            sc.next();
            Token t{Tok::Str, {}, {}, {}, p};
            while (true) {
                // A string must close on the line where it opens.
                if (sc.atEnd() || sc.peek() == '\n' || sc.peek() == '\r') Scanner::fail("Unterminated string", p);
                char ch = sc.next();
                if (ch == '"') {
                    if (sc.peek() == '"') { sc.next(); t.text += '"'; continue; }
                    break;
                }
                t.text += ch;
            }
            Scanner::checkString(t);
            out.push_back(std::move(t));
            continue;
        }
        if (Scanner::isIdentStart(c)) {
            Token t = classifyWord(sc.ident(), basicKeywords());
            // REM, like the apostrophe, comments out the rest of the line.
            if (t.kw == Kw::Rem) {
                while (!sc.atEnd() && sc.peek() != '\n') sc.next();
                continue;
            }
            out.push_back(std::move(t));
            continue;
        }
        // "&H" starts a hex number only when a hex digit follows; otherwise '&' goes to the
        // punctuation rules as concatenation or "&=".
        if (c == '&' && (sc.peek(1) == 'H' || sc.peek(1) == 'h') && Scanner::isHex(sc.peek(2))) {
            sc.next(); sc.next();
            out.push_back(sc.hexNumber(p));
            continue;
        }
        // A number may start with '.' only when a digit follows; otherwise the '.' is read as
        // punctuation.
        if (Scanner::isDigit(c) || (c == '.' && Scanner::isDigit(sc.peek(1)))) { out.push_back(sc.number()); continue; }
        if (sc.punct(out, {"<>", "<=", ">=", "+=", "-=", "*=", "/=", "&=", "=", "<", ">", "+", "-", "*", "/", "\\", "^", "&",
                           "(", ")", "[", "]", ",", ".", ";"}))
            continue;
        Scanner::fail(Scanner::describe(c), p);
    }
    newline(sc.pos(), "\n");
    out.push_back(Token{Tok::End, {}, {}, {}, sc.pos()});
    return out;
}

}  // namespace quillon::script
