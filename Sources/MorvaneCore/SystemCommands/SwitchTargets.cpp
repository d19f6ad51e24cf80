/*
 * Finds the application and window a switch should land on, then brings that window to the front.
 * One part scans the on-screen window rows for the owner of a visible window, falling back to
 * parsed focus surfaces; another gathers an application's windows through accessibility and sorts
 * them into unminimized and minimized. Activation joins the two: it checks the application,
 * unhides it if needed, picks a window, raises it and, for a minimized one, polls the scan until
 * that application is in front. The environment argument supplies main-thread calls, pauses and
 * desktop operations, and the wanted callback is asked again between steps so a superseded switch
 * stops early.
 */
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/SystemCommands/SystemCommands.hpp"
#include "MorvaneCore/Windows/AXLive.hpp"
#include "MorvaneCore/Windows/AccessibilityWindowHelper.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morvane {

namespace {

using platform::AccessibilityElement;
using platform::AccessibilityValue;
using platform::ProcessID;
using platform::WindowID;
namespace Key = platform::WindowRowKey;

constexpr double mainThreadWait = 0.5;
constexpr double windowsTimeout = 0.25;
constexpr std::size_t maxListedWindows = 100;
// With pollPause this allows 24 × 0.025 = 0.6 s of pauses after unminimizing, and spaceTries
// allows 19 × 0.025 = 0.475 s after a desktop change. The window reads between the pauses come on
// top of that.
constexpr int unminimizePolls = 24;
constexpr int spaceTries = 19;
constexpr double pollPause = 0.025;

// A missing key gives an empty result instead of zero, so callers can tell an absent layer or
// owner from a real 0.
std::optional<double> number(const platform::WindowRow& row, const char* key) {
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : it->second.asNumber();
}

// The frame is grown by 2 first, so a point just past the border still hits the window.
bool containsWithSlack(const platform::Rect& frame, platform::Point point) {
    return frame.grown(2).contains(point);
}

std::optional<AccessibilityElement> elementValue(const AccessibilityElement& element, std::string_view attribute) {
    const auto value = AXLive::copy(element, attribute);
    return value ? value->asElement() : std::nullopt;
}

// The first visible, standard window surface of the pid, with or without the point.
std::optional<WindowFocusSurface> firstSurface(const std::optional<std::vector<WindowFocusSurface>>& surfaces,
                                               std::optional<ProcessID> pid, ProcessID excluded,
                                               std::optional<platform::Point> point) {
    if (!surfaces) return std::nullopt;
    for (const auto& s : *surfaces) {
        // Passing 0 for excluded shuts out nobody further, because surfaces with a pid of 0 or
        // less are skipped anyway.
        if (s.pid <= 0 || s.pid == excluded || !s.visible || !s.standard) continue;
        if (pid && s.pid != *pid) continue;
        if (point && !s.frame.contains(*point)) continue;
        return s;
    }
    return std::nullopt;
}

std::optional<platform::WindowID> windowIdOf(const AccessibilityElement& window) {
    return AccessibilityWindowHelper::resolveWindowId(window, 32, 0.12);
}

// A window whose id cannot be resolved never matches, since an empty optional is unequal to any
// id. The search resolves ids one window at a time and stops at the first match.
std::optional<AccessibilityElement> windowWithId(const std::vector<AccessibilityElement>& windows, WindowID id) {
    for (const auto& w : windows) {
        if (windowIdOf(w) == id) return w;
    }
    return std::nullopt;
}

void unminimize(const AccessibilityElement& window, double timeout) {
    AXLive::set(window, "AXMinimized", AccessibilityValue::boolean(false), timeout);
}

} // namespace

// The closure holds copies of the application and the predicate, so it does not depend on this
// call's locals. No answer within the wait counts as not switchable.
bool SystemCommands::isSwitchCandidateApp(const platform::RunningApplication& application, bool allowAccessoryWindowOwner,
                                          const SwitchEnvironment& env) {
    return env.askMain(mainThreadWait, [app = application, allowAccessoryWindowOwner, isSwitchable = env.isSwitchable] {
                  return isSwitchable(app, allowAccessoryWindowOwner);
              })
        .value_or(false);
}

