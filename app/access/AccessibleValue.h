// A value for screen readers on widgets whose accessible interface has none of its own:
// a status-bar panel (a QLabel, which Qt announces by name only) or the activity LED.
// Main thread only.
#pragma once

#include <QString>

class QWidget;

namespace quillon {

// Makes `value` the widget's accessible value (QAccessible::Value) and tells assistive
// technology that it changed. The widget's accessible name stays its own.
void SetAccessibleValue(QWidget* widget, const QString& value);

}  // namespace quillon
