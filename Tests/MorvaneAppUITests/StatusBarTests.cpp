// The status item's logic as tables (header state, menu lines, weekly figures, the card's and the
// About page's frames, the maker's page addresses), and the card and the controller built for real
// offscreen over a real application state.
#include "KitTestSupport.hpp"
#include "MorvaneAppTests/AppStateFixture.hpp"
#include "StatusBarControllerFixture.hpp"

#include "MorvaneApp/FenroSafeApplication.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPageLayout.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPermissionState.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterLayout.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"
#include "MorvaneApp/UI/StatusBar/WeeklyMetrics.hpp"

#include "Support/TemporaryDirectory.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "MorvaneApp/UI/Common/KitFocusRing.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace morvane::app::testing {
namespace {

using S = ListeningUIStatus;
using H = HeaderState;
using R = HeaderActionRoute;

// ---- Header state --------------------------------------------------------------------------------

TEST(StatusBarHeaderState, EveryListeningAndPermissionCombination) {
    // One row of the table: the facts handed to headerPresentation and the four results expected
    // from it.
    struct Case {
        StatusBarFacts facts;
        H state;
        R route;
        bool warning;
        bool primary;
    };
    // The defaults describe no problem, so a row spells out its flags only as far as the last one
    // that matters. The arguments are positional, in the order relaunch, stale, input monitoring,
    // suggested; a new fact belongs at the end, or the existing rows change meaning.
    auto f = [](bool on, bool ax, S status, bool relaunch = false, bool stale = false, bool im = false, bool suggested = false) {
        StatusBarFacts facts;
        facts.listeningOn = on;
        facts.accessibilityGranted = ax;
        facts.status = status;
        facts.needsRelaunch = relaunch;
        facts.stale = stale;
        facts.inputMonitoringProblem = im;
        facts.relaunchSuggested = suggested;
        return facts;
    };
    // The rows pin the precedence of the states. Recovering hides a pending relaunch, a stale
    // grant and an input-monitoring problem; a needed relaunch hides a stale grant. Without
    // accessibility a stale grant does not change the header, but a suggested relaunch does, and
    // it replaces the request for the grant.
    const std::vector<Case> cases = {
        // Listening off wins over everything.
        {f(false, true, S::healthy), H::paused, R::toggleListening, false, true},
        {f(false, false, S::missingAccessibility, true, true, true, true), H::paused, R::toggleListening, false, true},
        {f(true, true, S::recovering, true, true, true), H::recovering, R::toggleListening, false, false},
        {f(true, true, S::healthy, true), H::needsRelaunch, R::relaunchApp, true, true},
        {f(true, true, S::needsRelaunch, true, true), H::needsRelaunch, R::relaunchApp, true, true},
        {f(true, true, S::healthy, false, true), H::stalePermissions, R::resetStalePermissions, true, true},
        {f(true, true, S::unavailable, false, false, true), H::inputMonitoringMissing, R::grantInputMonitoring, true, true},
        {f(true, true, S::paused), H::engineNotRunning, R::openPreferences, true, true},
        {f(true, true, S::unavailable), H::engineNotRunning, R::openPreferences, true, true},
        // A healthy status with an input-monitoring problem is still ready.
        {f(true, true, S::healthy, false, false, true), H::ready, R::toggleListening, false, false},
        {f(true, true, S::healthy), H::ready, R::toggleListening, false, false},
        {f(true, false, S::missingAccessibility, false, true, false, true), H::needsRelaunch, R::relaunchApp, true, true},
        {f(true, false, S::missingAccessibility), H::accessibilityMissing, R::grantAccessibility, true, true},
        {f(true, false, S::healthy, false, true), H::accessibilityMissing, R::grantAccessibility, true, true},
    };
    for (const auto& c : cases) {
        const auto header = headerPresentation(c.facts);
        SCOPED_TRACE(std::string(toString(c.state)));
        EXPECT_EQ(header.state, c.state);
        EXPECT_EQ(header.route, c.route);
        EXPECT_EQ(header.isWarning, c.warning);
        EXPECT_EQ(header.primaryAction, c.primary);
        // The orange dot and the warning flag have to agree in both directions: a warning without
        // orange fails here, and so does orange without a warning.
        EXPECT_EQ(header.dot == HeaderDotColor::orange, c.warning);
        EXPECT_FALSE(L10n::tr(header.titleKey).empty());
        // A key with no translation comes back as the key itself, so inequality shows that the
        // text exists.
        EXPECT_NE(L10n::tr(header.titleKey), header.titleKey);
        EXPECT_NE(L10n::tr(header.actionTitleKey), header.actionTitleKey);
    }
}

TEST(StatusBarHeaderState, StatusAndAttentionLinesAndTheIconTint) {
    // Default facts read as listening with nothing wrong. The same f is changed step by step
    // below, so every expectation depends on the assignments above it, and moving a block changes
    // what it tests.
    StatusBarFacts f;
    // Voice control is named only while it is on.
    EXPECT_EQ(statusLine(f), (StatusLine{"status_bar.listening_active_gestures", false}));
    f.voiceOn = true;
    EXPECT_EQ(statusLine(f), (StatusLine{"status_bar.listening_active", false}));
    EXPECT_FALSE(attentionLine(f));
    EXPECT_EQ(trayIconTint(f), TrayIconTint::normal);

    f.status = S::paused;
    // The flag in a status line marks trouble: it is true for an engine that is not running and
    // for a missing permission, and false for listening, paused and recovering.
    EXPECT_EQ(statusLine(f), (StatusLine{"status_bar.listening_not_running", true}));
    EXPECT_EQ(attentionLine(f)->command, AttentionCommand::openSettings);
    EXPECT_STREQ(attentionLine(f)->titleKey, "status_bar.engine_start_failed");
    f.inputMonitoringProblem = true;
    // The status is still paused here, so both problems hold at once. The input-monitoring command
    // wins over opening the settings, since the missing grant is the more specific thing to act
    // on.
    EXPECT_EQ(attentionLine(f)->command, AttentionCommand::fixInputMonitoring);
    EXPECT_EQ(trayIconTint(f), TrayIconTint::attention);
    // Suspended: no attention line, no orange icon.
    f.systemSuspended = true;
    EXPECT_FALSE(attentionLine(f));
    EXPECT_EQ(trayIconTint(f), TrayIconTint::normal);

    StatusBarFacts stale;
    stale.stale = true;
    EXPECT_EQ(attentionLine(stale)->command, AttentionCommand::resetStalePermissions);
    stale.needsRelaunch = true;
    // With both facts set, the relaunch is offered before the reset, the same order as in the
    // header.
    EXPECT_EQ(attentionLine(stale)->command, AttentionCommand::relaunchApp);

    StatusBarFacts off;
    off.listeningOn = false;
    EXPECT_EQ(statusLine(off), (StatusLine{"status_bar.listening_paused_gestures", false}));
    off.voiceOn = true;
    EXPECT_EQ(statusLine(off), (StatusLine{"status_bar.listening_paused", false}));
    off.voiceOn = false;
    EXPECT_FALSE(attentionLine(off));
    EXPECT_EQ(trayIconTint(off), TrayIconTint::paused);
    // A missing grant is reported even while listening is off: the tint moves from paused to
    // attention and the line asks for the permission. The header differs on purpose in the table
    // above, where listening off stays paused whatever the grants are.
    off.accessibilityGranted = false;
    EXPECT_EQ(attentionLine(off), (AttentionLine{"status_bar.grant_permission", AttentionCommand::requestPermission, false}));
    EXPECT_EQ(trayIconTint(off), TrayIconTint::attention);
    StatusBarFacts noAX;
    noAX.accessibilityGranted = false;
    EXPECT_EQ(statusLine(noAX), (StatusLine{"status_bar.listening_permission_missing", true}));
    StatusBarFacts recovering;
    recovering.status = S::recovering;
    EXPECT_EQ(statusLine(recovering), (StatusLine{"settings.status.input_recovering", false}));
}

// ---- Weekly figures ----------------------------------------------------------------------------------

TEST(StatusBarWeeklyMetrics, TheWeekCountsEveryRulesUsesOfTheLastSevenDaysFromTheUsageStore) {
    // The folder is declared before the store, so the store is destroyed first and its database
    // file still has a place until then.
    morvane::testing::TemporaryDirectory folder;
    GestureUsageStore usage(folder.path() / "settings.sqlite3");
    // A fixed time makes the seven-day window exact: it reaches back 604,800 seconds. The use two
    // days old (172,800 seconds) is inside it, and the one nine days old (777,600 seconds) is
    // outside.
    const double now = 1'800'000'000;
    const UUID active = UUID::random(), inDisabledProfile = UUID::random(), elsewhere = UUID::random();
    usage.recordSuccess(active, false, 0.4, now - 3600);
    // This record differs from the one above in its flag as well as its age, and it counts just
    // the same.
    usage.recordSuccess(active, true, 0.4, now - 2 * 86400);
    usage.recordSuccess(inDisabledProfile, false, 0.4, now - 60);
    usage.recordSuccess(active, false, 0.4, now - 9 * 86400); // before the week
    usage.recordSuccess(elsewhere, false, 0.4, now - 60);    // a rule no profile holds
    // The records are flushed before the totals are read, so that the result does not depend on
    // when the store writes.
    usage.flush();
    AppConfig config;
    AppProfile global{UUID::random(), "Global", "*", {}, true};
    global.rules = {GestureRule::make(active, "Back", "L", GestureType::mouseStroke("L"), ActionModel::window(WindowActionType::leftHalf), true)};
    AppProfile off{UUID::random(), "Editor", "org.example.Editor", {}, false};
    off.rules = {GestureRule::make(inDisabledProfile, "Next", "R", GestureType::mouseStroke("R"), ActionModel::window(WindowActionType::rightHalf), false)};
    config.profiles = {global, off};
    // Three uses remain: two of the active rule inside the week and one of the rule in the
    // switched-off profile, which still counts. The nine-day-old use falls to the window, and the
    // use of the unknown rule falls because no profile in config holds its identifier.
    EXPECT_EQ(weeklySuccessTotal(config, usage, now), 3) << "the card's week, not a hint after strokes have run";
    // The store still has its records, but an empty configuration has no rules to count them for,
    // so the total is 0.
    EXPECT_EQ(weeklySuccessTotal(AppConfig{}, usage, now), 0);
}

TEST(StatusBarWeeklyMetrics, SecondsThenMinutes) {
    const auto none = makeWeeklyMetrics(0);
    EXPECT_FALSE(none.hasActivity);
    EXPECT_EQ(none.legacySummaryText, L10n::tr("status_bar.header.stats_empty"));
    EXPECT_EQ(none.weeklyCountText, L10n::tr("status_bar.bento.weekly_val_fmt", 0));
    // A negative count is treated like zero and gives the empty hint, not a negative saving.
    EXPECT_FALSE(makeWeeklyMetrics(-3).hasActivity);
    struct Case {
        std::int64_t uses;
        bool minutes;
        std::int64_t value;
    };
    // The rows agree with 1.8 seconds saved per use, rounded: 1 use gives 1.8, shown as 2; 33 give
    // 59.4, shown as 59 seconds; 34 give 61.2, the first value past a minute, shown as 1 minute;
    // 100 give 180, shown as 3 minutes. The pair 33 and 34 guards the change of unit.
    for (const auto& c : std::vector<Case>{{1, false, 2}, {33, false, 59}, {34, true, 1}, {40, true, 1}, {100, true, 3}}) {
        const auto m = makeWeeklyMetrics(c.uses);
        SCOPED_TRACE(c.uses);
        EXPECT_TRUE(m.hasActivity);
        EXPECT_EQ(m.weeklyCountText, L10n::tr("status_bar.bento.weekly_val_fmt", c.uses));
        EXPECT_EQ(m.savedTimeText, L10n::tr(c.minutes ? "status_bar.bento.saved_min_fmt" : "status_bar.bento.saved_sec_fmt", c.value));
        // The singular key follows the number of uses, not the time value: 34 uses give 1 minute
        // and still take the plural key.
        const std::string key = std::string(c.minutes ? "status_bar.header.stats_minutes_fmt" : "status_bar.header.stats_seconds_fmt") +
                                (c.uses == 1 ? "_one" : "");
        EXPECT_EQ(m.legacySummaryText, L10n::tr(key, c.uses, c.value));
    }
    // The language manager is shared by the whole process, so the previous language is put back at
    // the end. The checks between are EXPECT, which do not return early, so a failed one cannot
    // leave English behind for later tests.
    const AppLanguage previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(makeWeeklyMetrics(1).legacySummaryText, "1 gesture · 2s saved");
    EXPECT_EQ(makeWeeklyMetrics(2).legacySummaryText, "2 gestures · 4s saved");
    LocalizationManager::shared().setLanguage(previous);
}

// ---- The card's frames -----------------------------------------------------------------------------

TEST(ControlCenterLayout, FramesWithAndWithoutTheWarningStrip) {
    // The default input gives the narrowest card, 344 wide with margins of 16, which leaves 312
    // for the content. Two tiles with a gap of 12 share it: (312 − 12) / 2 = 150, so the second
    // starts at 16 + 150 + 12 = 178. Downwards, the figures end at 68 + 74 = 142, the tiles start
    // 12 below and end at 220, and the footer starts at 232.
    ControlCenterLayoutInput in;
    auto l = layoutControlCenter(in);
    EXPECT_EQ(l.width, 344);
    EXPECT_EQ(l.height, 280);
    EXPECT_EQ(l.statsCard, (CardRect{16, 68, 312, 74}));
    EXPECT_EQ(l.weeklyValue.width, 138);
    // Measured from the left edge of the statistics card, not of the window: 156 is half of its
    // 312.
    EXPECT_EQ(l.divider.x, 156);
    EXPECT_EQ(l.savedValue.x, 172);
    EXPECT_EQ(l.gesturesTile, (CardRect{16, 154, 150, 66}));
    EXPECT_EQ(l.teachTile, (CardRect{178, 154, 150, 66}));
    EXPECT_EQ(l.guideButton, (CardRect{190, 232, 30, 30}));
    // The footer buttons are 30 wide and 36 apart, starting from 190, so the last one ends at 298
    // + 30 = 328, on the right margin.
    EXPECT_EQ(l.logsButton.x, 226);
    EXPECT_EQ(l.updateButton.x, 262);
    EXPECT_EQ(l.quitButton.x, 298);
    EXPECT_EQ(l.quitButton.maxX(), 344 - 16);
    EXPECT_EQ(l.openPanelButton.width, 112);
    // The platter is inset by 5 at the sides and by 1 at the top and bottom: 344 − 10 = 334 and
    // 280 − 2 = 278.
    EXPECT_EQ(l.platter, (CardRect{5, 1, 334, 278}));
    EXPECT_EQ(l.masterSwitch, (CardRect{284, 22, 44, 24}));

    // A strip of 30 and a gap of 10 below it push the tiles, the footer and the card's lower edge
    // down by 40: 154 becomes 194, 232 becomes 272 and 280 becomes 320. The strip takes the place
    // where the tiles began.
    in.hasConflict = true;
    in.openPanelFitWidth = 300;
    l = layoutControlCenter(in);
    EXPECT_EQ(l.height, 320);
    EXPECT_EQ(l.conflictStrip, (CardRect{16, 154, 312, 30}));
    EXPECT_EQ(l.conflictLabel, (CardRect{32, 6, 270, 18}));
    EXPECT_EQ(l.gesturesTile.y, 194);
    EXPECT_EQ(l.guideButton.y, 272);
    // The button grows with its text only up to a limit: a wish for 300 is cut to 164, which keeps
    // it clear of the guide button at 190.
    EXPECT_EQ(l.openPanelButton.width, 164);

    // Titles wider than a 150-point tile holds widen the card; a two-line warning makes the strip
    // and the card taller.
    struct Case {
        double titleWidth, textHeight;
        double width, height, stripHeight, labelY;
    };
    // A 150-wide tile holds a title of 96, so a title needs its own width plus 54. For 97 that is
    // a tile of 151 and a card of 2 × 151 + 44 = 346; for 119.2 the tile is rounded up to 174 and
    // the card is 392. A title of 400 stops at 440. A text 36 high makes the strip 36 + 10 = 46
    // and the card 280 + 46 + 10 = 336.
    const Case cases[] = {{96, 18, 344, 320, 30, 6},  {97, 18, 346, 320, 30, 6}, {119.2, 20, 392, 320, 30, 5},
                          {400, 18, 440, 320, 30, 6}, {0, 36, 344, 336, 46, 5}};
    for (const Case& c : cases) {
        in.tileTitleWidth = c.titleWidth;
        in.conflictTextHeight = c.textHeight;
        l = layoutControlCenter(in);
        SCOPED_TRACE(c.titleWidth);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.conflictStrip.height, c.stripHeight);
        EXPECT_EQ(l.conflictLabel.y, c.labelY);
        EXPECT_EQ(l.quitButton.maxX(), c.width - 16);
        EXPECT_GE(layoutTile(l.gesturesTile.width).title.width, std::min(c.titleWidth, layoutTile(l.gesturesTile.width).title.width));
        // At the maximum width a title may still be cut: at 440 a tile is only 198 wide and cannot
        // hold 400. Below the maximum the card has grown as far as the title asked, so there the
        // title has to fit.
        if (c.width < ControlCenterLayout::maximumWidth) {
            EXPECT_GE(layoutTile(l.teachTile.width).title.width, c.titleWidth);
        }
    }
}

