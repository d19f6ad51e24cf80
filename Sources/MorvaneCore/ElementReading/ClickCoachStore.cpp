#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"

#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Windows/SystemShellChrome.hpp"
#include "MorvaneCore/Storage/LearningDatabase.hpp"
#include "MorvaneCore/Storage/DatabaseConnectionRegistry.hpp"
#include "MorvaneCore/Storage/DatabaseMaintenanceLock.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/SHA256.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace morvane {

namespace fs = std::filesystem;

namespace {

using Patterns = std::vector<std::unique_ptr<icu::RegexPattern>>;

// Compiled once; a pattern that does not compile is left out.
Patterns compile(std::initializer_list<std::string_view> sources) {
    Patterns out;
    for (std::string_view source : sources) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::unique_ptr<icu::RegexPattern> pattern(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_SUCCESS(status) && pattern) out.push_back(std::move(pattern));
    }
    return out;
}

// Decorations a title may carry at its end, in the order they are removed.
const Patterns& displayPatterns() {
    static const Patterns patterns = compile({
        R"(\s*[\(\[（【]\s*\d+(?:\s*(?:pending|unread|updates?|items?|changes?|errors?|warnings?|files?|条|项|个|处待处理|条未读|个未读)?)?\s*[\)\]）】]$)",
        R"(\s*[\(\[（【]\s*empty\s*[\)\]）】]$)",
        R"(\s*[-—–·・]\s*\d+\s*(?:pending|unread|updates?|items?|changes?|files?|errors?|warnings?|条|项|个|处待处理|条未读|个未读|[a-z]+)(?:\s+[a-z]+)?$)",
        R"(\s*[-—–·・]\s*\d+$)",
    });
    return patterns;
}

// The same for the matching form (no "files" in the badge, a word after the dash needs a space).
const Patterns& matchingPatterns() {
    static const Patterns patterns = compile({
        R"(\s*[\(\[（【]\s*\d+(?:\s*(?:pending|unread|updates?|items?|changes?|errors?|warnings?|条|项|个|处待处理)?)?\s*[\)\]）】]$)",
        R"(\s*[\(\[（【]\s*empty\s*[\)\]）】]$)",
        R"(\s*[-—–·・]\s*\d+\s+(?:pending|unread|updates?|items?|changes?|files?|errors?|warnings?|[a-z]+)(?:\s+[a-z]+)?$)",
        R"(\s*[-—–·・]\s*\d+$)",
    });
    return patterns;
}

// Each pattern once, in order, removing all its matches and trimming after each.
std::string strip(const std::string& text, const Patterns& patterns) {
    std::string current = text;
    for (const auto& pattern : patterns) {
        icu::UnicodeString value = icu::UnicodeString::fromUTF8(current);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(value, status));
        if (U_FAILURE(status) || !matcher) continue;
        icu::UnicodeString replaced = matcher->replaceAll(icu::UnicodeString(), status);
        if (U_FAILURE(status)) continue;
        current.clear();
        replaced.toUTF8String(current);
        current = UnicodeText::trimmed(current);
    }
    return current;
}

std::string lower(std::string_view text) { return ExclusionText::lowercased(text); }
std::string trimmed(std::string_view text) { return PatternText::trimmingWhitespaceAndNewlines(text); }

bool containsLetter(std::string_view text) {
    const icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        if (u_isalpha(c)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

} // namespace

// ---- Titles, keys and the noise rule -----------------------------------------------------------

std::string ClickCoachStore::cleanDisplayTitle(std::string_view title) {
    // No-break spaces and tabs read as plain spaces.
    std::string text;
    text.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title.compare(i, 2, "\u00A0") == 0) {
            text.push_back(' ');
            ++i;
        } else {
            text.push_back(title[i] == '\t' ? ' ' : title[i]);
        }
    }
    const std::string base = UnicodeText::trimmed(text);
    if (base.empty()) return {};
    std::string result = strip(base, displayPatterns());
    if (result != base) result = strip(result, displayPatterns()); // never more than two passes
    return result.empty() ? base : result;
}

