/*
 * Checks how WindowLookup::findWindowElement gets from a window number to an accessibility
 * element, with an in-memory rig in place of the accessibility API. SearchRig holds the answers
 * for the window list, the focused window, the children and each element's attributes, and env()
 * wraps them in callbacks. A test changes the rig between two find calls and the next search sees
 * the change. Searches through find can't time out; the last test builds its own control so that a
 * deadline passes.
 */
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Windows/WindowElementSearch.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;

const AccessibilityElement app = AccessibilityElement::application(40);
AccessibilityElement element(std::uint64_t token, platform::ProcessID pid = 40) { return {pid, token}; }

// The defaults describe a window the search accepts: standard, not minimized, visible and 400 x
// 300. Each case then spoils one property.
WindowLookupNode node(platform::WindowID id, platform::ProcessID pid = 40, std::string role = "AXWindow") {
    WindowLookupNode n;
    n.pid = pid;
    n.role = role;
    n.subrole = AXWindowAttribute<std::string>::value("AXStandardWindow");
    n.minimized = AXWindowAttribute<bool>::value(false);
    n.frame = platform::Rect{{0, 0}, {400, 300}};
    n.id = id;
    n.visible = true;
    return n;
}

// By default the window list is readable but empty, while the focused window and the children are
// missing.
struct SearchRig {
    AXElementListAttribute windows = AXElementListAttribute::value({});
    AXElementAttribute focused = AXElementAttribute::missing();
    AXElementListAttribute children = AXElementListAttribute::missing();
    std::map<std::uint64_t, WindowLookupNode> nodes;

    WindowLookupEnvironment env() {
        // The callbacks capture this, so the environment must not outlive the rig.
        WindowLookupEnvironment e;
        // The owner comes from the element itself, while the pid in a node comes from read. The
        // two can therefore be made to disagree.
        e.owner = [](const AccessibilityElement& el) { return std::optional(el.pid); };
        e.windows = [this](const AccessibilityElement&) { return windows; };
        e.focused = [this](const AccessibilityElement&) { return focused; };
        // There is no main window in any case, so a fallback match can come only from the focused
        // window or the children.
        e.main = [](const AccessibilityElement&) { return AXElementAttribute::missing(); };
        e.children = [this](const AccessibilityElement&) { return children; };
        e.read = [this](const AccessibilityElement& el) -> std::optional<WindowLookupNode> {
            const auto it = nodes.find(el.token);
            // A token without a node stands for an element that cannot be read.
            if (it == nodes.end()) return std::nullopt;
            return it->second;
        };
        return e;
    }
    WindowElementSearchResult find(platform::WindowID wanted, bool fallbacks, double minimumSide = 60) {
        // The clock stays at 0 and the deadline is infinite, so it never passes.
        WindowMutationControl control(std::nullopt, nullptr, std::numeric_limits<double>::infinity(), [] { return 0.0; });
        return WindowLookup::findWindowElement(wanted, app, env(), control, fallbacks, minimumSide);
    }
};

// Several different refusals share this result, so a case that expects it must differ from a
// successful search in one respect only.
const ActionExecutionResult unavailable = ActionExecutionResult::failed(L10n::tr("action.element.unavailable"));

WindowElementSearchResult foundAt(std::uint64_t token) { return WindowElementSearchResult::found(element(token)); }
WindowElementSearchResult failedWith(ActionExecutionResult r) { return WindowElementSearchResult::failed(std::move(r)); }