TEST(ControlCenterLayout, TitleRoomFollowsTheVisibleControl) {
    ControlCenterLayoutInput in;
    // Widths far beyond the space available, so that the results show the limits of the layout and
    // not the wishes of the texts.
    in.brandTitleWidth = 1000;
    in.actionFitWidth = 400;
    auto l = layoutControlCenter(in);
    // The switch is visible: R = 284 − 10.
    EXPECT_EQ(l.brandTitle.width, 274 - 62);
    EXPECT_EQ(l.title.width, 274 - 75);
    in.showsActionPill = true;
    l = layoutControlCenter(in);
    // The pill asks for 400 and gets 98. It ends on the right margin and so starts at 230; the
    // titles end 10 before it, at 220, where the switch let them run to 274.
    EXPECT_EQ(l.actionButton, (CardRect{344 - 16 - 98, 20, 98, 28}));
    EXPECT_EQ(l.brandTitle.width, 220 - 62);
    in.brandTitleWidth = 10;
    // A very short brand name still gets a frame of 60.
    EXPECT_EQ(layoutControlCenter(in).brandTitle.width, 60);
    // A two-line hint is centred in the 74-point panel; never taller than 40.
    in.statsHintHeight = 29.2;
    // The label's height of 32 leaves 74 − 32 = 42, split into 21 above and 21 below.
    EXPECT_EQ(layoutControlCenter(in).statsLabel, (CardRect{42, 21, 254, 32}));
    in.statsHintHeight = 80;
    EXPECT_EQ(layoutControlCenter(in).statsLabel.height, 40);
    EXPECT_EQ(layoutTile(150).title, (CardRect{44, 14, 96, 18}));
    // The subtitle has a lower limit of its own: in a tile of 40 it stays 60 wide, wider than the
    // tile, instead of shrinking to nothing or below.
    EXPECT_EQ(layoutTile(40).subtitle.width, 60);
}

