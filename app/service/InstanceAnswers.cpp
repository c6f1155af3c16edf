/*
 * Answers commands arriving on the instance's socket; the lambda holds `core` by reference, so the
 * core must outlive the answerer, and the channel states are read anew for each request.
 */
#include "InstanceAnswers.h"

#include "ChannelStatus.h"
#include "ProgramCore.h"

namespace quillon {

SingleInstanceGuard::Answerer CommandAnswerer(ProgramCore& core) {
    return [&core](const QByteArray& text) {
        if (text == kExitCommand) return InstanceAnswer{true, {}};
        if (text == kStatusCommand)
            return InstanceAnswer{true, QByteArray::fromStdString(StatusText(core.ChannelStates()))};
        if (text == kStatusJsonCommand)
            return InstanceAnswer{true, QByteArray::fromStdString(StatusJson(core.ChannelStates()))};
        // Any other text gets the default answer, which the caller treats as unknown.
        return InstanceAnswer{};
    };
}

}  // namespace quillon
