/*
 * Works out whether another client holds the switcher's Tab chord, which key could replace it, and
 * the texts that say so. Contested bindings enter through learn, which keeps them as bits in the
 * shared SwitcherChordInForce; inForce reads those bits to move the factory key aside. live
 * fetches the backend's list and passes it to of, which compares the stored key with the one in
 * force before it falls back to find. A chord is therefore reported as moved only after learn has
 * recorded it.
 */
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

namespace morvane {
namespace {

constexpr std::uint16_t tabKey = 48;

// The modifiers must match exactly: a refused Tab binding that carries a further modifier is a
// different chord, and one declared for any modifiers is skipped as well.
bool held(const std::vector<platform::DeclaredKeyGrab>& refused, WindowSwitcherPrimaryModifier modifier) {
    const auto flag = static_cast<platform::EventFlags>(cgEventFlag(modifier));
    return std::ranges::any_of(refused, [flag](const platform::DeclaredKeyGrab& key) {
        return key.keyCode == tabKey && !key.anyModifiers && key.modifiers == flag;
    });
}

// The enumeration value is the shift count, so it has to stay below 32 to fit the mask.
std::uint32_t bit(WindowSwitcherPrimaryModifier modifier) { return 1u << static_cast<unsigned>(modifier); }

} // namespace

std::optional<SwitcherHotkeyConflict> SwitcherHotkeyConflict::find(const WindowSwitcherConfig& config,
                                                                   const std::vector<platform::DeclaredKeyGrab>& refused) {
    if (!config.enabled || !config.enableTabShortcut || !held(refused, config.primaryModifier)) return std::nullopt;
    SwitcherHotkeyConflict conflict;
    conflict.blocked = config.primaryModifier;
    // Stops at the first candidate that is neither the blocked key nor held. With option blocked
    // and control held, command is suggested; if no candidate passes, suggested stays empty and
    // the texts use their "no free" forms.
    for (auto candidate : {WindowSwitcherPrimaryModifier::control, WindowSwitcherPrimaryModifier::option, WindowSwitcherPrimaryModifier::command}) {
        if (candidate == config.primaryModifier || held(refused, candidate)) continue;
        conflict.suggested = candidate;
        break;
    }
    return conflict;
}

std::optional<SwitcherHotkeyConflict> SwitcherHotkeyConflict::of(const WindowSwitcherConfig& config,
                                                                 const std::vector<platform::DeclaredKeyGrab>& refused) {
    const auto inForce = SwitcherChordInForce::shared().inForce(config).primaryModifier;
    // A difference means that the factory key has been moved, so the key in force becomes the
    // suggestion and the refused list is not consulted.
    if (inForce != config.primaryModifier) return SwitcherHotkeyConflict{config.primaryModifier, inForce, true};
    return find(config, refused);
}

std::optional<SwitcherHotkeyConflict> SwitcherHotkeyConflict::live(const WindowSwitcherConfig& config) {
    const auto services = platform::services();
    // Without a backend the list is empty, so find reports nothing, but a move learned earlier is
    // still reported because it comes from the shared state.
    if (!services || !services->inputEvents) return of(config, {});
    return of(config, services->inputEvents->contestedKeyGrabs());
}

void SwitcherHotkeyConflict::logOnce(const std::optional<SwitcherHotkeyConflict>& conflict) {
    static std::mutex mutex;
    static std::optional<SwitcherHotkeyConflict> logged;
    // A chord that is free for a while (a switcher session grabs every key) and taken again is
    // the same conflict: not logged twice.
    if (!conflict) return;
    {
        std::lock_guard lock(mutex);
        // Compares with the last logged conflict alone: the sequence A, A, B, A writes three
        // lines. The lock covers just this check and the update, and is released before the line
        // is formatted and written.
        if (conflict == logged) return;
        logged = conflict;
    }
    // A moved conflict must carry a suggestion, since it is dereferenced here without a test; the
    // one built by of does.
    if (conflict->movedAside) {
        FenroLog::info("WindowSwitcher", fmt::format("switcher hotkey {} is left to another client (the window manager) that binds it too; "
                                                     "the switcher opens with {} until a key is picked",
                                                     chord(conflict->blocked), chord(*conflict->suggested)));
        return;
    }
    FenroLog::warning("WindowSwitcher", fmt::format("switcher hotkey {} is also grabbed by another client (the window manager); {} is free instead",
                                                    chord(conflict->blocked), conflict->suggested ? chord(*conflict->suggested) : "(no free combination)"));
}

std::string SwitcherHotkeyConflict::chord(WindowSwitcherPrimaryModifier modifier) { return std::string(desktopName(modifier)) + "+Tab"; }

std::string SwitcherHotkeyConflict::bannerText() const {
    // The moved case comes first because there the suggested chord already works, while the last
    // text presents it as an alternative. stripText follows the same order and has to change along
    // with this one.
    if (movedAside && suggested) return L10n::tr("switcher.conflict.hotkey_moved", chord(blocked), chord(*suggested));
    if (!suggested) return L10n::tr("switcher.conflict.hotkey_held_no_free", chord(blocked));
    return L10n::tr("switcher.conflict.hotkey_held", chord(blocked), chord(*suggested));
}

std::string SwitcherHotkeyConflict::stripText() const {
    if (movedAside && suggested) return L10n::tr("status_bar.switcher_hotkey_moved", chord(blocked), chord(*suggested));
    if (!suggested) return L10n::tr("status_bar.switcher_hotkey_held_no_free", chord(blocked));
    return L10n::tr("status_bar.switcher_hotkey_held", chord(blocked), chord(*suggested));
}

std::string SwitcherHotkeyConflict::titleText() const {
    return L10n::tr(movedAside ? "switcher.conflict.hotkey_moved_title" : "switcher.conflict.hotkey_title");
}

// ---- The key in force ---------------------------------------------------------------------------

SwitcherChordInForce& SwitcherChordInForce::shared() {
    // Allocated once and not deleted, so threads that still ask for the key while the process
    // exits do not meet a destroyed object.
    static auto* instance = new SwitcherChordInForce();
    return *instance;
}

WindowSwitcherConfig SwitcherChordInForce::inForce(const WindowSwitcherConfig& stored) const {
    // Only the factory key moves: one the person picked is what they asked for.
    if (!stored.enabled || !stored.enableTabShortcut || stored.primaryModifier != WindowSwitcherConfig{}.primaryModifier) return stored;
    // Relaxed order is enough because the mask stands alone: no other data is published through
    // it. One load serves the whole decision, so a concurrent learn cannot change the answer
    // halfway.
    const std::uint32_t held = held_.load(std::memory_order_relaxed);
    if (!(held & bit(stored.primaryModifier))) return stored;
    // In the order the conflict offers them.
    for (const auto candidate : {WindowSwitcherPrimaryModifier::control, WindowSwitcherPrimaryModifier::command}) {
        // If the stored key and control are both held, command takes over. If command is held too,
        // the loop runs out and the stored key stays in force.
        if (held & bit(candidate)) continue;
        WindowSwitcherConfig moved = stored;
        moved.primaryModifier = candidate;
        return moved;
    }
    return stored;
}

// Compares the key in force before and after the update. The first report of the factory chord
// returns true when a replacement is free; repeating the same report returns false, since the bits
// are already set.
bool SwitcherChordInForce::learn(const WindowSwitcherConfig& stored, const std::vector<platform::DeclaredKeyGrab>& contested) {
    const auto before = inForce(stored).primaryModifier;
    std::uint32_t found = 0;
    for (const auto modifier : allWindowSwitcherPrimaryModifiers) {
        if (held(contested, modifier)) found |= bit(modifier);
    }
    // Bits are added and not cleared, so a later list that lacks a binding does not bring the old
    // key back.
    held_.fetch_or(found, std::memory_order_relaxed);
    return inForce(stored).primaryModifier != before;
}

} // namespace morvane