// ---- About column and the maker's pages ------------------------------------------------------

TEST(AboutLayout, ContentColumn) {
    // The column is the page's width less 48, held between 320 and 960, and then centred. 369
    // gives 321 at 24. 300 would give 252, so it becomes 320 and starts at (300 − 320) / 2 = −10.
    // 2000 would give 1952, so it becomes 960 at (2000 − 960) / 2 = 520.
    EXPECT_EQ(aboutColumn(368), (AboutColumn{320, 24}));
    EXPECT_EQ(aboutColumn(300), (AboutColumn{320, -10}));
    EXPECT_EQ(aboutColumn(2000), (AboutColumn{960, 520}));
    EXPECT_EQ(aboutColumn(369), (AboutColumn{321, 24}));
    EXPECT_EQ(aboutColumn(0).width, 320);
}

TEST(MakerSitePages, AddressesByLanguage) {
    const std::string base = "https://example.org";
    // Traditional Chinese has a path of its own, while Simplified Chinese and a language without
    // pages both lead to the site's root.
    EXPECT_EQ(MakerSitePages::shareLink(base, "zh-Hant"), "https://example.org/zh-tw/?utm_source=app_share");
    EXPECT_EQ(MakerSitePages::shareLink(base, "zh-Hans"), "https://example.org/?utm_source=app_share");
    EXPECT_EQ(MakerSitePages::shareLink(base, "fr"), "https://example.org/?utm_source=app_share");
    // The base is given with a slash at its end here and without one above; the joined address
    // must not contain a double slash.
    EXPECT_EQ(MakerSitePages::affiliateProgram(base + "/", "ja"), "https://example.org/ja/affiliates/?utm_source=linux_app&utm_medium=about");
    // The query has to come before the fragment: after "#guides" it would be part of the fragment
    // and would not be sent to the server.
    EXPECT_EQ(MakerSitePages::userManual(base, "en"), "https://example.org/en/?utm_source=linux_app&utm_medium=about#guides");
    EXPECT_EQ(MakerSitePages::changelog(base, "en"), "https://example.org/en/changelog/?utm_source=linux_app&utm_medium=about");
    EXPECT_EQ(MakerSitePages::whatsNewChangelog(base, "ja"), "https://example.org/ja/changelog/?utm_source=linux_app&utm_medium=whats_new");
    // The changelog addresses are optional and stay empty when the base cannot be used, so callers
    // have to check before they dereference one.
    EXPECT_FALSE(MakerSitePages::whatsNewChangelog("not a url", "en"));
    // The forum has one address for every language, and none under a base that is no web address.
    EXPECT_EQ(MakerSitePages::discussionForum(base + "/"), "https://example.org/discussions/");
    EXPECT_FALSE(MakerSitePages::discussionForum("file:///etc"));
    // A base that is no web address: no changelog, the fixed fallbacks for the others.
    EXPECT_FALSE(MakerSitePages::changelog("not a url", "en"));
    // The fallback appends the path straight to the base and leaves out the language segment: "en"
    // does not appear in the result.
    EXPECT_EQ(MakerSitePages::affiliateProgram("file:///etc", "en"), "file:///etc/affiliates/?utm_source=linux_app&utm_medium=about");
    EXPECT_TRUE(MakerSitePages::baseAddress().starts_with("https://"));
    // Other code appends paths such as "/discussions/" directly to this address, so it must not
    // end in a slash itself.
    EXPECT_FALSE(MakerSitePages::baseAddress().ends_with("/"));
}

// ---- The card, offscreen --------------------------------------------------------------------------

struct CardCalls {
    // Collects the names of the card's messages in the order they arrive. The actions hold a
    // pointer to this object, so it has to outlive the card: the tests declare it before the card,
    // and locals are destroyed in reverse order.
    std::vector<std::string> calls;
    ControlCenterActions actions() {
        ControlCenterActions a;
        auto note = [this](const char* name) { return [this, name] { calls.emplace_back(name); }; };
        a.headerStatusButtonClicked = note("header");
        a.masterSwitchToggled = note("switch");
        a.shareReportFromCard = note("share");
        a.conflictStripClicked = note("conflict");
        a.openGesturesFromCard = note("gestures");
        a.teachFromCard = note("teach");
        a.openPanelFromCard = note("panel");
        a.openGuideFromCard = note("guide");
        a.exportLogsFromCard = note("logs");
        a.checkUpdatesFromCard = note("update");
        a.quitFromCard = note("quit");
        return a;
    }
};

// A card in its ordinary state: 40 uses, so figures are shown instead of the hint, and no conflict
// text, so there is no strip and the height is 280. Tests change single fields from here.
ControlCenterCardInput cardInput() {
    ControlCenterCardInput in;
    in.brandTitle = QStringLiteral("Fenro");
    in.headerTitle = QStringLiteral("Ready");
    in.actionTitle = QStringLiteral("Pause");
    in.weeklyMetrics = makeWeeklyMetrics(40);
    in.updateTitle = QStringLiteral("Check");
    return in;
}

template <class W = QWidget>
W* child(QWidget* card, const char* name) {
    // A control that is missing, or that is not of type W, is recorded as a failure with its name,
    // and null is returned. The test goes on, so the name is in the output even if a later use of
    // the pointer fails.
    auto* w = card->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}


TEST(ControlCenterCard, EveryControlSendsItsMessage) {
    CardCalls calls;
    auto in = cardInput();
    in.conflictText = QStringLiteral("Competing tool running (Other)");
    StatusBarControlCenterView card(in, calls.actions());
    card.show();
    // As wide as the tile titles need in the font used (344 at least), as high as a one-line strip.
    const double width = card.layout().width;
    // The width depends on the font of the machine, so only its lower limit is fixed; the checks
    // at the end are computed from the measured width. The height does not vary with the titles:
    // 280 plus 40 for the strip.
    EXPECT_GE(width, 344);
    EXPECT_EQ(card.size(), QSize(int(width), 320));
    for (const auto* tile : card.findChildren<BentoActionTileView*>()) {
        const auto* title = tile->findChildren<KitLabel*>().front();
        // A widget's width is a whole number while the text's natural width may not be; half a
        // point of tolerance absorbs the rounding.
        EXPECT_GE(title->width() + 0.5, tile->titleNaturalWidth()) << title->text().toStdString() << " is cut";
    }
    for (const char* name : {"status_bar.header.switch", "status_bar.bento.share_report", "status_bar.bento.conflict_hit",
                             "status_bar.tile.gestures.hit", "status_bar.tile.teach.hit", "status_bar.footer.open_panel", "status_bar.footer.guide",
                             "status_bar.footer.logs", "status_bar.footer.update", "status_bar.footer.quit"}) {
        // Through the window, as the pointer clicks: a plate the control sits in may not take it.
        EXPECT_TRUE(clickAsThePointer(child(&card, name))) << name;
    }
    // The same order as the list of controls above, so a control wired to its neighbour's action
    // fails as well as one that sends nothing. The header message is absent because the switch,
    // not the pill, is shown here.
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"switch", "share", "conflict", "gestures", "teach", "panel", "guide", "logs", "update", "quit"}));
    // The first tile's width is rounded down and the second takes the remainder. At 344 both are
    // 150; at 345 the first is 150 and the second 345 − 32 − 150 − 12 = 151. The second starts at
    // 16 + J + 12, and both lie at 194 because the strip is shown.
    const int J = int(std::floor((width - 44) / 2));
    EXPECT_EQ(child(&card, "status_bar.tile.teach")->geometry(), QRect(J + 28, 194, int(width) - 32 - J - 12, 66));
    EXPECT_EQ(child(&card, "status_bar.footer.quit")->geometry(), QRect(int(width) - 46, 272, 30, 30));
}

