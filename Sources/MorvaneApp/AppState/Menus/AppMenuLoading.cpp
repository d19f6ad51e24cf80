/*
 * Supplies the live side of the menu sheets: it reads an application's menu catalog, launches an
 * application and waits for its menus, opens the accessibility settings, and turns a load state
 * into the icon, texts and buttons to show. The launcher polls the same menu service that the
 * loader reads from, so a reload after it meets menus that are either readable or out of time.
 * Launch results come back through the main loop, at most once per launch.
 */
#include "MorvaneApp/AppState/Menus/AppMenuLoading.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <memory>

namespace morvane::app {

AppMenuDesktopOperations::MenuLoader AppMenuDesktopOperations::liveMenuLoader() {
    return [](const std::string& bundleId, const std::string& appName, bool force, std::function<void(FullMenuLoadOutcome)> completion) {
        AppMenuShortcutHelper::shared().fetchFullMenuCatalogAsync(bundleId, appName, force, std::move(completion));
    };
}

namespace {

// Polls the menu service until the launched application's menu bar can be read live, or the
// deadline passes; either way the caller is told the launch succeeded (the forced reload that
// follows shows whatever the application exposes then).
void waitForMenus(std::string bundleId, double deadline, double notBefore, std::function<void(bool)> completion) {
    auto& loop = platform::MainLoop::shared();
    // Only a live outcome ends the wait early; any other kind counts as not ready yet and leads to
    // another poll.
    AppMenuShortcutHelper::shared().fetchFullMenuCatalogAsync(
        bundleId, {}, true, [bundleId, deadline, notBefore, completion](FullMenuLoadOutcome outcome) mutable {
            // The time is read after the fetch has answered, so a slow fetch uses up the wait and
            // the last one may end past the deadline.
            const double now = platform::clock().uptime();
            const bool ready = outcome.kind == FullMenuLoadOutcome::Kind::live;
            if (ready || now >= deadline) {
                // Holds an early answer back until `notBefore`. With `notBefore` at 100.75, menus
                // ready at 100.30 are reported 0.45 s later; at 102 the difference is negative and
                // is clamped to 0.
                platform::MainLoop::shared().after(std::max(notBefore - now, 0.0), [completion] { completion(true); });
                return;
            }
            // The pause starts once the previous fetch has answered, so the polls of one wait
            // never overlap.
            platform::MainLoop::shared().after(0.25, [bundleId, deadline, notBefore, completion] {
                waitForMenus(bundleId, deadline, notBefore, completion);
            });
        });
    (void)loop;
}

} // namespace

AppMenuDesktopOperations::AppLauncher AppMenuDesktopOperations::liveAppLauncher(double menuWaitSeconds) {
    return [menuWaitSeconds](const std::string& bundleId, std::function<void(bool)> completion) {
        // The callbacks below each copy `finish`; the shared pointer makes all copies see the same
        // completion, so using it once disarms them all.
        auto once = std::make_shared<std::function<void(bool)>>(std::move(completion));
        auto finish = [once](bool ok) {
            if (!*once) return;
            // The slot is emptied before the call, so a completion that leads back here finds
            // nothing to run. The explicit null is needed because a moved-from `std::function` is
            // not guaranteed to be empty.
            auto done = std::move(*once);
            *once = nullptr;
            done(ok);
        };
        const auto workspace = platform::services()->workspace;
        const auto path = workspace ? workspace->urlForApplication(bundleId) : std::nullopt;
        if (!path) {
            // Posted, not called directly, so the completion never runs before the launcher has
            // returned to its caller. A missing workspace ends here too.
            platform::MainLoop::shared().post([finish] { finish(false); });
            return;
        }
        // Taken before the open request, so the time the launch itself needs counts towards the
        // wait.
        const double started = platform::clock().uptime();
        workspace->openApplication(*path, false,
                                   [finish, bundleId, started, menuWaitSeconds](std::optional<platform::RunningApplication> app,
                                                                                std::optional<platform::WorkspaceError> error) {
                                       // A desktop entry starts through the desktop's opener, which names
                                       // no process: only an error is a failure here.
                                       (void)app;
                                       if (error) {
                                           platform::MainLoop::shared().after(0.05, [finish] { finish(false); });
                                           return;
                                       }
                                       // Started at 100 with a wait of 10, polling gives up from
                                       // 110 and success is reported no earlier than 100.75. With
                                       // a wait below 0.75 the lower bound still holds.
                                       waitForMenus(bundleId, started + menuWaitSeconds, started + 0.75, finish);
                                   });
    };
}

std::function<void()> AppMenuDesktopOperations::liveAccessibilityOpener() {
    return [] { PermissionManager::shared().openAccessibilitySettings(); };
}

// Works on a copy and fills only the empty members, so a caller can replace one operation and keep
// the live versions of the others.
AppMenuDesktopOperations AppMenuDesktopOperations::withDefaults() const {
    AppMenuDesktopOperations out = *this;
    if (!out.menuLoader) out.menuLoader = liveMenuLoader();
    if (!out.appLauncher) out.appLauncher = liveAppLauncher();
    if (!out.openAccessibilitySettings) out.openAccessibilitySettings = liveAccessibilityOpener();
    return out;
}

AppMenuStatePresentation appMenuStatePresentation(AppMenuLoadKind kind, const std::string& appName, bool forSheet) {
    AppMenuStatePresentation p;
    // There is no default label, so compilers can warn when a new kind lacks a case; such a kind
    // would give a blank presentation.
    switch (kind) {
        case AppMenuLoadKind::idle:
        case AppMenuLoadKind::loading:
        // A loaded catalog has no panel of its own here and gets the same spinner as a running
        // load.
        case AppMenuLoadKind::loaded:
            p.spinner = true;
            p.title = L10n::tr("menu_picker.state.loading");
            p.titleIsSecondary = true;
            break;
        case AppMenuLoadKind::appNotRunning:
            p.iconSymbol = "power.dotted";
            p.title = L10n::tr("menu_picker.state.not_running_title", appName);
            p.subtitle = L10n::tr(forSheet ? "menu_wizard.state.not_running_desc" : "menu_picker.state.not_running_desc");
            p.primaryTitle = L10n::tr("menu_picker.btn.launch_and_read");
            break;
        case AppMenuLoadKind::emptyMenu:
            p.iconSymbol = "menubar.rectangle";
            // An empty name means there is nothing to put into the title, so the text for no
            // chosen application is used instead.
            p.title = appName.empty() ? L10n::tr("menu_picker.state.no_app_selected") : L10n::tr("menu_picker.state.empty_menu_title", appName);
            p.subtitle = L10n::tr("menu_picker.state.empty_menu_desc");
            break;
        case AppMenuLoadKind::permissionDenied:
            p.iconSymbol = "hand.raised.circle";
            p.iconTint = AppMenuStatePresentation::Tint::orange;
            p.title = L10n::tr("menu_picker.state.ax_denied_title");
            p.subtitle = L10n::tr("menu_picker.state.ax_denied_desc");
            p.primaryTitle = L10n::tr("menu_picker.btn.open_ax_settings");
            p.secondaryTitle = L10n::tr("settings.save.retry");
            break;
    }
    return p;
}

// Kept apart from the load kinds because a search or filter without hits says nothing about how
// the load went.
AppMenuStatePresentation appMenuNoMatchPresentation() {
    AppMenuStatePresentation p;
    p.iconSymbol = "magnifyingglass";
    p.title = L10n::tr("menu_picker.state.no_match_title");
    p.subtitle = L10n::tr("menu_picker.state.no_match_desc");
    return p;
}

} // namespace morvane::app
