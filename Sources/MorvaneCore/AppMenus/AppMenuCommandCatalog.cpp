#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <array>

namespace morvane {

AppMenuLookupResult AppMenuCommandCatalog::lookup(CanonicalShortcutKey key) const {
    std::vector<AppMenuCommand> all, enabled;
    for (const auto& command : commands) {
        if (command.canonicalKey != key) continue;
        all.push_back(command);
        if (command.isEnabled) enabled.push_back(command);
    }
    auto& chosen = enabled.empty() ? all : enabled;
    if (chosen.empty()) return {AppMenuLookupResult::None{}};
    if (chosen.size() == 1) return {AppMenuLookupResult::Unique{chosen.front()}};
    return {AppMenuLookupResult::Ambiguous{std::move(chosen)}};
}

const AppMenuCommand* AppMenuCommandCatalog::firstMatch(CanonicalShortcutKey key, bool& isAmbiguous) const {
    const AppMenuCommand* firstAny = nullptr;
    const AppMenuCommand* firstEnabled = nullptr;
    std::size_t any = 0, enabled = 0;
    for (const auto& command : commands) {
        if (command.canonicalKey != key) continue;
        if (any++ == 0) firstAny = &command;
        if (command.isEnabled && enabled++ == 0) firstEnabled = &command;
    }
    isAmbiguous = enabled > 0 ? enabled > 1 : any > 1;
    return enabled > 0 ? firstEnabled : firstAny;
}

bool AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(const std::vector<std::string>& menuPath, std::string_view title,
                                                       bool hasShortcut) {
    const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(title);
    if (trimmed.empty() || trimmed.find_first_of("\r\n") != std::string::npos || PatternText::characterCount(trimmed) > 64) return true;
    // Submenus whose items are the user's own documents, files, places or conversations.
    static constexpr std::array<std::string_view, 14> privateMenus = {
        "open recent", "recent files", "recent documents", "recent projects", "recent items", "recently closed",
        "history",     "bookmarks",    "最近使用",          "最近打开",          "最近的项目",      "最近項目",
        "履歴",        "最近使った項目"};
    for (const auto& component : menuPath) {
        const std::string lower = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(component));
        for (auto marker : privateMenus) {
            if (lower.find(marker) != std::string::npos && component != menuPath.back()) return true;
        }
    }
    // Without a shortcut, an item of the Window menu is one of the user's open windows by title.
    if (!hasShortcut && !menuPath.empty()) {
        const std::string top = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(menuPath.front()));
        if (top == "window" || top == "窗口" || top == "視窗" || top == "ウインドウ") return true;
    }
    return false;
}

} // namespace morvane
