/*
 * Drives the settings navigation state and the status texts derived from listening values, without
 * building a widget. The navigation tests call switchTo and then read back the page, the active
 * sub-tab and the sub-tab that rowTarget offers on return. The presentation tests start from a
 * default snapshot, change the fields that matter and compare the resulting pill or health card.
 * Because the presentation functions pick one outcome from several overlapping conditions, some
 * rows set two conditions at once to fix which one wins.
 */
#include "MorvaneApp/AppState/Settings/ListeningPresentation.hpp"
#include "MorvaneApp/AppState/Settings/SettingsNavigation.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using P = SettingsSearchPage;
using S = NavSpace;

TEST(SettingsNavigation, SwitchingClampsAndRemembersTheSubTab) {
    struct Row {
        S space;
        std::int64_t requested;
        P page;
        std::int64_t active;
        std::int64_t remembered;
    };
    // Columns are space, requested index, resulting page, active index and remembered index. A
    // request outside the range moves to the nearest end: 5 in gestures becomes 1, and -3 becomes
    // 0. In More, 9 becomes 3, the AI page, while the remembered index is 2, so the active and
    // remembered values have to be kept apart.
    const Row rows[] = {
        {S::gestures, 5, P::studio, 1, 1},       {S::gestures, -3, P::gestures, 0, 0},
        {S::mouseScroll, 7, P::excludedApps, 2, 2}, {S::mouseScroll, -1, P::mouseScroll, 0, 0},
        {S::mouseScroll, 1, P::triggerFeedback, 1, 1}, {S::windows, 1, P::windowSwitcher, 1, 1},
        {S::more, 9, P::ai, 3, 2},              {S::more, -4, P::general, 0, 0},
        {S::more, 2, P::about, 2, 2},           {S::home, 6, P::home, 0, 0},
    };
    for (const auto& row : rows) {
        // Built anew for each row, so a sub-tab remembered by an earlier row cannot satisfy a
        // later one.
        SettingsNavigationState nav;
        EXPECT_EQ(nav.switchTo(row.space, row.requested), row.page);
        EXPECT_EQ(nav.activeSpace, row.space);
        EXPECT_EQ(nav.activeSubIndex, row.active);
        // The home row is checked for page and active index only; its return target is covered by
        // the next test.
        if (row.space != S::home) {
            EXPECT_EQ(nav.rowTarget(row.space).second, row.remembered) << int(row.space) << " " << row.requested;
        }
    }
}

TEST(SettingsNavigation, TheMoreButtonAndTheRowsReturnToWhatWasShown) {
    SettingsNavigationState nav;
    nav.moreSubIndex = 2;
    EXPECT_EQ(nav.moreButtonTarget(), (std::pair{S::more, std::int64_t{0}})); // from another space: sub-tab 0
    // Index 9 ends on sub-tab 3, yet the button still leads to 2. The button's answer depends on
    // the active space: the same stored 2 gave 0 a moment ago, when More was not yet active.
    nav.switchTo(S::more, 9);                                                 // the AI tab is never remembered
    EXPECT_EQ(nav.moreButtonTarget(), (std::pair{S::more, std::int64_t{2}}));
    nav.switchTo(S::mouseScroll, 2);
    nav.switchTo(S::gestures, 1);
    nav.switchTo(S::windows, 1);
    // Going through four spaces before reading anything back shows that each keeps its own index
    // and that leaving for home clears none of them.
    nav.switchTo(S::home, 0);
    EXPECT_EQ(nav.rowTarget(S::mouseScroll).second, 2);
    EXPECT_EQ(nav.rowTarget(S::gestures).second, 1);
    EXPECT_EQ(nav.rowTarget(S::windows).second, 1);
    EXPECT_EQ(nav.rowTarget(S::home).second, 0);
}

TEST(SettingsNavigation, NumberedTabsAndPagesMapBothWays) {
    EXPECT_EQ(SettingsNavigationState::tabTarget(3), (std::pair{S::more, std::int64_t{3}}));
    // 8 is the last number that maps to a target; 9 and -1 yield no value instead of being
    // clamped, unlike the index given to switchTo.
    EXPECT_EQ(SettingsNavigationState::tabTarget(8), (std::pair{S::home, std::int64_t{0}}));
    EXPECT_FALSE(SettingsNavigationState::tabTarget(9));
    EXPECT_FALSE(SettingsNavigationState::tabTarget(-1));
    // The round trip runs over the full page list, so a new page has to be entered in both
    // mappings before this passes.
    for (P page : allSettingsSearchPages) {
        const auto [space, sub] = locationOf(page);
        EXPECT_EQ(pageAt(space, sub), page) << toString(page);
    }
    EXPECT_EQ(locationOf(P::ai), (std::pair{S::more, std::int64_t{3}}));
    EXPECT_FALSE(navSpaceFromRaw(5));
    EXPECT_EQ(navSpaceFromRaw(4), S::more);
    EXPECT_EQ(subtabTitleKeys(S::home).size(), 0u);
    // Four titles match the highest More index of 3 used above. Home has no sub-tabs and therefore
    // no titles.
    EXPECT_EQ(subtabTitleKeys(S::more).size(), 4u);
}

