#pragma once

#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/ShortcutAction.hpp"
#include "MorvaneCore/Actions/UIElementAction.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/ElementReading/ElementSnapshot.hpp"
#include "MorvaneCore/ElementReading/PassivePress.hpp"
#include "MorvaneCore/ElementReading/WindowClickHint.hpp"
#include "MorvaneCore/Windows/WindowButtonLayout.hpp"
#include "Platform/AccessibilityError.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class SlowInspectClickAggregator;

// Other applications' interface elements: what a click on one means, and pressing a recorded one
// again. Every operation may be called from any thread; the ones that read elements block the
// caller for their accessibility messages, each bounded by a messaging time-out.
namespace UIElementInspector {

// ---- Window commands of controls
// The window command of a control by its subrole, else its title (four languages). Nothing for
// controls inside tabs or web content.
std::optional<WindowActionType> standardWindowAction(std::optional<std::string_view> subrole, std::optional<std::string_view> role,
                                                     std::string_view title, bool isInTabOrWebContent);
// The window button a click lands on when the application shows no element there: close,
// minimize or maximize by where the desktop draws its buttons (the running desktop's layout, in
// the title bar the window manager reports for the window at the point); nothing where the
// desktop does not say where they are.
std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier);
std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier,
                                                           const std::optional<WindowButtonLayout>& layout);
// The same with the window's frame as its window manager draws it given.
std::optional<WindowActionType> inferredTrafficLightAction(platform::Rect windowFrame, platform::Point point,
                                                           std::optional<std::string_view> bundleIdentifier,
                                                           const std::optional<WindowButtonLayout>& layout,
                                                           const std::optional<platform::WindowServer::WindowDecoration>& decoration);
// The same with the frame as taken at the press where it was (a window button has acted by the
// time a read begun after a quick click runs: the window grown or gone), else as it is now.
std::optional<WindowActionType> inferredTrafficLightActionAtPress(platform::Rect windowFrame, platform::Point point,
                                                                  std::optional<std::string_view> bundleIdentifier,
                                                                  const std::optional<WindowButtonLayout>& layout,
                                                                  const std::optional<platform::WindowServer::WindowDecoration>& atPress);

// ---- Click records
// The shortcut a menu item reports through its command character and modifier mask (1 shift,
// 2 option, 4 control, 8 no command).
std::optional<ShortcutAction> shortcut(const std::optional<std::string>& commandCharacter, std::int64_t modifierMask);

// ---- Element analysis
struct ActionableChoice {
    std::size_t index = 0;
    bool found = false;
    bool operator==(const ActionableChoice&) const = default;
};
// The node that is really the control: from the hit upward, before the window.
ActionableChoice chooseActionableNode(const std::vector<InspectedElementSnapshot::NodeInfo>& nodes);
struct ContainerContext {
    bool inWeb = false;
    bool inTab = false;
    bool operator==(const ContainerContext&) const = default;
};
ContainerContext containerContext(const std::vector<InspectedElementSnapshot::NodeInfo>& fromTarget);
// What the click means, or nothing when it has no stable meaning.
std::optional<InspectedClick> analyzeSnapshot(const InspectedElementSnapshot& snapshot, const InspectionMenuLookups& lookups);

// ---- Inspection
// Click teaching: everything that can be learned about the element at the point.
std::optional<CapturedClickAction> inspect(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                           const std::optional<WindowClickHint>& windowHint);
// An ordinary click: cheaper, under a deadline, and only interactive, named controls.
std::optional<PassiveClickAction> inspectPassiveClick(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                                      const std::optional<WindowClickHint>& windowHint,
                                                      const std::optional<PassivePress>& press = std::nullopt);
std::optional<InspectedClick> inspectClick(platform::Point point, const std::optional<std::string>& excludingBundleId,
                                           const std::optional<WindowClickHint>& windowHint, bool passive,
                                           const std::optional<PassivePress>& press = std::nullopt);
// The ordinary window under a point (at least 80 × 24), for the event tap before it inspects.
std::optional<WindowClickHint> windowHint(platform::Point point, const std::optional<std::string>& excludingBundleId);
// Counts slow inspections; one for the process.
SlowInspectClickAggregator& aggregator();

// ---- Pressing
// Finds the recorded element in the target application and presses it, beginning the permit
// right before the press.
ActionExecutionResult executePress(const UIElementAction& element, std::optional<platform::ProcessID> expectedPID,
                                   const ActionPermitPtr& permit);
// The same without an expected process or permit; true when the press was delivered.
bool press(const UIElementAction& element);
// Whether a press would find the element and then be refused, the element offering no action a
// press could run (a menu's title whose menu nothing but a click opens); nothing is pressed.
// False whenever the answer is in doubt (not found, no answer in time).
bool pressWouldBeRefused(const UIElementAction& element);
ActionExecutionResult pressResult(platform::AccessibilityError error);

// The live operations refuse to reach other applications from a test process. A test that
// installed a virtual desktop lets them reach it (and only it) with this switch.
void allowLiveAccessInTestProcess(bool allowed);
bool isLiveAccessRefused();

} // namespace UIElementInspector

} // namespace morvane
