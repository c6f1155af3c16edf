// The folder picker of the channel settings dialog: Qt's own directory dialog (never the
// platform's). Besides its "Create New Folder" button, a typed folder that does not exist
// is offered for creation and created before the picker returns. Main thread only.
#pragma once

#include <QString>

class QWidget;

namespace quillon {

// Shows the picker modally (object name "jsdLocation") with the given title, starting in
// startFolder (the toolkit's default when empty). The chosen folder without a trailing
// '/' (except the root), or an empty text when cancelled.
QString PickFolder(QWidget* parent, const QString& title, const QString& startFolder);

}  // namespace quillon
