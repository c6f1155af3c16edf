// The rule editor's editing area as it looks and behaves, apart from the window: its font,
// margins, caret line, edge, indentation, completion, the Ctrl+Tab indent, and the mark of
// a compile or Test error (an arrow in the margin, the line squiggled from the error on).
// The window owns the area and its lexers; these functions only set them up and mark.
#pragma once

#include <QFont>

class QsciLexer;
class QsciScintilla;

namespace quillon {

// The editing area's font (Courier New 10, any monospace where it is missing).
QFont EditorFont();

// The lexer's styles all in the editing area's font, keeping their weight and slant.
void UseEditorFont(QsciLexer* lexer);

// Sets up a new area. Tab alone then does nothing and keeps the focus in the area (a
// filter owned by the area eats it); Ctrl+Tab indents.
void SetUpRuleTextArea(QsciScintilla* area);

// Marks the error at `line`, `character` (1-based; a line below 1 only clears the mark).
void MarkRuleError(QsciScintilla* area, int line, int character);
void ClearRuleErrorMark(QsciScintilla* area);

}  // namespace quillon
