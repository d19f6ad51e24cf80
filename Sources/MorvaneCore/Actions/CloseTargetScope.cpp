/*
 * Sorts applications into close behaviours by identifier and converts two enums to and from their
 * raw strings. The classification reduces an identifier to one canonical lower-case form before
 * comparing it with fixed lists. Reading a raw string back uses the same names that writing
 * produces, so the two directions cannot drift apart.
 */
#include "MorvaneCore/Actions/CloseTargetScope.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace morvane {
namespace {

// Indexed by the enumerator's value in both directions, so the order must stay that of
// CloseTargetScope.
constexpr std::array<std::string_view, 3> kRaw{"tabOrEditor", "windowOrWorkspace", "allWindows"};

// Entries must be lower case, since they are compared exactly with a lowercased identifier; one
// capital letter would keep an entry from matching.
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

} // namespace

AppCloseKind appCloseKindOf(std::optional<std::string_view> bundleId) {
    // An identifier of white space alone counts as no application.
    if (!bundleId || UnicodeText::trimmed(*bundleId).empty()) return AppCloseKind::standardWindow;
    const std::string id =
        ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(UnicodeText::trimmed(*bundleId)));
    // The trailing dot limits the prefix to identifiers below com.jetbrains; the listed
    // identifiers must match in full, so a new release channel needs its own entry.
    if (id.starts_with("com.jetbrains.") || std::ranges::find(ideIdentifiers, id) != ideIdentifiers.end())
        return AppCloseKind::multiWindowIDE;
    if (std::ranges::find(browserIdentifiers, id) != browserIdentifiers.end()) return AppCloseKind::multiTabBrowser;
    return AppCloseKind::standardWindow;
}

std::string_view toString(CloseTargetScope scope) { return kRaw[static_cast<std::size_t>(scope)]; }

// Matching is exact and case-sensitive; an unknown name gives nothing, leaving the fallback to the
// caller.
std::optional<CloseTargetScope> closeTargetScopeFromString(std::string_view raw) {
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (kRaw[i] == raw) return static_cast<CloseTargetScope>(i);
    }
    return std::nullopt;
}

std::string_view toString(ClickShortcutSource source) {
    switch (source) {
    case ClickShortcutSource::none: return "none";
    case ClickShortcutSource::axMenu: return "axMenu";
    case ClickShortcutSource::tooltip: return "tooltip";
    case ClickShortcutSource::menuCatalog: return "menuCatalog";
    case ClickShortcutSource::inferredTrafficLight: return "inferredTrafficLight";
    }
    return "none";
}

std::optional<ClickShortcutSource> clickShortcutSourceFromString(std::string_view raw) {
    // A new source must be added to this list as well as to toString, or its written name could
    // not be read back.
    for (auto source : {ClickShortcutSource::none, ClickShortcutSource::axMenu, ClickShortcutSource::tooltip,
                        ClickShortcutSource::menuCatalog, ClickShortcutSource::inferredTrafficLight}) {
        if (toString(source) == raw) return source;
    }
    return std::nullopt;
}

// Only the order of the numbers ranks the sources; none stays lowest so that a found shortcut
// outranks it.
int sourcePriority(ClickShortcutSource source) {
    switch (source) {
    case ClickShortcutSource::axMenu: return 4;
    case ClickShortcutSource::tooltip: return 3;
    case ClickShortcutSource::menuCatalog: return 2;
    case ClickShortcutSource::inferredTrafficLight: return 1;
    case ClickShortcutSource::none: return 0;
    }
    return 0;
}

} // namespace morvane
