#include "MorvaneCore/AI/AIGestureSuggestion.hpp"

#include <nlohmann/json.hpp>

#include <array>

namespace morvane {
namespace {

using Category = AIGestureSuggestion::Category;
constexpr std::array<std::pair<Category, std::string_view>, 5> categoryNames{{
    {Category::ai, "ai"}, {Category::window, "window"}, {Category::system, "system"}, {Category::shortcut, "shortcut"}, {Category::script, "script"}}};

const nlohmann::json& required(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end()) throw AIGestureSuggestionDecodingError(std::string("missing key \"") + key + "\"");
    return *it;
}

std::string requiredText(const nlohmann::json& json, const char* key) {
    const auto& value = required(json, key);
    if (!value.is_string()) throw AIGestureSuggestionDecodingError(std::string("\"") + key + "\" is not a text");
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw AIGestureSuggestionDecodingError(std::string("\"") + key + "\" is not a text");
    return it->get<std::string>();
}

} // namespace

std::string_view toString(Category category) {
    for (const auto& [value, name] : categoryNames) {
        if (value == category) return name;
    }
    return "ai";
}

std::optional<Category> aiGestureSuggestionCategoryFromString(std::string_view raw) {
    for (const auto& [value, name] : categoryNames) {
        if (name == raw) return value;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, const AIGestureSuggestion& value) {
    json = nlohmann::json::object();
    json["name"] = value.name;
    json["category"] = std::string(toString(value.category));
    json["action"] = value.action;
    if (value.customPrompt) json["customPrompt"] = *value.customPrompt;
    json["explanation"] = value.explanation;
    if (value.pattern) json["pattern"] = *value.pattern;
}

void from_json(const nlohmann::json& json, AIGestureSuggestion& value) {
    if (!json.is_object()) throw AIGestureSuggestionDecodingError("the suggestion is not an object");
    AIGestureSuggestion out;
    out.name = requiredText(json, "name");
    const auto category = aiGestureSuggestionCategoryFromString(requiredText(json, "category"));
    if (!category) throw AIGestureSuggestionDecodingError("unknown category");
    out.category = *category;
    out.action = requiredText(json, "action");
    out.customPrompt = optionalText(json, "customPrompt");
    out.explanation = requiredText(json, "explanation");
    out.pattern = optionalText(json, "pattern");
    value = std::move(out);
}

AIGestureSuggestion AIGestureSuggestion::decodeModelResponse(std::string_view answer) {
    // "{" and "}" are single bytes that never occur inside a multi-byte UTF-8 character.
    const auto open = answer.find('{');
    const auto close = answer.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        throw AIGestureSuggestionDecodingError("The AI response did not contain a JSON object.");
    }
    return nlohmann::json::parse(answer.substr(open, close - open + 1)).get<AIGestureSuggestion>();
}

} // namespace morvane
