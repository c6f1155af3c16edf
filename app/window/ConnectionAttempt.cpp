#include "ConnectionAttempt.h"

#include <QMetaObject>

#include "tvDaHeader.h"

namespace quillon {

ConnectionAttempt::ConnectionAttempt(QObject* parent) : QObject(parent) {}

ConnectionAttempt::~ConnectionAttempt() {
    // A queued Deliver that has not run yet dies with this object; the handle is closed here.
    if (worker_.joinable()) worker_.join();
    if (handle_ >= 0) tvDa::DisconnectDB(handle_);
}

bool ConnectionAttempt::Start(const std::string& database, const std::string& user,
                              const std::string& password, void* appHandle) {
    if (worker_.joinable()) return false;
    handle_ = -1;
    reason_.clear();
    worker_ = std::thread([this, database, user, password, appHandle] {
        handle_ = tvDa::ConnectDB(database.c_str(), user.c_str(), password.c_str(), appHandle, 1);
        if (handle_ < 0) reason_ = tvDa::LastErrorText(-1);
        // The destructor joins before this object goes, so `this` is alive here.
        QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
    });
    return true;
}

void ConnectionAttempt::Deliver() {
    if (!worker_.joinable()) return;
    worker_.join();  // the thread has done its work; this only waits for it to end
    const int32_t handle = handle_;
    handle_ = -1;
    emit Finished(handle);
}

}  // namespace quillon
