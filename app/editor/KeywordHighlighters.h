// The C++ and Pascal highlighting of the rule editor: QScintilla's own lexers, showing as
// keywords exactly the words of the engine's keyword tables (script/Keywords.h), in any
// letter case, as the rule syntaxes take them.
#pragma once

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerpascal.h>

namespace quillon {

class CppHighlighter : public QsciLexerCPP {
public:
    explicit CppHighlighter(QObject* parent = nullptr);
    const char* keywords(int set) const override;
};

class PascalHighlighter : public QsciLexerPascal {
public:
    explicit PascalHighlighter(QObject* parent = nullptr);
    const char* keywords(int set) const override;
};

}  // namespace quillon
