// The open-file dialog for a rule file: Qt's own dialog (never the platform's), the four
// rule filters, starting in a given folder. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace quillon {

// The filter texts, in their order; the first is selected at start.
QStringList RuleFileFilters();

// Shows the dialog modally (object name "odlRuleFile"); the chosen file's absolute path,
// or an empty text when the operator cancelled.
QString PickRuleFile(QWidget* parent, const QString& startFolder);

}  // namespace quillon