std::string ClickCoachStore::normalizeButtonTitle(std::string_view title) {
    const std::string display = cleanDisplayTitle(title);
    const std::string matching = AppMenuCommandCatalog::normalizeTitleForMatching(display);
    const std::string result = strip(matching, matchingPatterns());
    return result.empty() ? matching : result;
}

std::string ClickCoachStore::identityDigest(std::string_view text) {
    return platform::SHA256::hexOf(text);
}

std::string ClickCoachStore::mappedIdentityKey(std::string_view canonicalBundleId, std::uint16_t keyCode, std::uint32_t modifierMask,
                                               std::optional<CloseTargetScope> actionScope) {
    return identityDigest(fmt::format("mapped|{}|{}|{}|{}", lower(canonicalBundleId), keyCode, modifierMask,
                                      actionScope ? toString(*actionScope) : std::string_view()));
}

std::string ClickCoachStore::unmappedIdentityKey(std::string_view canonicalBundleId, std::string_view role,
                                                 const std::optional<std::string>& axIdentifier, std::string_view normalizedTitle,
                                                 std::optional<CloseTargetScope> actionScope) {
    const std::string identifier = axIdentifier ? trimmed(*axIdentifier) : std::string();
    const std::string element = identifier.empty() ? lower(normalizedTitle) : lower(identifier);
    return identityDigest(fmt::format("unmapped|{}|{}|{}|{}", lower(canonicalBundleId), lower(role), element,
                                      actionScope ? toString(*actionScope) : std::string_view()));
}