TEST(SettingsNavigation, TheSubTabBarStartsAtTheCentredColumn) {
    EXPECT_EQ(subtabBarGeometry(1200, {100, 120}), (SubtabBarGeometry{120, 308}));
    // Three titles of 300 need at least 900, more than the 704 available, so the second value is
    // 656, which is 704 less 24 on either side. At 1200 the start moves in to 120.
    EXPECT_EQ(subtabBarGeometry(704, {300, 300, 300}), (SubtabBarGeometry{24, 656}));
    EXPECT_EQ(subtabBarGeometry(784, {40, 40}), (SubtabBarGeometry{24, 240}));
}

// Relies on the snapshot's default member values describing a working engine. Changing one of
// those defaults shifts the starting point of every presentation row below.
ListeningSnapshot healthy() { return {}; }

TEST(SettingsStatusPill, FirstMatchingRuleWins) {
    struct Row {
        const char* name;
        std::function<void(ListeningSnapshot&)> change;
        std::string_view key;
        StatusTint dot;
    };
    // The second row pauses and suspends at once, and the paused text wins. The other changed rows
    // set a single field, so each rule is also reached alone. Relaunch and missing permission each
    // have two rows because two different fields lead to the same text.
    const Row rows[] = {
        {"healthy", [](auto&) {}, "settings.status.engine_running", StatusTint::green},
        {"paused beats everything", [](auto& s) { s.isEnabled = false; s.isSystemSuspended = true; }, "settings.status.listening_paused", StatusTint::secondaryLabel},
        {"suspended", [](auto& s) { s.isSystemSuspended = true; }, "settings.status.input_recovering", StatusTint::cyan},
        {"recovering", [](auto& s) { s.presentedStatus = ListeningUIStatus::recovering; }, "settings.status.input_recovering", StatusTint::cyan},
        {"needs relaunch", [](auto& s) { s.presentedStatus = ListeningUIStatus::needsRelaunch; }, "settings.status.relaunch_required", StatusTint::orange},
        {"recovery needs relaunch", [](auto& s) { s.recoveryState = PermissionRecoveryState::needsRelaunchFor(PermissionRestartReason::postGrantRelaunchRequired); },
         "settings.status.relaunch_required", StatusTint::orange},
        {"stale", [](auto& s) { s.isPermissionStale = true; }, "settings.status.permission_stale", StatusTint::orange},
        {"no accessibility", [](auto& s) { s.isAccessibilityGranted = false; }, "settings.status.permission_required", StatusTint::orange},
        {"unavailable", [](auto& s) { s.presentedStatus = ListeningUIStatus::unavailable; }, "settings.status.permission_required", StatusTint::orange},
    };
    for (const auto& row : rows) {
        ListeningSnapshot s = healthy();
        row.change(s);
        EXPECT_EQ(statusPillPresentation(s), (StatusPillPresentation{row.key, row.dot})) << row.name;
    }
}

