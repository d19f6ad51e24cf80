#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/ElementReading/CapturedClickAction.hpp"
#include "MorvaneCore/ElementReading/PassiveClickAction.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/SystemCommands/EmergencyShortcutMatcher.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherEvents.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherScrollStepper.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"
#include "MorvaneCore/Windows/SnapZone.hpp"
#include "MorvaneCore/Windows/WindowResizeAnchor.hpp"
#include "Platform/Displays.hpp"
#include "Platform/Geometry.hpp"

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What the engine reports about the pointer and the window switcher, always on the main thread.
// Points are in window-server coordinates unless a call says otherwise. The pure methods must be
// implemented; the others have defaults (forwarding to a simpler form, or doing nothing).
class EventTapDelegate {
public:
    virtual ~EventTapDelegate() = default;

    virtual void gestureDidStart(platform::Point point) = 0;
    virtual void gestureDidStart(platform::Point point, const std::optional<std::string>& targetBundleId) {
        (void)targetBundleId;
        gestureDidStart(point);
    }
    // The start of a gesture told only once it needs the main thread (its stroke's first record,
    // the press held still for the trail's presentation delay, or the release of a stroke that
    // runs its rule with nothing shown): its press was `secondsAgo` before this call.
    virtual void gestureDidStartLate(platform::Point point, const std::optional<std::string>& targetBundleId, double secondsAgo) {
        (void)secondsAgo;
        gestureDidStart(point, targetBundleId);
    }
    virtual void gestureDidUpdate(const std::vector<platform::Point>& points, const std::string& pattern,
                                  const std::optional<GestureRule>& candidateRule) = 0;
    virtual void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule) = 0;
    virtual void gestureDidEnd(const std::string& pattern, const std::optional<GestureRule>& matchedRule,
                               const std::optional<std::string>& targetBundleId) {
        (void)targetBundleId;
        gestureDidEnd(pattern, matchedRule);
    }
    virtual void gestureDidCancel() = 0;
    virtual void gestureDidDismiss() = 0;

    virtual void windowSnapPreviewRequested(SnapZone zone, const platform::Screen& screen) = 0;
    virtual void windowSnapPreviewDismissed() = 0;
    virtual void windowResizePreviewRequested(platform::Rect quartzFrame, WindowResizeAnchor anchor) {
        (void)quartzFrame;
        (void)anchor;
    }
    virtual void windowResizePreviewDismissed() {}

    virtual void clickTeachDidCapture(platform::Point point, const std::optional<CapturedClickAction>& captured) = 0;
    virtual void clickTeachDidCancel() = 0;
    virtual void passiveClickDidOccur(platform::Point point, const std::optional<PassiveClickAction>& click) = 0;

    virtual void windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier primaryModifier) {
        (void)scope;
        (void)reverse;
        (void)primaryModifier;
    }
    virtual void windowSwitcherDidTriggerKeyboard(WindowSwitcherScope scope, bool reverse, WindowSwitcherPrimaryModifier primaryModifier,
                                                  const UUID& sessionID) {
        (void)scope;
        (void)reverse;
        (void)primaryModifier;
        (void)sessionID;
    }
    virtual void windowSwitcherDidReceiveCommand(WindowSwitcherEventCommand command) { (void)command; }
    virtual void windowSwitcherDidReceiveCommand(const WindowSwitcherSessionCommand& command) { (void)command; }
    virtual void windowSwitcherDidScroll(double deltaY, platform::Point at) {
        (void)deltaY;
        (void)at;
    }
    virtual void windowSwitcherDidScroll(double deltaY, platform::Point at, const UUID& sessionID) {
        (void)deltaY;
        (void)at;
        (void)sessionID;
    }
    // Continuous deltas go on as they are; a discrete wheel step counts as 44 points.
    virtual void windowSwitcherDidScroll(const WindowSwitcherScrollEvent& event, platform::Point at, const UUID& sessionID) {
        windowSwitcherDidScroll(event.isContinuous ? event.deltaY : event.deltaY * 44, at, sessionID);
    }
    virtual void windowSwitcherDidMovePointer(platform::Point to, const UUID& sessionID) {
        (void)to;
        (void)sessionID;
    }
    virtual void windowSwitcherDidClickOutside(platform::Point at) { (void)at; }
    virtual void windowSwitcherDidClickOutside(platform::Point at, const UUID& sessionID) {
        (void)at;
        (void)sessionID;
    }
    virtual void windowSwitcherShouldCancel() {}
    virtual void sideButtonUnconfiguredDidPress(int buttonNumber, platform::Point at) {
        (void)buttonNumber;
        (void)at;
    }
};

} // namespace morvane