TEST(ControlCenterCard, WarningPausedArmedAndBusyStates) {
    CardCalls calls;
    auto in = cardInput();
    // The pill replaces the switch, as the visibility checks below show. The warning flag is set
    // as well, because it colours the border of the statistics.
    in.isWarning = in.showsActionPill = true;
    in.isListeningEnabled = false;
    in.isUpdateBusy = true;
    in.weeklyMetrics = makeWeeklyMetrics(0);
    StatusBarControlCenterView card(in, calls.actions());
    card.show();
    EXPECT_EQ(card.height(), 280);
    EXPECT_FALSE(child(&card, "status_bar.header.switch")->isVisible());
    auto* action = child(&card, "status_bar.header.action");
    ASSERT_TRUE(action->isVisible());
    click(action);
    // Listening off: the teach tile ignores clicks; a busy update button too.
    click(child(&card, "status_bar.tile.teach.hit"));
    click(child(&card, "status_bar.footer.update"));
    // Three controls were clicked and one message arrived: the disabled teach tile and the busy
    // update button sent nothing.
    EXPECT_EQ(calls.calls, std::vector<std::string>{"header"});
    EXPECT_FALSE(child(&card, "status_bar.bento.conflict_strip")->isVisible());
    // With zero uses the hint stands where the figures would be, so the value is hidden and the
    // hint visible.
    EXPECT_FALSE(child(&card, "status_bar.bento.weekly_value")->isVisible());
    EXPECT_TRUE(child(&card, "status_bar.header.stats")->isVisible());
    // The statistics border turns orange in both appearances.
    EXPECT_EQ(card.statsCardColors().border, ModernTheme::accentOrange().withAlpha(0.38));
    KitAppearance::setOverride(&card, Appearance{true, false});
    EXPECT_EQ(card.statsCardColors().border, ModernTheme::accentOrange().withAlpha(0.38));
    EXPECT_EQ(card.statsCardColors().fill, KitColor::white(0.072));

    // A second card for the armed state. It is not shown: its colours and texts are set when it is
    // built, so they can be read without a visible window.
    auto armedIn = cardInput();
    armedIn.isTeachArmed = true;
    StatusBarControlCenterView armed(armedIn, calls.actions());
    auto* tile = child<BentoActionTileView>(&armed, "status_bar.tile.teach");
    EXPECT_TRUE(tile->isArmedHighlight());
    EXPECT_EQ(tile->surfaceColors().border, ModernTheme::accentCyan().withAlpha(0.55));
    EXPECT_EQ(child<KitLabel>(&armed, "status_bar.tile.teach.subtitle")->text(), QString::fromStdString(L10n::tr("status_bar.bento.tile_teach_armed")));
}

TEST(ControlCenterCard, TileHoverOnlyWhileEnabledAndNeverOverTheArmedHighlight) {
    BentoActionTileView tile(QStringLiteral("hand.draw.fill"), ModernTheme::accentBlue(), QStringLiteral("T"), QStringLiteral("S"),
                             QStringLiteral("tile"), {}, nullptr);
    // The colour at rest is read from the tile and not written down, so the test compares states
    // and does not depend on the theme's value for it.
    const auto rest = tile.surfaceColors().border;
    // Enter and leave events are sent directly to the tile, so the result does not depend on where
    // the real pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.isHovered());
    EXPECT_EQ(tile.surfaceColors().border, ModernTheme::accentBlue().withAlpha(0.45));
    QApplication::sendEvent(&tile, &leave);
    EXPECT_EQ(tile.surfaceColors().border, rest);
    // The tile is at rest when it is disabled, so the enter event that follows would be the only
    // cause of a hover border.
    tile.setTileEnabled(false);
    QApplication::sendEvent(&tile, &enter);
    EXPECT_FALSE(tile.isHovered());
    EXPECT_EQ(tile.surfaceColors().border, rest);
    EXPECT_FALSE(tile.hitButton()->isEnabled());
    tile.setTileEnabled(true);
    // Hovered and armed at the same time: the armed cyan at 0.55 has to win over the hover colour,
    // or the mark of a waiting click would vanish under the pointer.
    tile.setArmedHighlight(true);
    QApplication::sendEvent(&tile, &enter);
    EXPECT_EQ(tile.surfaceColors().border, ModernTheme::accentCyan().withAlpha(0.55));
}

TEST(ControlCenterCard, RendersThePlatterAndTheOrangeStrip) {
    CardCalls calls;
    auto in = cardInput();
    in.conflictText = QStringLiteral("Competing tool running (Other)");
    StatusBarControlCenterView card(in, calls.actions());
    const QImage image = renderWidget(&card, 2, Qt::white);
    // The platter is translucent, so the expected pixel is its colour blended over the white that
    // the card is rendered on.
    const QColor platter = over(QColor::fromRgbF(0.973f, 0.976f, 0.984f, 0.84f), Qt::white);
    // The point lies on the bare platter: 8 is right of its edge at 5 and left of the content at
    // 16, and 150 is between the statistics, which end at 142, and the strip, which starts at 154.
    EXPECT_TRUE(near(pixelAt(image, QPointF(8, 150)), platter)) << pixelAt(image, QPointF(8, 150)).name().toStdString();
    const QColor orange = ModernTheme::accentOrange().resolve(Appearance{});
    // A point inside the strip, which spans 154 to 184. The strip's tint is mixed with what lies
    // under it, so the test asks for clearly more red than blue instead of an exact colour.
    const QColor strip = pixelAt(image, QPointF(300, 160));
    EXPECT_GT(strip.red(), strip.blue() + 10) << strip.name().toStdString() << " orange " << orange.name().toStdString();
}

// ---- The controller over a real application state ----------------------------------------------

TEST_F(StatusBarControllerTest, TheCardsSwitchPausesAndResumesListening) {
    // Built with listening on and no tray, as SetUp leaves them.
    make();
    ASSERT_TRUE(state->isEnabled);
    // Without a tray the card is shown in a window of its own.
    ASSERT_TRUE(controller->cardHost()->isVisible());
    EXPECT_EQ(controller->cardHost()->objectName(), QStringLiteral("status_bar.window"));
    auto* sw = controller->card()->findChild<ModernAccentSwitch*>(QStringLiteral("status_bar.header.switch"));
    ASSERT_TRUE(sw && sw->isOn());
    clickCard("status_bar.header.switch");
    EXPECT_FALSE(state->isEnabled);
    // A new card, built for the paused state.
    sw = controller->card()->findChild<ModernAccentSwitch*>(QStringLiteral("status_bar.header.switch"));
    // The click replaced the card, so the switch was looked up again; the pointer from before the
    // click must not be used after it.
    EXPECT_FALSE(sw->isOn());
    EXPECT_EQ(controller->card()->input().headerTitle, QString::fromStdString(L10n::tr("status_bar.header.paused")));
    // Qt takes a single "&" in a menu text as the mark of a mnemonic, so the controller doubles
    // it, and the expected text has to be doubled the same way.
    EXPECT_EQ(menuAction("status_bar.menu.status")->text(),
              QString::fromStdString(L10n::tr("status_bar.listening_paused_gestures")).replace(QLatin1Char('&'), QStringLiteral("&&")));
    // While listening is paused no click could be taught, so the item is disabled, like the tile
    // on the card.
    EXPECT_FALSE(menuAction("status_bar.menu.teach")->isEnabled());
    clickCard("status_bar.header.switch");
    EXPECT_TRUE(state->isEnabled);
    EXPECT_EQ(controller->currentHeaderRoute(), HeaderActionRoute::toggleListening);
}

// Whether one of the log's latest lines says the program quits for `cause`.
bool loggedQuitFor(const std::string& cause) {
    // Searches the twenty latest lines of the in-memory log. Both parts have to stand in the same
    // line, and the ": " before the cause keeps a mention of it elsewhere in a line from counting.
    const auto lines = FenroLog::snapshotFlightRecorder(20);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("quitting") != std::string::npos && line.find(": " + cause) != std::string::npos;
    });
}

