#include "MorvaneCore/Windows/ProcessRelationship.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <optional>

namespace morvane::ProcessRelationship {
namespace {

bool isNested(const std::string& inner, const std::string& outer) {
    return !outer.empty() && inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool descends(const platform::Workspace& workspace, platform::ProcessID child, platform::ProcessID ancestor) {
    // Bounded walk: a parent chain is short, and a loop in a broken table must not hang us.
    platform::ProcessID current = child;
    for (int depth = 0; depth < 64 && current > 1; ++depth) {
        const auto app = workspace.application(current);
        if (!app) return false;
        current = app->parentPid;
        if (current == ancestor) return true;
    }
    return false;
}

} // namespace

std::string canonicalBundleId(std::string_view bundleIdentifier) {
    for (std::string_view part : {std::string_view(".helper."), std::string_view(".Helper.")}) {
        if (const auto at = bundleIdentifier.find(part); at != std::string_view::npos && at > 0) {
            return std::string(bundleIdentifier.substr(0, at));
        }
    }
    return std::string(bundleIdentifier);
}

bool isRelated(platform::ProcessID a, platform::ProcessID b) {
    if (a == b) return true;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const platform::Workspace& workspace = *services->workspace;
    const auto appA = workspace.application(a);
    const auto appB = workspace.application(b);
    if (appA && appB) {
        if (appA->bundleIdentifier && appB->bundleIdentifier && !appA->bundleIdentifier->empty() &&
            canonicalBundleId(*appA->bundleIdentifier) == canonicalBundleId(*appB->bundleIdentifier)) {
            return true;
        }
        if (appA->bundlePath && appB->bundlePath &&
            (isNested(*appA->bundlePath, *appB->bundlePath) || isNested(*appB->bundlePath, *appA->bundlePath))) {
            return true;
        }
    }
    return descends(workspace, a, b) || descends(workspace, b, a);
}

} // namespace morvane::ProcessRelationship