// Runs the cheap checks on the row itself first and asks the main thread and accessibility last,
// because this is called for row after row. A row that lacks its layer, owner, alpha or bounds is
// rejected.
bool SystemCommands::isVisibleOwnerRow(const platform::WindowRow& row, std::optional<platform::Point> point, ProcessID excluded,
                                       double levelLimit, const SwitchEnvironment& env) {
    const auto layer = number(row, Key::layer);
    if (!layer || *layer < 0 || *layer > levelLimit) return false;
    const auto owner = number(row, Key::ownerPID);
    if (!owner || *owner < 1 || static_cast<ProcessID>(*owner) == excluded) return false;
    const auto pid = static_cast<ProcessID>(*owner);
    const auto alpha = number(row, Key::alpha);
    // Written as a negated comparison so that a NaN alpha is rejected too.
    if (!alpha || !(*alpha > 0.01)) return false;
    const auto bounds = row.find(Key::bounds);
    const auto frame = bounds == row.end() ? std::nullopt : bounds->second.asRect();
    const bool normalLayer = *layer == 0;
    // Windows above layer 0 need a width of 80 instead of 60: a 70 × 60 frame passes on layer 0
    // and fails on layer 3.
    if (!frame || frame->size.width < (normalLayer ? 60 : 80) || frame->size.height < 60) return false;
    if (point && !containsWithSlack(*frame, *point)) return false;

    // No answer in time, or no running application: only an ordinary window counts.
    const auto candidate = env.askMain(mainThreadWait, [pid, application = env.application, isSwitchable = env.isSwitchable]
                                       -> std::optional<bool> {
        const auto app = application(pid);
        if (!app) return std::nullopt;
        return isSwitchable(*app, true);
    });
    // The outer optional is empty when the main thread did not answer, the inner one when the pid
    // has no application. A definite false from isSwitchable rejects the row even on layer 0.
    const bool passes = candidate && *candidate ? **candidate : normalLayer;
    if (!passes) return false;
    // A raised layer alone does not prove a real window, so the owner must also have at least one
    // unminimized switchable window. That accessibility read is skipped for layer 0.
    return normalLayer || !switchableWindows(pid, windowsTimeout).unminimized.empty();
}

// Goes from strict to loose: a row under the point, any acceptable row, a surface under the point,
// any acceptable surface. The first match in list order wins, so a point over no suitable window
// still yields an owner if one exists elsewhere.
std::optional<ProcessID> SystemCommands::visibleOwnerPID(std::optional<platform::Point> point, ProcessID excluded,
                                                         const SwitchEnvironment& env) {
    const double limit = env.levelLimit();
    const auto rows = env.onScreenRows();
    if (!rows) return std::nullopt;
    // Dereferences without a check, which holds only for rows isVisibleOwnerRow has accepted, as
    // it requires the owner number.
    const auto pidOf = [](const platform::WindowRow& row) { return static_cast<ProcessID>(*number(row, Key::ownerPID)); };
    if (point) {
        for (const auto& row : *rows) {
            if (isVisibleOwnerRow(row, point, excluded, limit, env)) return pidOf(row);
        }
    }
    for (const auto& row : *rows) {
        if (isVisibleOwnerRow(row, std::nullopt, excluded, limit, env)) return pidOf(row);
    }
    const auto surfaces = WindowFocusSnapshot::parseSurfaces(rows);
    if (point) {
        if (const auto s = firstSurface(surfaces, std::nullopt, excluded, point)) return s->pid;
    }
    if (const auto s = firstSurface(surfaces, std::nullopt, excluded, std::nullopt)) return s->pid;
    return std::nullopt;
}

