// The Server Name of a data repository as the operator may type it, and the form the
// data-access library takes ("host" or "host/port", an IPv6 address in brackets): the
// library splits its connection text at the first ':', so "127.0.0.1:3306" typed as it
// stands would lose its port to the database name.
#pragma once

#include <optional>
#include <string>

namespace quillon {

// The forms, for the message that refuses any other.
inline constexpr const char* kServerNameForms =
    "Server Name must be host, host/port, host:port or [IPv6 address]:port, for example "
    "db.example.com, 127.0.0.1/3306, 127.0.0.1:3306 or [::1]:3306!";

// `typed` in the library's form: "host" and "host/port" as they are, "host:port" as
// "host/port", "[v6]", "[v6]/port" and "[v6]:port" likewise. Nothing for any other text
// (blanks, an empty host, a port that is no number from 1 to 65535, more than one ':').
std::optional<std::string> ServerNameForConnection(const std::string& typed);

}  // namespace quillon
