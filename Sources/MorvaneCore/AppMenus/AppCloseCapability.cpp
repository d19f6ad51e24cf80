#include "MorvaneCore/AppMenus/AppCloseCapability.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Windows/ProcessRelationship.hpp"
#include "MorvaneCore/ElementReading/ElementWordTables.hpp"

#include <algorithm>
#include <array>

namespace morvane {

namespace {

constexpr std::array<std::string_view, 9> ideIdentifiers{
    "com.google.antigravity-ide", "com.microsoft.vscode", "com.microsoft.vscodeinsiders",
    "com.todesktop.230313mzl4w4u92", "com.exafunction.windsurf", "com.trae.app",
    "com.vscodium", "com.apple.dt.xcode", "dev.zed.zed",
};

constexpr std::array<std::string_view, 13> browserIdentifiers{
    "com.apple.safari", "com.google.chrome", "com.google.chrome.canary", "com.microsoft.edgemac",
    "company.thebrowser.browser", "company.thebrowser.dia", "com.brave.browser", "com.vivaldi.vivaldi",
    "org.mozilla.firefox", "com.operasoftware.opera", "com.kagi.kagimacos", "app.zen-browser.zen",
    "org.chromium.chromium",
};

AppCloseKind kindOf(std::optional<std::string_view> bundleId) {
    if (!bundleId) return AppCloseKind::standardWindow;
    const std::string id =
        ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(UnicodeText::trimmed(*bundleId)));
    if (id.starts_with("com.jetbrains.") || std::ranges::find(ideIdentifiers, id) != ideIdentifiers.end())
        return AppCloseKind::multiWindowIDE;
    if (std::ranges::find(browserIdentifiers, id) != browserIdentifiers.end()) return AppCloseKind::multiTabBrowser;
    return AppCloseKind::standardWindow;
}

ShortcutAction commandW(bool withShift) {
    return ShortcutAction{withShift ? std::vector{KeyModifier::shift, KeyModifier::command} : std::vector{KeyModifier::command},
                          13, std::string(1, 'w')};
}

} // namespace

AppCloseCapability AppCloseCapability::resolve(std::optional<std::string_view> bundleId) {
    AppCloseCapability capability;
    capability.kind = kindOf(bundleId);
    if (capability.kind == AppCloseKind::standardWindow) {
        capability.closeWindowShortcut = commandW(false);
    } else {
        capability.closeTabShortcut = commandW(false);
        capability.closeWindowShortcut = commandW(true);
    }
    return capability;
}

namespace {

std::optional<AppMenuCommand> firstWithKey(const std::vector<AppMenuCommand>& commands, bool (*matches)(std::string_view)) {
    for (const auto& command : commands) {
        if (command.canonicalKey && matches(AppMenuCommandCatalog::normalizeTitleForMatching(command.title))) return command;
    }
    return std::nullopt;
}

} // namespace

std::optional<AppMenuCommand> AppCloseCapability::findCloseWindowCommand(const std::vector<AppMenuCommand>& commands) {
    return firstWithKey(commands, [](std::string_view title) { return ElementWordTables::isCloseWindowWord(title) || title == "close"; });
}

std::optional<AppMenuCommand> AppCloseCapability::findCloseTabCommand(const std::vector<AppMenuCommand>& commands) {
    return firstWithKey(commands, [](std::string_view title) { return ElementWordTables::isCloseTabWord(title); });
}

AppCloseCapability AppCloseCapability::derive(std::optional<std::string_view> bundleId, const std::vector<AppMenuCommand>& commands) {
    auto capability = resolve(bundleId);
    if (const auto tab = findCloseTabCommand(commands)) {
        if (auto shortcut = tab->canonicalKey->shortcutAction()) capability.closeTabShortcut = std::move(shortcut);
    }
    if (const auto window = findCloseWindowCommand(commands)) {
        if (auto shortcut = window->canonicalKey->shortcutAction()) capability.closeWindowShortcut = std::move(shortcut);
    }
    return capability;
}

std::string AppCloseCapability::displayTitle(CloseTargetScope scope) const {
    if (scope == CloseTargetScope::allWindows) return L10n::tr("close_scope.all_windows.title");
    const bool tab = scope == CloseTargetScope::tabOrEditor;
    switch (kind) {
    case AppCloseKind::multiWindowIDE: return L10n::tr(tab ? "close_scope.ide.tab.title" : "close_scope.ide.window.title");
    case AppCloseKind::multiTabBrowser:
        return L10n::tr(tab ? "close_scope.browser.tab.title" : "close_scope.browser.window.title");
    case AppCloseKind::standardWindow: break;
    }
    return L10n::tr("close_scope.standard.window.title");
}

std::string AppCloseCapability::displaySubtitle(CloseTargetScope scope) const {
    if (scope == CloseTargetScope::allWindows) return L10n::tr("close_scope.badge.all_windows");
    const bool tab = scope == CloseTargetScope::tabOrEditor;
    switch (kind) {
    case AppCloseKind::multiWindowIDE: return L10n::tr(tab ? "close_scope.ide.tab.subtitle" : "close_scope.ide.window.subtitle");
    case AppCloseKind::multiTabBrowser:
        return L10n::tr(tab ? "close_scope.browser.tab.subtitle" : "close_scope.browser.window.subtitle");
    case AppCloseKind::standardWindow: break;
    }
    return L10n::tr("close_scope.standard.window.subtitle");
}

} // namespace morvane
