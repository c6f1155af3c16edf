// The rule editor's reference beside the editing area: the tree of rule functions
// ("TreeView1", from the table of rule functions) over the tree of the engine's standard
// functions and variables ("fsTree1", from the catalogue of a Basic-syntax engine instance
// the panel owns). A double click on an entry offers its name to be put at the caret.
#pragma once

#include <QSplitter>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
namespace quillon::script {
class Script;
}

namespace quillon {

class RuleReferencePanel : public QSplitter {
    Q_OBJECT
public:
    // `parent`: the window's splitter, which takes the panel.
    explicit RuleReferencePanel(QWidget* parent);
    ~RuleReferencePanel() override;

    // Opens the root of the rule functions (the window does so at every showing).
    void ExpandRuleFunctions();

signals:
    // An entry was double-clicked: the name it declares.
    void NameChosen(const QString& name);

private:
    void FillTreeView1();
    void FillFsTree1();

    std::unique_ptr<quillon::script::Script> catalogueScript_;  // behind fsTree1, for its catalogue only
    QTreeWidget* TreeView1 = nullptr;  // parent-owned, as fsTree1
    QTreeWidget* fsTree1 = nullptr;
};

}  // namespace quillon