std::vector<std::string> ClickCoachStore::decodeMenuPath(std::string_view text) {
    std::vector<std::string> out;
    const std::string whole = trimmed(text);
    std::size_t start = 0;
    while (start <= whole.size()) {
        const std::size_t end = whole.find('>', start);
        const std::string piece = trimmed(std::string_view(whole).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string ClickCoachStore::encodeMenuPath(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& component : path) {
        const std::string piece = trimmed(component);
        if (piece.empty()) continue;
        if (!out.empty()) out += '>';
        out += piece;
    }
    return out;
}

bool ClickCoachStore::isGenericTitle(std::string_view title) {
    static const std::set<std::string, std::less<>> closeTitles = {"close",  "close button", "关闭",         "关闭按钮", "關閉",
                                                                   "關閉按鈕", "閉じる",      "閉じるボタン", "×",        "x"};
    const std::string t = trimmed(title);
    if (t.empty()) return true;
    const std::string n = AppMenuCommandCatalog::normalizeTitleForMatching(t);
    if (n.empty() || AppMenuCommandCatalog::isGenericRoleDescription(n)) return true;
    return closeTitles.contains(n);
}

bool ClickCoachStore::isNoiseElement(std::string_view title, std::string_view appName, std::string_view role,
                                     ClickShortcutSource shortcutSource, std::optional<CloseTargetScope> actionScope,
                                     const std::vector<std::string>& menuPath, bool hasShortcut) {
    const std::string t = trimmed(title);
    if (t.empty()) return !actionScope;
    if (t.find_first_of("\r\n") != std::string::npos) return true;
    const std::size_t limit = role == "AXMenuItem" || shortcutSource == ClickShortcutSource::axMenu ? 64 : 48;
    if (PatternText::characterCount(t) > limit) return true;
    const std::string n = AppMenuCommandCatalog::normalizeTitleForMatching(t);
    if (n.empty() && !actionScope) return true;
    if (AppMenuCommandCatalog::isGenericRoleDescription(n)) return true;
    if (n == "标签" || n == "標籤") return true;
    static const std::set<std::string, std::less<>> listWords = {"sidebar", "侧边栏", "側邊欄", "对话", "對話", "conversations", "chats"};
    if (shortcutSource != ClickShortcutSource::axMenu && listWords.contains(n)) return true;
    if (AppMenuCommandCatalog::isApplicationNameTitle(n, appName)) return true;

    const bool shaped = containsLetter(t) || t.find("⌘") != std::string::npos || t.find("⌃") != std::string::npos ||
                        t.find("⌥") != std::string::npos || t.find("⇧") != std::string::npos || t == "+" || t == "-";
    if (!shaped && !(actionScope && t == "×")) return true;
    if (shaped && !actionScope && shortcutSource == ClickShortcutSource::menuCatalog && !menuPath.empty() && !trimmed(menuPath.back()).empty()) {
        const std::string T = strip(AppMenuCommandCatalog::normalizeTitleForMatching(t), matchingPatterns());
        const std::string U = AppMenuCommandCatalog::normalizeTitleForMatching(trimmed(menuPath.back()));
        const std::size_t lengthT = PatternText::characterCount(T), lengthU = PatternText::characterCount(U);
        if (lengthT > 24 && 2 * lengthU < lengthT) return true;
        if (!T.empty() && T != U && AppMenuCommandCatalog::isGenericContainerTitle(T)) return true;
    }
    if (shortcutSource != ClickShortcutSource::axMenu && shortcutSource != ClickShortcutSource::menuCatalog) return false;
    if (menuPath.empty()) return false;
    return AppMenuCommandCatalog::isDynamicOrPrivateMenuItem(menuPath, t, hasShortcut);
}

ShortcutMiningRecord ShortcutMiningRecord::make(ShortcutMiningRecord fields, std::optional<std::string> canonicalBundleId,
                                                std::optional<std::string> axIdentifier, std::optional<std::string> normalizedTitle) {
    if (canonicalBundleId && !trimmed(*canonicalBundleId).empty()) {
        fields.canonicalBundleId = *canonicalBundleId;
    } else {
        fields.canonicalBundleId = fields.bundleId.empty() ? std::string() : ProcessRelationship::canonicalBundleId(fields.bundleId);
    }
    const std::string identifier = axIdentifier ? trimmed(*axIdentifier) : std::string();
    fields.axIdentifier = identifier.empty() ? std::nullopt : std::optional(identifier);
    fields.normalizedTitle = normalizedTitle && !trimmed(*normalizedTitle).empty() ? *normalizedTitle
                                                                                   : ClickCoachStore::normalizeButtonTitle(fields.title);
    return fields;
}

namespace {
std::optional<CanonicalShortcutKey> storedChord(const ShortcutMiningRecord& record) {
    if (!record.keyCode || !record.modifierMask) return std::nullopt;
    if (*record.keyCode < 0 || *record.keyCode > 65535 || *record.modifierMask < 0 || *record.modifierMask > 4294967295LL) return std::nullopt;
    return CanonicalShortcutKey(static_cast<std::uint16_t>(*record.keyCode), static_cast<std::uint32_t>(*record.modifierMask));
}
} // namespace

bool ShortcutMiningRecord::hasShortcut() const { return storedChord(*this).has_value() || !trimmed(shortcutDesc).empty(); }

std::optional<ShortcutAction> ShortcutMiningRecord::resolvedShortcutAction() const {
    if (const auto chord = storedChord(*this)) return chord->shortcutAction();
    const auto text = trimmed(shortcutDesc);
    if (text.empty()) return std::nullopt;
    // The text is written as this desktop names the keys ("Ctrl+N" is the stored command).
    return ShortcutParser::parseDesktopText(text);
}

std::optional<CanonicalShortcutKey> ShortcutMiningRecord::canonicalShortcutKey() const {
    if (const auto chord = storedChord(*this)) return chord;
    if (const auto shortcut = resolvedShortcutAction()) return CanonicalShortcutKey(*shortcut);
    return std::nullopt;
}

bool ShortcutMiningRecord::isNoiseRecord() const {
    return ClickCoachStore::isNoiseElement(title, appName, role, shortcutSource, actionScope, menuPath, hasShortcut());
}

} // namespace morvane
