#pragma once

#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Recognition/GestureUsageSummary.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include <unordered_map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QPainter;

namespace morvane::app {

using UsageSummaries = std::unordered_map<UUID, GestureUsageSummary>;

// Everything the cheat sheet card shows for one gesture: the application's rules in force,
// chosen, grouped into two columns and ordered, and the most used ones.
struct GestureCheatSheetSnapshot {
    std::optional<std::string> appName;
    std::optional<QImage> appIcon;
    std::optional<std::string> bundleId;
    std::vector<GestureRule> activeRules;
    std::vector<GestureRule> col1Rules;
    std::vector<GestureRule> col2Rules;
    std::string col2Title;
    std::set<UUID> topRuleIDs;
    bool isEmpty() const { return activeRules.empty(); }
    bool operator==(const GestureCheatSheetSnapshot&) const = default;
};

// The choice, order and labels of the card's rules, as pure functions.
namespace GestureCheatSheet {

struct CloseRowInfo {
    std::string displayName;
    CloseTargetScope scope = CloseTargetScope::windowOrWorkspace;
    std::string scopeBadgeText;
    std::string symbolName;
    bool operator==(const CloseRowInfo&) const = default;
};

struct Columns {
    std::vector<GestureRule> left, right;
    std::string rightTitle;
};

// Enabled, offered, and the first rule of each pattern (compared upper-cased).
std::vector<GestureRule> displayableRules(const std::vector<GestureRule>& rules);
// More used first (when there are figures), then the shorter pattern, then the smaller name.
bool usageOrdering(const GestureRule& a, const GestureRule& b, const UsageSummaries& summaries);
std::vector<GestureRule> sortRulesByUsage(std::vector<GestureRule> rules, const UsageSummaries& summaries);
std::set<UUID> computeTopRuleIDs(const std::vector<GestureRule>& rules, const UsageSummaries& summaries, std::int64_t minUses,
                                 std::size_t limit);
Columns categorizeRules(const std::vector<GestureRule>& rules, const UsageSummaries& summaries);
GestureCheatSheetSnapshot makeSnapshot(std::optional<std::string> appName, std::optional<QImage> appIcon, const std::vector<GestureRule>& rules,
                                       const UsageSummaries& summaries, std::optional<std::string> bundleId);
std::vector<std::string> parsePatternSteps(const std::string& pattern);
std::optional<CloseRowInfo> resolvedCloseInfo(const GestureRule& rule, const std::optional<std::string>& bundleId,
                                              const std::optional<std::string>& appName);
std::string resolvedDisplayName(const GestureRule& rule, const std::optional<std::string>& bundleId, const std::optional<std::string>& appName);
std::optional<std::string> actionBadgeText(const ActionModel& action, const std::optional<std::string>& bundleId,
                                           const std::optional<std::string>& appName);
std::string directionGlyph(const std::string& step);

// The card's geometry on a drawing area of `area` (top-left origin, y down).
struct CardLayout {
    QRectF card;
    QRectF header;
    double dividerY = 0;
    double columnWidth = 0;
    double leftX = 0, rightX = 0, titleY = 0;
    std::vector<QRectF> leftRows, rightRows;
    QRectF footer;
    int overflow = 0;
};
std::optional<CardLayout> cardLayout(QSizeF area, const GestureCheatSheetSnapshot& snapshot);

// Draws the card of the snapshot (nothing for an empty one) centred in an area of `area`.
void drawCheatSheet(QPainter& painter, QSizeF area, const GestureCheatSheetSnapshot& snapshot, const QColor& strokeColor);

// The text when it fits in `maxWidth`, else the longest prefix followed by "…" that fits, else
// the text unchanged (not even one character and the ellipsis fit).
QString fitTextToWidth(const QString& text, const QFont& font, double maxWidth);
} // namespace GestureCheatSheet

} // namespace morvane::app