TEST_F(StatusBarControllerTest, FooterButtonsAndTilesReachTheirOperations) {
    // The fields are set before make() because the card is built from the environment's answers
    // then.
    weekly = 40;
    warning = "Competing tool running (Other)";
    make();
    EXPECT_EQ(controller->card()->height(), 320); // a one-line warning
    clickCard("status_bar.footer.open_panel");
    clickCard("status_bar.tile.gestures.hit");
    clickCard("status_bar.tile.teach.hit");
    clickCard("status_bar.footer.guide");
    clickCard("status_bar.footer.update");
    clickCard("status_bar.bento.share_report");
    clickCard("status_bar.footer.logs");
    FenroSafeApplication::forgetQuitForTesting();
    clickCard("status_bar.footer.quit");
    // Opening windows is recorded by the windows' log and not in ops. The panel button opens the
    // settings with no page given and the gestures tile with "1:0", in the order of the clicks.
    EXPECT_EQ(calls("settings", "open"), (std::vector<std::string>{"", "1:0"}));
    EXPECT_EQ(calls("onboarding", "show"), std::vector<std::string>{"force"});
    // Five operations from the eight clicks: the panel button, the gestures tile and the guide
    // open windows instead. The names differ from the buttons' order only by those three gaps.
    EXPECT_EQ(ops, (std::vector<std::string>{"beginClickTeach", "checkForUpdates", "copyReport", "exportLogs", "quit"}));
    EXPECT_TRUE(loggedQuitFor("the status card's Quit"));
    // The failed export names the real log folder and offers to open it.
    auto alerts = windows.alerts->openAlerts();
    // The fixture's exported is still empty, so the export counted as failed and put up this
    // alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, L10n::tr("status_bar.export_logs.failed"));
    // The alert shortens the home folder to "~" for reading, while the folder opened below comes
    // from the full path.
    EXPECT_EQ(alerts[0].informativeText, "~/.local/state/fenro");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string>{L10n::tr("common.open_logs_folder"), L10n::tr("action.ok")}));
    // Cleared so that the next entry can only come from answering the alert.
    ops.clear();
    windows.alerts->answer(AlertPresenter::firstButton);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_TRUE(ops[0].starts_with("openFolder ")) << ops[0];
    // One toast, from the copied report: the failed export speaks through its alert and must not
    // also report completion.
    EXPECT_EQ(calls("toast", "showCompleted"), std::vector<std::string>{L10n::tr("report.toast.copied")});
}

TEST_F(StatusBarControllerTest, TheCardsWindowAndPopupStayInsideASmallScreenAndScrollTheirCard) {
    // A two-line warning makes the card its tallest.
    warning = "Alt+Tab is the window manager's too · Super+Tab is free, and another competing tool is running";
    // The areas are in logical points: a screen of 1366 × 768 at scale 2 offers 683 × 384. The
    // fourth row starts at x = 1920 and 28 down, so a controller that assumes an origin of 0, 0
    // fails there; its height is 300 − 28 = 272.
    struct Row {
        const char* screen;
        bool tray;
        QRect available;
    };
    const Row rows[] = {
        {"1920 × 1080", false, QRect(0, 0, 1920, 1050)},
        {"1366 × 768 at scale 2", false, QRect(0, 0, 683, 384)},
        {"1024 × 600 at scale 2", false, QRect(0, 0, 512, 300)},
        {"a second screen with a panel, at scale 2", false, QRect(1920, 28, 512, 272)},
        {"1024 × 600 at scale 2, the popup", true, QRect(0, 0, 512, 300)},
    };
    for (const Row& row : rows) {
        const QRect area = row.available;
        // The tray flag and the area are captured by value and installed before make(), since
        // without a tray the window is placed and shown while the controller is built.
        env.trayAvailable = [tray = row.tray] { return tray; };
        env.availableArea = [area] { return area; };
        make();
        // With a tray nothing is on screen until the menu is asked for, so that row has to open
        // the popup itself.
        if (row.tray) controller->popUpStatusMenu();
        settle();
        QWidget* host = controller->cardHost();
        ASSERT_TRUE(host->isVisible()) << row.screen;
        const QSize card = controller->card()->size();
        // The window with the window manager's frame (none around the popup) lies in the area.
        const QSize frame = row.tray ? QSize(0, 0) : QSize(16, 40);
        EXPECT_TRUE(area.contains(QRect(host->pos(), host->size() + frame))) << row.screen;
        // Not over the middle of the screen, where the person works: first where a tray would be.
        if (!row.tray) {
            // Top right corner, frame included: in an area 683 wide the host's own right edge is
            // at 683 − 16 = 667, and its top is at the top of the area.
            EXPECT_EQ(QPoint(host->x() + host->width() + frame.width(), host->y()), QPoint(area.left() + area.width(), area.top())) << row.screen;
        }
        auto* scroll = host->findChild<QScrollArea*>(QStringLiteral("status_bar.scroll"));
        ASSERT_NE(scroll, nullptr) << row.screen;
        EXPECT_EQ(scroll->widget(), controller->card()) << row.screen;
        const QSize shown = scroll->viewport()->size();
        // Whether the card fits depends on the font, so the branch is chosen from the measured
        // card. An area 300 high can never hold it, since even a one-line strip makes the card
        // 320.
        if (area.width() >= card.width() + frame.width() && area.height() >= card.height() + frame.height()) {
            EXPECT_EQ(host->size(), card) << row.screen << ": room enough, the card as it is";
        } else {
            // Every part of the card can be scrolled to; a scroll bar is added only where it is needed.
            EXPECT_GE(shown.height() + scroll->verticalScrollBar()->maximum(), card.height()) << row.screen;
            EXPECT_GE(shown.width() + scroll->horizontalScrollBar()->maximum(), card.width()) << row.screen;
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << row.screen << ": the card is narrower than the screen";
        }
        // The old window is gone before the next round builds its controller; make() alone would
        // let the two overlap.
        controller.reset();
    }
}

TEST_F(StatusBarControllerTest, TheOpenCardTakesTheKeyboard) {
    KitFocusRing::install();
    env.trayAvailable = [] { return true; };
    make();
    // Set after make(): the environment reads the field when it is asked, so updateMenu() picks up
    // the change without a new controller.
    warning = "Competing tool running (Other)";
    controller->updateMenu();
    // A closed popup's card is not laid out at all (a start with a tray builds none); the menu
    // still lists the warning.
    EXPECT_EQ(controller->card(), nullptr);
    ASSERT_TRUE(controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict")));
    warning.reset();
    controller->updateMenu();
    EXPECT_FALSE(controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.conflict")));
    // Opening the popup is what builds the card, which was null until now.
    controller->popUpStatusMenu();
    settle();
    ASSERT_TRUE(controller->cardHost()->isVisible());
    ASSERT_NE(controller->card(), nullptr);
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(controller->card()->isAncestorOf(first)) << first->objectName().toStdString();
    // With all grants in place the header shows the switch and no action pill, so the switch is
    // the first control to take the focus.
    EXPECT_EQ(first->objectName(), QStringLiteral("status_bar.header.switch"));
    // Tab walks on to another control of the card, and Space works it.
    QTest::keyClick(first, Qt::Key_Tab);
    settle();
    QWidget* second = QApplication::focusWidget();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(controller->card()->isAncestorOf(second));
    // The pop-up card shows where the focus is.
    ASSERT_NE(KitFocusRing::currentRing(), nullptr);
    // The ring is a sibling of the focused control, so both share one coordinate system and the
    // ring moves and is clipped with the control.
    EXPECT_EQ(KitFocusRing::currentRing()->parentWidget(), second->parentWidget());
    QTest::keyClick(first, Qt::Key_Backtab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), first);
    // Space on the focused switch has the same effect as a click: listening is turned off.
    QTest::keyClick(first, Qt::Key_Space);
    settle();
    EXPECT_FALSE(state->isEnabled);
}

TEST_F(StatusBarControllerTest, MenuCommandsReachTheirOperations) {
    // With a path set the export succeeds, so the menu reveals the file instead of showing the
    // failure alert that the footer test gets.
    exported = std::filesystem::path("/home/u/Desktop/fenro-log.txt");
    make();
    auto* menu = controller->statusMenu();
    ASSERT_TRUE(menu);
    // No reset of privacy grants on this platform.
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("status_bar.menu.reset_permissions")));
    // The menu belongs to no window: it shows no shortcut, since none would work from it.
    for (QAction* action : menu->findChildren<QAction*>()) EXPECT_TRUE(action->shortcut().isEmpty()) << action->objectName().toStdString();
    for (const char* name : {"status_bar.menu.teach", "status_bar.menu.update", "status_bar.menu.export_logs", "status_bar.menu.copy_diagnostics",
                             "status_bar.menu.share", "status_bar.menu.affiliate", "status_bar.menu.relaunch", "status_bar.menu.quit"}) {
        // Repeated before each command because relaunch comes ahead of quit in the list, and the
        // cause checked afterwards has to be the one from the Quit item.
        FenroSafeApplication::forgetQuitForTesting();
        menuAction(name)->trigger();
        settle();
    }
    const std::string affiliate = MakerSitePages::affiliateProgram(MakerSitePages::baseAddress(), "en");
    // Eight commands leave nine entries: the export adds a second one for revealing the file. The
    // diagnostics and the share text go to the clipboard, and the affiliate page goes to the
    // browser. The addresses use "en", the language the fixture's environment reports.
    EXPECT_EQ(ops, (std::vector<std::string>{"beginClickTeach", "checkForUpdates", "exportLogs", "reveal fenro-log.txt", "copy snapshot",
                                             "copy " + L10n::tr("share.referral.copy_text_fmt", MakerSitePages::shareLink(MakerSitePages::baseAddress(), "en")),
                                             "openURL " + affiliate, "relaunch", "quit"}));
    EXPECT_TRUE(loggedQuitFor("the tray menu's Quit"));
    // Each command that only leaves something on the clipboard or on disk says so; the export says
    // where the file went, whether or not a file manager opens. A link a browser opened needs no word.
    EXPECT_EQ(calls("toast", "showCompleted"),
              (std::vector<std::string>{L10n::tr("status_bar.export_logs.saved", "/home/u/Desktop/fenro-log.txt"), L10n::tr("menu.diagnostic.copied"),
                                        L10n::tr("about.feedback.share_copied")}));
    // Without a browser the link goes to the clipboard, and that is said too, as a failure to open
    // it (no check mark).
    copiedInsteadOfOpened = affiliate;
    // The count is taken before the command, so that the check below shows that no further
    // completion toast appeared beside the error.
    const auto completedBefore = calls("toast", "showCompleted").size();
    menuAction("status_bar.menu.affiliate")->trigger();
    settle();
    ASSERT_FALSE(calls("toast", "showError").empty());
    EXPECT_EQ(calls("toast", "showError").back(), L10n::tr("about.feedback.link_copied_fallback", affiliate));
    EXPECT_EQ(calls("toast", "showCompleted").size(), completedBefore);
    // The status item works as a switch for listening: one trigger flips it and a second brings it
    // back, so the test compares with the value at the start.
    const auto before = state->isEnabled;
    menuAction("status_bar.menu.status")->trigger();
    settle();
    EXPECT_NE(state->isEnabled, before);
    menuAction("status_bar.menu.status")->trigger();
    settle();
    EXPECT_EQ(state->isEnabled, before);
}

