/*
 * Decides from the text alone, with no name lookup, trying the name, then IPv4, then IPv6.
 */
#include "Platform/Host/LoopbackHost.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netinet/in.h>
#include <string>

namespace morvane::platform {

bool isLoopbackHost(std::string_view host) {
    // A NUL would end the text early for inet_pton.
    if (host.empty() || host.find('\0') != std::string_view::npos) return false;
    std::string text(host);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace morvane::platform
