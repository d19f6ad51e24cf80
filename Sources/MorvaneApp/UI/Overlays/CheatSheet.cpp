/*
 * Turns gesture rules into a snapshot and paints that snapshot as a two-column card. makeSnapshot
 * filters the rules, picks the frequent ones and splits the rest of the work into columns;
 * cardLayout then measures a snapshot against an area, and drawCheatSheet paints at the places
 * cardLayout returned. Nothing is remembered between calls, so the snapshot carries the
 * application's name and identifier along and each row resolves its close scope and badge from
 * them again. Row rectangles match the snapshot's rules by index. ruleRowNaturalWidth repeats the
 * spacing and fonts of drawRuleRow, so a change to one has to be made in the other.
 */
#include "MorvaneApp/UI/Overlays/CheatSheet.hpp"

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/ElementReading/AppCloseCapability.hpp"
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::app::GestureCheatSheet {

namespace {

// Goes with the display text "W" in fixedShortcutText; both have to name the same key.
constexpr std::uint16_t keyCodeW = 13;

// A rule without a summary counts as 0 uses, so it sorts behind the used rules instead of dropping
// out.
std::int64_t usageOf(const GestureRule& rule, const UsageSummaries& summaries) {
    const auto it = summaries.find(rule.id);
    return it == summaries.end() ? 0 : it->second.successCount;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "U↗" is four
// bytes but counts as 2, so an arrow weighs as much as a letter when patterns are compared by
// length.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which the bytes of an arrow would be where char is signed.
std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

enum class Group { navigation, window, systemAndAI };

// Navigation is the catch-all: shortcuts, scripts, URLs and also semantic close actions end up
// there. A semantic closeWindow is therefore grouped apart from the Window action of the same
// name.
Group groupOf(const ActionModel& action) {
    if (action.as<ActionModel::Window>()) return Group::window;
    if (action.as<ActionModel::System>() || action.as<ActionModel::AI>()) return Group::systemAndAI;
    return Group::navigation;
}

bool isAvailableAI(const ActionModel& action) {
    const auto* ai = action.as<ActionModel::AI>();
    return ai && isAvailable(ai->kind);
}

// The application's identity for close rows and labels: its identifier, or, for the global
// profile or an application without one, the identifier its name stands for.
std::optional<std::string> effectiveBundleId(const std::optional<std::string>& bundleId, const std::optional<std::string>& appName) {
    return CloseScopeUI::effectiveBundleId(bundleId, appName);
}

// Without an identifier this still yields a capability, so the callers can ask for titles and
// shortcuts without a branch of their own.
AppCloseCapability capabilityFor(const std::optional<std::string>& bundleId) {
    return bundleId ? AppCloseCapability::resolve(std::string_view(*bundleId)) : AppCloseCapability::resolve(std::nullopt);
}

// Shortcuts as the desktop shows them ("Ctrl+W").
std::string shown(const ShortcutAction& shortcut) { return desktopShortcutText(shortcut).toStdString(); }

// Builds the W shortcut shown where an application's capability names none. It goes through shown,
// so it is written in the same style as a real shortcut.
std::string fixedShortcutText(std::vector<KeyModifier> modifiers) {
    ShortcutAction shortcut;
    shortcut.modifiers = std::move(modifiers);
    shortcut.keyCode = keyCodeW;
    shortcut.keyDisplay = "W";
    return shown(shortcut);
}

// Badge and symbol follow from the scope alone; the name is the part that depends on the rule or
// the application.
CloseRowInfo closeRow(CloseTargetScope scope, std::string name) {
    return {std::move(name), scope, CloseScopeUI::badgeText(scope), CloseScopeUI::symbolName(scope)};
}

} // namespace

// Keeps the incoming order, so among enabled rules with the same pattern the earliest one is
// shown.
std::vector<GestureRule> displayableRules(const std::vector<GestureRule>& rules) {
    std::vector<GestureRule> out;
    std::set<std::string> seen;
    for (const auto& rule : rules) {
        if (!rule.isEnabled) continue;
        if (const auto* ai = rule.action.as<ActionModel::AI>(); ai && !isAvailable(ai->kind)) continue;
        // Patterns are compared in upper case: "ur" after "UR" is dropped. This test has to come
        // after the two above, or a disabled rule or an unavailable AI rule would claim its
        // pattern and hide a usable rule further on.
        if (!seen.insert(upper(rule.pattern)).second) continue;
        out.push_back(rule);
    }
    return out;
}

// More uses first, then the shorter pattern, then the localized name. With 5 uses each, "U" comes
// before "UR". Equal rules compare false both ways, which the sort requires of its ordering.
bool usageOrdering(const GestureRule& a, const GestureRule& b, const UsageSummaries& summaries) {
    if (!summaries.empty()) {
        const auto ua = usageOf(a, summaries), ub = usageOf(b, summaries);
        if (ua != ub) return ua > ub;
    }
    const auto la = characterCount(a.pattern), lb = characterCount(b.pattern);
    if (la != lb) return la < lb;
    return a.localizedName() < b.localizedName();
}

// Takes the rules by value and sorts that copy; rules equal in uses, pattern length and name keep
// their incoming order.
std::vector<GestureRule> sortRulesByUsage(std::vector<GestureRule> rules, const UsageSummaries& summaries) {
    std::stable_sort(rules.begin(), rules.end(), [&](const GestureRule& a, const GestureRule& b) { return usageOrdering(a, b, summaries); });
    return rules;
}

// Applies the threshold first and the limit second. With minUses 3 and limit 5, counts of 9, 7, 3
// and 2 give three identifiers; seven rules above the threshold give five.
std::set<UUID> computeTopRuleIDs(const std::vector<GestureRule>& rules, const UsageSummaries& summaries, std::int64_t minUses,
                                 std::size_t limit) {
    std::vector<std::pair<UUID, std::int64_t>> pairs;
    for (const auto& rule : rules) {
        const auto count = usageOf(rule, summaries);
        if (count >= minUses) pairs.emplace_back(rule.id, count);
    }
    // The identifier text breaks ties, so which rules make the cut at the limit does not depend on
    // the order they came in.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        return a.first.uuidString() < b.first.uuidString();
    });
    std::set<UUID> ids;
    for (std::size_t i = 0; i < pairs.size() && i < limit; ++i) ids.insert(pairs[i].first);
    return ids;
}

