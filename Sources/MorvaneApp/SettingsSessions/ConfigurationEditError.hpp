#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {
struct ActionModel;
enum class ConfigurationStoreRefusal;
}

namespace morvane::app {

// Why a configuration edit was not stored: a value compared by case and payload. The absence of
// an error is an absent optional, never a case.
struct ConfigurationEditError {
    enum class Kind : std::uint8_t {
        prerequisiteFailed, // the payload is the caller's finished, localized message
        duplicatePattern,   // the payload is the normalized pattern
        duplicateTrigger,   // the payload is the trigger's display name
        targetRemoved,
        conflict,
        invalidPattern,
        promptRequired,
        scriptRequired,
        persistenceFailed,
        invalidApplication,
        actionRequired,
        profileDisabled,
        activationChanged,
        // A page's own refusal while one of its writes is still running.
        busy,
        // The store refused for a cause that passes by itself: another program holds its write
        // lock, or the disk is full. The write is tried again.
        storeHeldElsewhere,
        diskFull,
    };

    Kind kind = Kind::conflict;
    std::string payload;

    static ConfigurationEditError prerequisiteFailed(std::string message) { return {Kind::prerequisiteFailed, std::move(message)}; }
    static ConfigurationEditError duplicatePattern(std::string pattern) { return {Kind::duplicatePattern, std::move(pattern)}; }
    static ConfigurationEditError duplicateTrigger(std::string triggerName) { return {Kind::duplicateTrigger, std::move(triggerName)}; }
    static const ConfigurationEditError targetRemoved;
    static const ConfigurationEditError conflict;
    static const ConfigurationEditError invalidPattern;
    static const ConfigurationEditError promptRequired;
    static const ConfigurationEditError scriptRequired;
    static const ConfigurationEditError persistenceFailed;
    static const ConfigurationEditError invalidApplication;
    static const ConfigurationEditError actionRequired;
    static const ConfigurationEditError profileDisabled;
    static const ConfigurationEditError activationChanged;
    static const ConfigurationEditError busy;
    static const ConfigurationEditError storeHeldElsewhere;
    static const ConfigurationEditError diskFull;

    // The text shown for the refusal, in the current interface language.
    std::string localizedMessage() const;
    // The content check of an action: an empty custom AI prompt or an empty script.
    static std::optional<ConfigurationEditError> forActionContent(const ActionModel& action);

    // A refusal whose cause passes by itself, so the same write may simply go again later.
    bool passesByItself() const { return kind == Kind::storeHeldElsewhere || kind == Kind::diskFull; }
    // The refusal for a failed write of the store.
    static ConfigurationEditError forStoreRefusal(ConfigurationStoreRefusal cause);

    bool operator==(const ConfigurationEditError&) const = default;
};

inline const ConfigurationEditError ConfigurationEditError::targetRemoved{Kind::targetRemoved, {}};
inline const ConfigurationEditError ConfigurationEditError::conflict{Kind::conflict, {}};
inline const ConfigurationEditError ConfigurationEditError::invalidPattern{Kind::invalidPattern, {}};
inline const ConfigurationEditError ConfigurationEditError::promptRequired{Kind::promptRequired, {}};
inline const ConfigurationEditError ConfigurationEditError::scriptRequired{Kind::scriptRequired, {}};
inline const ConfigurationEditError ConfigurationEditError::persistenceFailed{Kind::persistenceFailed, {}};
inline const ConfigurationEditError ConfigurationEditError::invalidApplication{Kind::invalidApplication, {}};
inline const ConfigurationEditError ConfigurationEditError::actionRequired{Kind::actionRequired, {}};
inline const ConfigurationEditError ConfigurationEditError::profileDisabled{Kind::profileDisabled, {}};
inline const ConfigurationEditError ConfigurationEditError::activationChanged{Kind::activationChanged, {}};
inline const ConfigurationEditError ConfigurationEditError::busy{Kind::busy, {}};
inline const ConfigurationEditError ConfigurationEditError::storeHeldElsewhere{Kind::storeHeldElsewhere, {}};
inline const ConfigurationEditError ConfigurationEditError::diskFull{Kind::diskFull, {}};

// The localization key of its text; empty for `prerequisiteFailed`, whose payload is the text.
std::string_view localizationKey(const ConfigurationEditError& error);
std::string localizedMessage(const ConfigurationEditError& error);

// A commit's answer as the interface sees it: saved, or rejected with the reason.
struct ConfigurationCommitResult {
    std::optional<ConfigurationEditError> rejection;
    bool isSaved() const { return !rejection; }
    static ConfigurationCommitResult saved() { return {}; }
    static ConfigurationCommitResult rejected(ConfigurationEditError error) { return {std::move(error)}; }
    bool operator==(const ConfigurationCommitResult&) const = default;
};

} // namespace morvane::app
