#pragma once

#include "MorvaneCore/ElementReading/ElementSnapshot.hpp"
#include "Platform/Accessibility.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::UIElementInspector {

// The time allowed for the reads of one inspection: a messaging time-out for each message and,
// for a passive inspection, a deadline after which optional attributes are no longer read.
struct ReadBudget {
    static constexpr double minimumTimeout = 0.015;
    std::optional<double> deadline; // monotonicNowSeconds
    double timeout = 0.22;

    bool passed() const;
    // The time-out for the next message: the remaining time capped at `timeout`, never below
    // 0.015 s (0.015 s once the deadline has passed); without a deadline, `timeout`.
    double timeoutNow() const;
};

using ElementChain = std::vector<std::pair<platform::AccessibilityElement, std::string>>; // element, role

// The text of a value: trimmed, non-empty text only.
std::optional<std::string> stringValueText(const platform::AccessibilityValue& value);
InspectedElementSnapshot::NodeInfo readNodeInfo(platform::Accessibility& ax, const platform::AccessibilityElement& element,
                                                const std::string& knownRole, const ReadBudget& budget);
// One node per entry: the first always read; the later ones only before the deadline, role-only after.
std::vector<InspectedElementSnapshot::NodeInfo> readNodes(platform::Accessibility& ax, const ElementChain& chain, const ReadBudget& budget);
std::vector<InspectedElementSnapshot::NodeInfo> readDirectChildren(platform::Accessibility& ax, const platform::AccessibilityElement& element,
                                                                   std::size_t limit, const ReadBudget& budget);
std::optional<std::string> readTitleUIElementText(platform::Accessibility& ax, const platform::AccessibilityElement& element, double timeout);
std::optional<std::string> readIdentifier(platform::Accessibility& ax, const platform::AccessibilityElement& element);

} // namespace morvane::UIElementInspector
