/*
 * Reports on standard error why a send to the running instance did not deliver, and runs --status,
 * which sends Status or Status JSON through the command socket and prints the reply.
 */
#include "InstanceClient.h"

#include <cstdio>

namespace quillon {

bool ReportSendFailure(const SendReply& reply, const QByteArray& text) {
    switch (reply.result) {
        case SendResult::Delivered:
            return false;
        case SendResult::Unknown:
            std::fprintf(stderr, "The running Tavmere Quillon does not know the text \"%s\".\n",
                         text.constData());
            return true;
        case SendResult::NotRunning:
            std::fprintf(stderr, "Tavmere Quillon is not running for this user (%s).\n", reply.error.c_str());
            return true;
        case SendResult::Failed:
            // Failed, like any value not listed above, leaves the switch and gets the general
            // message below.
            break;
    }
    std::fprintf(stderr, "The text could not be handed to the running Tavmere Quillon: %s.\n",
                 reply.error.c_str());
    return true;
}

int RunStatus(const QStringList& arguments) {
    const bool json = arguments.value(0) == QLatin1String("--json");
    if (!arguments.isEmpty() && !json) {
        std::fprintf(stderr, "quillon: --status takes only --json\n");
        // Status 2 marks a usage error; status 1 means the instance could not answer.
        return 2;
    }
    const QByteArray text = json ? kStatusJsonCommand : kStatusCommand;
    const SendReply reply = SendToInstance(InstanceName(InstanceProgramPath()), text);
    if (ReportSendFailure(reply, text)) return 1;
    // The reply is written byte for byte, with no line feed added.
    std::fwrite(reply.text.constData(), 1, static_cast<std::size_t>(reply.text.size()), stdout);
    return 0;
}

}  // namespace quillon
