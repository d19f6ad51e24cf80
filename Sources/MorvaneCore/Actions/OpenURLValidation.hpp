#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// The verdict on the address of an open-URL action: only web addresses with a host are opened.
struct OpenURLValidationResult {
    struct Allowed {
        std::string url;
        bool operator==(const Allowed&) const = default;
    };
    struct Rejected {
        std::string message;
        bool operator==(const Rejected&) const = default;
    };
    std::variant<Allowed, Rejected> value;

    static OpenURLValidationResult allowed(std::string url) { return {Allowed{std::move(url)}}; }
    static OpenURLValidationResult rejected(std::string message) { return {Rejected{std::move(message)}}; }
    bool operator==(const OpenURLValidationResult&) const = default;
};

// The parts of an absolute address the validation looks at, as libcurl reads them.
struct ParsedURL {
    std::string scheme;              // lower case
    std::optional<std::string> host; // present when the address has an authority
    std::string url;                 // the address as libcurl writes it back
};

namespace OpenURLValidation {

const std::set<std::string, std::less<>>& allowedSchemes();
// An address formed from the text: a scheme, then the rest without white space, control
// characters or characters that may never appear in an address, that libcurl's URL parser reads.
// None for anything else.
std::optional<ParsedURL> parse(std::string_view text);
// Allowed addresses come back as libcurl writes them, so the opener is handed exactly what was
// checked.
OpenURLValidationResult validate(std::string_view text);
// The lower-cased scheme of the trimmed text, or "invalid"; written into the rejection log line.
std::string schemeForLog(std::string_view text);

} // namespace OpenURLValidation

} // namespace morvane