// An unknown frame is accepted, except for an unminimized floating window, which must prove its
// size. A 70 × 50 standard window passes the 40 × 40 rule, while the same size fails for a
// floating one; once minimized, the floating window falls under the general rule.
bool SystemCommands::isSwitchableWindow(const std::optional<std::string>& subrole, const std::optional<platform::Rect>& frame,
                                        bool minimized) {
    if (subrole == "AXDesktop") return false;
    if (subrole == "AXSystemFloatingWindow" && !minimized) {
        return frame && frame->size.width >= 80 && frame->size.height >= 60;
    }
    return !frame || (frame->size.width >= 40 && frame->size.height >= 40);
}

// Returns the application element along with the windows, so callers can raise a window against
// the same element. Both lists keep the gathering order, which callers rely on when they take the
// front entry.
SystemCommands::SwitchableWindows SystemCommands::switchableWindows(ProcessID pid, double timeout) {
    SwitchableWindows out;
    out.application = AccessibilityElement::application(pid);
    AXLive::setTimeout(out.application, timeout);

    std::vector<AccessibilityElement> gathered;
    // The focused and main windows usually turn up in the full list again; comparing elements
    // keeps one entry for each.
    const auto add = [&gathered](const AccessibilityElement& e) {
        if (std::ranges::find(gathered, e) == gathered.end()) gathered.push_back(e);
    };
    // These two are added first so that they lead the result and are present even if the list read
    // fails or is cut at maxListedWindows.
    for (const auto* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
        if (const auto e = elementValue(out.application, attribute)) add(*e);
    }
    if (const auto listed = AXLive::copy(out.application, "AXWindows")) {
        if (const auto elements = listed->asElements()) {
            for (std::size_t i = 0; i < elements->size() && i < maxListedWindows; ++i) add((*elements)[i]);
        }
    }

    static const std::vector<std::string> names{"AXRole", "AXSubrole", "AXMinimized", "AXPosition", "AXSize"};
    for (const auto& element : gathered) {
        // A short limit per window keeps one unresponsive window from using up the time for the
        // rest.
        AXLive::setTimeout(element, 0.12);
        const auto node = WindowLookup::makeNode(std::nullopt, std::nullopt, std::nullopt, WindowLookup::readAttributes(names, element));
        if (node.role != "AXWindow") continue;
        // A failed read of the minimized state drops the window, since it could go into either
        // list. A state that is merely absent counts as unminimized.
        if (node.minimized.failedCode()) continue;
        const bool minimized = node.minimized.get() && *node.minimized.get();
        const auto* subrole = node.subrole.get();
        if (!isSwitchableWindow(subrole ? std::optional<std::string>(*subrole) : std::nullopt, node.frame, minimized)) continue;
        (minimized ? out.minimized : out.unminimized).push_back(element);
    }
    return out;
}

// Activates the application first and then makes the window raised, main and focused, in that
// order. The results of the accessibility calls are not checked, so returning does not prove that
// the window is in front.
void SystemCommands::raiseWindow(const AccessibilityElement& window, const AccessibilityElement& application,
                                 const platform::RunningApplication& runningApplication, const SwitchEnvironment& env) {
    AXLive::setTimeout(window, 0.2);
    AXLive::setTimeout(application, 0.2);
    // The window manager leaves a window that lives on another desktop where it is when it is only
    // raised: its desktop is shown first, with the window asked for there.
    if (env.windowLivesOnlyOnOtherSpace && env.bringWindowForwardAcrossSpaces) {
        if (const auto id = windowIdOf(window); id && env.windowLivesOnlyOnOtherSpace(*id, runningApplication.pid)) {
            (void)env.bringWindowForwardAcrossSpaces(runningApplication.pid, *id);
        }
    }
    (void)env.onMain(mainThreadWait, [app = runningApplication, owner = env.activationOwner, front = env.frontmostPID,
                                      activate = env.activate] {
        // An application that is not regular may belong to another one. That owner is activated
        // first, unless it is already in front, and the application itself afterwards so that it
        // ends up on top.
        if (app.activationPolicy != platform::ActivationPolicy::regular) {
            if (const auto o = owner(app); o && o->pid != app.pid && front() != o->pid) activate(o->pid);
        }
        activate(app.pid);
    });
    AXLive::perform(window, "AXRaise", 0.2);
    AXLive::set(window, "AXMain", AccessibilityValue::boolean(true), 0.2);
    AXLive::set(application, "AXFocusedWindow", AccessibilityValue::element(window), 0.2);
}

