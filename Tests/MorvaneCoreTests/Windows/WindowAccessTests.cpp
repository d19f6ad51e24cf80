/*
 * Checks the steps between an accessibility read and a change to a window. Raw reads and error
 * codes become attribute results, maps of those become window nodes, and rules on the nodes decide
 * which windows count as usable. The mutation control then decides whether a change may begin, by
 * deadline, validation, process and a single claim on a request. Identity matching and the
 * capability rules close the file as plain calls with literal inputs. Many expectations are whole
 * sentences shown to the user, so the tests that compare them run under a fixture that pins the
 * language.
 */
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowCapabilityProfile.hpp"
#include "MorvaneCore/Windows/WindowLookup.hpp"
#include "MorvaneCore/Windows/WindowMutationControl.hpp"
#include "MorvaneCore/Windows/WindowMutationScope.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>

namespace morvane {
namespace {

using platform::AccessibilityElement;
using platform::AccessibilityError;
using platform::AccessibilityValue;
using E = AccessibilityError;

// The language lives in a shared manager and outcome texts are compared as literals, so a language
// left by an earlier test would break these expectations. Tests that compare texts need this
// fixture or an alias of it.
class EnglishTexts : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be read before the switch below, or TearDown would restore English instead of the
        // language found.
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    // GoogleTest runs this after a failed assertion too, so a test that switches the language
    // midway, as the outcome text test does, cannot leak it into the next one.
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }
    AppLanguage previous_ = AppLanguage::system;
};

ActionExecutionResult failed(const char* text) { return ActionExecutionResult::failed(text); }

AccessibilityValue elements(std::size_t count) {
    std::vector<AccessibilityElement> list;
    // The second number runs from 1 to count, so no two entries are equal. With a count of 0 the
    // result is an empty list, which is still a value and not an absent one.
    for (std::size_t i = 0; i < count; ++i) list.push_back({42, i + 1});
    return AccessibilityValue::elements(list);
}

using AttributesTest = EnglishTexts;

TEST_F(AttributesTest, ReadsBecomeFourWayResultsByErrorCode) {
    const AccessibilityElement window{42, 7};
    struct Case {
        platform::AccessibilityResult<AccessibilityValue> read;
        AXElementAttribute expected;
    };
    // A read that succeeds with the wrong content is a failure, not a missing attribute; missing
    // is kept for noValue. Of the two "unsupported" codes just the attribute one maps to
    // unsupported: actionUnsupported makes no sense as the answer to a read and stays a failure
    // carrying its own code.
    const std::vector<Case> cases{
        {AccessibilityValue::element(window), AXElementAttribute::value(window)},
        {AccessibilityValue::string("AXWindow"), AXElementAttribute::failed(E::failure)}, // wrong type
        {AccessibilityValue(), AXElementAttribute::failed(E::failure)},                 // nothing copied out
        {std::unexpected(E::noValue), AXElementAttribute::missing()},
        {std::unexpected(E::attributeUnsupported), AXElementAttribute::unsupported()},
        {std::unexpected(E::notImplemented), AXElementAttribute::unsupported()},
        {std::unexpected(E::cannotComplete), AXElementAttribute::failed(E::cannotComplete)},
        {std::unexpected(E::apiDisabled), AXElementAttribute::failed(E::apiDisabled)},
        {std::unexpected(E::actionUnsupported), AXElementAttribute::failed(E::actionUnsupported)},
    };
    for (const auto& c : cases) EXPECT_EQ(axElementAttribute(c.read), c.expected);
}

