#pragma once

#include "MorvaneApp/AppState/SheetHost.hpp"

#include <functional>
#include <memory>

namespace morvane::app {

// The one path through which windows attach a dialog as a sheet and take it down: the parent is
// checked first, each parent carries one recorded sheet, a parent rolling up an ended sheet gets no
// new one for 0.28 s, and a dialog that cannot be a sheet opens as an ordinary centred window.
// Main loop only; process-wide state keyed by window identity, pruned lazily.
class SheetPresentationSafety {
public:
    SheetPresentationSafety() = delete;

    static constexpr double rollupCooldown = 0.28;

    // True when attached as a sheet, false when shown standalone.
    static bool presentSheetOrStandaloneWindow(const std::shared_ptr<SheetWindow>& sheet,
                                               const std::shared_ptr<SheetWindow>& parent, SheetHost& host,
                                               bool activateAppOnStandalone);
    // Takes a sheet (or a standalone dialog) down. `onAsyncDismiss` runs on a later turn of the
    // main loop, never before this returns (also when no sheet is given).
    static void endSheetAndOrderOut(const std::shared_ptr<SheetWindow>& sheet, std::function<void()> onAsyncDismiss);
    // The candidate when a sheet may be begun on it now, else null.
    static std::shared_ptr<SheetWindow> validatedSheetParent(const std::shared_ptr<SheetWindow>& sheet,
                                                             const std::shared_ptr<SheetWindow>& candidateParent);
    static bool isParentInSheetRollupCooldown(const std::shared_ptr<SheetWindow>& window);
    // Forgets every record (tests).
    static void reset();
};

} // namespace morvane::app