// Navigation goes left, and window, system and AI rules go right. When the right side would stay
// empty, the navigation rules are spread over both columns instead.
Columns categorizeRules(const std::vector<GestureRule>& rules, const UsageSummaries& summaries) {
    std::vector<GestureRule> n, w, s;
    for (const auto& rule : rules) {
        switch (groupOf(rule.action)) {
        case Group::navigation: n.push_back(rule); break;
        case Group::window: w.push_back(rule); break;
        case Group::systemAndAI: s.push_back(rule); break;
        }
    }
    std::vector<GestureRule> ws = w;
    ws.insert(ws.end(), s.begin(), s.end());
    // The heading mentions AI when at least one available AI rule is in the group; otherwise it
    // names the system alone.
    const bool anyAI = std::any_of(s.begin(), s.end(), [](const GestureRule& r) { return isAvailableAI(r.action); });
    const std::string systemTitle = L10n::tr(anyAI ? "hud.cheatsheet.group.system_ai" : "gestures.cat.system");
    // Sorted before the cases below, because the split into halves relies on it: the more used
    // rules have to land in the left column.
    n = sortRulesByUsage(std::move(n), summaries);
    Columns columns;
    if (!w.empty() && s.empty()) return {n, sortRulesByUsage(w, summaries), L10n::tr("hud.cheatsheet.group.window")};
    if (w.empty() && !s.empty()) return {n, sortRulesByUsage(s, summaries), systemTitle};
    // Both kinds are sorted together, so a much used system rule can stand above a window rule.
    // They share the system heading.
    if (!w.empty() && !s.empty()) return {n, sortRulesByUsage(ws, summaries), systemTitle};
    if (!n.empty()) {
        // Integer division gives the odd rule to the right column: 5 rules become 2 and 3, and a
        // single rule goes to the right with the left one empty.
        const auto half = static_cast<std::ptrdiff_t>(n.size() / 2);
        return {{n.begin(), n.begin() + half}, {n.begin() + half, n.end()}, L10n::tr("hud.cheatsheet.group.navigation")};
    }
    return {{}, {}, L10n::tr("hud.cheatsheet.group.window")};
}

// The order of steps matters: the frequent rules and the columns are both taken from the filtered
// list, so a hidden rule neither fills one of the five frequent places nor appears in a column. A
// rule needs at least 3 uses to count as frequent.
GestureCheatSheetSnapshot makeSnapshot(std::optional<std::string> appName, std::optional<QImage> appIcon, const std::vector<GestureRule>& rules,
                                       const UsageSummaries& summaries, std::optional<std::string> bundleId) {
    GestureCheatSheetSnapshot snapshot;
    snapshot.activeRules = displayableRules(rules);
    snapshot.topRuleIDs = computeTopRuleIDs(snapshot.activeRules, summaries, 3, 5);
    auto columns = categorizeRules(snapshot.activeRules, summaries);
    snapshot.col1Rules = std::move(columns.left);
    snapshot.col2Rules = std::move(columns.right);
    snapshot.col2Title = std::move(columns.rightTitle);
    snapshot.appName = std::move(appName);
    snapshot.appIcon = std::move(appIcon);
    snapshot.bundleId = std::move(bundleId);
    return snapshot;
}