TEST_F(AttributesTest, ElementListsAreAcceptedUpTo400EntriesAndOnlyWhole) {
    // The limit is inclusive: 400 entries pass and 401 fail outright, with no list cut down to the
    // first 400.
    EXPECT_EQ(axElementListAttribute(elements(400)).get()->size(), 400u);
    EXPECT_EQ(axElementListAttribute(elements(401)), AXElementListAttribute::failed(E::failure));
    EXPECT_EQ(axElementListAttribute(elements(0)), AXElementListAttribute::value({}));
    // Three elements with a number put in at index 1 give four entries. The one foreign entry
    // fails the whole list; the three good ones are not handed out as a partial answer.
    auto mixed = *elements(3).asArray();
    mixed.insert(mixed.begin() + 1, AccessibilityValue::number(5));
    EXPECT_EQ(axElementListAttribute(AccessibilityValue::array(mixed)), AXElementListAttribute::failed(E::failure));
    EXPECT_EQ(axElementListAttribute(std::unexpected(E::noValue)), AXElementListAttribute::missing());
}

TEST_F(AttributesTest, OutcomeTextsOfReadsAndMutations) {
    EXPECT_EQ(axElementFailureText(E::invalidUIElement), failed("Target window changed"));
    EXPECT_EQ(axElementFailureText(E::apiDisabled), failed("Access to the X server's input required"));
    // Success is no failure, yet the function still has to return a text for it; it shares the one
    // for cannotComplete.
    EXPECT_EQ(axElementFailureText(E::success), failed("Target window unresponsive"));
    EXPECT_EQ(axElementFailureText(E::cannotComplete), failed("Target window unresponsive"));

    struct Case {
        E code;
        ActionExecutionResult expected;
    };
    // Three groups matter here. Success is submitted, codes that tell of a refusal are failures,
    // and codes that leave open whether the window changed are indeterminate, so the user is asked
    // to look. noValue belongs to the last group here, although for a read it plainly means
    // missing.
    const std::vector<Case> mutations{
        {E::success, ActionExecutionResult::submitted()},
        {E::illegalArgument, failed("Not supported by this window")},
        {E::attributeUnsupported, failed("Not supported by this window")},
        {E::actionUnsupported, failed("Not supported by this window")},
        {E::notImplemented, failed("Not supported by this window")},
        {E::apiDisabled, failed("Access to the X server's input required")},
        {E::invalidUIElement, failed("Target window changed")},
        {E::failure, ActionExecutionResult::indeterminate("Check if action took effect")},
        {E::cannotComplete, ActionExecutionResult::indeterminate("Check if action took effect")},
        {E::noValue, ActionExecutionResult::indeterminate("Check if action took effect")},
    };
    // The raw code is printed because several rows share one expected text and the text alone
    // would not tell which row failed.
    for (const auto& c : mutations) EXPECT_EQ(axMutationFailureText(c.code), c.expected) << platform::code(c.code);

    // The same code was already turned into English above, so this shows that the text follows the
    // language at the time of the call and is not kept from the first use.
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    EXPECT_EQ(axElementFailureText(E::invalidUIElement), failed("対象ウインドウが切り替わりました"));
}

