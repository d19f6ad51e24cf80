/*
 * Keeps process-wide records of which sheet was begun on which parent and which parents are still
 * cooling down, and attaches a new sheet only to a parent that passes the checks. Presenting
 * validates, attaches and then records; ending reads the parent, drops the record, starts the
 * cooldown and only then detaches and hides. Stale entries are swept by the queries themselves,
 * not by a timer. No lock guards the records.
 */
#include "MorvaneApp/AppState/SheetPresentationSafety.hpp"

#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Native/ExceptionBridge.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <fmt/format.h>

#include <map>

namespace morvane::app {

namespace {

using Key = const SheetWindow*;

struct Records {
    // The sheet begun on each parent; the parent's identity is kept weakly beside it.
    struct Presented {
        // The map key is a bare address, which a later window may get again. Once this pointer has
        // expired, prune drops the entry, so it is not taken for the new window's.
        std::weak_ptr<SheetWindow> parent;
        std::weak_ptr<SheetWindow> sheet;
    };
    std::map<Key, Presented> presentedSheets;
    // Uptime at which a parent may take a sheet again: one ended at 100.0 holds 100.28.
    std::map<Key, double> rollupCooldownUntil;
};

// Allocated once and never freed, so no destructor empties the maps while the program exits.
Records& records() {
    static Records* r = new Records();
    return *r;
}

double now() { return platform::clock().uptime(); }

void prune(double t) {
    auto& r = records();
    std::erase_if(r.rollupCooldownUntil, [t](const auto& entry) { return entry.second <= t; });
    // A record stays while both windows live and the sheet is either visible or attached; a sheet
    // that is attached but not yet visible still blocks its parent.
    std::erase_if(r.presentedSheets, [](const auto& entry) {
        const auto sheet = entry.second.sheet.lock();
        if (!sheet || entry.second.parent.expired()) return true;
        // An exception from a window that is going away counts as gone.
        bool keep = false;
        (void)ExceptionBridge::catching([&] { keep = sheet->isVisible() || sheet->sheetParent() != nullptr; });
        return !keep;
    });
}

void startCooldown(Key parent) { records().rollupCooldownUntil[parent] = now() + SheetPresentationSafety::rollupCooldown; }

} // namespace

bool SheetPresentationSafety::isParentInSheetRollupCooldown(const std::shared_ptr<SheetWindow>& window) {
    if (!window) return false;
    const double t = now();
    prune(t);
    const auto it = records().rollupCooldownUntil.find(window.get());
    return it != records().rollupCooldownUntil.end() && it->second > t;
}

// Cheap identity and visibility checks come first, then what the window reports, then what the
// records say. A null sheet is allowed and skips only the last check.
std::shared_ptr<SheetWindow> SheetPresentationSafety::validatedSheetParent(const std::shared_ptr<SheetWindow>& sheet,
                                                                           const std::shared_ptr<SheetWindow>& candidate) {
    prune(now());
    if (!candidate || candidate == sheet) return nullptr;
    if (!candidate->isVisible() || candidate->isMinimized()) return nullptr;
    if (candidate->attachedSheet() || candidate->sheetCount() > 0) return nullptr;
    if (isParentInSheetRollupCooldown(candidate)) return nullptr;
    // Refuses a parent with a live recorded sheet even when the window itself reports none
    // attached.
    if (const auto it = records().presentedSheets.find(candidate.get());
        it != records().presentedSheets.end() && !it->second.sheet.expired()) {
        return nullptr;
    }
    // A sheet that already hangs on a window must not be begun on a second one.
    if (sheet && (sheet->isSheet() || sheet->sheetParent())) return nullptr;
    return candidate;
}

bool SheetPresentationSafety::presentSheetOrStandaloneWindow(const std::shared_ptr<SheetWindow>& sheet,
                                                             const std::shared_ptr<SheetWindow>& parent, SheetHost& host,
                                                             bool activateAppOnStandalone) {
    if (!sheet) return false;
    if (!sheet->hasController()) sheet->adoptController();
    if (const auto validParent = validatedSheetParent(sheet, parent)) {
        const auto thrown = ExceptionBridge::catching([&] { validParent->beginSheet(sheet); });
        if (!thrown) {
            // Recorded only after beginSheet returned, so a throw leaves no entry that would block
            // the parent later.
            records().presentedSheets[validParent.get()] = {validParent, sheet};
            return true;
        }
        const auto description = ExceptionBridge::describe(thrown);
        FenroLog::error("SheetSafety", fmt::format("beginSheet threw {} ({}); falling back to standalone window",
                                                   description.name, description.reason.value_or("nil")));
    }
    (void)ExceptionBridge::catching([&] {
        sheet->center();
        sheet->showThroughController();
        sheet->makeKeyAndOrderFront();
    });
    // Runs even if a step of the standalone fallback threw, since that exception ended inside the
    // bridge.
    if (activateAppOnStandalone) host.activateSelf();
    return false;
}

void SheetPresentationSafety::endSheetAndOrderOut(const std::shared_ptr<SheetWindow>& sheet,
                                                  std::function<void()> onAsyncDismiss) {
    std::shared_ptr<SheetWindow> parent;
    if (sheet) {
        (void)ExceptionBridge::catching([&] {
            sheet->clearDelegate();
            // Read before endSheet, while the sheet still knows its parent. If this throws, parent
            // stays null and the loop below finds the record by its sheet.
            parent = sheet->sheetParent();
        });
        auto& r = records();
        if (parent) {
            // Record and cooldown change before endSheet is called, so code that runs during the
            // detaching already finds this parent refusing a new sheet.
            r.presentedSheets.erase(parent.get());
            startCooldown(parent.get());
        }
        // A sheet recorded for a parent it is no longer attached to.
        for (auto it = r.presentedSheets.begin(); it != r.presentedSheets.end();) {
            // An expired entry locks to null and cannot match, because sheet is not null here.
            if (it->second.sheet.lock() == sheet) {
                startCooldown(it->first);
                it = r.presentedSheets.erase(it);
            } else {
                ++it;
            }
        }
        (void)ExceptionBridge::catching([&] {
            // A standalone dialog has no parent and is only ordered out.
            if (parent) parent->endSheet(sheet);
            sheet->orderOut();
        });
    }
    // Always a later turn of the main loop, even when called there.
    if (onAsyncDismiss) platform::MainLoop::shared().post(std::move(onAsyncDismiss));
}

void SheetPresentationSafety::reset() {
    records().presentedSheets.clear();
    records().rollupCooldownUntil.clear();
}

} // namespace morvane::app
