#pragma once

#include "MorvaneCore/Foundation/Text/PercentEncoding.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace morvane {

// The parts of an address (RFC 3986 syntax, not resolved against a base).
struct URLComponents {
    std::string scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> host;
    std::optional<std::string> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    bool operator==(const URLComponents&) const = default;

    // None when the text is not an absolute address (no scheme) or holds characters no address may.
    static std::optional<URLComponents> split(std::string_view text);
};

// The links of the fenro scheme that import a rule pack: inline in the link, or named by an https
// address on an allowed host. A pure parser: it opens nothing and reads no pack.
struct FenroDeepLink {
    struct ImportRemotePack {
        std::string url;
        bool operator==(const ImportRemotePack&) const = default;
    };
    struct ImportInlinePack {
        std::string data;
        bool operator==(const ImportInlinePack&) const = default;
    };
    std::variant<ImportRemotePack, ImportInlinePack> value;
    bool operator==(const FenroDeepLink&) const = default;

    static constexpr std::size_t maxInlineBase64Characters = 1'333'352;
    static constexpr std::size_t maxPackBytes = 1'000'000;
    static const std::array<std::string_view, 2>& allowedRemotePackHosts();

    static std::optional<FenroDeepLink> parse(std::string_view url);
    static bool isAllowedRemotePackURL(std::string_view url);
    // The local path of a file address ("file:///..."), percent-escapes decoded; none otherwise.
    static std::optional<std::filesystem::path> fileURLPath(std::string_view url);

    const std::string* remoteURL() const {
        const auto* remote = std::get_if<ImportRemotePack>(&value);
        return remote ? &remote->url : nullptr;
    }
    const std::string* inlineData() const {
        const auto* pack = std::get_if<ImportInlinePack>(&value);
        return pack ? &pack->data : nullptr;
    }
};

} // namespace morvane