TEST(WindowElementSearchTest, Cases) {
    auto rig = [] {
        SearchRig r;
        r.windows = AXElementListAttribute::value({element(1), element(2)});
        r.nodes = {{1, node(100)}, {2, node(200)}};
        return r;
    };
    {
        auto r = rig();
        EXPECT_EQ(r.find(200, false), foundAt(2));
        EXPECT_EQ(r.find(0, false), failedWith(unavailable)) << "window 0";
    }
    {
        auto r = rig();
        // Both elements now read as window 200. The search must fail instead of taking the first
        // match.
        r.nodes[1] = node(200);
        EXPECT_EQ(r.find(200, false), failedWith(unavailable)) << "two elements with the wanted number";
    }
    {
        auto r = rig();
        // The element still says process 40, but its node says 41.
        r.nodes[2] = node(200, 41);
        EXPECT_EQ(r.find(200, false), failedWith(unavailable)) << "a match of another process fails instead of being skipped";
    }
    {
        auto r = rig();
        std::vector<AccessibilityElement> many;
        // Tokens 1 and 2 keep their nodes and the rest get numbers 1003 to 1401. Window 200 is
        // thus present at token 2, and only the count of 401 can make the search fail.
        for (std::uint64_t t = 1; t <= 401; ++t) {
            many.push_back(element(t));
            if (!r.nodes.contains(t)) r.nodes[t] = node(static_cast<platform::WindowID>(1000 + t));
        }
        r.windows = AXElementListAttribute::value(many);
        EXPECT_EQ(r.find(200, true), failedWith(unavailable)) << "401 windows";
        many.pop_back();
        r.windows = AXElementListAttribute::value(many);
        EXPECT_EQ(r.find(200, false), foundAt(2)) << "400 windows are searched";
    }
    {
        auto r = rig();
        // Element 9 is not in the window list, so only the fallback can reach window 900.
        r.focused = AXElementAttribute::value(element(9));
        r.nodes[9] = node(900);
        EXPECT_EQ(r.find(900, false), failedWith(unavailable)) << "without fallbacks the focused window is not searched";
        EXPECT_EQ(r.find(900, true), foundAt(9));
    }
    {
        auto r = rig();
        r.children = AXElementListAttribute::value({element(7), element(8)});
        r.nodes[7] = node(700, 40, "AXSheet");
        r.nodes[8] = node(800);
        // The role is still AXWindow; the subrole alone rules this child out.
        r.nodes[8].subrole = AXWindowAttribute<std::string>::value("AXDesktop");
        EXPECT_EQ(r.find(700, true), foundAt(7)) << "a sheet among the children";
        EXPECT_EQ(r.find(800, true), failedWith(unavailable)) << "the desktop";
        // The width of 50 is below the minimum of 60, although the height of 300 is enough: both
        // sides have to pass.
        r.nodes[7].frame = platform::Rect{{0, 0}, {50, 300}};
        EXPECT_EQ(r.find(700, true), failedWith(unavailable)) << "narrower than the minimum side";
    }
    {
        auto r = rig();
        // A refused window list is reported as a permission problem, not as an unavailable
        // element, even with fallbacks on.
        r.windows = AXElementListAttribute::failed(AccessibilityError::apiDisabled);
        EXPECT_EQ(r.find(200, true), failedWith(ActionExecutionResult::failed(L10n::tr("action.element.permission"))));
    }
}

TEST(WindowElementSearchTest, APassedDeadlineStopsAtTheNextCheckpoint) {
    SearchRig r;
    r.windows = AXElementListAttribute::value({element(1), element(2)});
    r.nodes = {{1, node(100)}, {2, node(200)}};
    double now = 0;
    WindowMutationControl control(std::nullopt, nullptr, 1.0, [&] { return now; });
    auto env = r.env();
    // Copied before env.read is replaced, so the wrapper calls the rig's reader and not itself.
    auto read = env.read;
    env.read = [&](const AccessibilityElement& e) {
        now = 2; // the deadline passes during the first read
        return read(e);
    };
    // Window 200 is in the list and would be found in time. With the clock at 2 and the deadline
    // at 1, the search must report the timeout instead of that match.
    const auto result = WindowLookup::findWindowElement(200, app, env, control, false, 60);
    EXPECT_EQ(result, failedWith(ActionExecutionResult::failed(L10n::tr("action.window.check_timeout"))));
}

} // namespace
} // namespace morvane