TEST_F(AttributesTest, AttributeMapsFramesAndNodes) {
    using Raw = AXWindowAttribute<AccessibilityValue>;
    // An attribute inside a map can itself be an error value. One that carries success contradicts
    // itself and becomes a failure. An empty value counts as missing here, unlike in
    // axElementAttribute, where it fails.
    EXPECT_EQ(WindowLookup::attributeValue(AccessibilityValue::error(E::success)), Raw::failed(E::failure));
    EXPECT_EQ(WindowLookup::attributeValue(AccessibilityValue::error(E::noValue)), Raw::missing());
    EXPECT_EQ(WindowLookup::attributeValue(AccessibilityValue()), Raw::missing());

    AXAttributeMap map{{"AXRole", Raw::value(AccessibilityValue::string("AXWindow"))},
                       {"AXSubrole", Raw::failed(E::cannotComplete)},
                       {"AXMinimized", Raw::value(AccessibilityValue::boolean(false))},
                       {"AXPosition", Raw::value(AccessibilityValue::point({10, 20}))},
                       {"AXSize", Raw::value(AccessibilityValue::size({300, 200}))}};
    // Position (10, 20) and size (300, 200) are joined into one frame. That valid frame is also
    // what turns the subrole's cannotComplete into unsupported, so the node carries no failure and
    // remains usable.
    auto node = WindowLookup::makeNode(42, 7, true, map);
    EXPECT_EQ(node.frame, (platform::Rect{{10, 20}, {300, 200}}));
    EXPECT_TRUE(node.subrole.isUnsupported()); // tolerated on a window with a valid frame
    EXPECT_FALSE(node.failure);
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(node, false, false));

    // A position given as a size: no frame, and the timed-out subrole now counts.
    map.insert_or_assign("AXPosition", Raw::value(AccessibilityValue::size({10, 20})));
    // The size entry is still good, but a frame needs both halves in their right types, so one
    // wrong half fails it.
    EXPECT_EQ(WindowLookup::frameAttribute(map), AXWindowAttribute<platform::Rect>::failed(E::failure));
    node = WindowLookup::makeNode(42, 7, true, map);
    EXPECT_FALSE(node.frame);
    EXPECT_EQ(node.failure, failed("Target window unresponsive"));

    // Only the role counts for a button.
    map.insert_or_assign("AXRole", Raw::value(AccessibilityValue::string("AXButton")));
    // Position and subrole now both hold cannotComplete, which would fail a window; the button's
    // node still reports no failure.
    map.insert_or_assign("AXPosition", Raw::failed(E::cannotComplete));
    EXPECT_FALSE(WindowLookup::makeNode(42, 7, true, map).failure);
}

TEST_F(AttributesTest, UsableWindowRules) {
    // A baseline that passes, from which each later case departs in one respect. 60 by 60 is just
    // large enough, while 59.5 by 200 is refused for its width alone, so a long side does not make
    // up for a short one.
    WindowLookupNode node;
    node.pid = 42;
    node.role = "AXWindow";
    node.frame = platform::Rect{{0, 0}, {60, 60}};
    node.subrole = AXWindowAttribute<std::string>::value("AXStandardWindow");
    node.minimized = AXWindowAttribute<bool>::value(false);
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(node, false, false));
    node.frame = platform::Rect{{0, 0}, {59.5, 200}};
    EXPECT_FALSE(WindowLookupNode::isStandardUsable(node, false, false));
    // Back to a passing size, so that the copies below are refused for their own reason and not
    // for the width.
    node.frame = platform::Rect{{0, 0}, {200, 200}};

    // The second argument admits a sheet in place of a window, but it does not lift the need for a
    // frame.
    auto sheet = node;
    sheet.role = "AXSheet";
    EXPECT_FALSE(WindowLookupNode::isStandardUsable(sheet, false, false));
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(sheet, true, false));
    sheet.frame.reset();
    EXPECT_FALSE(WindowLookupNode::isStandardUsable(sheet, true, false));

    // When the minimized state cannot be read, something else must vouch for the window: either
    // visible is true or the third argument waives the doubt. With neither, it is refused.
    auto unreadable = node;
    unreadable.minimized = AXWindowAttribute<bool>::unsupported();
    EXPECT_FALSE(WindowLookupNode::isStandardUsable(unreadable, false, false)); // visible absent
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(unreadable, false, true));
    unreadable.visible = true;
    EXPECT_TRUE(WindowLookupNode::isStandardUsable(unreadable, false, false));

    // The desktop is refused even with both allowances given, so neither flag can open it up.
    auto desktop = node;
    desktop.subrole = AXWindowAttribute<std::string>::value("AXDesktop");
    EXPECT_FALSE(WindowLookupNode::isStandardUsable(desktop, true, true));
}

// ---- Mutation control ----------------------------------------------------------------------------

using ControlTest = EnglishTexts;

