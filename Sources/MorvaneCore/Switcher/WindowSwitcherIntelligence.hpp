#pragma once

#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane {

// A short title to show and the context it came with (an editor's project, a browser tab's site).
struct WindowDistilledTitle {
    std::string primaryTitle;
    std::optional<std::string> contextBadge;
    bool operator==(const WindowDistilledTitle&) const = default;
};

// One application of the panel's filter.
struct WindowAppFilterPill {
    std::string id;
    std::string appName;
    platform::ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::int64_t windowCount = 0;
    bool operator==(const WindowAppFilterPill&) const = default;
};

// The searchable Latin forms of one text, all lower case: its pinyin (or the text itself when it
// is ASCII), the initials of its runs, and its romaji reading where that differs.
struct PinyinIndexEntry {
    std::string fullPinyin;
    std::string initials;
    std::string fullRomaji;
    std::string romajiInitials;
    static PinyinIndexEntry build(const std::string& text);
    bool operator==(const PinyinIndexEntry&) const = default;
};

// Transliterations are costly: the last 320 texts are kept (oldest inserted first out).
class PinyinCache {
public:
    static constexpr std::size_t capacity = 320;
    static PinyinCache& shared();
    PinyinIndexEntry entry(const std::string& text) { return *shared(text); }
    // The same without a copy of the four forms.
    std::shared_ptr<const PinyinIndexEntry> shared(const std::string& text);
    bool contains(const std::string& text) const;

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<const PinyinIndexEntry>> map_;
    std::deque<std::string> order_;
};

// Title distillation, the application filter and search ranking. Pure; any thread.
namespace WindowSwitcherIntelligence {
WindowDistilledTitle distillTitle(const std::string& rawTitle, const std::string& appName, const std::optional<std::string>& bundleIdentifier);
inline WindowDistilledTitle distillTitle(const WindowSwitcherItem& item) { return distillTitle(item.title, item.appName, item.bundleIdentifier); }
std::string appFilterKey(const WindowSwitcherItem& item);
std::vector<WindowAppFilterPill> buildAppFilterPills(const std::vector<WindowSwitcherItem>& items);
std::optional<std::int64_t> matchScore(const WindowSwitcherItem& item, const std::string& query);
std::vector<WindowSwitcherItem> filterAndRank(const std::vector<WindowSwitcherItem>& items, const std::optional<std::string>& appFilterID,
                                              const std::string& searchQuery);
std::vector<std::string> splitTitleParts(const std::string& title);
bool looksLikeContextLabel(const std::string& text);
} // namespace WindowSwitcherIntelligence

} // namespace morvane
