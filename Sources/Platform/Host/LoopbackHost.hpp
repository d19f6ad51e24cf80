#pragma once

#include <string_view>

namespace morvane::platform {

// Whether an address's host names this machine's loopback: "localhost" exactly (any case), an IPv4
// literal in 127.0.0.0/8, or the IPv6 literal ::1 (bracketed as addresses write it, or bare). A
// name is never judged by how it begins: "127.example.com" is a name anyone can own.
bool isLoopbackHost(std::string_view host);

} // namespace morvane::platform