TEST_F(ControlTest, DeadlineIsExclusiveAndAValidationPastItProvesNothing) {
    // The controls below capture this clock by reference, so a test moves time by assigning to it,
    // even from inside a validation.
    double clock = 10.0;
    WindowMutationControl atDeadline(42, nullptr, 10.0, [&] { return clock; });
    EXPECT_FALSE(atDeadline.isStillValid());
    EXPECT_EQ(atDeadline.failure(), failed("Window timed out"));

    // The check starts at 10.0, before the deadline of 11.0, and the validation returns nullopt,
    // meaning no objection. It took until 11.0, though, so the time has to be looked at again
    // afterwards; a check made just beforehand would let this through.
    WindowMutationControl slow(42, nullptr, 11.0, [&] { return clock; }, [&]() -> std::optional<ActionExecutionResult> {
        clock = 11.0;
        return std::nullopt;
    });
    EXPECT_FALSE(slow.isStillValid());
    EXPECT_EQ(slow.failure(), failed("Window timed out"));

    // The first failure stays.
    clock = 0;
    // The predicate fails at time 0, well before the deadline of 5. At 6 the deadline has passed
    // as well, but the recorded reason must not turn into a timeout, since the caller reports the
    // first cause.
    WindowMutationControl changed(42, nullptr, 5.0, [&] { return clock; },
                                  WindowMutationControl::validationFromPredicate([] { return false; }));
    EXPECT_FALSE(changed.isStillValid());
    clock = 6;
    EXPECT_FALSE(changed.isStillValid());
    EXPECT_EQ(changed.failure(), failed("Target window changed"));
    EXPECT_EQ(changed.refusalOutcome(), failed("Target window changed"));
}

TEST_F(ControlTest, ACancelDuringTheValidationWins) {
    auto request = ActionExecutionRequest::make();
    ASSERT_TRUE(request->bind());
    auto permit = request->claim();
    ASSERT_TRUE(permit);
    // The validation cancels the request and also returns a failure of its own. The expected
    // result is cancelled, so the permit has to be consulted after the validation and before its
    // answer is recorded.
    WindowMutationControl control(42, permit, 1e9, {}, [&]() -> std::optional<ActionExecutionResult> {
        request->cancel();
        return failed("Target window changed");
    });
    EXPECT_FALSE(control.isStillValid());
    EXPECT_EQ(control.failure(), ActionExecutionResult::cancelled());
}

TEST_F(ControlTest, PidChecksFirstUseAndRepeatedClaims) {
    // Without an expected process nothing can match, so validate refuses 42 as it would a changed
    // target.
    WindowMutationControl anonymous(std::nullopt, nullptr, 1e9);
    EXPECT_FALSE(anonymous.validate(42));
    EXPECT_EQ(anonymous.failure(), failed("Target window changed"));

    int begins = 0;
    auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [&] {
        ++begins;
        return true;
    });
    ASSERT_TRUE(request->bind());
    WindowMutationControl control(42, request->claim(), 1e9);
    begins = 0; // the request's own claim checked it once
    EXPECT_TRUE(control.validate(42));
    // A wrong process is refused even right after the right one was accepted. The claims further
    // down use a new control around the same permit, as a failure stays with the control that met
    // it.
    EXPECT_FALSE(control.validate(43));
    WindowMutationControl fresh(42, nullptr, 1e9);
    // Use can begin once per control; the second attempt is refused and reported as cancelled,
    // even though no request was involved.
    EXPECT_TRUE(fresh.beginUse());
    EXPECT_FALSE(fresh.beginUse());
    EXPECT_EQ(fresh.refusalOutcome(), ActionExecutionResult::cancelled());

    // The first claim runs the callback and commits. The second is granted from that commitment
    // without running it again, which is why the count ends at 1 after two grants.
    WindowMutationControl claiming(42, control.permit, 1e9);
    EXPECT_TRUE(claiming.claim());
    EXPECT_TRUE(claiming.claim());
    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(claiming.committed());
}

