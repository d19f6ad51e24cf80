#include "MorvaneCore/Foundation/Coding/SingleCaseMember.hpp"

#include <nlohmann/json.hpp>

namespace morvane {

std::optional<std::size_t> singleCaseMember(const nlohmann::json& object, std::span<const std::string_view> caseNames) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < caseNames.size(); ++i) {
        if (!object.contains(caseNames[i])) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

} // namespace morvane
