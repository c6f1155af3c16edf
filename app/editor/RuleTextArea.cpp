/*
 * Sets up a QScintilla area and its lexers with one font, and marks errors with a margin arrow and
 * a squiggle from the error character to the end of the line. SetUpRuleTextArea must run on a new
 * area before any marking, because it defines the marker, the indicator and the margin that shows
 * the marker. MarkRuleError clears the previous mark first, so at most one error is marked.
 */
#include "RuleTextArea.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

namespace quillon {

namespace {

// Marker, indicator and margin numbers shared by setup, marking and clearing; all three must use
// the same values.
constexpr int kErrorMarker = 1;
constexpr int kErrorIndicator = 8;
constexpr int kMarkerMargin = 1;

// Eats a plain Tab sent to the area it is installed on.
class TabEater : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Returning true consumes the key. Shift+Tab and Ctrl+Tab pass through because only
            // Tab without modifiers is caught.
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QFont EditorFont() {
    QFont font("Courier New", 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

void UseEditorFont(QsciLexer* lexer) {
    const QFont base = EditorFont();
    // Skips style numbers the lexer does not describe, so only its own styles get the font.
    for (int style = 0; style < 128; ++style) {
        if (lexer->description(style).isEmpty()) continue;
        QFont font = base;
        const QFont own = lexer->defaultFont(style);
        font.setBold(own.bold());
        font.setItalic(own.italic());
        lexer->setFont(font, style);
    }
    lexer->setDefaultFont(base);
}

void SetUpRuleTextArea(QsciScintilla* area) {
    area->setUtf8(true);
    area->setFont(EditorFont());
    area->setMarginsFont(EditorFont());
    area->setMarginType(0, QsciScintilla::NumberMargin);
    area->setMarginLineNumbers(0, true);
    // Wide enough for five digits.
    area->setMarginWidth(0, "00000");
    area->setMarginType(kMarkerMargin, QsciScintilla::SymbolMargin);
    area->setMarginWidth(kMarkerMargin, 14);
    // The mask 1 << kErrorMarker lets only the error marker show in this margin.
    area->setMarginMarkerMask(kMarkerMargin, 1 << kErrorMarker);
    area->markerDefine(QsciScintilla::RightTriangle, kErrorMarker);
    area->setMarkerBackgroundColor(QColor(220, 30, 30), kErrorMarker);
    area->setMarkerForegroundColor(QColor(140, 0, 0), kErrorMarker);
    area->indicatorDefine(QsciScintilla::SquiggleIndicator, kErrorIndicator);
    area->setIndicatorForegroundColor(QColor(220, 30, 30), kErrorIndicator);
    area->setCaretLineVisible(true);
    area->setCaretLineBackgroundColor(QColor(238, 238, 238));
    area->SendScintilla(QsciScintillaBase::SCI_SETEXTRADESCENT, 1);
    area->setEdgeMode(QsciScintilla::EdgeLine);
    area->setEdgeColumn(120);
    area->setEdgeColor(QColor(192, 192, 192));
    area->setEolMode(QsciScintilla::EolWindows);
    area->setIndentationsUseTabs(false);
    area->setTabWidth(2);
    area->setBraceMatching(QsciScintilla::SloppyBraceMatch);

    // Ctrl+Tab is the indent command; Tab itself does nothing and keeps the focus here.
    QsciCommand* tab = area->standardCommands()->find(QsciCommand::Tab);
    if (tab != nullptr) {
        // Moves the indent command from Tab to Ctrl+Tab and removes its second key.
        tab->setKey((Qt::Key_Tab | Qt::CTRL).toCombined());
        tab->setAlternateKey(0);
    }
    // The area becomes the filter's parent, so the filter is deleted with the area.
    area->installEventFilter(new TabEater(area));

    // Completion and call tips from the rule functions and the engine's catalogue.
    area->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    // The completion list appears after three typed characters.
    area->setAutoCompletionThreshold(3);
    area->setAutoCompletionCaseSensitivity(false);
    area->setAutoCompletionReplaceWord(true);
    area->setCallTipsStyle(QsciScintilla::CallTipsNoContext);
    area->setCallTipsVisible(0);
}

void MarkRuleError(QsciScintilla* area, int line, int character) {
    ClearRuleErrorMark(area);
    if (line < 1) return;
    const int l = line - 1;
    area->markerAdd(l, kErrorMarker);
    int from = std::max(0, character - 1);
    // Underlined from the error position to the end of its line (without the break).
    const QString lineText = area->text(l);
    int end = static_cast<int>(lineText.size());
    while (end > 0 && (lineText[end - 1] == '\n' || lineText[end - 1] == '\r')) --end;
    if (from >= end) from = std::max(0, end - 1);
    if (end > from) area->fillIndicatorRange(l, from, l, end, kErrorIndicator);
}

void ClearRuleErrorMark(QsciScintilla* area) {
    area->markerDeleteAll(kErrorMarker);
    const int lines = area->lines();
    // Clears the indicator over the whole text, from the start of the first line to the end of the
    // last.
    if (lines > 0) area->clearIndicatorRange(0, 0, lines - 1, area->text(lines - 1).size(), kErrorIndicator);
}

}  // namespace quillon
