#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// The twelve searchable pages of the settings window, each one sub-tab, in declaration order.
enum class SettingsSearchPage { home, gestures, studio, mouseScroll, triggerFeedback, excludedApps, windowSnap, windowSwitcher, general, voice, about, ai };

inline constexpr std::array<SettingsSearchPage, 12> allSettingsSearchPages{
    SettingsSearchPage::home,           SettingsSearchPage::gestures,     SettingsSearchPage::studio,     SettingsSearchPage::mouseScroll,
    SettingsSearchPage::triggerFeedback, SettingsSearchPage::excludedApps, SettingsSearchPage::windowSnap, SettingsSearchPage::windowSwitcher,
    SettingsSearchPage::general,        SettingsSearchPage::voice,        SettingsSearchPage::about,      SettingsSearchPage::ai};

std::string_view toString(SettingsSearchPage page);
// The page's symbol name.
std::string_view symbolName(SettingsSearchPage page);
// The space title key, then (for every page but home) the sub-tab title key.
const std::vector<std::string_view>& pathKeys(SettingsSearchPage page);

// One searchable setting (or a whole page when it has no anchor).
struct SettingsSearchEntry {
    SettingsSearchPage page = SettingsSearchPage::home;
    // The accessibility identifier of the view that holds the setting on its page.
    std::optional<std::string> anchorID;
    std::string titleKey;
    // Stored exactly as written; the search index folds them.
    std::vector<std::string> aliases;
    // When present the title is a format with one integer placeholder filled by it.
    std::optional<std::int64_t> buttonNumber;
    // Localization key of a suffix shown after the title, joined by " · ".
    std::optional<std::string> qualifier;

    bool operator==(const SettingsSearchEntry&) const = default;

    // Every entry, in catalogue order; built once, never changed.
    static const std::vector<SettingsSearchEntry>& catalogue();

    // A text lookup by key in one language.
    using Lookup = std::function<std::string(std::string_view key)>;
    // The title as the results list shows it, in the current interface language.
    std::string displayTitle() const;
    // The same through another lookup (the search index builds every language's title).
    std::string displayTitle(const Lookup& lookup) const;
    // The breadcrumb under the title, in the current interface language.
    std::string pathText() const;
};

// Trims the five title trim characters (space, ":", "：", ".", "…") at both ends.
std::string trimmedSettingsTitle(std::string_view text);

} // namespace morvane::app
