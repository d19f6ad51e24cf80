#include "MorvaneCore/Learning/AIShortcutProposals.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <set>

namespace morvane {
namespace {

constexpr std::size_t maxFreePatterns = 14;

std::int64_t observedCountOf(const ShortcutCandidateEvidence& evidence) {
    if (const auto* click = evidence.as<ShortcutCandidateEvidence::ClickDiscovery>()) return click->clickCount;
    if (const auto* keys = evidence.as<ShortcutCandidateEvidence::KeyboardObserved>()) return keys->observedCount;
    return 1;
}

// The rationale line in the language the interface is shown in.
std::string rationaleLanguageLine() {
    const auto lproj = LocalizationManager::shared().activeLprojName();
    if (lproj == "zh-Hant") return "rationale 請使用簡短自然的繁體中文。";
    if (lproj == "en") return "Respond with rationale strings in English.";
    if (lproj == "ja") return "rationale は自然な日本語で短く書いてください。";
    return "rationale 请使用简短自然的简体中文。";
}

std::optional<AIShortcutProposal> proposalFrom(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    for (const char* key : {"candidateID", "pattern", "rationale"}) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) return std::nullopt;
    }
    return AIShortcutProposal{json["candidateID"].get<std::string>(), json["pattern"].get<std::string>(),
                              json["rationale"].get<std::string>()};
}

std::optional<std::vector<AIShortcutProposal>> proposalsFrom(const nlohmann::json& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<AIShortcutProposal> out;
    for (const auto& element : json) {
        auto proposal = proposalFrom(element);
        if (!proposal) return std::nullopt; // one bad element fails the whole array
        out.push_back(std::move(*proposal));
    }
    return out;
}

std::optional<nlohmann::json> parsed(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    return json;
}

// The slice from the first `open` to the last `close`, both included.
std::optional<std::string_view> slice(std::string_view text, char open, char close) {
    const auto first = text.find(open);
    const auto last = text.rfind(close);
    if (first == std::string_view::npos || last == std::string_view::npos || last < first) return std::nullopt;
    return text.substr(first, last - first + 1);
}

} // namespace

std::string AIShortcutPayloadPreview::humanReadableSummary() const {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (i) text += "\n";
        text += "\u2022 [" + item.appName + "] " + item.commandTitle + " (" + item.shortcut + ") \u00B7 " + item.source + " \u00D7" +
                std::to_string(item.observedCount);
    }
    return text;
}

namespace ShortcutSuggestionEngine {

AIShortcutPayloadPreview makeAIPayloadPreview(const std::vector<ShortcutGestureCandidate>& candidates, const AppConfig& config, int limit) {
    AIShortcutPayloadPreview preview;
    const auto itemLimit = static_cast<std::size_t>(std::max(limit, 1));
    for (const auto& candidate : candidates) {
        if (candidate.existingGesture) continue;
        if (preview.items.size() >= itemLimit) break;
        preview.items.push_back({candidate.candidateID, candidate.appName, candidate.commandTitle, candidate.shortcut.desktopText(),
                                 observedCountOf(candidate.evidence), candidate.evidence.sourceBadge(), candidate.isAmbiguous,
                                 candidate.menuPath, candidate.actionScope});
    }
    std::unordered_set<std::string> occupied;
    const auto global = std::ranges::find_if(config.profiles, [](const AppProfile& p) { return p.bundleIdentifier == "*"; });
    if (global != config.profiles.end()) occupied = GestureRuleResolver::occupiedPatterns(global->rules);
    for (const auto& pattern : SmartStrokeAllocator::candidatePool()) {
        if (preview.freePatterns.size() >= maxFreePatterns) break;
        if (!occupied.contains(pattern)) preview.freePatterns.push_back(pattern);
    }
    return preview;
}

AIShortcutPrompt buildEvidenceBoundPrompt(const AIShortcutPayloadPreview& preview) {
    std::string system =
        "You assign short, memorable mouse gesture strokes to a bounded list of verified Linux desktop command candidates.\n"
        "Rules:\n"
        "1. Return ONLY a JSON array of objects: [{\"candidateID\":\"...\",\"pattern\":\"...\",\"rationale\":\"...\"}]. No Markdown, no "
        "extra prose.\n"
        "2. You MUST ONLY reference candidateID values present in the user's candidate list. Never invent new commands or modify "
        "keyboard shortcuts.\n"
        "3. Each pattern MUST be a valid 1-to-3 stroke sequence using only U, D, L, R (no consecutive identical directions) and "
        "preferably picked from the freePatterns list without duplicating patterns within the same app.\n"
        "4. Keep rationale under 60 characters, plain text only, explaining why the stroke fits the command. If isAmbiguous is true, "
        "note that the user should confirm the command name.\n";
    system += rationaleLanguageLine();

    std::string user;
    try {
        nlohmann::json candidates = nlohmann::json::array();
        for (const auto& item : preview.items) {
            nlohmann::json object{{"candidateID", item.candidateID}, {"appName", item.appName},         {"commandTitle", item.commandTitle},
                                  {"shortcut", item.shortcut},       {"observedCount", item.observedCount}, {"source", item.source},
                                  {"isAmbiguous", item.isAmbiguous}};
            if (!item.menuPath.empty()) object["menuPath"] = item.menuPath;
            if (item.actionScope) object["actionScope"] = std::string(toString(*item.actionScope));
            candidates.push_back(std::move(object));
        }
        // nlohmann's objects keep their keys sorted; dump() refuses text that is not UTF-8.
        user = nlohmann::json{{"candidates", std::move(candidates)}, {"freePatterns", preview.freePatterns}}.dump();
    } catch (const nlohmann::json::exception&) {
        user = preview.humanReadableSummary();
    }
    return {std::move(system), std::move(user)};
}

std::optional<std::vector<AIShortcutProposal>> decodeProposals(std::string_view raw) {
    const auto text = PatternText::trimmingWhitespaceAndNewlines(raw);
    if (text.empty()) return std::nullopt;
    if (const auto array = slice(text, '[', ']')) {
        if (const auto json = parsed(*array)) {
            if (auto proposals = proposalsFrom(*json)) return proposals;
        }
    }
    if (const auto object = slice(text, '{', '}')) {
        const auto json = parsed(*object);
        if (!json || !json->is_object()) return std::nullopt;
        std::optional<std::vector<AIShortcutProposal>> suggestions, items;
        // A present key of the wrong shape fails the wrapper as a whole.
        for (const auto& [key, target] : {std::pair{"suggestions", &suggestions}, std::pair{"items", &items}}) {
            const auto found = json->find(key);
            if (found == json->end() || found->is_null()) continue;
            *target = proposalsFrom(*found);
            if (!*target) return std::nullopt;
        }
        if (suggestions) return suggestions;
        return items;
    }
    return std::nullopt;
}

std::string sanitizePlainText(std::string_view text, int maxLength) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString kept;
    for (std::int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_charType(c);
        if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || c == '`') continue;
        kept.append(c);
    }
    std::string out;
    kept.toUTF8String(out);
    out = PatternText::trimmingWhitespaceAndNewlines(out);
    const auto length = static_cast<int>(UnicodeText::length(out));
    if (length <= maxLength) return out;
    const int keep = std::max(maxLength - 1, 1);
    const auto trimmedUnicode = icu::UnicodeString::fromUTF8(out);
    const auto end = trimmedUnicode.moveIndex32(0, keep);
    std::string cut;
    trimmedUnicode.tempSubString(0, end).toUTF8String(cut);
    return cut + "\u2026";
}

