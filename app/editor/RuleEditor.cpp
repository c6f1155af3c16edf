#include "RuleEditor.h"

#include <QApplication>
#include <QEventLoop>
#include <memory>

#include "ExePath.h"
#include "ScriptEditor.h"

void ShowRuleEditor(const std::string& FileName) {
    // Owned here for its one use, not by the window that opened it.
    auto editor = std::make_unique<TfrmScriptEditor>(ExePath() + "rules");
    if (!FileName.empty() && !editor->LoadRule(FileName)) return;
    editor->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(editor.get(), &TfrmScriptEditor::Closed, &loop, &QEventLoop::quit);
    editor->show();
    loop.exec();
}
