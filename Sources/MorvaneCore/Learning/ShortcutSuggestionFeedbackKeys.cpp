/*
 * Builds the text keys under which feedback on a shortcut proposal is stored, and decides whether
 * stored feedback still holds a proposal back. New keys have one fixed "v2" form; older forms are
 * handled in two ways, by listing the exact texts a source may have used and by parsing stored
 * keys into matchers. legacyMatchers has to run first, with the same feedback and time, because
 * isSuppressedByFeedback takes its matchers ready-made and does not check their cooldown again.
 * The functions keep no state between calls.
 */
#include "MorvaneCore/Learning/ShortcutSuggestionInternals.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <charconv>

namespace morvane::ShortcutSuggestionEngine {
namespace {

// Trimmed, then canonicalised and lower-cased unless empty or "*".
std::string hostPart(std::string_view host, bool emptyIsGlobal) {
    const auto trimmed = PatternText::trimmingWhitespaceAndNewlines(host);
    // An empty host becomes "*" in new keys, while an older key with a blank host keeps it blank
    // and so does not turn into a match for "*".
    if (trimmed.empty()) return emptyIsGlobal ? std::string("*") : trimmed;
    if (trimmed == "*") return trimmed;
    return ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(trimmed));
}

// The parts are views into `text`, which must outlive them. Empty parts count, so "a||b" gives
// three parts and "a|" two; a key whose modifier list is empty thus still has its fourth part.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return parts;
}

std::optional<std::uint16_t> keyCodePart(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so one is removed here: "+8" reads as
    // 8, while "+" alone and "++8" give none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number, so "8x" is refused. The range check must come before the
    // cast, which would turn 70000 into 4464.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool isCooling(const ShortcutSuggestionFeedbackRecord& record, double now) {
    return record.status != SuggestionFeedbackStatus::accepted && now < record.cooldownUntil;
}

} // namespace

// Key code 8 with mask 1, an empty host and no scope gives "v2|*|8|1|". The last bar stays without
// a scope, so the number of fields does not depend on it.
std::string canonicalFeedbackKey(std::string_view canonicalHostBundleId, const CanonicalShortcutKey& key,
                                 std::optional<CloseTargetScope> actionScope) {
    return "v2|" + hostPart(canonicalHostBundleId, true) + "|" + std::to_string(key.keyCode) + "|" + std::to_string(key.modifierMask) +
           "|" + (actionScope ? std::string(toString(*actionScope)) : std::string());
}

namespace detail {

std::string modifiersText(const std::vector<KeyModifier>& modifiers) {
    std::string text;
    // The stored order is kept, so the same modifiers in another order give another text and
    // another older key.
    for (const auto modifier : modifiers) {
        if (!text.empty()) text += ",";
        text += toString(modifier);
    }
    return text;
}

void insertLegacyFeedbackKeys(std::set<std::string>& keys, std::string_view prefix, std::string_view appHost,
                              std::string_view canonicalHost, const CanonicalShortcutKey& key,
                              const std::vector<KeyModifier>& modifiers, std::optional<CloseTargetScope> scope) {
    for (const auto host : {appHost, canonicalHost}) {
        if (host.empty()) continue;
        const std::string head = std::string(prefix) + "|" + std::string(host) + "|" + std::to_string(key.keyCode) + "|";
        // Each host adds its key with the numeric mask and with the modifier names, and a scope
        // adds a third beside them rather than replacing them. When both hosts are equal the set
        // keeps one copy.
        keys.insert(head + std::to_string(key.modifierMask));
        keys.insert(head + modifiersText(modifiers));
        if (scope) keys.insert(head + std::to_string(key.modifierMask) + "|" + std::string(toString(*scope)));
    }
}

std::vector<LegacyCanonicalMatcher> legacyMatchers(const FeedbackMap& feedback, double now) {
    std::vector<LegacyCanonicalMatcher> out;
    for (const auto& [key, record] : feedback) {
        const bool holds = (record.status == SuggestionFeedbackStatus::dismissed || record.status == SuggestionFeedbackStatus::cooledDown) &&
                           now < record.cooldownUntil;
        if (!holds) continue;
        const auto parts = splitKeepingEmpty(key);
        if (parts.size() != 4 && parts.size() != 5) continue;
        // A "v2" key also splits into five parts, and this prefix test is what keeps it out of the
        // older matchers.
        if (parts[0] != "manual" && parts[0] != "click" && parts[0] != "kbd" && parts[0] != "record") continue;
        const auto keyCode = keyCodePart(parts[2]);
        if (!keyCode) continue;
        LegacyCanonicalMatcher matcher{std::string(parts[0]), hostPart(parts[1], false), *keyCode, std::string(parts[3]), std::nullopt, record};
        // An empty fifth part counts as no scope, the same as a key of four parts.
        if (parts.size() == 5 && !parts[4].empty()) matcher.scopeRaw = std::string(parts[4]);
        out.push_back(std::move(matcher));
    }
    return out;
}

bool isSuppressedByFeedback(const std::vector<std::string>& keys, std::string_view canonicalHostBundleId,
                            const CanonicalShortcutKey& key, const ShortcutAction& shortcut, std::optional<CloseTargetScope> scope,
                            std::optional<double> evidenceDate, const FeedbackMap& feedback, double now,
                            const std::vector<LegacyCanonicalMatcher>& matchers) {
    for (const auto& candidateKey : keys) {
        const auto found = feedback.find(candidateKey);
        // A record that is missing, accepted or past its cooldown does not settle the matter; the
        // remaining keys and the matchers still get their turn.
        if (found == feedback.end() || !isCooling(found->second, now)) continue;
        // Evidence dated exactly at the dismissal is still held back; only a later date passes.
        // Without a date, one cooling record is enough.
        if (!evidenceDate || *evidenceDate <= found->second.updatedAt) return true;
    }
    // The host is only lower-cased here, so callers pass it already canonical, as the matchers
    // hold it.
    const auto hostLower = ExclusionText::lowercased(canonicalHostBundleId);
    const auto maskText = std::to_string(key.modifierMask);
    const auto modsText = modifiersText(shortcut.modifiers);
    const std::optional<std::string> scopeRaw = scope ? std::optional<std::string>(std::string(toString(*scope))) : std::nullopt;
    for (const auto& matcher : matchers) {
        if (matcher.hostLower != hostLower || matcher.keyCode != key.keyCode) continue;
        // Older keys hold either the mask number or the modifier names in this field, so both
        // spellings are tried.
        if (matcher.maskOrMods != maskText && matcher.maskOrMods != modsText) continue;
        // The scope must agree exactly: an older key without one does not hold back a scoped
        // proposal, nor the reverse. The matcher's prefix is not compared, so the source of the
        // dismissal makes no difference.
        if (matcher.scopeRaw != scopeRaw) continue;
        if (!evidenceDate || matcher.record.updatedAt >= *evidenceDate) return true;
    }
    return false;
}

} // namespace detail
} // namespace morvane::ShortcutSuggestionEngine
