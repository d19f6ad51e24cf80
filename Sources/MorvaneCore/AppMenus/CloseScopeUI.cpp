#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"

#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace morvane::CloseScopeUI {

namespace {

constexpr std::uint16_t keyCodeW = 13;
constexpr std::uint32_t maskCommand = 1, maskShift = 2, maskOption = 4;

std::string folded(std::string_view text) { return ExclusionText::lowercased(UnicodeText::trimmed(text)); }

bool contains(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

AppCloseCapability capabilityOf(const std::optional<std::string>& bundleId) {
    return bundleId ? AppCloseCapability::resolve(std::string_view(*bundleId)) : AppCloseCapability::resolve(std::nullopt);
}

// The words of a menu item and its path, for a ⌘W or ⇧⌘W no application explains.
std::optional<CloseTargetScope> scopeFromMenuText(const std::vector<std::string>& menuPath, std::string_view title) {
    std::string text(title);
    for (const auto& component : menuPath) text += " " + component;
    text = ExclusionText::lowercased(text);
    if (contains(text, {"all window", "全部窗口", "全部視窗", "全部关闭"})) return CloseTargetScope::allWindows;
    if (contains(text, {"tab", "editor", "标签", "標籤", "分頁", "编辑", "編輯", "タブ", "エディタ"})) return CloseTargetScope::tabOrEditor;
    if (contains(text, {"window", "workspace", "folder", "窗口", "視窗", "工作区", "ウィンドウ"})) return CloseTargetScope::windowOrWorkspace;
    return std::nullopt;
}

} // namespace

bool isBareCmdW(const ShortcutAction& shortcut) {
    const CanonicalShortcutKey key(shortcut);
    return key.keyCode == keyCodeW && key.modifierMask == maskCommand;
}

bool isShiftCmdW(const ShortcutAction& shortcut) {
    const CanonicalShortcutKey key(shortcut);
    return key.keyCode == keyCodeW && key.modifierMask == (maskCommand | maskShift);
}

bool isCloseAllShortcut(const ShortcutAction& shortcut) {
    const CanonicalShortcutKey key(shortcut);
    return key.keyCode == keyCodeW && (key.modifierMask == (maskCommand | maskOption) || key.modifierMask == (maskCommand | maskOption | maskShift));
}

std::optional<CloseTargetScope> inferScope(const ShortcutAction& shortcut, std::optional<std::string_view> bundleId,
                                           const std::vector<std::string>& menuPath, std::string_view title) {
    if (isCloseAllShortcut(shortcut)) return CloseTargetScope::allWindows;
    const CanonicalShortcutKey key(shortcut);
    if (const auto id = normalizedBundleId(bundleId)) {
        const auto capability = capabilityOf(id);
        if (capability.closeTabShortcut && CanonicalShortcutKey(*capability.closeTabShortcut) == key) return CloseTargetScope::tabOrEditor;
        if (capability.closeWindowShortcut && CanonicalShortcutKey(*capability.closeWindowShortcut) == key)
            return CloseTargetScope::windowOrWorkspace;
        if (key.keyCode != keyCodeW) return std::nullopt;
        if (capability.kind != AppCloseKind::standardWindow && key.modifierMask == (maskCommand | maskShift))
            return CloseTargetScope::windowOrWorkspace;
        if (key.modifierMask == maskCommand)
            return capability.kind == AppCloseKind::standardWindow ? CloseTargetScope::windowOrWorkspace : CloseTargetScope::tabOrEditor;
    }
    if (key.keyCode != keyCodeW) return std::nullopt;
    if (key.modifierMask != maskCommand && key.modifierMask != (maskCommand | maskShift)) return std::nullopt;
    return scopeFromMenuText(menuPath, title);
}

std::optional<CloseTargetScope> inferScope(const ActionModel& action, std::optional<std::string_view> bundleId) {
    const auto id = normalizedBundleId(bundleId);
    if (const auto* s = action.as<ActionModel::Shortcut>()) return inferScope(s->shortcut, id, {}, "");
    if (const auto* w = action.as<ActionModel::Window>()) {
        if (w->type == WindowActionType::closeWindow) return CloseTargetScope::windowOrWorkspace;
        if (w->type == WindowActionType::closeAll) return CloseTargetScope::allWindows;
        return std::nullopt;
    }
    if (const auto* s = action.as<ActionModel::Semantic>()) {
        switch (s->type) {
        case SemanticActionType::closeTab: return CloseTargetScope::tabOrEditor;
        case SemanticActionType::closeWindow: return CloseTargetScope::windowOrWorkspace;
        case SemanticActionType::closeAllAppWindows: return CloseTargetScope::allWindows;
        case SemanticActionType::closeTabOrWindow:
            if (!id) return std::nullopt;
            return capabilityOf(id).kind == AppCloseKind::standardWindow ? CloseTargetScope::windowOrWorkspace : CloseTargetScope::tabOrEditor;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<CloseTargetScope> inferScope(const CapturedClickAction& click) {
    if (click.actionScope) return click.actionScope;
    if (click.shortcut) {
        if (auto scope = inferScope(*click.shortcut, click.bundleIdentifier, click.menuPath, click.title)) return scope;
    }
    if (click.windowAction == WindowActionType::closeAll) return CloseTargetScope::allWindows;
    if (click.windowAction == WindowActionType::closeWindow) return CloseTargetScope::windowOrWorkspace;
    return std::nullopt;
}

bool isBareCloseTitle(std::string_view text) {
    static constexpr std::array<std::string_view, 6> titles{"", "close", "close button", "关闭", "關閉", "閉じる"};
    return std::ranges::find(titles, folded(text)) != titles.end();
}

bool isAmbiguousCloseRuleName(std::string_view text) {
    static constexpr std::array<std::string_view, 13> names{
        "关闭当前标签页 / 窗口", "关闭当前标签页/窗口", "关闭标签页 / 窗口", "关闭标签页/窗口", "關閉當前分頁 / 視窗",
        "關閉目前分頁 / 視窗",  "close current tab / window", "close tab / window", "現在のタブ / ウィンドウを閉じる",
        "close",               "关闭",                 "關閉",              "閉じる",
    };
    return std::ranges::find(names, folded(text)) != names.end();
}

std::optional<std::string> normalizedBundleId(std::optional<std::string_view> bundleId) {
    if (!bundleId) return std::nullopt;
    auto id = UnicodeText::trimmed(*bundleId);
    if (id.empty() || id == "*") return std::nullopt;
    return id;
}

std::optional<std::string> effectiveBundleId(std::optional<std::string_view> bundleId, std::optional<std::string_view> appName) {
    if (auto id = normalizedBundleId(bundleId)) return id;
    return fallbackBundleId(appName);
}

std::optional<std::string> fallbackBundleId(std::optional<std::string_view> appName) {
    if (!appName) return std::nullopt;
    const auto name = UnicodeText::trimmed(*appName);
    if (name.empty()) return std::nullopt;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 21> table{{
        {"antigravity ide", "com.google.antigravity-ide"},
        {"antigravity", "com.google.antigravity"},
        {"visual studio code", "com.microsoft.VSCode"},
        {"code", "com.microsoft.VSCode"},
        {"cursor", "com.todesktop.230313mzl4w4u92"},
        {"windsurf", "com.exafunction.windsurf"},
        {"trae", "com.trae.app"},
        {"xcode", "com.apple.dt.Xcode"},
        {"zed", "dev.zed.zed"},
        {"google chrome", "com.google.Chrome"},
        {"chrome", "com.google.Chrome"},
        {"safari", "com.apple.Safari"},
        {"safari 浏览器", "com.apple.Safari"},
        {"safari 瀏覽器", "com.apple.Safari"},
        {"arc", "company.thebrowser.Browser"},
        {"microsoft edge", "com.microsoft.edgemac"},
        {"brave browser", "com.brave.browser"},
        {"firefox", "org.mozilla.firefox"},
        {"finder", "com.apple.finder"},
        {"访达", "com.apple.finder"},
        {"訪達", "com.apple.finder"},
    }};
    const auto key = ExclusionText::lowercased(name);
    const auto row = std::ranges::find_if(table, [&](const auto& entry) { return entry.first == key; });
    if (row == table.end()) return std::nullopt;
    return std::string(row->second);
}

std::string badgeText(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return L10n::tr("close_scope.badge.tab");
    case CloseTargetScope::windowOrWorkspace: return L10n::tr("close_scope.badge.window");
    case CloseTargetScope::allWindows: return L10n::tr("close_scope.badge.all_windows");
    }
    return {};
}

std::string symbolName(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return "xmark.square";
    case CloseTargetScope::windowOrWorkspace: return "macwindow";
    case CloseTargetScope::allWindows: return "macwindow.on.rectangle";
    }
    return {};
}

DisplayInfo displayInfo(CloseTargetScope scope, std::optional<std::string_view> bundleId) {
    const auto capability = capabilityOf(normalizedBundleId(bundleId));
    return {scope, badgeText(scope), capability.displayTitle(scope), capability.displaySubtitle(scope), symbolName(scope), capability};
}

std::optional<DisplayInfo> displayInfo(const ActionModel& action, std::optional<std::string_view> bundleId) {
    const auto scope = inferScope(action, bundleId);
    if (!scope) return std::nullopt;
    return displayInfo(*scope, bundleId);
}

std::optional<std::string> formattedBreadcrumb(const std::vector<std::string>& menuPath) {
    std::vector<std::string> parts;
    for (const auto& component : menuPath) {
        auto part = UnicodeText::trimmed(component);
        if (!part.empty()) parts.push_back(std::move(part));
    }
    std::size_t first = 0;
    while (first < parts.size() && ExclusionText::lowercased(parts[first]) == "manual") ++first;
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(first));
    if (parts.empty()) return std::nullopt;
    if (parts.size() == 1) {
        if (isBareCloseTitle(parts.front())) return std::nullopt;
        return parts.front();
    }
    std::string joined = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) joined += " \u203A " + parts[i];
    return joined;
}

std::optional<std::string> visibleMenuBreadcrumb(const std::vector<std::string>& menuPath, std::string_view title) {
    const auto breadcrumb = formattedBreadcrumb(menuPath);
    if (!breadcrumb) return std::nullopt;
    const auto shown = UnicodeText::trimmed(*breadcrumb);
    if (shown.empty() || ExclusionText::lowercased(shown) == ExclusionText::lowercased(UnicodeText::trimmed(title))) return std::nullopt;
    return shown;
}

} // namespace morvane::CloseScopeUI
