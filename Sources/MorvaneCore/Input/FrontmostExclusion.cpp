/*
 * Tells whether the application in front has an exclusion policy that blocks everything; off the
 * main thread, or with no workspace, front application or policy, the answer is false.
 */
#include "MorvaneCore/Input/FrontmostExclusion.hpp"

#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

namespace morvane {

bool isFrontmostAppFullyExcluded() {
    if (!platform::MainLoop::isMainThread()) return false;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const auto front = services->workspace->frontmostApplication();
    if (!front) return false;
    const auto general = ConfigManager::shared().config().general;
    // Both views borrow from `front`, which has to outlive the policy lookup.
    std::optional<std::string_view> bundle;
    if (front->bundleIdentifier) bundle = *front->bundleIdentifier;
    std::optional<std::string_view> name;
    if (front->localizedName) name = *front->localizedName;
    const auto policy = general.exclusionPolicy(bundle, name);
    return policy && policy->isBlockAll();
}

} // namespace morvane