// Splits a pattern into its steps and passes over whatever it does not know: "u-↗r" gives U, ↗, R.
// The result is empty when no step is recognised, and the drawing code tests for that.
std::vector<std::string> parsePatternSteps(const std::string& pattern) {
    // Has to be tested before the letters are read, which would find an R and an L in the word.
    // The comparison is exact, so the drawing and measuring code passes the pattern in upper case.
    if (pattern == "CIRCLE") return {"CIRCLE"};
    static const std::vector<std::string> arrows = {"↖", "↗", "↙", "↘"};
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < pattern.size();) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c < 0x80) {
            const char u = static_cast<char>(std::toupper(c));
            if (u == 'U' || u == 'D' || u == 'L' || u == 'R') steps.emplace_back(1, u);
            ++i;
            continue;
        }
        // The lead byte tells how many bytes the character has. A stray continuation byte counts
        // as 1, so the loop moves on through malformed text, and substr cuts a character that is
        // incomplete at the end.
        std::size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        const std::string ch = pattern.substr(i, len);
        if (std::find(arrows.begin(), arrows.end(), ch) != arrows.end()) steps.push_back(ch);
        i += len;
    }
    return steps;
}

// Tells what a rule closes and how to name it, or nothing when the rule is not recognised as a
// close action. drawRuleRow uses the answer for both the name and the coloured scope tag.
std::optional<CloseRowInfo> resolvedCloseInfo(const GestureRule& rule, const std::optional<std::string>& bundleId,
                                              const std::optional<std::string>& appName) {
    const auto id = effectiveBundleId(bundleId, appName);
    const auto capability = capabilityFor(id);
    // Without a known application the capability's title would be generic, so where nameWithoutApp
    // is set the rule's own name is used. The tab cases pass false and take the capability's
    // title.
    const auto titled = [&](CloseTargetScope scope, bool nameWithoutApp) {
        return closeRow(scope, (!id && nameWithoutApp) ? rule.localizedName() : capability.displayTitle(scope));
    };
    if (const auto* w = rule.action.as<ActionModel::Window>()) {
        if (w->type == WindowActionType::closeWindow) return titled(CloseTargetScope::windowOrWorkspace, true);
        if (w->type == WindowActionType::closeAll) return titled(CloseTargetScope::allWindows, true);
        return std::nullopt;
    }
    if (const auto* s = rule.action.as<ActionModel::Semantic>()) {
        switch (s->type) {
        case SemanticActionType::closeWindow: return titled(CloseTargetScope::windowOrWorkspace, true);
        case SemanticActionType::closeAllAppWindows: return titled(CloseTargetScope::allWindows, true);
        case SemanticActionType::closeTabOrWindow:
            // Whether this closes a tab or a window depends on the application; with none known
            // there is no scope to state, and the row is shown like an ordinary rule.
            if (!id) return std::nullopt;
            return titled(capability.kind == AppCloseKind::standardWindow ? CloseTargetScope::windowOrWorkspace : CloseTargetScope::tabOrEditor,
                          false);
        case SemanticActionType::closeTab: return titled(CloseTargetScope::tabOrEditor, false);
        default: return std::nullopt;
        }
    }
    if (const auto* shortcut = rule.action.as<ActionModel::Shortcut>()) {
        // A plain shortcut may close something too. When no scope can be inferred from its keys
        // and the application, it falls through and stays an ordinary shortcut.
        if (const auto scope = CloseScopeUI::inferScope(shortcut->shortcut, id, {}, "")) return titled(*scope, true);
    }
    return std::nullopt;
}

// Gives the same name drawRuleRow shows, for callers that need the name without the scope.
std::string resolvedDisplayName(const GestureRule& rule, const std::optional<std::string>& bundleId, const std::optional<std::string>& appName) {
    if (auto info = resolvedCloseInfo(rule, bundleId, appName)) return info->displayName;
    return rule.localizedName();
}

