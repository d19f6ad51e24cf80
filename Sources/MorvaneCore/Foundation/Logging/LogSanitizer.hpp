#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Hides the user's home folder in text that leaves the machine (log tails, diagnostics bundles):
// the home path, and "/home/<login>" for a login name of at least two characters, become "~";
// and the user information (a name, a password) of every address in it.
class LogSanitizer {
public:
    LogSanitizer(std::string homePath, std::string loginName);
    std::string sanitize(std::string_view text) const;

private:
    std::string homePath_;
    std::string loginHome_;
};

} // namespace morvane
