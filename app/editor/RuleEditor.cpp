#include "RuleEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <QRect>
#include <memory>

#include "ExePath.h"
#include "ScriptEditor.h"

namespace quillon {

void ShowRuleEditor(const std::string& FileName) {
    // Owned here for its one use, not by the window that opened it.
    auto editor = std::make_unique<TfrmScriptEditor>(ExePath() + "rules");
    if (!FileName.empty() && !editor->LoadRule(FileName)) return;
    editor->setWindowModality(Qt::ApplicationModal);
    // Over the window it was opened from.
    if (QWidget* opener = QApplication::activeWindow()) {
        QRect frame = editor->frameGeometry();
        frame.moveCenter(opener->frameGeometry().center());
        editor->move(frame.topLeft());
    }
    QEventLoop loop;
    QObject::connect(editor.get(), &TfrmScriptEditor::Closed, &loop, &QEventLoop::quit);
    editor->show();
    loop.exec();
}

}  // namespace quillon