// The short label at the right end of a row. For close actions it prefers the keys the application
// itself uses over a general word, which is why it needs the identifier and the name.
std::optional<std::string> actionBadgeText(const ActionModel& action, const std::optional<std::string>& bundleId,
                                           const std::optional<std::string>& appName) {
    const auto id = effectiveBundleId(bundleId, appName);
    // The application's own shortcut wins; the fallback is used when the capability has none.
    const auto text = [](const std::optional<ShortcutAction>& s, std::string fallback) { return s ? shown(*s) : fallback; };
    if (const auto* s = action.as<ActionModel::Shortcut>()) {
        auto text = shown(s->shortcut);
        return text.empty() ? std::string("Key") : text;
    }
    if (action.as<ActionModel::System>()) return L10n::tr("hud.cheatsheet.badge.system");
    if (const auto* w = action.as<ActionModel::Window>()) {
        // Keys are shown when the application is known, is not a standard window one and names a
        // shortcut for closing its window. In the other cases the general window label follows.
        if (w->type == WindowActionType::closeWindow && id) {
            const auto capability = capabilityFor(id);
            if (capability.kind != AppCloseKind::standardWindow && capability.closeWindowShortcut) return shown(*capability.closeWindowShortcut);
        }
        return L10n::tr("hud.cheatsheet.badge.window");
    }
    if (const auto* s = action.as<ActionModel::Semantic>()) {
        const auto capability = capabilityFor(id);
        switch (s->type) {
        case SemanticActionType::closeTabOrWindow:
            // Follows the same choice as resolvedCloseInfo, window for a standard window
            // application and tab otherwise, so that the keys agree with the scope tag beside
            // them.
            return text(capability.kind == AppCloseKind::standardWindow ? capability.closeWindowShortcut : capability.closeTabShortcut,
                        fixedShortcutText({KeyModifier::command}));
        case SemanticActionType::closeTab: return text(capability.closeTabShortcut, fixedShortcutText({KeyModifier::command}));
        case SemanticActionType::closeWindow:
            if (capability.kind == AppCloseKind::standardWindow) return L10n::tr("hud.cheatsheet.badge.window");
            // Editors and browsers close the window with Shift and the tab key.
            return text(capability.closeWindowShortcut, fixedShortcutText({KeyModifier::shift, KeyModifier::command}));
        case SemanticActionType::closeAllAppWindows: return fixedShortcutText({KeyModifier::option, KeyModifier::command});
        default: return L10n::tr("gestures.cat.shortcut");
        }
    }
    if (action.as<ActionModel::AI>()) return std::string("AI");
    if (action.as<ActionModel::ShellScript>()) return std::string("Shell");
    if (action.as<ActionModel::AppleScript>()) return std::string("Script");
    if (action.as<ActionModel::OpenURL>()) return std::string("URL");
    if (action.as<ActionModel::LaunchApp>()) return std::string("App");
    if (action.as<ActionModel::TypeText>()) return std::string("Text");
    if (action.as<ActionModel::UIElementPress>()) return L10n::tr("gestures.cat.shortcut");
    if (action.as<ActionModel::MenuBarItem>()) return L10n::tr("menu_picker.badge.direct");
    // No label: drawRuleRow then leaves the tag out and the name gets its room.
    return std::nullopt;
}

// Diagonal steps are already arrows and come back unchanged.
std::string directionGlyph(const std::string& step) {
    if (step == "U") return "↑";
    if (step == "D") return "↓";
    if (step == "L") return "←";
    if (step == "R") return "→";
    if (step == "CIRCLE") return "⭕";
    return step;
}

} // namespace morvane::app::GestureCheatSheet

// ---- The card ----------------------------------------------------------------------------------

