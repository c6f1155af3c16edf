// One monitor or channel-log message is one line: a carriage return or line feed inside it
// (a file name may hold one) would start a line that looks like any other message.
#pragma once

#include <string>
#include <string_view>

// `message` with every CR written as the two characters \r and every LF as \n.
std::string OneLine(std::string_view message);
