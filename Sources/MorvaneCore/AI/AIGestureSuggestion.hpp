#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// The one rule the model proposes for a gesture the user described in words.
struct AIGestureSuggestion {
    enum class Category { ai, window, system, shortcut, script };

    std::string name;
    Category category = Category::ai;
    std::string action;
    std::optional<std::string> customPrompt;
    std::string explanation;
    // A stroke of U, D, L and R.
    std::optional<std::string> pattern;

    // The JSON object from the first "{" to the last "}" of the answer; prose and fences around it
    // are ignored, nothing inside is repaired. Throws AIGestureSuggestionDecodingError, or the
    // JSON reader's own error.
    static AIGestureSuggestion decodeModelResponse(std::string_view answer);

    bool operator==(const AIGestureSuggestion&) const = default;
};

struct AIGestureSuggestionDecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string_view toString(AIGestureSuggestion::Category category);
std::optional<AIGestureSuggestion::Category> aiGestureSuggestionCategoryFromString(std::string_view raw);

// Writes customPrompt and pattern only when present; reads them as absent when missing or null.
void to_json(nlohmann::json& json, const AIGestureSuggestion& value);
void from_json(const nlohmann::json& json, AIGestureSuggestion& value);

} // namespace morvane
