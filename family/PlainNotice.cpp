/*
 * Shows a notice text: on standard error when no QApplication exists, otherwise in a modal message
 * box on the application's thread.
 */
#include "PlainNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

#include "JournalStream.h"

namespace tv {

void ShowPlainNotice(const std::string& text) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        // A notice tells of a failure (a library that is missing): an error in the journal.
        static const bool journal = IsJournalStream(2);
        std::fprintf(stderr, journal ? "<3>%s\n" : "%s\n", text.c_str());
        std::fflush(stderr);
        return;
    }
    const QString message = QString::fromLocal8Bit(text.c_str());
    auto show = [&message] {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), message,
                        QMessageBox::Ok, QApplication::activeWindow());
        box.setObjectName("PlainNotice");
        box.exec();
    };
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

}  // namespace tv
