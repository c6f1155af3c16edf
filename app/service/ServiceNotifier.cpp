#include "ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>

namespace quillon {

ServiceNotifier::ServiceNotifier(std::function<std::string()> status, QObject* parent)
    : QObject(parent), status_(std::move(status)) {
    statusTimer_.setInterval(kStatusIntervalMs);
    connect(&statusTimer_, &QTimer::timeout, this, &ServiceNotifier::SendStatus);
    // The watchdog is fed from the main loop: a loop that hangs lets the manager restart
    // the service. Twice per period, as the manager advises.
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        watchdogTimer_.setInterval(static_cast<int>(std::max<uint64_t>(usec / 2000, 1)));
        connect(&watchdogTimer_, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
        watchdogTimer_.start();
    }
}

void ServiceNotifier::Ready() {
    if (ready_ || stopping_) return;
    ready_ = true;
    sd_notify(0, ("READY=1\nSTATUS=" + status_()).c_str());
    statusTimer_.start();
}

void ServiceNotifier::Stopping() {
    if (stopping_) return;
    stopping_ = true;
    statusTimer_.stop();
    sd_notify(0, ("STOPPING=1\nSTATUS=Stopping; " + status_()).c_str());
}

void ServiceNotifier::SendStatus() { sd_notify(0, ("STATUS=" + status_()).c_str()); }

}  // namespace quillon