namespace morvane::app::GestureCheatSheet {

namespace {

// The width cardLayout starts from: it goes beyond this for long rows and below it in a narrow
// area.
constexpr double maxCardWidth = 720;
// The pitch is the distance from one row's top to the next, so a row of 26 leaves a gap of 4.
constexpr double rowPitch = 30;
constexpr double rowHeight = 26;
constexpr double footerHeight = 34;

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor white(double a) { return rgba(1, 1, 1, a); }

QColor scopeColour(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return rgba(0.76, 0.6, 1.0, 0.96);
    case CloseTargetScope::windowOrWorkspace: return rgba(0.46, 0.78, 1.0, 0.96);
    case CloseTargetScope::allWindows: return rgba(1.0, 0.68, 0.34, 0.96);
    }
    return white(1);
}

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QFont font(double size, FontWeight weight, bool mono = false) {
    return mono ? SafeAttributedText::monospacedFont(size, weight) : SafeAttributedText::systemFont(size, weight);
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// The text, shortened one character at a time with "…" until it fits; unchanged when even one
// character and the ellipsis do not fit.
QString truncatedText(const QString& text, const QFont& f, double maxWidth) {
    const QFontMetricsF m(f);
    if (m.horizontalAdvance(text) <= maxWidth) return text;
    QString copy = text;
    while (copy.size() > 1) {
        copy.chop(1);
        const QString attempt = copy + QChar(0x2026);
        if (m.horizontalAdvance(attempt) <= maxWidth) return attempt;
    }
    return text;
}

// Takes the top left corner of the text, while QPainter expects the baseline at a point; adding
// the ascent converts one to the other.
void drawText(QPainter& p, QPointF topLeft, const QString& text, const QFont& f, const QColor& c) {
    p.setFont(f);
    p.setPen(c);
    const QFontMetricsF m(f);
    p.drawText(QPointF(topLeft.x(), topLeft.y() + m.ascent()), text);
}

void drawCentred(QPainter& p, const QRectF& box, const QString& text, const QFont& f, const QColor& c) {
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, text);
}

// Leaves its brush and pen set on the painter. Code that strokes an outline afterwards has to
// clear the brush first, or the shape is filled again.
void roundRect(QPainter& p, const QRectF& r, double radius, const QColor& fill, std::optional<QColor> border = std::nullopt, double width = 0.8) {
    p.setBrush(fill);
    p.setPen(border ? QPen(*border, width) : QPen(Qt::NoPen));
    p.drawRoundedRect(r, radius, radius);
}

// Draws the gesture as a path in a small tile: the steps become points one unit apart, these are
// scaled to fit, and a white dot marks the start and an arrowhead the end. A circle is drawn as an
// oval with its dot at the top. Without any recognised step the empty tile remains.
void drawVectorStrokeGlyph(QPainter& p, const std::string& pattern, const QRectF& r, const QColor& stroke) {
    roundRect(p, r, 5, white(0.06), white(0.12));
    const std::string up = upper(pattern);
    if (up == "CIRCLE") {
        const QRectF oval = r.adjusted(4.5, 4.5, -4.5, -4.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(stroke, 0.9), 1.8));
        p.drawEllipse(oval);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(oval.center().x() - 1.5, oval.top() - 1.5, 3, 3));
        return;
    }
    const auto steps = parsePatternSteps(up);
    if (steps.empty()) return;
    // Each step is added to the last point, with y growing downwards, so up is negative. Diagonals
    // use 0.7 on both axes, which makes them about as long as a straight step.
    std::vector<QPointF> pts{{0, 0}};
    for (const auto& s : steps) {
        QPointF v;
        if (s == "R") v = {1, 0};
        else if (s == "L") v = {-1, 0};
        else if (s == "U") v = {0, -1};
        else if (s == "D") v = {0, 1};
        else if (s == "↗") v = {0.7, -0.7};
        else if (s == "↖") v = {-0.7, -0.7};
        else if (s == "↘") v = {0.7, 0.7};
        else if (s == "↙") v = {-0.7, 0.7};
        pts.push_back(pts.back() + v);
    }
    double minX = pts[0].x(), maxX = minX, minY = pts[0].y(), maxY = minY;
    for (const auto& pt : pts) {
        minX = std::min(minX, pt.x());
        maxX = std::max(maxX, pt.x());
        minY = std::min(minY, pt.y());
        maxY = std::max(maxY, pt.y());
    }
    // A straight gesture has no extent on one axis, and the scale below would divide by zero.
    // Widening by 0.3 on both sides gives 0.6 and keeps the line in the middle.
    if (minX == maxX) minX -= 0.3, maxX += 0.3;
    if (minY == maxY) minY -= 0.3, maxY += 0.3;
    const QRectF inner = r.adjusted(5, 5, -5, -5);
    // The smaller scale keeps the proportions and fits both axes. For "R" in a 24 tile the inner
    // box is 14 by 14, so the scale is min(14 / 0.6, 14 / 1) = 14.
    const double s = std::min(inner.height() / (maxY - minY), inner.width() / (maxX - minX));
    // Moves the middle of the path's bounds to the middle of the box. "R" then runs from 7 left of
    // the centre to 7 right of it.
    for (auto& pt : pts) pt = pt * s + inner.center() - QPointF((minX + maxX) / 2, (minY + maxY) / 2) * s;
    QPainterPath path(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(stroke, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(pts[0] - QPointF(1.6, 1.6), QSizeF(3.2, 3.2)));
    // At least one step was found, so there are two points or more. The last segment alone gives
    // the direction of the arrowhead.
    const QPointF P = pts.back(), Q = pts[pts.size() - 2];
    const double theta = std::atan2(P.y() - Q.y(), P.x() - Q.x());
    p.setPen(QPen(stroke, 1.6, Qt::SolidLine, Qt::RoundCap));
    // Two strokes of 4.5 run back from the tip, 36 degrees to either side of the last segment.
    for (double side : {-1.0, 1.0}) {
        const double a = theta + side * std::numbers::pi / 5;
        p.drawLine(P, P - 4.5 * QPointF(std::cos(a), std::sin(a)));
    }
}

// Returns the width taken up, without the gap after the last pill. A pill is 19 wide with a gap of
// 3, so three steps give 3 * 22 - 3 = 63. Without steps nothing is drawn and the width is 0.
double drawDirectionPills(QPainter& p, const std::string& pattern, QPointF origin) {
    const auto steps = parsePatternSteps(upper(pattern));
    if (steps.empty()) return 0;
    double x = origin.x();
    for (const auto& s : steps) {
        const QRectF pill(x, origin.y(), 19, 18);
        roundRect(p, pill, 4, white(0.08), white(0.18));
        drawCentred(p, pill, q(directionGlyph(s)), font(11.5, FontWeight::bold), rgba(0, 0.94, 1.0, 1.0));
        x += 22;
    }
    return x - origin.x() - 3;
}