// Asks the guard again before each of the three changes, because the situation can shift while an
// accessibility call runs. False can therefore mean partly done: the window may already be raised
// but not yet main. An empty guard allows everything.
bool SystemCommands::raiseWindowGuarded(const AccessibilityElement& window, const AccessibilityElement& application,
                                        const RaiseGuard& guard) {
    const auto allowed = [&] { return !guard || guard(window, application); };
    if (!allowed()) return false;
    AXLive::perform(window, "AXRaise", 0.2);
    if (!allowed()) return false;
    AXLive::set(window, "AXMain", AccessibilityValue::boolean(true), 0.2);
    if (!allowed()) return false;
    AXLive::set(application, "AXFocusedWindow", AccessibilityValue::element(window), 0.2);
    return true;
}

std::optional<WindowID> SystemCommands::focusedWindowID(ProcessID pid, bool requireUnminimized) {
    if (pid <= 0) return std::nullopt;
    const auto application = AccessibilityElement::application(pid);
    const auto value = AXLive::copy(application, "AXFocusedWindow", 0.2);
    const auto window = value ? value->asElement() : std::nullopt;
    if (!window) return std::nullopt;
    // Comparing with false also rejects an unreadable state, so the caller gets an id only for a
    // window known to be unminimized.
    if (requireUnminimized && AccessibilityWindowHelper::readMinimized(*window) != false) return std::nullopt;
    return windowIdOf(*window);
}

