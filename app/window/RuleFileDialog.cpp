/*
 * Shows Qt's open dialog with the rule filters, but leaves matching to a proxy model instead of
 * Qt's name filtering. Selecting a filter feeds its text to the proxy's Select, which turns that
 * filter's ';'-separated patterns into wildcard expressions and refilters. Folders always stay
 * visible.
 */
#include "RuleFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

namespace quillon {

namespace {

struct RuleFilter {
    const char* text;
    const char* patterns;  // separated by ';'
};

const RuleFilter kFilters[] = {
    {"Tavmere Quillon Rule (*.arb, *.arc, *.arp)", "*.arb;*.arc;*.arp"},
    {"Tavmere Quillon Rule in Basic (*.arb)", "*.arb"},
    {"Tavmere Quillon Rule in C++ (*.arc)", "*.arc"},
    {"Tavmere Quillon Rule in Pascal (*.arp)", "*.arp"},
};

// Qt takes a filter's patterns from the parentheses of its text and splits them at blanks,
// so "(*.arb, *.arc, *.arp)" would yield "*.arb," and hide every Basic rule. The file model
// therefore filters nothing, and this proxy applies the patterns of the selected filter.
class RuleFilterProxy : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // The filter is found by its exact text. Text that matches none leaves patterns_ empty, and
    // then every file is shown.
    void Select(const QString& filterText) {
        patterns_.clear();
        for (const RuleFilter& f : kFilters) {
            if (filterText != QLatin1String(f.text)) continue;
            for (const QString& p : QString::fromLatin1(f.patterns).split(';'))
                patterns_ << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p));
        }
        // The file model's name filters are emptied on every selection so that only patterns_
        // decide what is shown.
        if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) files->setNameFilters({});
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files == nullptr) return true;
        const QModelIndex index = files->index(row, 0, parent);
        // Folders always pass, so the operator can still browse into them.
        if (files->isDir(index) || patterns_.isEmpty()) return true;
        const QString name = files->fileName(index);
        for (const QRegularExpression& re : patterns_)
            if (re.match(name).hasMatch()) return true;
        return false;
    }

private:
    QList<QRegularExpression> patterns_;
};

}  // namespace

QStringList RuleFileFilters() {
    QStringList texts;
    for (const RuleFilter& f : kFilters) texts << QString::fromLatin1(f.text);
    return texts;
}

QString PickRuleFile(QWidget* parent, const QString& startFolder) {
    QFileDialog dialog(parent, "Open", startFolder);
    dialog.setObjectName("odlRuleFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The dialog owns the proxy, so it goes with the dialog when PickRuleFile returns.
    auto* proxy = new RuleFilterProxy(&dialog);
    dialog.setProxyModel(proxy);
    dialog.setNameFilters(RuleFileFilters());
    QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, &RuleFilterProxy::Select);
    // filterSelected follows the operator's choices, so the first filter's patterns are also set
    // directly on the next line.
    dialog.selectNameFilter(RuleFileFilters().first());
    proxy->Select(RuleFileFilters().first());
    // Cancelling, or accepting with nothing selected, gives an empty QString.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

}  // namespace quillon