void drawHeader(QPainter& p, const QRectF& r, const GestureCheatSheetSnapshot& snapshot, const QColor& stroke) {
    const QRectF icon(r.x(), r.y() + (r.height() - 30) / 2 - 4, 30, 30);
    if (snapshot.appIcon && !snapshot.appIcon->isNull()) {
        p.drawImage(icon, *snapshot.appIcon);
    } else {
        roundRect(p, icon, 7, withAlpha(stroke, 0.2));
        drawText(p, QPointF(icon.center().x() - 8, icon.center().y() - 9), QStringLiteral("⚡"), font(16, FontWeight::regular), white(1));
    }
    const QString name = snapshot.appName && !snapshot.appName->empty() ? q(*snapshot.appName) : q(L10n::tr("profile.default_global"));
    const QString title = name + QStringLiteral(" · ") + q(L10n::tr("hud.cheatsheet.title"));
    const QFont hintFont = font(11, FontWeight::semibold);
    const QString hint = q(L10n::tr("hud.cheatsheet.release_to_close"));
    const QFontMetricsF hm(hintFont);
    // The hint on the right is measured before the title is drawn, because the title and the count
    // below it are shortened to what is left between icon and hint.
    const double pillWidth = hm.horizontalAdvance(hint) + 16;
    const QRectF pill(r.right() - pillWidth, r.y() + (r.height() - 24) / 2 - 2, pillWidth, 24);
    const double textX = icon.right() + 10;
    // At least 40 is granted to the text, however close the hint comes on a narrow card.
    const double room = std::max(40.0, pill.left() - textX - 12);
    const QFont titleFont = font(14.5, FontWeight::bold);
    drawText(p, {textX, r.y() + 4}, truncatedText(title, titleFont, room), titleFont, white(1));
    const QFont countFont = font(11, FontWeight::medium);
    const QString count = q(L10n::tr(L10n::countKey("hud.cheatsheet.active_count_format", static_cast<std::int64_t>(snapshot.activeRules.size())), static_cast<int>(snapshot.activeRules.size())));
    drawText(p, {textX, r.y() + 24}, truncatedText(count, countFont, room), countFont, white(0.6));
    roundRect(p, pill, 12, white(0.08), white(0.18), 1);
    drawCentred(p, pill, hint, hintFont, white(0.85));
}

// Fills the row from both ends: glyph and pills from the left, tags from the right, and the name
// gets what remains in between. The tags therefore have to be placed before the name's room is
// known.
void drawRuleRow(QPainter& p, const GestureRule& rule, bool frequent, const GestureCheatSheetSnapshot& snapshot, const QRectF& r,
                 const QColor& stroke) {
    const auto close = resolvedCloseInfo(rule, snapshot.bundleId, snapshot.appName);
    if (frequent) roundRect(p, r, 7, rgba(1.0, 0.6, 0.2, 0.09), rgba(1.0, 0.65, 0.25, 0.22));
    else roundRect(p, r, 7, white(0.04));
    const QRectF glyph(r.x() + 4, r.y() + (r.height() - 24) / 2, 24, 24);
    drawVectorStrokeGlyph(p, rule.pattern, glyph, stroke);
    const QPointF pillsAt(glyph.right() + 6, r.y() + (r.height() - 18) / 2);
    const double pillsWidth = drawDirectionPills(p, rule.pattern, pillsAt);
    double right = r.right() - 6;
    const double tagY = r.y() + (r.height() - 18) / 2;
    // Places one tag against the current right edge and moves that edge to the left past the tag
    // and a gap of 5. The order of calls is thus the order from right to left: label, scope,
    // frequent.
    const auto tag = [&](const QString& text, const QFont& f, double pad, double radius, const QColor& fill, std::optional<QColor> border,
                         const QColor& textColour) {
        const double width = QFontMetricsF(f).horizontalAdvance(text) + pad;
        const QRectF box(right - width, tagY, width, 18);
        roundRect(p, box, radius, fill, border);
        drawCentred(p, box, text, f, textColour);
        right -= width + 5;
    };
    if (const auto label = actionBadgeText(rule.action, snapshot.bundleId, snapshot.appName)) {
        tag(q(*label), font(10, FontWeight::semibold, true), 10, 4, white(0.08), std::nullopt, white(0.7));
    }
    const QFont smallBold = font(9.5, FontWeight::bold);
    if (close) {
        const QColor c = scopeColour(close->scope);
        tag(q(close->scopeBadgeText), smallBold, 10, 4.5, withAlpha(c, 0.16), withAlpha(c, 0.34), c);
    }
    if (frequent) {
        QString text = QStringLiteral("🔥 ") + q(L10n::tr("hud.cheatsheet.badge.frequent"));
        const double full = QFontMetricsF(smallBold).horizontalAdvance(text);
        // Beside a scope tag the frequent tag shrinks to its flame when the name would get too
        // little room. The 13 is the tag's padding of 8 and the gap of 5. With the edge at 300, a
        // text of 70 and the pills ending at 120, 300 - 83 - 144 = 73 is under 96, so the words
        // go.
        if (close && right - (full + 13) - (pillsAt.x() + pillsWidth + 8 + 16) < 96) text = QStringLiteral("🔥");
        tag(text, smallBold, 8, 4, rgba(1.0, 0.55, 0.15, 0.18), rgba(1.0, 0.65, 0.25, 0.35), rgba(1.0, 0.72, 0.32, 0.95));
    }
    const double nameX = pillsAt.x() + pillsWidth + 8;
    const QString name = q(close ? close->displayName : rule.localizedName());
    const QFont nameFont = font(12, frequent ? FontWeight::semibold : FontWeight::medium);
    const double room = std::max(30.0, right - nameX - 4);
    const QFontMetricsF nm(nameFont);
    drawText(p, {nameX, r.y() + (r.height() - nm.height()) / 2}, truncatedText(name, nameFont, room), nameFont, frequent ? white(1) : white(0.92));
}

