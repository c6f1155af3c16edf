// What the dialog tests share: the program folder they run in (a temporary QUILLON_HOME
// with the animation and a rules folder) and the accessible name of a widget.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace testsupport {

// The name a screen reader announces for the widget.
QString AccessibleName(QWidget* widget);

// The test process's program folder (ExePath without the trailing '/').
std::string ProgramFolder();

}  // namespace testsupport
