// Tokens of the C++ syntax: comments // /* */, strings "a\"b\n" with escapes, one-character
// strings 'x', hexadecimal 0xFF.
#include "Scanner.h"

namespace quillon::script {

namespace {

// An escape sequence after the backslash.
char escape(Scanner& sc, ast::Pos p) {
    // A backslash at the very end of input is reported as an unterminated string, at the string's
    // start position p.
    if (sc.atEnd()) Scanner::fail("Unterminated string", p);
    char c = sc.next();
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return '\0';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'v': return '\v';
    case 'x': {
        int v = 0, n = 0;
        // At most two hex digits are read, so "\x41B" yields 'A' and then 'B'. A letter digit is
        // lowercased by | 0x20 before 'a' is subtracted: 'F' (0x46) becomes 'f', giving 15.
        while (n < 2 && Scanner::isHex(sc.peek())) {
            char h = sc.next();
            v = v * 16 + (Scanner::isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
            ++n;
        }
        if (!n) Scanner::fail("Invalid escape sequence", p);
        return char(v);
    }
    case '\\':
    case '"':
    case '\'':
    case '?': return c;
    default: Scanner::fail(std::string("Invalid escape sequence '\\") + c + "'", p);
    }
}

}  // namespace

std::vector<Token> lexCpp(std::string_view src) {
    Scanner sc(src);
    std::vector<Token> out;
    while (!sc.atEnd()) {
        char c = sc.peek();
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') { sc.next(); continue; }
        ast::Pos p = sc.pos();
        // The newline that ends a line comment is not consumed here; the whitespace rule skips it
        // on the next pass.
        if (c == '/' && sc.peek(1) == '/') {
            while (!sc.atEnd() && sc.peek() != '\n') sc.next();
            continue;
        }
        if (c == '/' && sc.peek(1) == '*') {
            sc.next(); sc.next();
            while (!sc.atEnd() && !(sc.peek() == '*' && sc.peek(1) == '/')) sc.next();
            if (sc.atEnd()) Scanner::fail("Unterminated comment", p);
            sc.next(); sc.next();
            continue;
        }
        // Both quote kinds give a Str token of any length. Only the opening quote closes it, so
        // 'a"b' holds a double quote. A raw line break inside is an error.
        if (c == '"' || c == '\'') {
            char q = sc.next();
            Token t{Tok::Str, {}, {}, {}, p};
            while (true) {
                if (sc.atEnd() || sc.peek() == '\n' || sc.peek() == '\r') Scanner::fail("Unterminated string", p);
                char ch = sc.next();
                if (ch == q) break;
                // Escapes are decoded here, so "a\"b" stores the three characters a"b.
                t.text += ch == '\\' ? escape(sc, p) : ch;
            }
            Scanner::checkString(t);
            out.push_back(std::move(t));
            continue;
        }
        if (Scanner::isIdentStart(c)) { out.push_back(classifyWord(sc.ident(), cppKeywords())); continue; }
        // This must precede the decimal test below, which would otherwise take the leading 0. The
        // 0x prefix is consumed first, so hexNumber starts at the digits.
        if (c == '0' && (sc.peek(1) == 'x' || sc.peek(1) == 'X')) {
            sc.next(); sc.next();
            out.push_back(sc.hexNumber(p));
            continue;
        }
        // A leading dot counts as a number only when a digit follows, as in .5; a lone dot falls
        // through to punctuation.
        if (Scanner::isDigit(c) || (c == '.' && Scanner::isDigit(sc.peek(1)))) { out.push_back(sc.number()); continue; }
        if (sc.punct(out, {"<<=", ">>=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "<<",
                           ">>", "{", "}", "(", ")", "[", "]", ",", ";", ":", "?", "!", "~", "+", "-", "*", "/", "%", "=",
                           "<", ">", "&", "|", "^", "."}))
            continue;
        Scanner::fail(Scanner::describe(c), p);
    }
    // The End token is appended even for empty input, so the parser always finds a terminator.
    out.push_back(Token{Tok::End, {}, {}, {}, sc.pos()});
    return out;
}

}  // namespace quillon::script
