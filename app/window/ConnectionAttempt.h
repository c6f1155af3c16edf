// One ConnectDB call on a thread of its own, so that the window that asked for it keeps
// painting (and its animation keeps playing) while the data-access library connects.
// Owned by a QObject on the main thread; Start and the destructor are main-thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>
#include <thread>

namespace quillon {

class ConnectionAttempt : public QObject {
    Q_OBJECT

public:
    explicit ConnectionAttempt(QObject* parent = nullptr);
    // Waits for an attempt still connecting (the library gives up after its connect
    // timeout) and closes a handle that was never handed over, so that neither the thread
    // nor the connection outlives the owner.
    ~ConnectionAttempt() override;

    // Starts ConnectDB(database, user, password, appHandle, 1). False while an attempt runs.
    bool Start(const std::string& database, const std::string& user, const std::string& password,
               void* appHandle);
    bool Running() const { return worker_.joinable(); }
    // Why the last attempt failed, as the data-access library said (it keeps the reason of
    // a failed ConnectDB per thread, so it is taken on the attempt's thread). Valid from
    // Finished with a negative handle until the next Start.
    const std::string& Reason() const { return reason_; }

signals:
    // Queued to the main thread once ConnectDB has returned. A handle of 0 or more now
    // belongs to the receiver, which must close it with DisconnectDB.
    void Finished(int32_t handle);

private:
    void Deliver();

    std::thread worker_;
    int32_t handle_ = -1;  // written by the worker; read after it has been joined
    std::string reason_;   // likewise
};

}  // namespace quillon
