/*
 * Builds a vertical splitter with two read-only trees of names a rule can use. One tree comes from
 * the table of rule functions, the other from the catalogue of an engine instance the panel keeps.
 * Each leaf stores the name it declares under Qt::UserRole, and a double click on a leaf emits
 * NameChosen with that name. Group nodes store no name and are ignored. Both trees are filled
 * once, in the constructor.
 */
#include "RuleReferencePanel.h"

#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTreeWidget>
#include <map>
#include <string>

#include "GlobalUnit.h"
#include "RuleFunctions.h"
#include "Script.h"

namespace quillon {

namespace {

// A small picture drawn here: a stack of books for a group, one book for an entry.
QIcon BookIcon(int books) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor colours[] = {QColor(40, 90, 170), QColor(170, 60, 40), QColor(40, 130, 60)};
    for (int i = 0; i < books; ++i) {
        // Example for three books: i = 0, 1, 2 gives y = 12, 8, 4, each book 4 pixels high and
        // shifted one pixel right on odd i, so the books stack upward in three colours.
        const int y = 12 - i * 4 - (books == 1 ? 4 : 0);
        const QRect r(2 + (i % 2), y, 12, books == 1 ? 12 : 4);
        p.fillRect(r, colours[i % 3]);
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    return QIcon(pixmap);
}

// The name a declaration declares: the word before its "(" or ":".
QString DeclaredName(const QString& declaration) {
    // Drops the first word and cuts at the first "(", ":", ";" or space: "function Foo(a:
    // Integer): Integer" gives "Foo". A declaration without a space gives an empty name, which a
    // double click then ignores.
    QString rest = declaration.section(' ', 1);
    const int end = static_cast<int>(rest.indexOf(QRegularExpression("[(:; ]")));
    return end < 0 ? rest : rest.left(end);
}

}  // namespace

RuleReferencePanel::RuleReferencePanel(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
    setObjectName("splTrees");
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setAccessibleName("Rule functions");
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fsTree1 = new QTreeWidget(this);
    fsTree1->setObjectName("fsTree1");
    fsTree1->setAccessibleName("Standard functions and variables");
    fsTree1->setHeaderHidden(true);
    fsTree1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FillTreeView1();
    FillFsTree1();
    // Group nodes carry no UserRole data, so their empty name emits nothing.
    auto offerName = [this](QTreeWidgetItem* item) {
        const QString name = item->data(0, Qt::UserRole).toString();
        if (!name.isEmpty()) emit NameChosen(name);
    };
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, offerName);
    connect(fsTree1, &QTreeWidget::itemDoubleClicked, this, offerName);
}

RuleReferencePanel::~RuleReferencePanel() = default;

void RuleReferencePanel::ExpandRuleFunctions() {
    if (QTreeWidgetItem* root = TreeView1->topLevelItem(0)) root->setExpanded(true);
}

void RuleReferencePanel::FillTreeView1() {
    auto* root = new QTreeWidgetItem(TreeView1, {"Functions"});
    root->setIcon(0, BookIcon(3));
    QStringList entries;
    // Only listed functions are shown, sorted by the whole declaration text, so the order follows
    // the leading word before the name.
    for (const RuleFunction& f : RuleFunctions())
        if (f.listed) entries << QString::fromUtf8(f.declaration);
    entries.sort();
    for (const QString& text : entries) {
        auto* item = new QTreeWidgetItem(root, {text});
        item->setIcon(0, BookIcon(1));
        item->setToolTip(0, text);
        item->setData(0, Qt::UserRole, DeclaredName(text));
    }
}

void RuleReferencePanel::FillFsTree1() {
    // The instance is kept as a member and is given the standard global unit as its parent before
    // its catalogue is read.
    catalogueScript_ = std::make_unique<quillon::script::Script>();
    catalogueScript_->setSyntax("BasicScript");
    catalogueScript_->setParent(&quillon::script::GlobalUnit::standard());
    auto* functions = new QTreeWidgetItem(fsTree1, {"Functions"});
    functions->setIcon(0, BookIcon(3));
    auto* variables = new QTreeWidgetItem(fsTree1, {"Variables"});
    variables->setIcon(0, BookIcon(3));
    std::map<std::string, QTreeWidgetItem*> categories;
    for (const quillon::script::CatalogueEntry& e : catalogueScript_->catalogue()) {
        QTreeWidgetItem* parent = nullptr;
        if (e.kind == "function") {
            // Functions without a category go under "Other".
            const std::string category = e.category.empty() ? "Other" : e.category;
            // The reference into the map creates a category node the first time a category is seen
            // and reuses it afterwards. Categories appear under Functions in the order of their
            // first entry.
            QTreeWidgetItem*& node = categories[category];
            if (node == nullptr) {
                node = new QTreeWidgetItem(functions, {QString::fromStdString(category)});
                node->setIcon(0, BookIcon(2));
            }
            parent = node;
        } else if (e.kind == "variable" || e.kind == "constant") {
            parent = variables;
        } else {
            continue;  // no classes and types
        }
        auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(e.declaration)});
        item->setIcon(0, BookIcon(1));
        // The tooltip is the description, or the declaration when there is no description.
        item->setToolTip(0, QString::fromStdString(e.description.empty() ? e.declaration : e.description));
        item->setData(0, Qt::UserRole, QString::fromStdString(e.name));
    }
    // Down to the second level: the categories show, their functions stay folded.
    functions->setExpanded(true);
    variables->setExpanded(true);
}

}  // namespace quillon
