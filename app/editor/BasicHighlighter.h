// Highlighting of rules in the Basic syntax: keywords (the words of the engine's Basic
// keyword table), comments (' and REM to the end of the line), strings ("" doubles a
// quote) and numbers (also &H hexadecimal).
#pragma once

#include <Qsci/qscilexercustom.h>

namespace quillon {

class BasicHighlighter : public QsciLexerCustom {
    Q_OBJECT
public:
    enum Style { Default = 0, Comment = 1, Keyword = 2, String = 3, Number = 4 };

    explicit BasicHighlighter(QObject* parent = nullptr);

    const char* language() const override { return "Basic"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    bool caseSensitive() const override { return false; }
    const char* wordCharacters() const override;

    void styleText(int start, int end) override;

    // The styles of the bytes of one or more whole lines (a style per byte), for
    // styleText and for checking the rules of the lexer.
    static QByteArray StyleLines(const QByteArray& text);
};

}  // namespace quillon
