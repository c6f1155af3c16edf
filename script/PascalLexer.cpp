// Tokens of the Pascal syntax: comments // { } (* *), strings 'it''s' joined with
// character codes #13 #$0A, hexadecimal $FF.
#include "Scanner.h"

namespace quillon::script {

// Turns the source into tokens, always ending with one End token, and reports each error through
// Scanner::fail with the position where the offending token started. Whitespace and the three
// comment forms produce no tokens.
std::vector<Token> lexPascal(std::string_view src) {
    Scanner sc(src);
    std::vector<Token> out;
    while (true) {
        char c = sc.peek();
        if (sc.atEnd()) break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') { sc.next(); continue; }
        ast::Pos p = sc.pos();
        // A line comment stops before the newline, which the next pass skips as whitespace.
        if (c == '/' && sc.peek(1) == '/') {
            while (!sc.atEnd() && sc.peek() != '\n') sc.next();
            continue;
        }
        // Braces do not nest: the first '}' ends the comment. An open brace with no closer reports
        // an error at the brace.
        if (c == '{') {
            while (!sc.atEnd() && sc.peek() != '}') sc.next();
            if (sc.atEnd()) Scanner::fail("Unterminated comment", p);
            sc.next();
            continue;
        }
        // Both characters of "(*" are consumed before searching, so "(*)" does not close itself.
        // The first "*)" ends the comment, and both of its characters are skipped.
        if (c == '(' && sc.peek(1) == '*') {
            sc.next(); sc.next();
            while (!sc.atEnd() && !(sc.peek() == '*' && sc.peek(1) == ')')) sc.next();
            if (sc.atEnd()) Scanner::fail("Unterminated comment", p);
            sc.next(); sc.next();
            continue;
        }
        if (c == '\'' || c == '#') {
            // A string is a run of quoted pieces and character codes.
            Token t{Tok::Str, {}, {}, {}, p};
            // Adjacent pieces with no space between them join into one token: 'a'#13'b' yields a,
            // a carriage return, then b. A space ends the string.
            while (sc.peek() == '\'' || sc.peek() == '#') {
                if (sc.peek() == '\'') {
                    ast::Pos qp = sc.pos();
                    sc.next();
                    while (true) {
                        // A quoted piece may not cross a line break. The error points at the quote
                        // that opened this piece, not at the start of the whole string.
                        if (sc.atEnd() || sc.peek() == '\n' || sc.peek() == '\r') Scanner::fail("Unterminated string", qp);
                        char ch = sc.next();
                        if (ch == '\'') {
                            // A doubled quote inside a piece stands for one quote ('it''s' gives
                            // it's). A lone quote closes the piece, so '' adds nothing.
                            if (sc.peek() == '\'') { sc.next(); t.text += '\''; continue; }
                            break;
                        }
                        t.text += ch;
                    }
                } else {
                    ast::Pos hp = sc.pos();
                    sc.next();
                    uint64_t code = 0;
                    bool any = false;
                    if (sc.peek() == '$') {
                        sc.next();
                        // Reading stops once the value passes 255, so a long digit run cannot
                        // overflow. #$100 reads 1, 16, 256, then stops and is rejected below.
                        while (Scanner::isHex(sc.peek()) && code < 256) {
                            char h = sc.next();
                            // OR-ing with 0x20 lowercases A to F, so both cases map to 10 through
                            // 15.
                            code = code * 16 + uint64_t(Scanner::isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
                            any = true;
                        }
                    } else {
                        while (Scanner::isDigit(sc.peek()) && code < 256) { code = code * 10 + uint64_t(sc.next() - '0'); any = true; }
                    }
                    // A bare # or #$ with no digit fails, and so does any code above 255, such as
                    // #300.
                    if (!any || code > 255) Scanner::fail("Invalid character code", hp);
                    t.text += char(code);
                }
            }
            Scanner::checkString(t);
            out.push_back(std::move(t));
            continue;
        }
        // A word becomes a keyword or an identifier according to the Pascal keyword list.
        if (Scanner::isIdentStart(c)) { out.push_back(classifyWord(sc.ident(), pascalKeywords())); continue; }
        if (Scanner::isDigit(c)) { out.push_back(sc.number()); continue; }
        // The '$' is consumed here, so hexNumber starts at the first digit but reports errors at
        // the '$'. A '#$' never reaches this branch because '#' is taken above.
        if (c == '$') { sc.next(); out.push_back(sc.hexNumber(p)); continue; }
        if (sc.punct(out, {":=", "<=", ">=", "<>", "..", "+=", "-=", "*=", "/=", "(", ")", "[", "]", ",", ";", ":", ".", "+", "-",
                           "*", "/", "=", "<", ">", "^", "@"}))
            continue;
        // Any character left over is an error.
        Scanner::fail(Scanner::describe(c), p);
    }
    // The End token takes the position after the last character. ParserBase's advance and ahead
    // stop on this last token and never go past it.
    out.push_back(Token{Tok::End, {}, {}, {}, sc.pos()});
    return out;
}

}  // namespace quillon::script
