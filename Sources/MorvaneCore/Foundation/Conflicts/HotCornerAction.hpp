#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// How much a hot corner in a corner-scroll corner gets in the way.
enum class HotCornerConflictSeverity { warning = 1, critical = 2 };

std::optional<HotCornerConflictSeverity> hotCornerConflictSeverity(std::int64_t raw);
inline bool operator<(HotCornerConflictSeverity a, HotCornerConflictSeverity b) {
    return static_cast<int>(a) < static_cast<int>(b);
}

// The system action bound to a hot corner, by the number the Dock stores for it.
struct HotCornerAction {
    enum class Case {
        missionControl,
        applicationWindows,
        showDesktop,
        startScreenSaver,
        disableScreenSaver,
        putDisplayToSleep,
        launchpad,
        notificationCenter,
        lockScreen,
        quickNote,
        other,
    };

    // Nothing below 2 (0: no action, 1: a disabled corner); a named case for its number; other(n)
    // for any further number.
    static std::optional<HotCornerAction> fromRawValue(std::int64_t raw);
    // A named case (not `other`, which only a number outside the named ones makes).
    static HotCornerAction named(Case value);

    Case kind() const { return case_; }
    std::int64_t rawValue() const { return raw_; }
    HotCornerConflictSeverity severity() const;
    std::string_view displayNameKey() const;
    std::string displayName() const;

    bool operator==(const HotCornerAction&) const = default;

private:
    HotCornerAction(Case value, std::int64_t raw) : case_(value), raw_(raw) {}
    Case case_;
    std::int64_t raw_;
};

} // namespace morvane

template <>
struct std::hash<morvane::HotCornerAction> {
    std::size_t operator()(const morvane::HotCornerAction& action) const noexcept;
};
