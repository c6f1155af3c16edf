#include "KeywordHighlighters.h"

#include <QByteArray>

#include "Keywords.h"

namespace quillon {

namespace {

// The words of a keyword table as QScintilla takes a keyword set: separated by blanks.
QByteArray WordList(std::span<const quillon::script::Keyword> table) {
    QByteArray words;
    for (const auto& k : table) {
        if (!words.isEmpty()) words += ' ';
        words.append(k.word.data(), qsizetype(k.word.size()));
    }
    return words;
}

}  // namespace

// The second argument makes the C++ keywords match in any letter case.
CppHighlighter::CppHighlighter(QObject* parent) : QsciLexerCPP(parent, true) {}

const char* CppHighlighter::keywords(int set) const {
    static const QByteArray words = WordList(quillon::script::cppKeywords());
    return set == 1 ? words.constData() : QsciLexerCPP::keywords(set);
}

PascalHighlighter::PascalHighlighter(QObject* parent) : QsciLexerPascal(parent) {}

const char* PascalHighlighter::keywords(int set) const {
    static const QByteArray words = WordList(quillon::script::pascalKeywords());
    return set == 1 ? words.constData() : QsciLexerPascal::keywords(set);
}

}  // namespace quillon
