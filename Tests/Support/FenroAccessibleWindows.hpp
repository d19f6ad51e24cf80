#pragma once

#include "Platform/Accessibility.hpp"
#include "Platform/Platform.hpp"

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane::testing {

// The program's windows read over the accessibility bus, as an assistive tool reads them: where a
// control of a given name is on screen. Needs the program started with its accessibility on
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON) on the test's bus (AtSpiTestSession).
class FenroAccessibleWindows {
public:
    FenroAccessibleWindows(const std::string& display, pid_t pid);
    struct Found {
        platform::AccessibilityElement element;
        platform::Rect frame;
        int centerX() const { return int(frame.origin.x + frame.size.width / 2); }
        int centerY() const { return int(frame.origin.y + frame.size.height / 2); }
    };
    std::string text(const platform::AccessibilityElement& e, const char* attribute) const;
    // The first shown control, depth first, of that role (empty: any) whose title or description
    // is `name`, in the window titled `window` (empty: any window).
    std::optional<Found> find(const std::string& name, const std::string& role = {}, const std::string& window = {}) const;
    // Every shown control, depth first, whose title or description is `name`, in every window.
    std::vector<Found> findAll(const std::string& name, const std::string& role = {}) const;
    // The titles and descriptions of every shown element, depth first, in every window.
    std::vector<std::string> shownTitles() const;
    // The window's frame with the window manager's border.
    std::optional<platform::Rect> windowFrame(const std::string& title) const;
    // The titles of the program's windows, for a failure's message.
    std::vector<std::string> windowTitles() const;
    // The control's own action run over the bus, as a screen reader runs it (a button's press, a
    // switch's or check box's toggle); whether the program took it.
    bool press(const platform::AccessibilityElement& e) const;
    // The keyboard focus given to the control over the bus, as a screen reader moves it.
    bool focus(const platform::AccessibilityElement& e) const;
    // Whether the control reads as having the keyboard focus.
    bool isFocused(const platform::AccessibilityElement& e) const;
    // Whether a switch or check box reads as on; none where it reads nothing.
    std::optional<bool> isOn(const platform::AccessibilityElement& e) const;

private:
    std::vector<platform::AccessibilityElement> windows() const;
    std::optional<platform::Rect> frameOf(const platform::AccessibilityElement& e) const;
    void findBelow(const platform::AccessibilityElement& from, const std::string& name, const std::string& role, int depth,
                   std::vector<Found>& out, bool firstOnly) const;
    void titlesBelow(const platform::AccessibilityElement& from, int depth, std::vector<std::string>& out) const;
    pid_t pid_;
    platform::Services services_;
};

} // namespace morvane::testing