// What a row needs to show its name whole, measured with the fonts drawRuleRow draws with.
double ruleRowNaturalWidth(const GestureRule& rule, bool frequent, const GestureCheatSheetSnapshot& snapshot) {
    const auto close = resolvedCloseInfo(rule, snapshot.bundleId, snapshot.appName);
    const auto steps = parsePatternSteps(upper(rule.pattern));
    // Has to give the width drawDirectionPills returns: 41 for two steps, 0 for none.
    const double pills = steps.empty() ? 0 : 22.0 * double(steps.size()) - 3;
    // Left inset, glyph, gap, pills and the gap before the name, as drawRuleRow spaces them.
    double width = 4 + 24 + 6 + pills + 8;
    const QString name = q(close ? close->displayName : rule.localizedName());
    width += QFontMetricsF(font(12, frequent ? FontWeight::semibold : FontWeight::medium)).horizontalAdvance(name) + 4;
    if (const auto label = actionBadgeText(rule.action, snapshot.bundleId, snapshot.appName)) {
        width += QFontMetricsF(font(10, FontWeight::semibold, true)).horizontalAdvance(q(*label)) + 10 + 5;
    }
    const QFont smallBold = font(9.5, FontWeight::bold);
    if (close) width += QFontMetricsF(smallBold).horizontalAdvance(q(close->scopeBadgeText)) + 10 + 5;
    // Counts the tag with its words, even where drawRuleRow would shorten it to the flame.
    if (frequent) width += QFontMetricsF(smallBold).horizontalAdvance(QStringLiteral("🔥 ") + q(L10n::tr("hud.cheatsheet.badge.frequent"))) + 8 + 5;
    // The 6 is the margin at the right end; rounding up keeps a fraction from cutting the name.
    return std::ceil(width + 6);
}

} // namespace

