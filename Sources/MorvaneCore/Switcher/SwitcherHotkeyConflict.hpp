#pragma once

#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "Platform/InputEvents.hpp"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// The switcher's chord (its key with Tab) that another client binds too or instead — on a stock
// desktop the window manager's own window list — and the chord it offers in its place.
struct SwitcherHotkeyConflict {
    WindowSwitcherPrimaryModifier blocked = WindowSwitcherPrimaryModifier::option;
    // The first key of Super, Alt and Ctrl whose chord is not known to be held; Ctrl+Tab comes
    // last since applications use it for their tabs.
    std::optional<WindowSwitcherPrimaryModifier> suggested;
    // The blocked chord is the factory one, never picked: it is left to the other client and the
    // suggested one opens the switcher already (see SwitcherChordInForce).
    bool movedAside = false;

    // From the key bindings the backend could not take: none while the switcher or its Tab
    // chord is off, or its chord was taken.
    static std::optional<SwitcherHotkeyConflict> find(const WindowSwitcherConfig& config,
                                                      const std::vector<platform::DeclaredKeyGrab>& refused);
    // The stored settings' chord moved aside (SwitcherChordInForce), else `find` over `refused`.
    static std::optional<SwitcherHotkeyConflict> of(const WindowSwitcherConfig& config,
                                                    const std::vector<platform::DeclaredKeyGrab>& refused);
    // The same over the installed backend's answer.
    static std::optional<SwitcherHotkeyConflict> live(const WindowSwitcherConfig& config);
    // Writes the log line once for each conflict (not again for the same one).
    static void logOnce(const std::optional<SwitcherHotkeyConflict>& conflict);

    // "Alt+Tab".
    static std::string chord(WindowSwitcherPrimaryModifier modifier);
    // The switcher page's banner (also the alert's text), the card's warning strip and the
    // alert's title.
    std::string bannerText() const;
    std::string stripText() const;
    std::string titleText() const;
    // Whether the alert and the banner offer to switch to the suggested chord: not where it is
    // the chord in force already.
    bool offersSwitch() const { return suggested && !movedAside; }

    bool operator==(const SwitcherHotkeyConflict&) const = default;
};

// The key the switcher's keyboard chords are held with, as the program runs them: the stored key,
// except where that is the factory one and its Tab chord is known to be another client's (stock
// openbox and most desktops bind Alt+Tab to their own window list). That chord is then left to
// its owner, and the first key of Super and Ctrl whose chord is not known held takes its place
// until the person picks a key; the stored settings are not rewritten, and a key the person
// picked stays theirs whoever else binds its chord. What is known held stays known for the run:
// the backend learns of another client's binding only while this process declares the chord,
// which it no longer does once the chord is left.
class SwitcherChordInForce {
public:
    static SwitcherChordInForce& shared();

    // The settings with the key in force. Lock-free: the tap thread asks at every key press.
    WindowSwitcherConfig inForce(const WindowSwitcherConfig& stored) const;
    // Takes in the bindings the backend found held elsewhere (contestedKeyGrabs); true when the
    // key in force for `stored` changed with them.
    bool learn(const WindowSwitcherConfig& stored, const std::vector<platform::DeclaredKeyGrab>& contested);
    // Forgets what was learned (tests).
    void reset() { held_.store(0, std::memory_order_relaxed); }

private:
    // One bit per key (its enumeration value) whose Tab chord another client holds.
    std::atomic<std::uint32_t> held_{0};
};

} // namespace morvane
