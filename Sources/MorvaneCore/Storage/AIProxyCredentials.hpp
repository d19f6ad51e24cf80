#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

class AppSecretStore;

// A proxy address split into the address without its user name and password, and those.
struct ProxyAddress {
    // The address with the "user:password@" part taken out, otherwise exactly as given.
    std::string address;
    // The user-information part as written (percent-encoding kept), none when the address has none.
    std::optional<std::string> userInfo;

    static ProxyAddress parse(std::string_view url);
    // The original address again.
    std::string joined() const;

    bool operator==(const ProxyAddress&) const = default;
};

// The user name and password of the AI proxy address. In memory the AI settings hold the whole
// address; the stored configuration holds it without them, and they live in the application
// secret store as a named secret bound to the address they belong to.
class AIProxyCredentials {
public:
    AIProxyCredentials() = delete;

    static constexpr std::string_view secretName = "ai.proxyCredentials";

    // Whether the address carries a user name or password.
    static bool carriesCredentials(std::string_view proxyURL);
    // The form to store: the address without user name and password.
    static std::string storedForm(std::string_view proxyURL);
    // Keeps the user name and password of the in-memory address in the secret store, or drops a
    // kept one when the address has none. True when the store holds what the address needs.
    static bool save(std::string_view proxyURL, AppSecretStore& store);
    // The in-memory form of a stored address: its user name and password put back when the store
    // keeps them for this very address; otherwise the address unchanged.
    static std::string hydrated(std::string_view storedURL, AppSecretStore& store);
};

} // namespace morvane
