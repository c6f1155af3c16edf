/*
 * Styles Basic rule text for QScintilla. styleText widens the range it is asked to style back to
 * the start of that range's first line. StyleLines then gives every byte a style by scanning for
 * comments, strings, numbers and words. styleText passes the result back as runs of equal style.
 * No state is kept between calls, because every construct the scanner knows ends at a line break.
 */
#include "BasicHighlighter.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QFont>

#include "Keywords.h"

namespace quillon {

namespace {

// Bytes of 0x80 and above count as letters, so the bytes of a non-ASCII character stay inside the
// word they belong to.
bool IsWordStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Used only for &H literals, after the "&H" has been matched.
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

BasicHighlighter::BasicHighlighter(QObject* parent) : QsciLexerCustom(parent) {}

QString BasicHighlighter::description(int style) const {
    switch (style) {
        case Default: return QStringLiteral("Default");
        case Comment: return QStringLiteral("Comment");
        case Keyword: return QStringLiteral("Keyword");
        case String: return QStringLiteral("String");
        case Number: return QStringLiteral("Number");
        default: return QString();
    }
}

QColor BasicHighlighter::defaultColor(int style) const {
    switch (style) {
        case Comment: return QColor(0, 127, 0);
        case Keyword: return QColor(0, 0, 127);
        case String: return QColor(127, 0, 127);
        case Number: return QColor(0, 127, 127);
        default: return QColor(0, 0, 0);
    }
}

QFont BasicHighlighter::defaultFont(int style) const {
    QFont font = QsciLexerCustom::defaultFont(style);
    if (style == Keyword) font.setBold(true);
    if (style == Comment) font.setItalic(true);
    return font;
}

// This is the set QScintilla uses for word boundaries. StyleLines ignores it and uses IsWordStart
// and IsWordChar.
const char* BasicHighlighter::wordCharacters() const {
    return "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

QByteArray BasicHighlighter::StyleLines(const QByteArray& text) {
    // Every byte starts as Default, and only recognised constructs overwrite it. Operators, blanks
    // and line breaks stay Default.
    QByteArray styles(text.size(), char(Default));
    const qsizetype n = text.size();
    auto fill = [&styles](qsizetype from, qsizetype to, Style style) {
        for (qsizetype k = from; k < to; ++k) styles[k] = char(style);
    };
    auto lineEnd = [&text, n](qsizetype from) {
        while (from < n && text[from] != '\n' && text[from] != '\r') ++from;
        return from;
    };
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        // An apostrophe comments out everything up to, but not including, the line break.
        if (c == '\'') {
            const qsizetype end = lineEnd(i);
            fill(i, end, Comment);
            i = end;
        } else if (c == '"') {
            // A doubled quote does not close the string, and an unclosed string stops at the line
            // end. Trace "a""b": j reaches the quote at index 2, skips the pair to index 4, then
            // closes at index 5, so all 6 bytes become String.
            qsizetype j = i + 1;
            while (j < n && text[j] != '\n' && text[j] != '\r') {
                if (text[j] == '"') {
                    if (j + 1 < n && text[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            fill(i, j, String);
            i = j;
        } else if (IsDigit(c) || (c == '.' && i + 1 < n && IsDigit(text[i + 1]))) {
            // Digits and dots are taken together, so "1.2.3" is one Number and a leading ".5"
            // counts too.
            qsizetype j = i;
            while (j < n && (IsDigit(text[j]) || text[j] == '.')) ++j;
            // The e belongs to the number only if a digit follows, after an optional sign. In
            // "1e+5" all four bytes are Number. In "1e" only the 1 is, and the word scan then
            // takes the e.
            if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                qsizetype k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
                if (k < n && IsDigit(text[k])) {
                    j = k;
                    while (j < n && IsDigit(text[j])) ++j;
                }
            }
            fill(i, j, Number);
            i = j;
        } else if (c == '&' && i + 2 < n && (text[i + 1] == 'h' || text[i + 1] == 'H') && IsHex(text[i + 2])) {
            // At least one hex digit must follow "&H". With "&Hx" the & stays Default and "Hx" is
            // scanned as a word.
            qsizetype j = i + 2;
            while (j < n && IsHex(text[j])) ++j;
            fill(i, j, Number);
            i = j;
        } else if (IsWordStart(c)) {
            qsizetype j = i;
            while (j < n && IsWordChar(text[j])) ++j;
            // The lookup is done on the lower-cased word, so the letter case in the text never
            // changes the result.
            const QByteArray word = text.mid(i, j - i).toLower();
            const auto* keyword = quillon::script::findKeyword(
                quillon::script::basicKeywords(), std::string_view(word.constData(), size_t(word.size())));
            // REM turns the rest of the line into a comment, like an apostrophe. "REMARK" is a
            // different word, so it is not REM. The continue skips the i = j below, because i
            // already sits at the line end.
            if (keyword != nullptr && keyword->kind == quillon::script::Kw::Rem) {
                const qsizetype end = lineEnd(i);
                fill(i, end, Comment);
                i = end;
                continue;
            }
            // Words that are not keywords stay Default. Digits inside a word, as in x1, belong to
            // the word and never become Number.
            if (keyword != nullptr) fill(i, j, Keyword);
            i = j;
        } else {
            ++i;
        }
    }
    return styles;
}

void BasicHighlighter::styleText(int start, int end) {
    QsciScintilla* area = editor();
    // With no editor attached, or an empty range, there is nothing to style.
    if (area == nullptr || end <= start) return;
    // Every construct ends with its line, so styling from the start of the first line
    // needs nothing of the lines before.
    const int line = static_cast<int>(area->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
    // Styling restarts at the start of the line. For example, start 57 on a line that begins at 50
    // restyles from 50 to the unchanged end.
    const int from = static_cast<int>(area->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line));
    const QByteArray text = area->bytes(from, end);
    // bytes() ends with a NUL of its own.
    const QByteArray styles = StyleLines(text.left(end - from));
    // Each setStyling call continues from where the previous one stopped, so the runs together
    // must cover exactly end - from bytes.
    startStyling(from);
    qsizetype i = 0;
    // Each run of equal styles becomes one setStyling call. For example, styles D D C C C give
    // setStyling(2, Default) and then setStyling(3, Comment).
    while (i < styles.size()) {
        qsizetype j = i;
        while (j < styles.size() && styles[j] == styles[i]) ++j;
        setStyling(static_cast<int>(j - i), styles[i]);
        i = j;
    }
}

}  // namespace quillon
