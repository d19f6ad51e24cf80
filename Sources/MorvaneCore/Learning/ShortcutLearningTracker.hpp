#pragma once

#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Learning/ObservedShortcutEvent.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace morvane {

class AppMenuShortcutHelper;
class RuntimePrivacy;
class ShortcutLearningStore;

// What became of one observed key press.
struct ShortcutObservationDecision {
    enum class Kind {
        recorded,
        droppedDisabled,
        droppedSecureInput,
        droppedAutorepeat,
        droppedSynthetic,
        droppedBypassed,
        droppedModifierPolicy,
        droppedModifierKeyOnly,
        droppedIgnoredApp,
        droppedOwnApp,
        droppedCatalogUnavailable,
        droppedUnmatchedCommand,
    };
    Kind kind = Kind::droppedDisabled;
    // For `recorded`: the command handed to the store and whether the shortcut matched several.
    std::string commandID;
    bool isAmbiguous = false;
    bool operator==(const ShortcutObservationDecision&) const = default;

    static ShortcutObservationDecision dropped(Kind kind) { return {kind, {}, false}; }
    static ShortcutObservationDecision recorded(std::string commandID, bool isAmbiguous) {
        return {Kind::recorded, std::move(commandID), isAmbiguous};
    }
};

// Decides, on the event-tap thread, whether a key press the tap let through is a menu shortcut
// of the frontmost application worth learning, and hands the matched command to the learning
// store. It reads only caches and takes two short locks (the consent gate's and the catalog
// cache's); it never waits for the disk, a menu read or the main thread.
class ShortcutLearningTracker {
public:
    static ShortcutLearningTracker& shared();

    // Whether a password field of the application holds the keyboard. It is asked on the
    // store's queue as a press is stored, never on the tap thread.
    using SecureFieldProbe = std::function<bool(std::int32_t pid)>;
    // The desktop's accessibility bus: the focused element's subrole (AXSecureTextField). Where
    // the bus is off nothing tells, and the answer is false.
    static bool isPasswordFieldFocused(std::int32_t pid);

    // Every argument must outlive the tracker (the shared one's are process-wide).
    ShortcutLearningTracker(ShortcutLearningStore& store, AppMenuShortcutHelper& menuHelper, const RuntimePrivacy& privacy,
                            std::string ownBundleId, SecureFieldProbe secureField = isPasswordFieldFocused);

    // The settings are the caller's current general settings; `now` is wall-clock seconds, the
    // menu catalogs' clock.
    ShortcutObservationDecision observe(const ObservedShortcutEvent& event, const GeneralSettings& settings, double now) const;

    // Whether secure keyboard input is on in the session (nothing is learned while it is).
    static bool isSystemSecureInputEnabled();

private:
    ShortcutLearningStore& store_;
    AppMenuShortcutHelper& menuHelper_;
    const RuntimePrivacy& privacy_;
    std::string ownBundleId_;
    SecureFieldProbe secureField_;
};

} // namespace morvane