// The callback stands for the check made when a change begins, and it must run once however the
// two claims interleave. Fifty rounds give the threads many chances to meet inside it.
TEST_F(ControlTest, TwoThreadsClaimAndExactlyOneBegins) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> begins{0};
        auto request = ActionExecutionRequest::make(std::nullopt, std::nullopt, [&] {
            begins.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // widen the race
            return true;
        });
        ASSERT_TRUE(request->bind());
        auto control = std::make_shared<WindowMutationControl>(42, request->claim(), 1e9);
        begins = 0; // the request's own claim checked it once
        // Holds both threads until each has arrived, so they enter claim together; otherwise the
        // first could finish before the second has started.
        std::barrier start(2);
        std::atomic<int> granted{0};
        auto claimer = [&] {
            start.arrive_and_wait();
            if (control->claim()) granted.fetch_add(1);
        };
        std::thread a(claimer), b(claimer);
        // The claimer refers to this round's locals, so both threads must end before the counts
        // are read and those locals go away.
        a.join();
        b.join();
        EXPECT_EQ(begins.load(), 1);
        // One grant is required and two are allowed, as a repeated claim may be granted after the
        // commitment. The later thread must also leave no failure behind on the shared control.
        EXPECT_GE(granted.load(), 1);
        EXPECT_TRUE(control->committed());
        EXPECT_FALSE(control->failure());
    }
}

// ---- Scope identity ------------------------------------------------------------------------------

TEST(WindowMutationIdentityTest, LaunchTokensAndMatching) {
    // 1.0625 seconds are 1062.5 milliseconds, rounded up to 1063. The fraction is exact in binary,
    // so this really tests the half. Zero, negative and infinite times yield no token rather than
    // a number that could match by chance.
    EXPECT_EQ(WindowMutationIdentity::launchToken(1.0625), 1063);
    EXPECT_EQ(WindowMutationIdentity::launchToken(0), std::nullopt);
    EXPECT_EQ(WindowMutationIdentity::launchToken(-1), std::nullopt);
    EXPECT_EQ(WindowMutationIdentity::launchToken(std::numeric_limits<double>::infinity()), std::nullopt);

    // Each variant below starts again from this value, so a refusal can be put down to the one
    // field changed.
    const WindowMutationIdentity expected{42, 1000, 42, {42, 7}, true, true, true};
    EXPECT_TRUE(WindowMutationIdentity::matches(expected, expected));
    auto other = expected;
    other.process = 1001;
    EXPECT_FALSE(WindowMutationIdentity::matches(expected, other));
    other = expected;
    other.front.reset();
    EXPECT_FALSE(WindowMutationIdentity::matches(expected, other));
    other = expected;
    other.windowCurrent = false;
    EXPECT_FALSE(WindowMutationIdentity::matches(expected, other));
    // Matching is stricter than equality: two identical identities still do not match when the
    // front window is unknown, as two unknowns prove nothing.
    auto noFront = expected;
    noFront.front.reset();
    EXPECT_FALSE(WindowMutationIdentity::matches(noFront, noFront));
    EXPECT_FALSE(isWindowOnScreen(0, 42));
}

// ---- Capability profiles -------------------------------------------------------------------------