TEST(HomeHealthCard, SevenStatesFromTheListeningValues) {
    using M = HealthActionMode;
    using Sec = HealthSecondaryActionMode;
    // Made once and captured by copy in the row that needs it, so that row differs from the
    // healthy one only in its recovery state.
    const auto relaunchState = PermissionRecoveryState::needsRelaunchFor(PermissionRestartReason::postGrantRelaunchRequired);
    struct Row {
        const char* name;
        std::function<void(ListeningSnapshot&)> change;
        M mode;
        Sec secondary;
        std::string_view symbol;
        bool border;
    };
    // The nine rows reach seven distinct primary actions. Missing accessibility takes three of
    // them, since its primary action stays the same while the recovery state decides whether a
    // relaunch is offered beside it. The second row holds that pausing outranks missing
    // accessibility.
    const Row rows[] = {
        {"ready", [](auto&) {}, M::pause, Sec::none, "checkmark.circle.fill", false},
        {"paused before missing accessibility", [](auto& s) { s.isEnabled = false; s.isAccessibilityGranted = false; }, M::resume, Sec::none, "pause.circle.fill", false},
        {"accessibility missing, no relaunch", [](auto& s) { s.isAccessibilityGranted = false; s.recoveryState = PermissionRecoveryState::missingAccessibility(false); },
         M::grantAccessibility, Sec::none, "exclamationmark.shield.fill", true},
        {"accessibility missing, relaunch suggested", [](auto& s) { s.isAccessibilityGranted = false; s.recoveryState = PermissionRecoveryState::missingAccessibility(true); },
         M::grantAccessibility, Sec::relaunch, "exclamationmark.shield.fill", true},
        {"accessibility missing, stale", [](auto& s) { s.isAccessibilityGranted = false; s.recoveryState = PermissionRecoveryState::stalePermissions(); },
         M::grantAccessibility, Sec::relaunch, "exclamationmark.shield.fill", true},
        {"recovering", [](auto& s) { s.presentedStatus = ListeningUIStatus::recovering; }, M::retry, Sec::none, "arrow.triangle.2.circlepath.circle.fill", false},
        {"healthy but recovery needs relaunch", [relaunchState](auto& s) { s.recoveryState = relaunchState; }, M::relaunchForPermissions, Sec::openSettings,
         "arrow.clockwise.circle.fill", true},
        {"stale", [](auto& s) { s.isPermissionStale = true; }, M::repairPermissions, Sec::relaunch, "exclamationmark.triangle.fill", true},
        {"unavailable with both permissions", [](auto& s) { s.presentedStatus = ListeningUIStatus::unavailable; }, M::grantInputMonitoring, Sec::relaunch,
         "hand.raised.slash.fill", true},
    };
    for (const auto& row : rows) {
        ListeningSnapshot s = healthy();
        row.change(s);
        const auto p = healthCardPresentation(s, false);
        EXPECT_EQ(p.mode, row.mode) << row.name;
        EXPECT_EQ(p.secondary, row.secondary) << row.name;
        EXPECT_EQ(p.symbol, row.symbol) << row.name;
        EXPECT_EQ(p.hasWarningBorder, row.border) << row.name;
    }
    ListeningSnapshot input = healthy();
    // Here the status says paused while isEnabled keeps its default. The card then asks for input
    // monitoring rather than offering resume, so resume hangs on the switch and not on this
    // status.
    input.presentedStatus = ListeningUIStatus::paused;
    EXPECT_EQ(healthCardPresentation(input, false).badgeKey, "home.health.missing_ax.badge");
    // The signature joins the mode's name and the symbol with a bar, so it changes when either of
    // them does.
    EXPECT_EQ(healthCardPresentation(input, false).iconSignature(), "grantInputMonitoring|hand.raised.slash.fill");
}

TEST(HomeHealthCard, SecureInputWarningAndRunningRelaunch) {
    ListeningSnapshot s = healthy();
    s.isSecureInputOn = true;
    EXPECT_TRUE(healthCardPresentation(s, false).showsSecureInputWarning);
    s.isTestProcess = true; // never in a test host unless forced
    EXPECT_FALSE(healthCardPresentation(s, false).showsSecureInputWarning);
    // With listening switched off the card would normally offer resume. Forcing the warning
    // overrides both that and the test process check, which is why pause is expected as the mode.
    s.isEnabled = false;
    const auto forced = healthCardPresentation(s, true);
    EXPECT_EQ(forced.mode, HealthActionMode::pause);
    EXPECT_TRUE(forced.showsSecureInputWarning);

    ListeningSnapshot relaunching = healthy();
    relaunching.presentedStatus = ListeningUIStatus::needsRelaunch;
    relaunching.isRelaunching = true;
    // The relaunch is the primary action here, so the running relaunch disables that button and
    // gives it the restarting label.
    auto p = healthCardPresentation(relaunching, false);
    EXPECT_FALSE(p.primaryEnabled);
    EXPECT_TRUE(p.primaryShowsRestarting);
    EXPECT_EQ(p.primaryKind, HealthButtonKind::primary);

    ListeningSnapshot stale = healthy();
    stale.isPermissionStale = true;
    stale.isRelaunching = true;
    // For stale permissions the primary button repairs and the secondary one relaunches. With both
    // running, each button is disabled for its own reason, and the restarting label belongs to the
    // secondary button only.
    stale.isRepairingPermissions = true;
    p = healthCardPresentation(stale, false);
    EXPECT_FALSE(p.primaryEnabled);
    EXPECT_FALSE(p.primaryShowsRestarting);
    EXPECT_EQ(p.secondaryTitleKey, "permission.relaunch.btn_restarting");
    EXPECT_FALSE(p.secondaryEnabled);
}

} // namespace
} // namespace morvane::app
