/*
 * Checks the evaluator that maps fourteen yes-or-no facts about permissions, the gesture tap and
 * visits to system settings to one recovery state. Its rules are tried in order and the first
 * match wins, so most cases here are about precedence. A table pins single combinations, written
 * as short strings of letters; a sweep over every combination then checks what must follow from
 * the order. The last test covers what callers read from a state: whether a relaunch is needed or
 * merely offered, and the text form of the reasons.
 */
#include "MorvaneApp/AppState/PermissionRecovery.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace morvane::app {
namespace {

using State = PermissionRecoveryState;
using Reason = PermissionRestartReason;

// Fields named by their one-letter key, in the order of the context.
PermissionRecoveryContext context(std::string_view set) {
    // Starts with every fact false, so a string lists just the facts that hold. The order of the
    // letters is irrelevant, but their case is not: 'A' is the Accessibility grant and 'a' a visit
    // to its pane, 'R' a running tap and 'r' the return from settings.
    PermissionRecoveryContext c{};
    for (char k : set) {
        switch (k) {
        case 'E': c.isEnabled = true; break;
        case 'A': c.isAccessibilityGranted = true; break;
        case 'I': c.isInputMonitoringGranted = true; break;
        case 'P': c.isPostEventGranted = true; break;
        case 'R': c.isGestureTapRunning = true; break;
        case 'C': c.isGestureTapRecovering = true; break;
        case 'S': c.isSystemSuspended = true; break;
        case 'X': c.isConfirmedPermissionStale = true; break;
        case 'a': c.hasOpenedAccessibilitySettings = true; break;
        case 'i': c.hasOpenedInputMonitoringSettings = true; break;
        case 'v': c.hasVisitedSystemSettingsWhileAXMissing = true; break;
        case 'u': c.hasVisitedSystemSettingsWhileUnpermitted = true; break;
        case 'r': c.hasReturnedFromSystemSettings = true; break;
        case 't': c.didResetTCCPermissions = true; break;
        // A mistyped letter fails the test; ignored, it would leave a row checking a different
        // context from the one it spells.
        default: ADD_FAILURE() << "unknown key " << k;
        }
    }
    return c;
}

TEST(PermissionRecoveryEvaluator, TheEightRulesInOrder) {
    struct Row {
        const char* facts;
        State expected;
    };
    // The rules as the rows show them: off, no Accessibility, suspended or recovering, tap
    // running, Input Monitoring granted without a running tap, reset, returned from settings, and
    // last a plain missing grant. For example, "EAR" passes the first three, meets the fourth and
    // lacks 'P', so it asks for a relaunch, while "EARP" is healthy. "Eu" lacks the return 'r', so
    // its flag stays false; "Eru" has both.
    const Row rows[] = {
        {"", State::paused()},
        {"AIPRtravuri", State::paused()}, // switched off wins over everything
        {"E", State::missingAccessibility(false)},
        {"Et", State::missingAccessibility(true)},
        {"Eru", State::missingAccessibility(true)},
        {"Era", State::missingAccessibility(true)},
        {"Erv", State::missingAccessibility(true)},
        {"Eu", State::missingAccessibility(false)},
        {"Eri", State::missingAccessibility(false)}, // the Input Monitoring pane does not count here
        {"ESCR", State::missingAccessibility(false)}, // missing Accessibility wins over suspension
        {"EASR", State::recovering()},
        {"EACRP", State::recovering()},
        {"EARP", State::healthy()},
        {"EAR", State::needsRelaunchFor(Reason::postGrantRelaunchRequired)},
        {"EARIX", State::needsRelaunchFor(Reason::postGrantRelaunchRequired)}, // staleness only matters in rule 5
        {"EAIP", State::needsRelaunchFor(Reason::postGrantRelaunchRequired)},
        {"EAIX", State::stalePermissions()},
        {"EAtri", State::needsRelaunchFor(Reason::postResetRelaunchRecommended)}, // rule 6 before rule 7
        {"EAri", State::needsRelaunchFor(Reason::returnedFromSettingsStillBlocked)},
        {"EAru", State::needsRelaunchFor(Reason::returnedFromSettingsStillBlocked)},
        {"EAi", State::missingInputMonitoring(false)},
        {"EAra", State::missingInputMonitoring(false)},
        {"EAX", State::missingInputMonitoring(false)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PermissionRecoveryEvaluator::evaluate(context(row.facts)), row.expected) << row.facts;
    }
}

// Over all 2^14 contexts: the consequences of the order hold everywhere.
TEST(PermissionRecoveryEvaluator, ConsequencesOfTheOrderHoldForEveryContext) {
    // Each number from 0 to 16383 is one context, with bit i giving fact i.
    for (std::uint32_t bits = 0; bits < (1u << 14); ++bits) {
        bool f[14];
        for (int i = 0; i < 14; ++i) f[i] = (bits >> i) & 1u;
        // The facts are filled in by position, in the order the struct declares them. A field
        // added at the end would still compile here but stay false throughout, so the array, the
        // shift and this list have to grow with it.
        const PermissionRecoveryContext c{f[0], f[1], f[2], f[3], f[4], f[5], f[6],
                                          f[7], f[8], f[9], f[10], f[11], f[12], f[13]};
        const auto state = PermissionRecoveryEvaluator::evaluate(c);
        if (!c.isEnabled) {
            // Assertions stop at the first bad context; otherwise one broken rule could print
            // thousands of failures. The printed bits identify the context.
            ASSERT_EQ(state, State::paused());
            continue;
        }
        if (!c.isAccessibilityGranted) {
            // Just the kind of state is compared, since its flag depends on the reset and the
            // visits to settings.
            ASSERT_TRUE(std::holds_alternative<State::MissingAccessibility>(state.value)) << bits;
            continue;
        }
        // The evaluator gives this state with false only. Once a reset or a visit would justify a
        // relaunch, an earlier rule has already returned needsRelaunch.
        ASSERT_FALSE(state == State::missingInputMonitoring(true)) << bits;
        // Posting matters only while the tap runs; flipping it elsewhere changes nothing.
        auto flipped = c;
        flipped.isPostEventGranted = !c.isPostEventGranted;
        if (!c.isGestureTapRunning || c.isGestureTapRecovering || c.isSystemSuspended) {
            ASSERT_EQ(PermissionRecoveryEvaluator::evaluate(flipped), state) << bits;
        }
        // Having opened the Input Monitoring pane matters only near the end of the order. If an
        // earlier rule has decided, or permissions were reset, flipping it must leave the state
        // alone.
        auto pane = c;
        pane.hasOpenedInputMonitoringSettings = !c.hasOpenedInputMonitoringSettings;
        if (c.isGestureTapRunning || c.isInputMonitoringGranted || c.isGestureTapRecovering || c.isSystemSuspended ||
            c.didResetTCCPermissions) {
            ASSERT_EQ(PermissionRecoveryEvaluator::evaluate(pane), state) << bits;
        }
    }
}

// Needing a relaunch and offering one are separate: stale permissions offer it without needing it,
// and for missing Accessibility the flag decides.
TEST(PermissionRecoveryState, DerivedPropertiesAndRawTexts) {
    EXPECT_TRUE(State::needsRelaunchFor(Reason::postResetRelaunchRecommended).needsRelaunch());
    EXPECT_FALSE(State::stalePermissions().needsRelaunch());
    EXPECT_TRUE(State::stalePermissions().shouldOfferRelaunchAction());
    EXPECT_TRUE(State::missingAccessibility(true).shouldOfferRelaunchAction());
    EXPECT_FALSE(State::missingInputMonitoring(false).shouldOfferRelaunchAction());
    for (const auto& quiet : {State::paused(), State::healthy(), State::recovering()}) {
        EXPECT_FALSE(quiet.shouldOfferRelaunchAction());
        EXPECT_FALSE(quiet.needsRelaunch());
    }
    // The flag takes part in the comparison, which the table above relies on to tell the two forms
    // apart.
    EXPECT_NE(State::missingAccessibility(true), State::missingAccessibility(false));
    EXPECT_EQ(permissionRestartReasonFromString("returnedFromSettingsStillBlocked"), Reason::returnedFromSettingsStillBlocked);
    EXPECT_EQ(permissionRestartReasonFromString("PostGrantRelaunchRequired"), std::nullopt);
    EXPECT_EQ(toString(Reason::postResetRelaunchRecommended), "postResetRelaunchRecommended");
}

} // namespace
} // namespace morvane::app
