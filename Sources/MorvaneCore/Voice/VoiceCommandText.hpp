#pragma once

#include "MorvaneCore/Voice/VoiceCommandRejection.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane {

// What the analysis isolates from one utterance.
struct VoiceCommandAnalysis {
    // The command clause in voice normal form, without wake word, courtesy words, connectors and
    // trailing marks.
    std::string command;
    // `negated` or `unclear` when the text alone already refuses the utterance.
    std::optional<VoiceCommandRejection> rejection;
    // The clauses before the last one, as split.
    std::vector<std::string> precedingClauses;

    bool operator==(const VoiceCommandAnalysis&) const = default;
};

// The shared text analysis of voice control: pure functions over fixed word tables, cheap enough
// to run on every partial transcript. Positions and lengths count Unicode scalars.
namespace VoiceCommandText {

// A range of characters: [first, second).
using CharacterRange = std::pair<std::size_t, std::size_t>;

// Canonical composition, lower case, white space trimmed at both ends.
std::string normalForm(std::string_view text);

VoiceCommandAnalysis analyze(std::string_view text, const std::optional<std::string>& wakeWord);
// The first place the wake word (or one of its built-in near-homophones) occurs, case-insensitive;
// a Latin word only as a whole word.
std::optional<CharacterRange> locateWakeWord(std::string_view text, std::string_view wakeWord);
// As `locateWakeWord`, then for the default Chinese wake word a few more near-homophones at the
// very start.
std::optional<CharacterRange> locateWakeWordLoosely(std::string_view text, std::string_view wakeWord);
std::vector<std::string> wakeWordVariants(std::string_view wakeWord);
std::string stripCourtesyPrefixes(std::string_view text);
std::vector<std::string> splitClauses(std::string_view text);
bool isNegatedCommand(std::string_view command);
// `negated`, `unclear` or none (never `specificTarget`).
std::optional<VoiceCommandRejection> classifyRejection(std::string_view command);

// The product name as spoken in Chinese (a greeting and a wake word with near-homophones).
const std::string& chineseProductName();
// Whole-clause greetings skipped in front of a command.
const std::vector<std::string>& greetingClauses();
// A close request whose target no phrase covers.
bool isCloseRequest(std::string_view command);
// The four near-homophones of the default Chinese wake word the AI wake-word prompt names.
std::vector<std::string> promptHomophones();

} // namespace VoiceCommandText

} // namespace morvane