// Counts visible top-level windows only, so a spotlight that is hidden but not yet deleted does
// not count as shown.
int spotlightsShown() {
    int n = 0;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("status_bar.spotlight") && w->isVisible()) ++n;
    return n;
}

TEST_F(StatusBarControllerTest, TheSpotlightShowsOnceAndGoesWithItsButton) {
    env.trayAvailable = [] { return true; };
    make();
    EXPECT_FALSE(controller->cardHost()->isVisible()) << "with a tray the card waits for a click";
    // The second call finds the spotlight already up and must not add another window, which is why
    // the windows are counted instead of just asking the controller for its spotlight.
    controller->showOnboardingSpotlight();
    controller->showOnboardingSpotlight();
    settle();
    EXPECT_EQ(spotlightsShown(), 1);
    auto* gotIt = controller->spotlight()->findChild<QWidget*>(QStringLiteral("status_bar.spotlight.got_it"));
    ASSERT_TRUE(gotIt);
    // QRect::right() is x + width − 1, so 1 is added to get the button's real edge, 276.
    EXPECT_EQ(gotIt->geometry().right() + 1, 276);
    click(gotIt);
    settle();
    EXPECT_EQ(spotlightsShown(), 0);
    // The controller lets go of the spotlight as well as hiding it, so it gives back null
    // afterwards.
    EXPECT_FALSE(controller->spotlight());
}

// The spotlight points at the tray icon and must leave the click on it to the icon: it is no
// active pop-up (which is handed the presses on the program's other windows), a press on itself
// keeps it, and a press in another window of the program (as on the icon) ends it.
TEST_F(StatusBarControllerTest, TheSpotlightTakesNoClickAndGoesWithAPressElsewhere) {
    // A tray is needed for the card to stay closed, so that the spotlight is the only window the
    // controller shows.
    env.trayAvailable = [] { return true; };
    make();
    controller->showOnboardingSpotlight();
    settle();
    ASSERT_EQ(spotlightsShown(), 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no pop-up takes the presses";
    QTest::mousePress(controller->spotlight(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(controller->spotlight(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_EQ(spotlightsShown(), 1) << "a press on the spotlight itself";
    // A plain window of the program stands in for the tray icon, which the offscreen platform does
    // not have.
    QWidget elsewhere;
    elsewhere.resize(40, 40);
    elsewhere.show();
    // The right button is used here and the left one above: what matters is where the press lands,
    // and a secondary click elsewhere ends the spotlight too.
    QTest::mousePress(&elsewhere, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&elsewhere, Qt::RightButton, {}, QPoint(20, 20));
    settle();
    EXPECT_EQ(spotlightsShown(), 0);
    EXPECT_FALSE(controller->spotlight());
}

TEST_F(StatusBarControllerTest, TheAboutPagesButtonsReachTheirOperations) {
    // The page has an environment of its own, separate from the controller's. Its language is "ja"
    // while the fixture's is "en", so an address in the wrong language shows that the wrong
    // environment was asked. The export returns nothing, which is the failure case.
    AboutPage::Environment about;
    about.openURL = [this](const std::string& u) { ops.push_back("openURL " + u); };
    about.copyText = [this](const std::string&) { ops.emplace_back("copy"); };
    about.exportDiagnostics = [] { return std::optional<std::filesystem::path>(); };
    about.logDirectory = env.logDirectory;
    about.openFolder = env.openFolder;
    about.lprojName = [] { return std::string("ja"); };
    about.version = [] { return std::string("9.8.7"); };
    about.architecture = [] { return std::string("x86_64 \u00b7 Test OS"); };
    AboutPage page(state, about);
    page.resize(368, 900);
    page.show();
    settle();
    // A page 368 wide is the narrowest that holds the 320 column with its two margins of 24.
    EXPECT_EQ(page.lastLayout().column, (AboutColumn{320, 24}));
    // The build's own version; the pill says what the desktop grants (everything, here).
    EXPECT_EQ(page.permissionPresentation().state, AboutPermissionState::granted);
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("about.perm.relaunch"))->isVisible());
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("about.resetPermissions")));
    auto* diag = page.findChild<KitLabel*>(QStringLiteral("about.diag.arch_val"));
    EXPECT_EQ(diag->text(), QStringLiteral("x86_64 \u00b7 Test OS"));
    for (const char* name : {"about.hero.changelog", "about.guide.manual", "about.guide.replay", "about.feedback.site", "about.feedback.discussions",
                             "about.feedback.affiliate", "about.feedback.share", "about.feedback.export"}) {
        auto* b = page.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        click(b);
        settle();
    }
    const std::string base = MakerSitePages::baseAddress();
    // Eight buttons give six entries: the replay of the guide opens the onboarding window, and the
    // failed export puts up an alert. The changelog address may be dereferenced because the base
    // is a web address. The site button opens the base as it is, with no language or query.
    EXPECT_EQ(ops, (std::vector<std::string>{"openURL " + *MakerSitePages::changelog(base, "ja"), "openURL " + MakerSitePages::userManual(base, "ja"),
                                             "openURL " + base, "openURL " + base + "/discussions/",
                                             "openURL " + MakerSitePages::affiliateProgram(base, "ja"), "copy"}));
    EXPECT_EQ(calls("onboarding", "show"), std::vector<std::string>{"force"});
    auto* status = page.findChild<KitLabel*>(QStringLiteral("about.feedback.status"));
    // Sharing came before the export, so the text is still there afterwards: the failed export
    // reports through its alert and leaves the status line alone.
    EXPECT_EQ(status->text(), QString::fromStdString(L10n::tr("about.feedback.share_copied")));
    // A hidden status line has a zero frame, so a height above 0 shows that the page was laid out
    // again for the text.
    EXPECT_GT(page.lastLayout()[AboutElement::feedbackStatus].height, 0);
    auto alerts = windows.alerts->openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, L10n::tr("about.feedback.export_failed"));
    EXPECT_EQ(alerts[0].informativeText, "~/.local/state/fenro");
}

TEST_F(StatusBarControllerTest, TheAboutPagesUpdateButtonStartsACheckAndFollowsIt) {
    // A centre of its own keeps other notices out of the test and lets it count the observers. It
    // is declared outside the block so that it outlives the page.
    platform::NotificationCenter center;
    bool checking = false;
    AboutPage::Environment about;
    about.lprojName = [] { return std::string("en"); };
    about.version = [] { return std::string("9.8.7"); };
    about.architecture = [] { return std::string("x86_64"); };
    // The click only sets the flag, as a check that has started but not finished; the page learns
    // the rest through isCheckingForUpdates.
    about.checkForUpdates = [&] {
        ops.emplace_back("check");
        checking = true;
    };
    about.isCheckingForUpdates = [&] { return checking; };
    about.isUpdating = [] { return false; };
    about.updateNotifications = &center;
    {
        AboutPage page(state, about);
        page.resize(670, 900);
        page.show();
        settle();
        auto* button = page.findChild<QAbstractButton*>(QStringLiteral("about.update"));
        ASSERT_TRUE(button) << "a build with the updater offers the check";
        EXPECT_EQ(button->text(), QString::fromStdString(L10n::tr("about.check_updates")));
        EXPECT_GT(page.lastLayout()[AboutElement::checkUpdate].width, 0);
        click(button);
        settle();
        EXPECT_EQ(ops, std::vector<std::string>{"check"});
        EXPECT_FALSE(button->isEnabled()) << "one check at a time";
        EXPECT_EQ(button->text(), QString::fromStdString(L10n::tr("update.checking")));
        // Changing the flag tells the page nothing by itself. The posted notice makes it ask again
        // and enable the button.
        checking = false;
        center.post(std::string(UpdateCheckManager::stateDidChangeNotification));
        settle();
        EXPECT_TRUE(button->isEnabled()) << "the page follows the updater's notice";
        EXPECT_EQ(button->text(), QString::fromStdString(L10n::tr("about.check_updates")));
    }
    // The page was destroyed at the end of the block above. An observer left behind would call
    // into a dead page at the next notice.
    EXPECT_EQ(center.observerCount(), 0u) << "the page stops observing when it goes";
    // An empty function means the build has no updater. The page decides about the button while it
    // is built, so a second page is needed to see it.
    about.checkForUpdates = nullptr;
    AboutPage without(state, about);
    EXPECT_FALSE(without.findChild<QWidget*>(QStringLiteral("about.update"))) << "no updater, no button";
}

