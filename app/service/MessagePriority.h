// The syslog priority of a monitor message, for the journal: errors (a failed file, a
// channel that cannot start, a database that cannot be opened) from warnings (a file left
// alone, a stop in the middle of a file) from everything else. Told by the message's text,
// from one table (MessagePriority.cpp), so that the messages themselves stay as they are.
#pragma once

#include <string_view>

namespace quillon {

class MessagePriorities {
public:
    // kJournalError, kJournalWarning or kJournalInfo (JournalStream.h) for the next
    // message. A failed file's reason comes as the message right after
    // "Error while processing file ...", in a text of its own: it gets the error's priority.
    int Next(std::string_view text);

private:
    bool reasonFollows_ = false;
};

}  // namespace quillon