// Computes all places in the area's coordinates and draws nothing. An empty snapshot has no
// layout, and drawCheatSheet then paints nothing.
std::optional<CardLayout> cardLayout(QSizeF area, const GestureCheatSheetSnapshot& snapshot) {
    if (snapshot.isEmpty()) return std::nullopt;
    const std::size_t rows = std::max(snapshot.col1Rules.size(), snapshot.col2Rules.size());
    // Fewer than five rows still get the height of four, so a short list does not shrink the card
    // further: 4 * 30 + 132 = 252. Seven rows give 342.
    const double counted = rows >= 5 ? double(rows) : 4.0;
    const double wanted = counted * rowPitch + 78 + footerHeight + 20;
    CardLayout l;
    // Wider than its usual 720 where a row's name would be cut and the screen has the room.
    double column = 0;
    for (const auto* rules : {&snapshot.col1Rules, &snapshot.col2Rules}) {
        for (const GestureRule& rule : *rules) column = std::max(column, ruleRowNaturalWidth(rule, snapshot.topRuleIDs.contains(rule.id), snapshot));
    }
    // Both columns are equally wide, so the widest row of either decides. The 64 is the two
    // margins of 20 and the gap of 24: a row of 400 asks for 864, and (864 - 64) / 2 gives each
    // column its 400 again. The area less 40 is the upper bound.
    const double cw = std::min(area.width() - 40, std::max(maxCardWidth, 2 * column + 64));
    // A low area cuts the height, and rows that no longer fit are counted as overflow below.
    const double ch = std::min(area.height() - 60, wanted);
    l.card = QRectF((area.width() - cw) / 2, (area.height() - ch) / 2, cw, ch);
    const double cx = l.card.x(), cy = l.card.y();
    l.header = QRectF(cx + 20, cy + 14, cw - 40, 52);
    l.dividerY = cy + 66;
    l.columnWidth = (cw - 40 - 24) / 2;
    l.leftX = cx + 20;
    l.rightX = l.leftX + l.columnWidth + 24;
    l.titleY = cy + 78;
    l.footer = QRectF(cx + 20, cy + ch - footerHeight, cw - 40, footerHeight);
    // Stops at the first row that does not fit, so the rectangles belong to the first rules of the
    // column and share their indices. Both columns add to the same overflow: of 10 rules with room
    // for 7, 3 are counted.
    const auto place = [&](const std::vector<GestureRule>& column, double x, std::vector<QRectF>& out) {
        double y = l.titleY + 24;
        for (std::size_t i = 0; i < column.size(); ++i) {
            const double top = y;
            y += rowPitch;
            // At the full wanted height, n rows end 102 + 30n below the card's top and the limit
            // is 108 + 30n, so they all fit. Changing the header, the footer or the pitch has to
            // keep that margin.
            if (y > l.footer.top() + 10) {
                l.overflow += int(column.size() - i);
                return;
            }
            out.emplace_back(x, top, l.columnWidth, rowHeight);
        }
    };
    place(snapshot.col1Rules, l.leftX, l.leftRows);
    place(snapshot.col2Rules, l.rightX, l.rightRows);
    return l;
}

void drawCheatSheet(QPainter& p, QSizeF area, const GestureCheatSheetSnapshot& snapshot, const QColor& strokeColor) {
    const auto layout = cardLayout(area, snapshot);
    if (!layout) return;
    // Pairs with the restore at the end, so the caller's pen, brush, font and render hints come
    // back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = layout->card;
    // The shadow: a few widening, fading rounded rectangles below the card.
    p.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        // Each layer has the same faint alpha, int(14.025) = 14. The fading comes from overlap:
        // the outermost edge is covered by one layer, 14 beyond the card, and the area near the
        // card by all six.
        p.setBrush(QColor(0, 0, 0, int(0.55 * 255 / 10)));
        const double grow = i * 28.0 / 12;
        p.drawRoundedRect(card.translated(0, 10).adjusted(-grow, -grow, grow, grow), 18 + grow, 18 + grow);
    }
    roundRect(p, card, 18, rgba(0.07, 0.09, 0.14, 0.95));
    // roundRect left the card's fill as the brush; without clearing it the outline would paint the
    // translucent fill a second time.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(white(0.18), 1.2));
    p.drawRoundedRect(card, 18, 18);
    drawHeader(p, layout->header, snapshot, strokeColor);
    p.setPen(QPen(white(0.1), 1));
    p.drawLine(QPointF(card.x() + 20, layout->dividerY), QPointF(card.right() - 20, layout->dividerY));
    const QFont titleFont = font(12, FontWeight::bold);
    drawText(p, {layout->leftX, layout->titleY}, QStringLiteral("🌐  ") + q(L10n::tr("hud.cheatsheet.group.navigation")), titleFont, strokeColor);
    drawText(p, {layout->rightX, layout->titleY}, QStringLiteral("🪟  ") + q(snapshot.col2Title), titleFont, strokeColor);
    // Runs over the rectangles and not the rules, because rules that overflowed have no rectangle.
    for (std::size_t i = 0; i < layout->leftRows.size(); ++i) {
        const auto& rule = snapshot.col1Rules[i];
        drawRuleRow(p, rule, snapshot.topRuleIDs.contains(rule.id), snapshot, layout->leftRows[i], strokeColor);
    }
    for (std::size_t i = 0; i < layout->rightRows.size(); ++i) {
        const auto& rule = snapshot.col2Rules[i];
        drawRuleRow(p, rule, snapshot.topRuleIDs.contains(rule.id), snapshot, layout->rightRows[i], strokeColor);
    }
    // The usual tip gives way to the number of rules left out as soon as there is one.
    const QString footer = layout->overflow < 1 ? q(L10n::tr("hud.cheatsheet.footer_tip"))
                                                : q(L10n::tr("hud.cheatsheet.overflow_format", layout->overflow));
    drawCentred(p, layout->footer, footer, font(11, FontWeight::medium), white(0.55));
    p.restore();
}

// Offers the card's own shortening to code outside, so that text cut elsewhere follows the same
// rule.
QString fitTextToWidth(const QString& text, const QFont& font, double maxWidth) { return truncatedText(text, font, maxWidth); }

} // namespace morvane::app::GestureCheatSheet