// Without a tray the card stays on screen in its window: its week's figures follow the uses the
// store records, in place once there are figures to show.
TEST_F(StatusBarControllerTest, TheCardsWindowShowsTheWeekAsUsesAreRecorded) {
    // The week starts at 0 uses, so the first card is built with the hint.
    make();
    ASSERT_TRUE(controller->cardHost()->isVisible());
    ASSERT_FALSE(controller->card()->input().weeklyMetrics.hasActivity);
    // The controller listens on the process-wide centre, so posting the store's notice there is
    // enough; no store has to record anything, and weekly supplies the total.
    auto& centre = platform::NotificationCenter::defaultCenter();
    const auto recorded = [&] {
        centre.post(std::string(GestureUsageStore::didChangeNotification));
        settle();
    };

    // The first use turns the hint into figures: a card built for them.
    weekly = 2;
    recorded();
    EXPECT_EQ(controller->card()->input().weeklyMetrics, makeWeeklyMetrics(2));
    EXPECT_TRUE(controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.bento.weekly_value"))->isVisible());

    // A record that leaves the week as it was (one past the window of seven days) changes nothing.
    const QPointer<StatusBarControlCenterView> card = controller->card();
    // The QPointer turns null if its card is deleted, so the comparison notices a replaced card
    // even if the new one got the same address.
    recorded();
    EXPECT_EQ(controller->card(), card.data());

    // The window closed: nothing is done for it until it shows again.
    controller->cardHost()->hide();
    // The total changes while the window is hidden, so the card still shows 2 after the notice.
    // The new total of 5 is read once the window is visible and another notice arrives.
    weekly = 5;
    recorded();
    EXPECT_EQ(controller->card()->input().weeklyMetrics, makeWeeklyMetrics(2));
    controller->cardHost()->show();
    recorded();
    EXPECT_EQ(controller->card()->input().weeklyMetrics, makeWeeklyMetrics(5));
    // Figures that follow figures are set in place, read with their captions.
    EXPECT_EQ(controller->card(), card.data());
    const auto* value = controller->card()->findChild<KitLabel*>(QStringLiteral("status_bar.bento.weekly_value"));
    EXPECT_EQ(value->text(), QString::fromStdString(makeWeeklyMetrics(5).weeklyCountText));
    // The value's accessible name begins with the number and goes on after a space, so a screen
    // reader does not read out a bare figure.
    EXPECT_TRUE(value->accessibleName().startsWith(value->text() + QLatin1Char(' '))) << value->accessibleName().toStdString();
}

TEST_F(StatusBarControllerTest, HeaderActionFollowsTheRoute) {
    // Replaced before make(), so the controller starts without the grant, and the first card
    // already has the pill in place of the switch.
    env.accessibilityGranted = [] { return false; };
    make();
    EXPECT_EQ(controller->currentHeaderRoute(), HeaderActionRoute::grantAccessibility);
    EXPECT_TRUE(controller->card()->findChild<QWidget*>(QStringLiteral("status_bar.header.action"))->isVisible());
    // The same missing grant shows in two places, the card's pill and the menu's attention item.
    EXPECT_TRUE(controller->statusMenu()->findChild<QAction*>(QStringLiteral("status_bar.menu.attention")));
    clickCard("status_bar.header.action");
    EXPECT_TRUE(state->hasOpenedAccessibilitySettings);
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

TEST(AboutPermissionState, PillForEveryHealthAndGrantCombination) {
    using P = AboutPermissionState;
    // One row of the table: the facts, the state expected for the pill, and whether the restart
    // button is offered beside it.
    struct Case {
        AboutPermissionFacts facts;
        P state;
        bool restart;
    };
    // The arguments go unnamed into the aggregate in the order of its fields, and most of them are
    // bool, so a changed field order would compile and quietly test something else.
    auto f = [](bool ax, bool im, bool pe, S status, bool stale, bool enabled, bool nr) {
        return AboutPermissionFacts{ax, im, pe, status, stale, enabled, nr};
    };
    // Recovering wins over a stale grant in the pill, but the stale grant still brings up the
    // restart button: the state and the button are decided separately. A needed restart wins over
    // stale, and an unavailable engine with stale grants reads as stale.
    const std::vector<Case> cases = {
        {f(true, true, false, S::healthy, false, true, false), P::granted, false},
        {f(true, true, false, S::healthy, true, true, false), P::stale, true},
        {f(true, true, false, S::healthy, true, true, true), P::restartNeeded, true},
        // Paused with the grants: ready, so granted.
        {f(true, true, false, S::paused, false, false, false), P::granted, false},
        // Paused without input monitoring: not ready.
        {f(true, false, false, S::paused, false, false, false), P::notGranted, true},
        {f(true, true, false, S::recovering, false, true, false), P::reconnecting, false},
        {f(true, true, false, S::recovering, true, true, false), P::reconnecting, true},
        {f(false, true, false, S::missingAccessibility, false, true, false), P::notGranted, true},
        // No accessibility and no posting: a restart is what helps.
        {f(false, true, true, S::missingAccessibility, false, true, false), P::restartNeeded, true},
        {f(true, true, false, S::unavailable, true, true, false), P::stale, true},
    };
    for (const auto& c : cases) {
        const auto p = aboutPermissionPresentation(c.facts);
        SCOPED_TRACE(p.pillKey);
        EXPECT_EQ(p.state, c.state);
        EXPECT_EQ(p.restartShown, c.restart);
        // The pill's key must have a translation; a missing one would come back as the key.
        EXPECT_NE(L10n::tr(p.pillKey), p.pillKey);
    }
    // Default facts count as nothing wrong, so the pill is green.
    EXPECT_EQ(aboutPermissionPresentation({}).color, PillColor::green);
    EXPECT_STREQ(aboutPermissionPresentation(f(true, true, false, S::healthy, true, true, false)).descriptionKey, "about.perm.stale_desc");
}

} // namespace
} // namespace morvane::app::testing

