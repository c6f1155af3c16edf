// The command line's side of the command socket: `--send TEXT` and `--status`.
#pragma once

#include <QByteArray>
#include <QStringList>

#include "SingleInstance.h"

namespace quillon {

// Says on standard error why `reply` to `text` is not a delivery. True when it was not
// (the process then ends with status 1).
bool ReportSendFailure(const SendReply& reply, const QByteArray& text);

// --status [--json]: prints the running instance's answer.
int RunStatus(const QStringList& arguments);

}  // namespace quillon
