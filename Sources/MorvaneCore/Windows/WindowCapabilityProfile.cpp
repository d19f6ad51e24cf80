/*
 * Decides from a window's accessibility texts, size, focus and owning app how it may be dismissed,
 * raised or collapsed. safeDismissalShortcut chooses the key: it asks prefersEscapeDismiss first
 * and isDualScopeCloseApp last, and takes the answer about a compact bar as an argument. The other
 * decisions stand on their own, and the code keeps no state between calls. Facts arrive as
 * optionals, and an absent one does not count as a yes.
 */
#include "MorvaneCore/Windows/WindowCapabilityProfile.hpp"

#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string_view>
#include <utility>

namespace morvane::WindowCapabilityProfile {
namespace {

// Roles and subroles are compared whole and with their case, unlike the word tables below, which
// are searched for in lower-cased text and so must be lower-case themselves.
constexpr std::array<std::string_view, 4> dialogRoles{"AXDialog", "AXSheet", "AXSystemDialog", "AXPopover"};
constexpr std::array<std::string_view, 3> dialogSubroles{"AXDialog", "AXSystemDialog", "AXSheet"};
constexpr std::array<std::string_view, 3> quickLookMarkers{"qlpreviewpanel", "quick look", "快速查看"};
// Found anywhere in the text, even inside a longer word, which also suits scripts written without
// spaces between words.
constexpr std::array<std::string_view, 40> closeOrCallControlWords{
    "close", "hangup", "hang-up", "hang_up", "leave", "quit", "reject", "decline", "cancel", "mute",
    "unmute", "microphone", "camera", "speaker", "expand", "maximize", "restore", "关闭", "關閉", "挂断",
    "掛斷", "结束", "結束", "离开", "離開", "退出", "拒绝", "拒絕", "静音", "靜音",
    "麦克风", "麥克風", "摄像头", "攝影機", "共享", "展开", "展開", "放大", "还原", "還原"};
// Short words that occur inside unrelated ones, so they must match a whole token: "send" contains
// "end" but is no call control.
constexpr std::array<std::string_view, 6> callControlTokens{"end", "mic", "cam", "video", "share", "call"};
constexpr std::array<std::string_view, 21> collapseWords{
    "collapse", "minimize", "minimise", "miniwindow", "mini-window", "mini_window", "float-view",
    "floatview", "shrink", "fold", "收起", "最小化", "悬浮窗", "懸浮窗", "小窗", "缩小", "縮小", "折叠",
    "折疊", "ミニマイズ", "折りたたみ"};
// Whole tokens for the same reason: "pipeline" contains "pip".
constexpr std::array<std::string_view, 2> floatingTokens{"pip", "floating"};

template <std::size_t N>
bool isOneOf(const std::optional<std::string>& text, const std::array<std::string_view, N>& table) {
    return text && std::ranges::find(table, std::string_view(*text)) != table.end();
}

template <std::size_t N>
bool containsAny(std::string_view text, const std::array<std::string_view, N>& table) {
    return std::ranges::any_of(table, [&](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// The present texts, trimmed, lower-cased, empty ones dropped.
std::vector<std::string> normalizedTexts(std::initializer_list<const std::optional<std::string>*> texts) {
    std::vector<std::string> out;
    for (const auto* text : texts) {
        // The pointer is never null; it is the optional behind it that may be empty.
        if (!*text) continue;
        std::string value = ExclusionText::lowercased(UnicodeText::trimmed(**text));
        if (!value.empty()) out.push_back(std::move(value));
    }
    return out;
}

// Pieces between characters that are not Unicode letters or digits.
std::set<std::string> tokens(std::string_view text) {
    std::set<std::string> out;
    std::string current;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past one code point and gives a negative `c` for malformed UTF-8, which then
        // separates pieces like punctuation does.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isalnum(c)) {
            current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else if (!current.empty()) {
            // Stores the piece and leaves `current` empty for the next one. "pip-mode 2" gives
            // "pip", "mode" and "2"; a repeated piece is kept once.
            out.insert(std::exchange(current, {}));
        }
    }
    // A piece that runs to the end of the text has no separator after it to store it.
    if (!current.empty()) out.insert(std::move(current));
    return out;
}

template <std::size_t N>
bool hasToken(const std::set<std::string>& set, const std::array<std::string_view, N>& table) {
    // The set compares only with strings, so each word is copied into one for the lookup.
    return std::ranges::any_of(table, [&](std::string_view token) { return set.contains(std::string(token)); });
}

} // namespace

// An absent, blank or "*" identifier names no single app and is refused before the lookup.
bool isDualScopeCloseApp(const std::optional<std::string>& bundleIdentifier) {
    if (!bundleIdentifier) return false;
    const std::string trimmed = UnicodeText::trimmed(*bundleIdentifier);
    if (trimmed.empty() || trimmed == "*") return false;
    return appCloseKindOf(trimmed) != AppCloseKind::standardWindow;
}

// One sign is enough: the modal flag, a dialog role or subrole, or a Quick Look marker in the
// identifier or title. An unknown modal flag decides nothing, and the other signs are still tried.
bool prefersEscapeDismiss(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                          const std::optional<std::string>& identifier, const std::optional<std::string>& title,
                          std::optional<bool> isModal) {
    if (isModal == true) return true;
    if (isOneOf(role, dialogRoles) || isOneOf(subrole, dialogSubroles)) return true;
    for (const std::string& text : normalizedTexts({&identifier, &title})) {
        if (containsAny(text, quickLookMarkers)) return true;
    }
    return false;
}

bool isCompactLockedFloatingBar(const std::optional<platform::Rect>& frame, std::optional<bool> isSizeSettable,
                                bool isRegularActivationPolicy) {
    // Needs a definite "not resizable"; an unknown answer counts as no, the same as a resizable
    // window.
    if (isSizeSettable != false || !frame) return false;
    const double w = frame->size.width, h = frame->size.height;
    // The negated comparisons and the finite test keep out NaN, infinite, zero and negative sizes,
    // which could otherwise pass as small.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return false;
    if (w <= 380 && h <= 220) return true;
    if (isRegularActivationPolicy) return false;
    // Apps without a regular activation policy get a wider limit: a fixed 420 × 240 window is a
    // bar for them and not for a regular app.
    return w <= 440 && h <= 260;
}

bool isTopInteractiveWindow(std::optional<platform::WindowID> targetID, std::optional<platform::WindowID> focusedID,
                            bool focusedElementMatches, bool isModalOrTransient,
                            std::optional<platform::WindowID> pidTopWindowID, bool targetPrecedesFocusedInZOrder) {
    // Enough by itself, even when the target has no window number.
    if (focusedElementMatches) return true;
    if (!targetID) return false;
    if (focusedID == targetID) return true;
    // With no focused window known, the target must be the top window of its process.
    if (!focusedID) return pidTopWindowID == targetID;
    // Another window has the focus, so being on top is not enough: the target must also be modal
    // or transient and lie in front of the focused one.
    return pidTopWindowID == targetID && isModalOrTransient && targetPrecedesFocusedInZOrder;
}

std::optional<WindowKeyboardShortcut> safeDismissalShortcut(
    bool canDeliverKey, bool isCompactFloatingBar, bool isRegularActivationPolicy, const std::optional<std::string>& role,
    const std::optional<std::string>& subrole, const std::optional<std::string>& identifier,
    const std::optional<std::string>& title, std::optional<bool> isModal,
    const std::optional<std::string>& bundleIdentifier, std::optional<bool> isDualScope) {
    if (!canDeliverKey) return std::nullopt;
    // Comes before the activation policy and compact bar checks, so a dialog still gets Escape
    // where the W shortcuts are withheld.
    if (prefersEscapeDismiss(role, subrole, identifier, title, isModal)) return WindowKeyboardShortcut{keyEscape, {}};
    if (!isRegularActivationPolicy || isCompactFloatingBar) return std::nullopt;
    // The caller's answer, even a false one, overrides the lookup by identifier.
    const bool dual = isDualScope ? *isDualScope : isDualScopeCloseApp(bundleIdentifier);
    if (dual) return WindowKeyboardShortcut{keyW, {KeyModifier::command, KeyModifier::shift}};
    return WindowKeyboardShortcut{keyW, {KeyModifier::command}};
}

bool shouldRaiseSamePIDHoveredWindow(std::optional<platform::ProcessID> hoveredPID,
                                     std::optional<platform::ProcessID> frontmostPID,
                                     std::optional<platform::WindowID> hoveredWindowID,
                                     std::optional<platform::WindowID> focusedWindowID, bool isRelatedProcess) {
    // Zero or negative process numbers and zero window numbers count as unknown, so two unknown
    // values never pass as a match.
    if (!hoveredPID || *hoveredPID <= 0 || !frontmostPID || *frontmostPID <= 0) return false;
    if (!hoveredWindowID || *hoveredWindowID == 0 || !focusedWindowID || *focusedWindowID == 0) return false;
    // The hovered window already has the focus, so there is nothing to raise.
    if (*hoveredWindowID == *focusedWindowID) return false;
    return *hoveredPID == *frontmostPID || isRelatedProcess;
}

bool matchesSemanticCollapseButton(const std::optional<std::string>& role, const std::optional<std::string>& subrole,
                                   const std::optional<std::string>& identifier, const std::optional<std::string>& title,
                                   const std::optional<std::string>& description, const std::optional<std::string>& help) {
    if (role != "AXButton") return false;
    std::string text;
    for (const std::string& piece : normalizedTexts({&identifier, &title, &description, &help})) {
        // The space keeps the last word of one text and the first of the next apart as tokens.
        if (!text.empty()) text += ' ';
        text += piece;
    }
    const std::set<std::string> pieces = tokens(text);
    // The exclusions come first: a minimize button labelled with a call control is not taken.
    if (!text.empty() && (containsAny(text, closeOrCallControlWords) || hasToken(pieces, callControlTokens))) return false;
    // The subrole settles it even when the button has no text at all.
    if (subrole == "AXMinimizeButton") return true;
    return !text.empty() && (containsAny(text, collapseWords) || hasToken(pieces, floatingTokens));
}

} // namespace morvane::WindowCapabilityProfile
