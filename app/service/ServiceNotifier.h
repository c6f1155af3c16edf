// The service form's messages to its service manager (Type=notify units): READY=1 once the
// settings are loaded and the enabled channels have started, a STATUS= line that sums the
// channels up, WATCHDOG=1 from the main loop when the unit sets WatchdogSec=, and
// STOPPING=1 when the service begins to end. Through sd_notify: without NOTIFY_SOCKET
// (not run by a service manager) nothing is sent.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

namespace quillon {

class ServiceNotifier : public QObject {
    Q_OBJECT

public:
    // How often STATUS= is brought up to date.
    static constexpr int kStatusIntervalMs = 5000;

    // `status` makes the one-line summary; called on the main thread.
    explicit ServiceNotifier(std::function<std::string()> status, QObject* parent = nullptr);

    // Settings loaded and the enabled channels started (once; later calls do nothing).
    void Ready();
    // The service is ending.
    void Stopping();

private:
    void SendStatus();

    std::function<std::string()> status_;
    QTimer statusTimer_;
    QTimer watchdogTimer_;
    bool ready_ = false;
    bool stopping_ = false;
};

}  // namespace quillon
