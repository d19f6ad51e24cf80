#include "Platform/Virtual/ScenarioReader.hpp"

#include <nlohmann/json.hpp>

namespace morvane::platform {

const nlohmann::json* ScenarioReader::find(const std::string& key) const {
    const auto it = object_.find(key);
    return it == object_.end() || it->is_null() ? nullptr : &*it;
}

ScenarioReader::Result<std::optional<double>> ScenarioReader::number(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_number()) return std::unexpected(wrongType(key, "a number"));
    return value->get<double>();
}

ScenarioReader::Result<std::optional<bool>> ScenarioReader::boolean(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) return std::unexpected(wrongType(key, "a Boolean"));
    return value->get<bool>();
}

ScenarioReader::Result<std::optional<std::string>> ScenarioReader::string(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::nullopt;
    if (!value->is_string()) return std::unexpected(wrongType(key, "a string"));
    return value->get<std::string>();
}

ScenarioReader::Result<const nlohmann::json*> ScenarioReader::array(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return nullptr;
    if (!value->is_array()) return std::unexpected(wrongType(key, "an array"));
    return value;
}

ScenarioReader::Result<std::vector<std::string>> ScenarioReader::strings(const std::string& key) const {
    auto list = array(key);
    if (!list) return std::unexpected(list.error());
    std::vector<std::string> result;
    if (!*list) return result;
    for (std::size_t i = 0; i < (*list)->size(); ++i) {
        const auto& entry = (**list)[i];
        if (!entry.is_string()) return std::unexpected(at(key) + "[" + std::to_string(i) + "]: expected a string");
        result.push_back(entry.get<std::string>());
    }
    return result;
}

ScenarioReader::Result<std::optional<ScenarioReader>> ScenarioReader::object(const std::string& key) const {
    const auto* value = find(key);
    if (!value) return std::optional<ScenarioReader>{};
    if (!value->is_object()) return std::unexpected(wrongType(key, "an object"));
    return std::optional<ScenarioReader>{ScenarioReader(*value, at(key))};
}

} // namespace morvane::platform