// True means a window was raised or the application activated, not that the focus was confirmed.
// False covers an unwanted switch, an invalid pid, this program's own pid, an unsuitable
// application and a preferred window that could not be reached.
bool SystemCommands::activateApplicationWindow(ProcessID pid, std::optional<WindowID> preferred, bool allowAccessoryWindowOwner,
                                               const StillWanted& stillWanted, const SwitchEnvironment& env) {
    const auto wanted = [&stillWanted] { return !stillWanted || stillWanted(); };
    if (!wanted() || pid <= 0 || pid == env.ownPID()) return false;

    struct Prepared {
        platform::RunningApplication app;
        std::string name;
        bool wasHidden = false;
    };
    // Lookup, suitability check and unhiding happen in one main-thread call, so they act on the
    // same application state. The final value_or folds "no answer" and "not suitable" into one
    // empty result.
    const auto prepared =
        env.askMain(mainThreadWait, [pid, allowAccessoryWindowOwner, application = env.application, isSwitchable = env.isSwitchable,
                                     unhide = env.unhide]() -> std::optional<Prepared> {
               const auto app = application(pid);
               if (!app || !isSwitchable(*app, allowAccessoryWindowOwner)) return std::nullopt;
               const bool named = app->localizedName && !app->localizedName->empty();
               Prepared p{*app, named ? *app->localizedName : app->bundleIdentifier.value_or(""), app->isHidden};
               if (p.wasHidden) unhide(pid);
               return p;
           })
            .value_or(std::nullopt);
    if (!prepared) return false;
    const auto& app = prepared->app;
    const auto& name = prepared->name;

    if (prepared->wasHidden) {
        // Gives the unhidden application a moment before its windows are read.
        env.pause(pollPause);
        if (!wanted()) return false;
    }

    auto windows = switchableWindows(pid, windowsTimeout);
    // An application may expose no windows until it is active. It is activated, given 4 × 0.02 =
    // 0.08 s, and read once more with the longer limit of 0.55 s.
    if (windows.unminimized.empty() && windows.minimized.empty()) {
        env.activate(pid);
        for (int i = 0; i < 3; ++i) {
            if (!wanted()) return false;
            env.pause(0.02);
        }
        if (!wanted()) return false;
        env.pause(0.02);
        windows = switchableWindows(pid, 0.55);
    }
    const auto own = env.ownPID();
    // Waits until the application owns the front-most visible window, at most 24 times; false once
    // the caller no longer wants the switch.
    const auto awaitVisible = [&] {
        // Running out of polls also ends in true, so a slow application still gets the second
        // raise in bringBack.
        for (int i = 0; i < unminimizePolls; ++i) {
            if (!wanted()) return false;
            env.pause(pollPause);
            if (!wanted()) return false;
            if (visibleOwnerPID(std::nullopt, own, env) == pid) break;
        }
        return true;
    };
    // Raises twice: the first raise starts the window's return, and the second puts it in front
    // once it is visible. Pending focus recovery is cancelled last, so that it does not move the
    // focus away again.
    const auto bringBack = [&](const AccessibilityElement& window, double timeout) {
        AXLive::setTimeout(window, timeout);
        unminimize(window, timeout);
        raiseWindow(window, windows.application, app, env);
        if (!awaitVisible()) return false;
        raiseWindow(window, windows.application, app, env);
        env.cancelFocusRecovery();
        return true;
    };

    // A preferred window is binding: if it cannot be reached, the result is false and no other
    // window of the application is raised in its place.
    if (preferred) {
        if (const auto window = windowWithId(windows.unminimized, *preferred)) {
            if (!wanted()) return false;
            raiseWindow(*window, windows.application, app, env);
            return true;
        }
        if (const auto window = windowWithId(windows.minimized, *preferred)) {
            if (!wanted()) return false;
            FenroLog::info("SystemCommands", fmt::format("unminimizing preferred window {} for pid={} app={}", *preferred, pid, name));
            return bringBack(*window, 0.35);
        }
        if (env.windowLivesOnlyOnOtherSpace(*preferred, pid) && wanted()) {
            FenroLog::info("SystemCommands", fmt::format("switching Space for preferred window {} pid={} app={} activeSpaceSiblings={}",
                                                         *preferred, pid, name, windows.unminimized.size()));
            // An element remembered from an earlier visit can be raised before the window shows up
            // in the application's list. The loop below still waits for the live element.
            if (const auto remembered = env.crossSpaceElement(pid, *preferred)) raiseWindow(*remembered, windows.application, app, env);
            env.bringWindowForwardAcrossSpaces(pid, *preferred);
            if (windows.unminimized.empty()) env.activate(pid);
            for (int i = 0; i < spaceTries; ++i) {
                if (!wanted()) return false;
                env.pause(pollPause);
                const auto now = switchableWindows(pid, windowsTimeout);
                if (const auto window = windowWithId(now.unminimized, *preferred)) {
                    // Remembers the live element, so a later switch can use it while the window is
                    // on another desktop again.
                    env.rememberCrossSpaceElement(pid, *preferred, *window);
                    raiseWindow(*window, now.application, app, env);
                    env.cancelFocusRecovery();
                    return true;
                }
            }
        }
        return false;
    }

    if (!windows.unminimized.empty()) {
        const auto surfaces = WindowFocusSnapshot::parseSurfaces(env.onScreenRows());
        std::optional<AccessibilityElement> window;
        // Matches the application's front-most visible surface to an accessibility window by id.
        // Without a match the first gathered window is used, which is the focused one if it passed
        // the filter.
        if (const auto front = firstSurface(surfaces, pid, 0, std::nullopt)) window = windowWithId(windows.unminimized, front->id);
        if (!wanted()) return false;
        raiseWindow(window.value_or(windows.unminimized.front()), windows.application, app, env);
        return true;
    }
    if (!windows.minimized.empty()) {
        if (!wanted()) return false;
        FenroLog::info("SystemCommands", fmt::format("unminimizing window for pid={} app={}", pid, name));
        return bringBack(windows.minimized.front(), windowsTimeout);
    }
    // Accessibility offered no window, yet the screen shows one for this pid, so activating the
    // application is all that can be done.
    if (firstSurface(WindowFocusSnapshot::parseSurfaces(env.onScreenRows()), pid, 0, std::nullopt)) {
        env.activate(pid);
        return true;
    }
    return false;
}

} // namespace morvane
