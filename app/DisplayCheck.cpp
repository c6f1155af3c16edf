#include "DisplayCheck.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "Program.h"

namespace quillon {

namespace {

QtMessageHandler previousHandler = nullptr;

bool Named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt reports a platform it cannot start as a fatal message and aborts after it; this one
// message becomes the line and status 2. Every other message goes on as before.
void PlatformFailureHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        std::fflush(stderr);
        std::_Exit(kExitUsage);
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

bool CheckDisplay() {
    if (!Named("DISPLAY") && !Named("WAYLAND_DISPLAY") && !Named("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        return false;
    }
    previousHandler = qInstallMessageHandler(PlatformFailureHandler);
    return true;
}

}  // namespace quillon
