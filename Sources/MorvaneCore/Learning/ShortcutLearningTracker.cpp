/*
 * Narrows an observed key press down to a menu command and hands it to the learning store.
 * `observe` runs its checks in a fixed order and returns at the first that fails, so a decision
 * names only the earliest reason. A press that passes is matched against a cached menu catalog and
 * queued with a callback, which the store asks later, on its own queue, about consent and password
 * fields. The tracker changes none of its own members; what it alters is the store's learning
 * switch and the menu helper's pending reads.
 */
#include "MorvaneCore/Learning/ShortcutLearningTracker.hpp"

#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/Foundation/Identity/FenroBundleIdentity.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"

namespace morvane {
namespace {

using Kind = ShortcutObservationDecision::Kind;

// The modifier keys themselves (right command to fn): pressing one alone never counts.
bool isModifierKey(std::uint16_t keyCode) { return keyCode >= 54 && keyCode <= 63; }

} // namespace

ShortcutLearningTracker& ShortcutLearningTracker::shared() {
    // Made on first use and never deleted, so no destructor at exit can pull it from under a
    // thread still calling it.
    static auto* tracker = new ShortcutLearningTracker(ShortcutLearningStore::shared(), AppMenuShortcutHelper::shared(),
                                                       ConfigManager::shared().privacy(), std::string(ApplicationIdentity::bundleIdentifier));
    return *tracker;
}

ShortcutLearningTracker::ShortcutLearningTracker(ShortcutLearningStore& store, AppMenuShortcutHelper& menuHelper,
                                                 const RuntimePrivacy& privacy, std::string ownBundleId, SecureFieldProbe secureField)
    : store_(store), menuHelper_(menuHelper), privacy_(privacy), ownBundleId_(std::move(ownBundleId)), secureField_(std::move(secureField)) {}

bool ShortcutLearningTracker::isPasswordFieldFocused(std::int32_t pid) {
    const auto ax = platform::services()->accessibility;
    // Every step that gets no answer ends in false, which lets the press be stored.
    if (!ax || pid <= 0) return false;
    // A short wait: an application that does not answer holds up only the store's queue, briefly.
    constexpr double timeout = 0.1;
    const auto application = platform::Accessibility::applicationElement(pid);
    ax->setMessagingTimeout(application, timeout);
    const auto focused = ax->attributeValue(application, "AXFocusedUIElement");
    const auto element = focused ? focused->asElement() : std::nullopt;
    if (!element) return false;
    // The focused element is a separate object from the application element, so it gets its own
    // timeout before its subrole is read.
    ax->setMessagingTimeout(*element, timeout);
    const auto subrole = ax->attributeValue(*element, "AXSubrole");
    const auto* text = subrole ? subrole->asString() : nullptr;
    return text && *text == "AXSecureTextField";
}

ShortcutObservationDecision ShortcutLearningTracker::observe(const ObservedShortcutEvent& event, const GeneralSettings& settings,
                                                             double now) const {
    // Cheapest first: the setting and the lease, the event's flags, the key, then the application.
    if (!settings.enableKeyboardShortcutLearning) {
        // Switching off also drops the store's unflushed observations, so the first press seen
        // after the setting goes off discards them.
        store_.setKeyboardLearningEnabled(false);
        return ShortcutObservationDecision::dropped(Kind::droppedDisabled);
    }
    // The lease is kept beyond this test: the queued callback compares it with the consent in
    // force by then.
    const auto lease = privacy_.authorizeShortcutLearning();
    if (!lease) {
        store_.setKeyboardLearningEnabled(false);
        return ShortcutObservationDecision::dropped(Kind::droppedDisabled);
    }
    if (event.isSecureInput) return ShortcutObservationDecision::dropped(Kind::droppedSecureInput);
    if (event.isAutorepeat) return ShortcutObservationDecision::dropped(Kind::droppedAutorepeat);
    if (event.isSynthetic) return ShortcutObservationDecision::dropped(Kind::droppedSynthetic);
    if (event.isBypassedContext) return ShortcutObservationDecision::dropped(Kind::droppedBypassed);
    // Tested before the mask, so key code 55 is reported as a lone modifier whatever its mask
    // holds.
    if (isModifierKey(event.keyCode)) return ShortcutObservationDecision::dropped(Kind::droppedModifierKeyOnly);
    // One of the two bits is enough: mask 2 gives 2 & 9 = 0 and is dropped, mask 10 gives 8 and
    // passes.
    if (!(event.modifierMask & (1u | 8u))) return ShortcutObservationDecision::dropped(Kind::droppedModifierPolicy);

    // A missing or all-blank identifier becomes empty here and is reported as `droppedOwnApp`, so
    // the lookups below always get a non-empty one.
    const std::string bundle = PatternText::trimmingWhitespaceAndNewlines(event.appBundleId.value_or(""));
    if (bundle.empty() || FenroBundleIdentity::isSelfBundleIdentifier(bundle, ownBundleId_)) {
        return ShortcutObservationDecision::dropped(Kind::droppedOwnApp);
    }
    if (SystemShellChrome::isSystemShellChrome(std::optional<std::string_view>(bundle)) ||
        settings.isBundleIgnoredForShortcutLearning(bundle, event.processName, event.executableName)) {
        return ShortcutObservationDecision::dropped(Kind::droppedIgnoredApp);
    }

    // Only the cache is read here; a helper process's catalog is found under its host's
    // identifier, and a missing one is read on the menu helper's queue.
    const auto catalog = menuHelper_.cachedCatalogIfFresh(event.pid, bundle, now, false);
    // The press that finds no fresh catalog is lost; the prefetch only helps later ones.
    if (!catalog) {
        menuHelper_.prefetchCatalogSoon(event.pid, bundle, event.appName.value_or(bundle), "");
        return ShortcutObservationDecision::dropped(Kind::droppedCatalogUnavailable);
    }
    // An ambiguous match is still recorded, with the flag passed to both the store and the
    // decision.
    bool ambiguous = false;
    const AppMenuCommand* command = catalog->firstMatch(CanonicalShortcutKey(event.keyCode, event.modifierMask), ambiguous);
    if (!command) return ShortcutObservationDecision::dropped(Kind::droppedUnmatchedCommand);

    // Reached only after all checks passed; it undoes the off state an earlier disabled press may
    // have left.
    store_.setKeyboardLearningEnabled(true);
    // The lease is asked again on the store's queue: consent withdrawn in between drops the
    // press. So does a password field holding the keyboard (asked there, off the tap thread).
    const RuntimePrivacy* gate = &privacy_;
    // The callback runs after `observe` has returned, so lease, probe and pid are captured by
    // value. Consent is tested first, so a withdrawn lease spares the accessibility query; an
    // empty probe skips the password test.
    store_.enqueueObservedCommand(*command, ambiguous, event.timestamp,
                                  [gate, granted = *lease, probe = secureField_, pid = event.pid] {
                                      return gate->isCurrent(granted) && !(probe && probe(pid));
                                  });
    // Means handed over, not stored: the callback can still refuse the press.
    return ShortcutObservationDecision::recorded(command->commandID, ambiguous);
}

// False when there is no input-event service. `observe` does not call this; it relies on the
// event's own `isSecureInput`.
bool ShortcutLearningTracker::isSystemSecureInputEnabled() {
    const auto services = platform::services();
    return services->inputEvents && services->inputEvents->isSecureInputEnabled();
}

} // namespace morvane
