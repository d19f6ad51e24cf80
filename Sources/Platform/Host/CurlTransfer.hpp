#pragma once

#include <optional>
#include <string>

typedef void CURL;

namespace morvane::platform::curl {

// libcurl's process-wide set-up, once, before the first handle of any caller.
void initializeOnce();

// What every transfer to a service on the network asks of its peer: https only, the certificate
// and the host name always verified, no redirect followed by libcurl (callers check each hop
// themselves), no signals. `certificateAuthoritiesPEM` replaces the system's trust store (tests
// and their own authority); nothing keeps the system's.
void requireVerifiedHttps(CURL* handle, const std::optional<std::string>& certificateAuthoritiesPEM);

} // namespace morvane::platform::curl