std::vector<ShortcutGestureCandidate> applyAIProposals(std::string_view rawResponse, const std::vector<ShortcutGestureCandidate>& candidates,
                                                       const AppConfig& config) {
    const auto proposals = decodeProposals(rawResponse);
    if (!proposals || proposals->empty()) return candidates;
    std::set<std::string> allowed;
    for (const auto& candidate : candidates)
        if (!candidate.existingGesture) allowed.insert(candidate.candidateID);
    std::map<std::string, AIShortcutProposal> byID;
    for (const auto& proposal : *proposals)
        if (allowed.contains(proposal.candidateID)) byID.try_emplace(proposal.candidateID, proposal);
    if (byID.empty()) return candidates;

    std::map<std::string, std::set<std::string>> taken;
    std::vector<ShortcutGestureCandidate> out;
    for (auto candidate : candidates) {
        auto& hostTaken = taken[ExclusionText::lowercased(candidate.canonicalHostBundleId.empty() ? candidate.appBundleId
                                                                                                   : candidate.canonicalHostBundleId)];
        const auto found = candidate.existingGesture ? byID.end() : byID.find(candidate.candidateID);
        if (found != byID.end()) {
            const auto pattern = GesturePattern::normalized(found->second.pattern);
            const auto inspection = SmartStrokeAllocator::inspectConflict(pattern, candidate.appBundleId, config);
            if (GesturePattern::isValid(pattern) && UnicodeText::length(pattern) <= 4 && !inspection.hasBlockingTargetConflict() &&
                !hostTaken.contains(pattern)) {
                candidate.recommendedPattern = pattern;
                candidate.globalConflictRule = inspection.globalShadowedRule;
            }
            if (auto rationale = sanitizePlainText(found->second.rationale, 100); !rationale.empty()) candidate.rationale = std::move(rationale);
            candidate.isFromAI = true;
        }
        hostTaken.insert(candidate.recommendedPattern);
        out.push_back(std::move(candidate));
    }
    return out;
}

std::shared_ptr<AICompletionRequest> requestAIProposals(AIService& service, const AIShortcutPayloadPreview& preview,
                                                        std::vector<ShortcutGestureCandidate> candidates, const AppConfig& config,
                                                        std::optional<RuntimePrivacy::AILease> authorization,
                                                        std::function<void(std::vector<ShortcutGestureCandidate>)> done) {
    const auto prompt = buildEvidenceBoundPrompt(preview);
    return service.completion(AIModelContent::text(prompt.user), prompt.system, config.ai, std::move(authorization),
                              [candidates = std::move(candidates), config, done = std::move(done)](std::optional<std::string> answer) {
                                  if (!done) return;
                                  done(answer ? applyAIProposals(*answer, candidates, config) : candidates);
                              });
}

} // namespace ShortcutSuggestionEngine

} // namespace morvane