namespace morvane::app::testing {
namespace {

using AE = AboutElement;

// Every text one line of 16, every button at its fit minimum plus `extra[button]`.
struct FixedAbout {
    // Replaces font measurements by constants, so the frames can be worked out by hand on any
    // machine. The measures hold a pointer to this object: it has to outlive them, and changes to
    // its fields take effect in the next layout.
    std::map<AE, double> extra;
    std::set<AE> hidden;
    double nameWidth = 60;
    AboutMeasures measures() const {
        AboutMeasures m;
        m.shown = [this](AE e) { return !hidden.contains(e); };
        m.singleLineHeight = [](AE) { return 16.0; };
        m.wrappedHeight = [](AE, double) { return 16.0; };
        m.naturalWidth = [this](AE) { return nameWidth; };
        // The third argument, an upper limit, is ignored, so an entry in extra can push a button
        // beyond it.
        m.fit = [this](AE e, double min, double) {
            auto it = extra.find(e);
            return min + (it == extra.end() ? 0 : it->second);
        };
        return m;
    }
};

TEST(AboutPageLayout, ColumnCardsAndDocument) {
    FixedAbout fixed;
    // The first argument is the page's width and the second the height of the view. The title
    // starts at 20 and is 16 high; the subtitle follows 4 below it at 40, and the first card 16
    // below that at 72.
    const auto l = layoutAboutPage(368, 580, fixed.measures());
    EXPECT_EQ(l.column, (AboutColumn{320, 24}));
    EXPECT_EQ(l[AE::title], (CardRect{24, 20, 320, 16}));
    EXPECT_EQ(l[AE::subtitle].y, 40);
    EXPECT_EQ(l[AE::heroCard].y, 72);
    // Each card 16 below the one before; the document ends 24 below the last, never shorter than the view.
    EXPECT_EQ(l[AE::guideCard].y, l[AE::heroCard].y + l[AE::heroCard].height + 16);
    EXPECT_EQ(l[AE::feedbackCard].y, l[AE::diagnosticsCard].y + l[AE::diagnosticsCard].height + 16);
    const double end = l[AE::feedbackCard].y + l[AE::feedbackCard].height + 24;
    EXPECT_EQ(l[AE::document].height, std::max(580.0, end));
    // In a view taller than the content the document fills the view, so the page has no empty
    // strip of another colour below it.
    EXPECT_EQ(layoutAboutPage(2000, 5000, fixed.measures())[AE::document].height, 5000);
    // A page that has no size yet still gets a document 1 wide, never an empty one.
    EXPECT_EQ(layoutAboutPage(0, 0, fixed.measures())[AE::document].width, 1);
}

TEST(AboutPageLayout, TheStatusCellsStayInsideTheirCardAndStackWhenItIsNarrow) {
    // At the narrowest column the second cell used to start past the card's edge and was cut off.
    FixedAbout fixed;
    const AE cells[] = {AE::rulesIcon, AE::rulesHead, AE::rulesVal, AE::archIcon, AE::archHead, AE::archVal};
    // The columns are 320, 452, 622 and, held at its maximum, 960. The first two stack the cells
    // and the last two set them side by side; the exact width of the change lies between 500 and
    // 670 and is not fixed here.
    for (const double width : {368.0, 500.0, 670.0, 1200.0}) {
        const auto l = layoutAboutPage(width, 580, fixed.measures());
        const CardRect card = l[AE::diagnosticsCard];
        for (const AE e : cells) {
            EXPECT_GE(l[e].x, 0) << width;
            EXPECT_LE(l[e].maxX(), card.width) << width << " element " << static_cast<int>(e);
            EXPECT_LE(l[e].y + l[e].height, card.height) << width;
        }
        // The cells stand side by side when the second one's heading begins above the lower edge
        // of the first one's value. Comparing y this way needs no exact positions.
        const bool sideBySide = l[AE::archHead].y < l[AE::rulesVal].y + l[AE::rulesVal].height;
        EXPECT_EQ(sideBySide, width >= 670) << width;
    }
}

TEST(AboutPageLayout, HeroKeepsBothButtonsInTheHeaderUntilTheyNoLongerFit) {
    FixedAbout fixed;
    // need = 92 + nw + 8 + 72 + 12 + (92 + 8) + 112 + 16 = 412 + nw; w = 600 at W = 648.
    fixed.nameWidth = 188;
    // A name of 188 needs 412 + 188 = 600, exactly the width there is, so both buttons stay in the
    // header. One point more needs 601, and the changelog moves below the text.
    auto l = layoutAboutPage(648, 0, fixed.measures());
    EXPECT_EQ(l[AE::changelog].y, l[AE::checkUpdate].y);
    EXPECT_EQ(l[AE::checkUpdate], (CardRect{600 - 16 - 112, 16, 112, 28}));
    EXPECT_EQ(l[AE::changelog].maxX(), l[AE::checkUpdate].x - 8);
    fixed.nameWidth = 189;
    l = layoutAboutPage(648, 0, fixed.measures());
    EXPECT_EQ(l[AE::changelog], (CardRect{92, l[AE::heroTag].maxX() > 0 ? l[AE::heroTag].y + 16 + 8 : 0, 92, 26}));
    // Once the changelog is the lowest element, the card ends 16 below its height of 26.
    EXPECT_EQ(l[AE::heroCard].height, l[AE::changelog].y + 26 + 16);
    EXPECT_EQ(l[AE::heroIcon].x, 16);
}

TEST(AboutPageLayout, AtTheNarrowestWidthTheUpdateCheckGoesBelowTheTextRatherThanOverTheBadge) {
    FixedAbout fixed;
    fixed.nameWidth = 60;
    // w = 320: the name's least width (60) and the badge (72) leave 320 − 16 − 112 = 192 < 92 + 60 +
    // 8 + 72 + 10 for the check: it joins the changelog below the text.
    const auto l = layoutAboutPage(368, 0, fixed.measures());
    EXPECT_GE(l[AE::checkUpdate].y, l[AE::heroTag].y + l[AE::heroTag].height) << "below the text";
    EXPECT_EQ(l[AE::checkUpdate].x, 92);
    EXPECT_LE(l[AE::heroBadge].maxX(), 320 - 16);
    EXPECT_EQ(l[AE::changelog].y, l[AE::checkUpdate].y) << "side by side while they fit";
    EXPECT_EQ(l[AE::changelog].x, l[AE::checkUpdate].maxX() + 8);
    EXPECT_EQ(l[AE::heroCard].height, l[AE::checkUpdate].y + 26 + 16);
}

TEST(AboutPageLayout, GuidePermissionsAndFeedbackWrapAtTheirThresholds) {
    FixedAbout fixed;
    // Guide: a = (w − 44) − (112 + 112 + 8) − 28 = w − 304; 220 at w = 524 (W = 572).
    auto l = layoutAboutPage(572, 0, fixed.measures());
    // At 524 the text gets 524 − 304 = 220, the least it accepts beside the buttons. One point
    // less gives 219, and the buttons move below the text, where they start at 44.
    EXPECT_EQ(l[AE::guideHead].width, 220);
    EXPECT_EQ(l[AE::replayGuide].maxX(), 524 - 16);
    l = layoutAboutPage(571, 0, fixed.measures());
    EXPECT_EQ(l[AE::userManual].x, 44) << "the manual comes first below the text";
    EXPECT_GT(l[AE::replayGuide].y, l[AE::userManual].y - 1);

    // Permissions without the settings and reset buttons (not offered here), the pill and the
    // restart button shown: a = (w − 44) − (98 + 96) − 28; 180 at w = 446.
    fixed.hidden = {AE::grantPermission, AE::resetPermission};
    l = layoutAboutPage(446 + 48, 0, fixed.measures());
    // At 446 the title gets 446 − 44 − 194 − 28 = 180, again the exact limit. At 445 it would be
    // 179, so the restart button goes to a row of its own at 16 + 34 + 10 = 60.
    EXPECT_EQ(l[AE::permTitle].width, 180);
    EXPECT_EQ(l[AE::relaunchPermission].maxX(), 446 - 16);
    EXPECT_EQ(l[AE::permPill].maxX(), l[AE::relaunchPermission].x - 10);
    EXPECT_EQ(l[AE::permCard].height, 16 + 38 + 12 + 4);
    l = layoutAboutPage(445 + 48, 0, fixed.measures());
    EXPECT_EQ(l[AE::relaunchPermission], (CardRect{44, 16 + 34 + 10, 96, 28}));
    // No restart button either: the card ends 40 + 4 below the row's start.
    fixed.hidden.insert(AE::relaunchPermission);
    l = layoutAboutPage(400, 0, fixed.measures());
    EXPECT_EQ(l[AE::permCard].height > 0, true);

    // Feedback: six buttons of 100 flow in rows within iw; a hidden status line has a zero frame.
    fixed.hidden = {AE::feedbackStatus};
    l = layoutAboutPage(368, 0, fixed.measures());
    // The positions inside a card count from the card's own corner, so the first button starts at
    // its inner margin of 16.
    EXPECT_EQ(l[AE::feedbackEmailButton], (CardRect{16, l[AE::feedbackDivider].y + 13, 100, 28}));
    // Two fit in 320 − 32: the third starts the next row.
    EXPECT_EQ(l[AE::feedbackSite].x, 16 + 108);
    // 320 − 32 leaves 288. Two buttons take 100 + 8 + 100 = 208 and a third would need 316, so the
    // rows hold two. A row is 28 high with 8 below it, hence the step of 36, and the last button
    // is on the third row at 72.
    EXPECT_EQ(l[AE::feedbackDiscussions], (CardRect{16, l[AE::feedbackEmailButton].y + 36, 100, 28}));
    EXPECT_EQ(l[AE::feedbackExport].y, l[AE::feedbackEmailButton].y + 72);
    EXPECT_EQ(l[AE::feedbackStatus], (CardRect{0, 0, 0, 0}));
    const double without = l[AE::feedbackCard].height;
    fixed.hidden.clear();
    // Showing the status line adds a gap of 10 and its one line of 16 to the card, and nothing
    // else moves its lower edge.
    EXPECT_EQ(layoutAboutPage(368, 0, fixed.measures())[AE::feedbackCard].height, without + 10 + 16);
}

TEST(AboutPageLayout, ArchitectureLine) {
    EXPECT_EQ(architectureDescription("x86_64", "Debian GNU/Linux 12 (bookworm)"), "x86_64 \u00b7 Debian GNU/Linux 12 (bookworm)");
    // Empty parts are replaced one by one, "unknown" for the processor and "Linux" for the system,
    // so the line never begins or ends with a bare separator.
    EXPECT_EQ(architectureDescription("", ""), "unknown \u00b7 Linux");
    // Without arguments the values come from the machine running the test, so only the separator
    // can be checked.
    EXPECT_NE(architectureDescription().find(" \u00b7 "), std::string::npos);
}

} // namespace
} // namespace morvane::app::testing
