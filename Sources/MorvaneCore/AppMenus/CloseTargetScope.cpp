#include "MorvaneCore/AppMenus/CloseTargetScope.hpp"

#include <array>

namespace morvane {
namespace {

constexpr std::array<std::string_view, 3> kRaw{"tabOrEditor", "windowOrWorkspace", "allWindows"};

} // namespace

std::string_view toString(CloseTargetScope scope) { return kRaw[static_cast<std::size_t>(scope)]; }

std::optional<CloseTargetScope> closeTargetScopeFromString(std::string_view raw) {
    for (std::size_t i = 0; i < kRaw.size(); ++i) {
        if (kRaw[i] == raw) return static_cast<CloseTargetScope>(i);
    }
    return std::nullopt;
}

} // namespace morvane
