#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

namespace morvane::UIElementInspector {

// Whose click it is: the processes never inspected, the owner of an element, the window under a
// point. Quiet: what cannot be read counts as no answer.
struct ApplicationIdentityInfo {
    std::string bundleIdentifier;
    std::string appName;
    std::optional<std::string> executableName;
};

// The program itself, and every running instance of the bundle to exclude.
std::set<platform::ProcessID> excludedProcessIdentifiers(const std::optional<std::string>& excludingBundleId);
// System shell chrome and input methods.
bool isIgnoredProcess(platform::ProcessID pid);
bool isPointOverExcludedWindow(platform::Point point, const std::set<platform::ProcessID>& excluded);
// The element's process, climbing at most 12 parents to its application.
std::optional<platform::ProcessID> resolveProcessIdentifier(platform::Accessibility& ax, const platform::AccessibilityElement& element,
                                                            std::optional<double> deadline, double timeout);
ApplicationIdentityInfo applicationIdentity(platform::ProcessID pid);
// Shell chrome, input methods and the applications the user excluded from shortcut learning.
bool isIgnoredForInspection(const std::string& bundleIdentifier, const std::string& processName,
                            const std::optional<std::string>& executableName);
// The owner and frame of the first ordinary window (layer 0, at least 80 × 24) under the point,
// front to back; nothing when an excluded process's window comes first.
std::optional<std::pair<platform::ProcessID, platform::Rect>> windowUnderPoint(platform::Point point,
                                                                               const std::set<platform::ProcessID>& excluded);

} // namespace morvane::UIElementInspector
