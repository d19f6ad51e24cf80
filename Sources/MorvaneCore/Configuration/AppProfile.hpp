#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The ordered rules of one application; the profile with bundle identifier "*" is the global
// profile, whose rules apply everywhere after an application's own.
struct AppProfile {
    static constexpr std::string_view globalBundleIdentifier = "*";

    UUID id;
    std::string appName;
    std::string bundleIdentifier;
    // The first matching rule wins.
    std::vector<GestureRule> rules;
    bool isEnabled = true;

    // "*" exactly: no trimming, no case folding.
    bool isGlobal() const { return bundleIdentifier == globalBundleIdentifier; }
    // The name the factory configuration stores for its file-manager profile (older versions
    // stored it too); it shows in the interface language.
    static constexpr std::string_view factoryFileManagerName = "文件管理器 (Files)";

    // The localized global-profile name; a name the factory configuration stored, in the
    // interface language; else appName as stored (a name a person typed stays as typed).
    std::string displayName() const;

    // The profile of an application: a profile whose identifier names it (any identifier its
    // window is known by, in any case) first (the first such profile ends the search, also when it is disabled and an enabled one is required), then a
    // match of the canonical application identifiers.
    static std::optional<std::size_t> indexMatching(std::optional<std::string_view> bundleId, const std::vector<AppProfile>& profiles,
                                                    bool requiringEnabled);
    static std::optional<AppProfile> matching(std::optional<std::string_view> bundleId, const std::vector<AppProfile>& profiles,
                                              bool requiringEnabled);

    // All five keys required. Throws ConfigurationCodingError.
    static AppProfile decode(const nlohmann::json& json);
    nlohmann::json encode() const;

    bool operator==(const AppProfile&) const = default;
};

void to_json(nlohmann::json& json, const AppProfile& value);
void from_json(const nlohmann::json& json, AppProfile& value);

} // namespace morvane

template <>
struct std::hash<morvane::AppProfile> {
    std::size_t operator()(const morvane::AppProfile& profile) const noexcept;
};