TEST(WindowCapabilityProfileTest, DismissalAndCollapseRules) {
    namespace P = WindowCapabilityProfile;
    const std::optional<std::string> none;
    // Role and subrole are the same in this call and the next; the title alone decides. A popover
    // needs no more than its role.
    EXPECT_TRUE(P::prefersEscapeDismiss("AXWindow", "AXStandardWindow", none, "Quick Look – photo.jpg", false));
    EXPECT_FALSE(P::prefersEscapeDismiss("AXWindow", "AXStandardWindow", none, "Preview", false));
    EXPECT_TRUE(P::prefersEscapeDismiss("AXPopover", none, none, none, std::nullopt));

    // The last argument selects the tighter size limit: 420 by 250 passes with false and fails
    // with true, while 300 by 200 passes with true. An unknown second argument is not read as
    // false, and a zero width is refused.
    EXPECT_TRUE(P::isCompactLockedFloatingBar(platform::Rect{{0, 0}, {300, 200}}, false, true));
    EXPECT_TRUE(P::isCompactLockedFloatingBar(platform::Rect{{0, 0}, {420, 250}}, false, false));
    EXPECT_FALSE(P::isCompactLockedFloatingBar(platform::Rect{{0, 0}, {420, 250}}, false, true));
    EXPECT_FALSE(P::isCompactLockedFloatingBar(platform::Rect{{0, 0}, {300, 200}}, std::nullopt, true));
    EXPECT_FALSE(P::isCompactLockedFloatingBar(platform::Rect{{0, 0}, {0, 200}}, false, true));

    EXPECT_EQ(P::safeDismissalShortcut(true, true, false, "AXSheet", none, none, none, std::nullopt, none, false),
              (WindowKeyboardShortcut{53, {}}));
    EXPECT_EQ(P::safeDismissalShortcut(true, false, true, "AXWindow", none, none, none, std::nullopt, none, true),
              (WindowKeyboardShortcut{13, {KeyModifier::command, KeyModifier::shift}}));
    // No shortcut is a valid answer: callers must expect nullopt, and a false first argument gives
    // it even for a sheet.
    EXPECT_EQ(P::safeDismissalShortcut(true, true, true, "AXWindow", none, none, none, std::nullopt, none, false), std::nullopt);
    EXPECT_EQ(P::safeDismissalShortcut(false, false, true, "AXSheet", none, none, none, std::nullopt, none, false), std::nullopt);
    EXPECT_FALSE(P::isDualScopeCloseApp("*"));
    EXPECT_FALSE(P::isDualScopeCloseApp(""));

    EXPECT_TRUE(P::matchesSemanticCollapseButton("AXButton", none, none, "Minimize to floating window", none, none));
    EXPECT_FALSE(P::matchesSemanticCollapseButton("AXButton", none, none, "Leave call", none, none));
    EXPECT_TRUE(P::matchesSemanticCollapseButton("AXButton", "AXMinimizeButton", none, none, none, none));
    // The word "Mute" outweighs the minimize subrole that was enough in the line before, so a
    // conflicting label blocks the match.
    EXPECT_FALSE(P::matchesSemanticCollapseButton("AXButton", "AXMinimizeButton", none, none, none, "Mute"));
    // "pip" counts as a word of its own, as in "pip-toggle", and not as the start of "Pipeline".
    EXPECT_TRUE(P::matchesSemanticCollapseButton("AXButton", none, "pip-toggle", none, none, none));
    EXPECT_FALSE(P::matchesSemanticCollapseButton("AXButton", none, none, "Pipeline", none, none));
    EXPECT_TRUE(P::matchesSemanticCollapseButton("AXButton", none, none, "收起", none, none));
    EXPECT_FALSE(P::matchesSemanticCollapseButton("AXImage", none, none, "collapse", none, none));

    EXPECT_FALSE(P::shouldRaiseSamePIDHoveredWindow(5, 5, 0, 3, false));
    EXPECT_FALSE(P::shouldRaiseSamePIDHoveredWindow(5, 5, 3, 3, false));
    EXPECT_TRUE(P::shouldRaiseSamePIDHoveredWindow(5, 6, 3, 4, true));
    EXPECT_TRUE(P::isTopInteractiveWindow(7, std::nullopt, false, false, 7, false));
    // This call and the next differ in the fourth argument alone: with 7 against 8, setting it
    // turns the refusal into acceptance.
    EXPECT_FALSE(P::isTopInteractiveWindow(7, 8, false, false, 7, true));
    EXPECT_TRUE(P::isTopInteractiveWindow(7, 8, false, true, 7, true));
}

} // namespace
} // namespace morvane
