// What the running instance answers on its command socket (InstanceCommands.h), the same
// in the window and in the service form.
#pragma once

#include "SingleInstance.h"

namespace quillon {

class ProgramCore;

// "Exit" is known (the front end acts on it through TextReceived); "Status" and
// "Status JSON" are answered with the channels' state; anything else is unknown.
SingleInstanceGuard::Answerer CommandAnswerer(ProgramCore& core);

}  // namespace quillon
