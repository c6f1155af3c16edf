/*
 * Splits the typed text into a bracketed IPv6 address or a host name, plus an optional port after
 * ':' or '/'. It refuses any part that fails its check and joins the result with '/' before the
 * port.
 */
#include "ServerName.h"

#include <cctype>

namespace quillon {

namespace {

bool IsPort(const std::string& text) {
    // The five-digit limit keeps stoi from overflowing; "0" and "70000" are then refused by the
    // range check.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int port = std::stoi(text);
    return port >= 1 && port <= 65535;
}

// Only letters, digits, '.', '-' and '_' are allowed; the order of these characters is not
// checked.
bool IsHostName(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_')
            return false;
    return true;
}

bool IsIpv6(const std::string& text) {
    if (text.find(':') == std::string::npos) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != '%')
            return false;
    return true;
}

}  // namespace

std::optional<std::string> ServerNameForConnection(const std::string& typed) {
    std::string host = typed, port;
    if (!typed.empty() && typed.front() == '[') {
        const auto close = typed.find(']');
        // For "[::1]:3306", close is 4, the inner text "::1" passes, host becomes "[::1]", the
        // port is "3306" and the result is "[::1]/3306".
        if (close == std::string::npos || !IsIpv6(typed.substr(1, close - 1))) return std::nullopt;
        host = typed.substr(0, close + 1);
        const std::string rest = typed.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':' && rest[0] != '/') return std::nullopt;
            port = rest.substr(1);
            if (!IsPort(port)) return std::nullopt;
        }
    } else {
        // The first ':' or '/' splits host from port, so "a:1:2" leaves the port "1:2", which
        // IsPort refuses.
        const auto split = typed.find_first_of(":/");
        if (split != std::string::npos) {
            host = typed.substr(0, split);
            port = typed.substr(split + 1);
            if (!IsPort(port)) return std::nullopt;
        }
        if (!IsHostName(host)) return std::nullopt;
    }
    return port.empty() ? host : host + "/" + port;
}

}  // namespace quillon
