// What a rule executor needs of the channel that owns it. The channel engine implements
// it; an executor without a channel (the rule editor's) holds none. Every call comes from
// the thread that runs the rule (the channel's worker).
#pragma once

#include <string>

namespace quillon {

class ExecutorChannel {
public:
    virtual ~ExecutorChannel() = default;

    // Appends a monitor message to the channel's queue (taken over: one is queued for
    // every line a file holds).
    virtual void QueueMessage(std::string text) = 0;
    // Has the main thread show every queued message now and waits for it. Skipped once a
    // stop was requested: the messages then stay queued.
    virtual void FlushMessages() = 0;
    // Shows `text` in a plain message box on the main thread and waits until it is
    // closed. Skipped once a stop was requested.
    virtual void ShowMessageOnMain(const std::string& text) = 0;
    // True once the channel's worker was asked to stop.
    virtual bool StopRequested() const = 0;
    // A problem the operator should see at once (a refused row, a text that is no
    // number), after its monitor lines: the front end decides how (a message box in the
    // window, standard error in the service form) and the rule waits until it has.
    // Skipped once a stop was requested.
    virtual void Alert(const std::string& text) = 0;
};

}  // namespace quillon
