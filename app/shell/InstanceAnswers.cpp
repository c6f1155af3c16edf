/*
 * Builds the answerer that replies to commands sent by another instance. Exit is accepted with an
 * empty reply. The two status commands reply with the live channels' status as text or as JSON.
 * Any other text gets a default InstanceAnswer. The lambda holds core by reference, so core must
 * outlive it.
 */
#include "InstanceAnswers.h"

#include "ChannelStatus.h"
#include "ProgramCore.h"

SingleInstanceGuard::Answerer CommandAnswerer(const ProgramCore& core) {
    return [&core](const QByteArray& text) {
        if (text == kExitCommand) return InstanceAnswer{true, {}};
        if (text == kStatusCommand)
            return InstanceAnswer{true, QByteArray::fromStdString(StatusText(CollectChannelStatus(core.Live())))};
        if (text == kStatusJsonCommand)
            return InstanceAnswer{true, QByteArray::fromStdString(StatusJson(CollectChannelStatus(core.Live())))};
        return InstanceAnswer{};
    };
}
