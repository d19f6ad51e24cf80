#pragma once

#include "MorvaneApp/SettingsSessions/ConfigurationEditError.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace morvane::app {

// Where a rule taught by click goes: an application's profile, or "*" for the global profile.
struct TeachingDestination {
    std::string bundleIdentifier;
    std::string appName;
    // The profile the teach panel found when the destination was chosen; none when the application
    // had no profile yet.
    std::optional<UUID> profileID;
    bool operator==(const TeachingDestination&) const = default;
};

// Whether a taught rule can be stored at its destination now.
struct TeachingDestinationState {
    struct RequiresActivation {
        AppProfile profile; // as stored, disabled
        bool operator==(const RequiresActivation&) const = default;
    };
    struct Unavailable {
        ConfigurationEditError error;
        bool operator==(const Unavailable&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    std::variant<RequiresActivation, Unavailable, Ready> value = Ready{};

    static TeachingDestinationState requiresActivation(AppProfile profile) { return {RequiresActivation{std::move(profile)}}; }
    static TeachingDestinationState unavailable(ConfigurationEditError error) { return {Unavailable{error}}; }
    static TeachingDestinationState ready() { return {Ready{}}; }
    bool operator==(const TeachingDestinationState&) const = default;

    // Pure: the destination's state in `config`.
    static TeachingDestinationState resolve(const TeachingDestination& destination, const AppConfig& config);
};

// What the teach panel hands the application state when the user saves.
struct TeachingRequest {
    GestureRule rule;
    TeachingDestination destination;
    // The disabled profile the user agreed to enable, as the panel showed it.
    std::optional<AppProfile> activationSnapshot;

    // Pure: stores the rule in `config` (enabling the agreed profile in the same change), or leaves
    // `config` untouched and answers why not.
    static std::expected<void, ConfigurationEditError> apply(const TeachingRequest& request, AppConfig& config);
};

// The notification centre the teach panel and the application state share.
struct TeachingAccessEnvironment {
    platform::NotificationCenter* notifications = &platform::NotificationCenter::defaultCenter();
};

} // namespace morvane::app
