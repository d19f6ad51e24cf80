// The mouse-and-scroll choices of the General page without a window: moving corner scrolling off
// the desktop's hot corners, the conflict banner, the corner section's state, the side-button
// presets, the detection registry the event tap reads, and the scroll feel preview's motion.
#include "MorvaneApp/AppState/General/MouseScrollLogic.hpp"

#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualSystemControl.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvane::app {
namespace {

using enum ScreenCorner;
using enum EdgeScrollAction;

// Raw values that hot() turns into a HotCornerAction. They also set the severity seen below: a
// clash with showDesktop makes the banner critical, while clashes with overview alone leave it at
// warning.
constexpr std::int64_t overview = 2, showDesktop = 4;

// Builds one hot corner. fromRawValue returns an optional that is dereferenced unchecked, so
// callers must pass a raw value it knows. With modifiers left at 0 the corner counts as a
// conflict; the `1 << 19` case shows that a corner needing a modifier does not.
HotCornerBinding hot(ScreenCorner corner, std::int64_t action = overview, std::int64_t modifiers = 0) {
    return {corner, *HotCornerAction::fromRawValue(action), modifiers};
}

// The arguments run top left, top right, bottom left, bottom right, the same order as
// CornerControls::cornerKeys, so four actions read like the list of changes. Zone size and
// direction keep their defaults.
CornerScrollPreferences corners(EdgeScrollAction tl, EdgeScrollAction tr, EdgeScrollAction bl, EdgeScrollAction br) {
    CornerScrollPreferences p;
    p.topLeft = tl;
    p.topRight = tr;
    p.bottomLeft = bl;
    p.bottomRight = br;
    return p;
}

// The language lives in a shared manager, and several tests compare literal English text, so it is
// set before each test. TearDown hands it back to the system choice, which also undoes the switch
// to zhHans made inside the banner test.
class MouseScrollLogicTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

// The classic preset has brightness at top right and volume at bottom right, as the expected
// results show. A corner that must move takes a free one across the same edge here: with both
// right corners taken, brightness goes to top left and volume to bottom left. If room is short,
// the critical clash goes first: with only top left free, brightness leaves Show Desktop and
// volume stays on its overview corner, which gives the partial message.
TEST_F(MouseScrollLogicTest, AvoidingConflictsMovesOnlyTheConflictingCornersToFreeOnes) {
    const auto classic = CornerScrollPreferences::classicPreset();
    const struct {
        const char* name;
        CornerScrollPreferences start;
        std::vector<HotCornerBinding> hotCorners;
        std::optional<CornerScrollPreferences> written;
        // Message key expected with a written plan. Rows that write nothing leave it empty, and
        // the loop skips them before comparing it.
        std::string_view message;
    } cases[] = {
        {"classic, Show Desktop at top right: brightness to the free top left", classic, {hot(topRight, showDesktop)},
         corners(brightness, none, none, volume), "general.edge_scroll.hot_corner.avoided_success"},
        {"classic, overview at bottom right: volume to bottom left", classic, {hot(bottomRight)}, corners(none, brightness, volume, none),
         "general.edge_scroll.hot_corner.avoided_success"},
        {"both right corners taken: both move left", classic, {hot(topRight), hot(bottomRight)}, corners(brightness, none, volume, none),
         "general.edge_scroll.hot_corner.avoided_success"},
        {"only the top left free: the critical one moves, the other stays", classic,
         {hot(topRight, showDesktop), hot(bottomRight), hot(bottomLeft)}, corners(brightness, none, none, volume),
         "general.edge_scroll.hot_corner.avoided_partial"},
        {"all four taken: nothing written", classic, {hot(topLeft), hot(topRight), hot(bottomLeft), hot(bottomRight)}, std::nullopt, {}},
        {"a hot corner that needs a modifier is no conflict", classic, {hot(topRight, showDesktop, 1 << 19)}, std::nullopt, {}},
        {"no conflict: nothing written", classic, {hot(topLeft)}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto plan = CornerControls::avoidConflicts(true, c.start, c.hotCorners);
        // An empty plan.corners means there is nothing to write. Comparing presence first, with an
        // ASSERT, keeps the field checks below from dereferencing an empty optional.
        ASSERT_EQ(plan.corners.has_value(), c.written.has_value()) << c.name;
        if (!c.written) continue;
        EXPECT_EQ(plan.corners->topLeft, c.written->topLeft) << c.name;
        EXPECT_EQ(plan.corners->topRight, c.written->topRight) << c.name;
        EXPECT_EQ(plan.corners->bottomLeft, c.written->bottomLeft) << c.name;
        EXPECT_EQ(plan.corners->bottomRight, c.written->bottomRight) << c.name;
        EXPECT_EQ(plan.messageKey, c.message) << c.name;
    }
    // What goes to the session: the four corner keys, each at its own field.
    const auto changes = CornerControls::cornerChanges(corners(brightness, none, none, volume));
    // An ASSERT, because the loop and the two value checks index up to 3.
    ASSERT_EQ(changes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(changes[i].first, CornerControls::cornerKeys[i]);
        EXPECT_EQ(changes[i].second.id, CornerControls::cornerKeys[i]);
    }
    // Index 0 is top left and index 3 bottom right, so a swapped key order or a value taken from
    // the wrong field shows up here.
    EXPECT_EQ(changes[0].second.value, SettingValue(brightness));
    EXPECT_EQ(changes[3].second.value, SettingValue(volume));
}

// Covers the banner's three outcomes: shown with a working button, shown with the button off and a
// reason, and not shown. The button is off while a write is pending or when no corner can take the
// moved action.
TEST_F(MouseScrollLogicTest, TheBannerNamesEachConflictInOrderAndSaysWhyNothingCanMove) {
    const auto classic = CornerScrollPreferences::classicPreset();
    // Two conflicts, in corner order, one critical: critical texts, the English sentence end.
    auto b = CornerControls::banner(true, classic, {hot(bottomRight), hot(topRight, showDesktop)}, false, true);
    ASSERT_TRUE(b.shown);
    // One critical conflict raises the whole banner: top right meets Show Desktop and bottom right
    // only the overview, yet title and detail are both the critical ones.
    EXPECT_EQ(b.severity, HotCornerConflictSeverity::critical);
    EXPECT_EQ(b.title, L10n::tr("general.edge_scroll.hot_corner.title_critical"));
    const std::string first = "Top-Right (Display Brightness) overlaps the desktop’s “Show Desktop”";
    const std::string second = "Bottom-Right (System Volume) overlaps the desktop’s “Overview”";
    // The hot corners were passed with bottom right first, but the body names top right first, so
    // the order comes from the corners and not from the input. Conflicts are joined by "; " and
    // the detail follows after one sentence end.
    EXPECT_EQ(b.body, first + "; " + second + ". " + L10n::tr("general.edge_scroll.hot_corner.detail_critical"));
    EXPECT_TRUE(b.autoAvoidEnabled);
    EXPECT_TRUE(b.autoAvoidToolTip.empty());
    // A pending corner write keeps the banner but not its button.
    EXPECT_FALSE(CornerControls::banner(true, classic, {hot(topRight)}, true, true).autoAvoidEnabled);

    // Two different ways to be stuck. In the first, hot corners occupy all four places. In the
    // second, the other three places have no hot corner but already hold volume, and moving
    // brightness there would overwrite a choice of the user.
    const struct {
        const char* name;
        CornerScrollPreferences start;
        std::vector<HotCornerBinding> hotCorners;
        std::string_view reasonKey;
    } stuck[] = {
        {"all four corners taken", classic, {hot(topLeft), hot(topRight), hot(bottomLeft), hot(bottomRight)}, "general.edge_scroll.hot_corner.all_occupied"},
        {"the free corners already scroll", corners(volume, brightness, volume, volume), {hot(topRight)}, "general.edge_scroll.hot_corner.no_free_corner"},
    };
    for (const auto& c : stuck) {
        const auto s = CornerControls::banner(true, c.start, c.hotCorners, false, true);
        ASSERT_TRUE(s.shown) << c.name;
        EXPECT_EQ(s.severity, HotCornerConflictSeverity::warning) << c.name;
        EXPECT_FALSE(s.autoAvoidEnabled) << c.name;
        EXPECT_EQ(s.autoAvoidToolTip, L10n::tr(c.reasonKey)) << c.name;
        // The reason appears twice, as the button's tooltip and as the last line of the body, so
        // it can be read without hovering over a disabled button.
        EXPECT_TRUE(s.body.ends_with("\n" + L10n::tr(c.reasonKey))) << c.name;
    }
    // Other languages end the first sentence with the ideographic full stop.
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    // The last argument is false here and true in the English calls, in step with the language set
    // above.
    const auto zh = CornerControls::banner(true, classic, {hot(topRight)}, false, false);
    EXPECT_NE(zh.body.find("。" + L10n::tr("general.edge_scroll.hot_corner.detail_warning")), std::string::npos) << zh.body;
    // Nothing to show: corner scrolling off, no corner set, or no conflict.
    EXPECT_FALSE(CornerControls::banner(false, classic, {hot(topRight)}, false, true).shown);
    EXPECT_FALSE(CornerControls::banner(true, CornerScrollPreferences{}, {hot(topRight)}, false, true).shown);
    EXPECT_FALSE(CornerControls::banner(true, classic, {hot(topLeft)}, false, true).shown);
}

// Corners show when scrolling is enabled and the scope is all or mouseAndScroll. Scope all shows
// the advanced part even when collapsed; mouseAndScroll shows it when expanded. The preset button
// is off while the classic preset is already in place, and clear is off when no corner is set. A
// pending write turns both off but leaves the corners visible.
TEST_F(MouseScrollLogicTest, TheCornerSectionFollowsScopeDisclosurePresetAndPendingWrites) {
    using S = GeneralPageScope;
    using H = CornerControls::Hint;
    const auto classic = CornerScrollPreferences::classicPreset();
    const auto volumeOnly = corners(volume, none, none, none);
    const struct {
        bool enabled;
        S scope;
        bool expanded;
        CornerScrollPreferences c;
        bool busy;
        bool showCorners, showAdvanced, presetEnabled, clearEnabled;
        // In the visible, idle rows the hint follows the corners: brightness when one of them dims
        // or brightens the display, empty when none is set, hidden when volume is the sole action.
        H hint;
    } cases[] = {
        {true, S::all, false, classic, false, true, true, false, true, H::brightness},
        {true, S::mouseAndScroll, false, classic, false, true, false, false, true, H::brightness},
        {true, S::mouseAndScroll, true, volumeOnly, false, true, true, true, true, H::hidden},
        {true, S::mouseAndScroll, true, CornerScrollPreferences{}, false, true, true, true, false, H::empty},
        {true, S::mouseAndScroll, false, volumeOnly, true, true, false, false, false, H::hidden},
        {false, S::mouseAndScroll, true, classic, false, false, false, false, false, H::hidden},
        {true, S::triggerAndFeedback, true, classic, false, false, false, false, false, H::hidden},
        {true, S::systemPreferences, false, classic, false, false, false, false, false, H::hidden},
    };
    for (const auto& c : cases) {
        const auto s = CornerControls::section(c.enabled, c.scope, c.expanded, c.c, c.busy);
        // Names the failing row by its inputs, since this table has no name column. The scope is
        // cast to int so that it can be streamed.
        const auto where = ::testing::Message() << "scope " << int(c.scope) << " enabled " << c.enabled << " busy " << c.busy;
        EXPECT_EQ(s.showCorners, c.showCorners) << where;
        EXPECT_EQ(s.showAdvanced, c.showAdvanced) << where;
        EXPECT_EQ(s.presetEnabled, c.presetEnabled) << where;
        EXPECT_EQ(s.clearEnabled, c.clearEnabled) << where;
        EXPECT_EQ(s.hint, c.hint) << where;
    }
    // The classic preset reads as applied whatever the zone size and direction.
    auto sized = classic;
    // Both fields are moved off the preset's values to show that matching looks at the four corner
    // actions alone.
    sized.cornerZoneSize = 60;
    sized.invertDirection = true;
    EXPECT_EQ(CornerControls::section(true, S::all, false, sized, false).presetTitleKey, "general.edge_scroll.preset_classic_applied");
    EXPECT_EQ(CornerControls::section(true, S::all, false, volumeOnly, false).presetTitleKey, "general.edge_scroll.preset_classic");

    // The name must match exactly, case included. Unknown and empty names give nullopt, so a
    // mistyped pop-up identifier yields no key to write to.
    EXPECT_EQ(CornerControls::keyForPopUp("bottomLeft"), "cornerScrollBottomLeft");
    EXPECT_EQ(CornerControls::keyForPopUp("BottomLeft"), std::nullopt);
    EXPECT_EQ(CornerControls::keyForPopUp(""), std::nullopt);
}

TEST_F(MouseScrollLogicTest, TheDesktopsOwnSettingsToolIsOpenedWhereThereIsOne) {
    const auto kde = CornerControls::hotCornerSettingsTools("KDE");
    ASSERT_FALSE(kde.empty());
    // Just the first entry is pinned, so the KDE list may hold further tools after it. The GNOME
    // list below is compared as a whole.
    EXPECT_EQ(kde.front(), (CornerControls::SettingsTool{"systemsettings", {"kcm_kwinscreenedges"}}));
    // The desktop name can be a colon-separated list, and one matching entry is enough. Entries
    // are compared whole, which is why "GNOMEish" in the loop below finds no tool.
    EXPECT_EQ(CornerControls::hotCornerSettingsTools("ubuntu:GNOME"),
              (std::vector<CornerControls::SettingsTool>{{"gnome-control-center", {"multitasking"}}}));
    // Elsewhere nothing is started: the page copies the steps instead.
    for (const char* other : {"XFCE", "", "GNOMEish", "X-Cinnamon"}) EXPECT_TRUE(CornerControls::hotCornerSettingsTools(other).empty()) << other;
}

// Follows a side button both ways: from a stored action to the preset shown, and from a pop-up
// choice to the change that is written. Which presets can be chosen depends on the installed
// platform, so the test runs the overview cases without and then with a desktop that supports it.
TEST_F(MouseScrollLogicTest, SideButtonPresetsReadAndWriteTheirActions) {
    auto back = *action(SideButtonPreset::back);
    auto backWithShift = back;
    // std::get throws if the preset's action is not a shortcut, so these two variants also rely on
    // back being one.
    std::get<ActionModel::Shortcut>(backWithShift.value).shortcut.modifiers = {KeyModifier::command, KeyModifier::shift};
    auto backOtherLabel = back;
    // Changes just the text shown for the key. The table expects it to read as back still, while
    // an added shift turns the same key into custom: key and modifiers decide, the label does not.
    std::get<ActionModel::Shortcut>(backOtherLabel.value).shortcut.keyDisplay = "Ctrl+[";
    // No stored action and a stored action of the kind none are different: the first reads as
    // passthrough, the second as custom.
    const struct {
        const char* name;
        std::optional<ActionModel> stored;
        SideButtonPreset shown;
    } reads[] = {
        {"no action", std::nullopt, SideButtonPreset::passthrough},
        {"command-[", back, SideButtonPreset::back},
        {"command-[ with another label", backOtherLabel, SideButtonPreset::back},
        {"command-shift-[", backWithShift, SideButtonPreset::custom},
        {"command-]", action(SideButtonPreset::forward), SideButtonPreset::forward},
        {"window switcher", ActionModel::system(SystemActionType::showWindowSwitcher), SideButtonPreset::windowSwitcher},
        {"show desktop", ActionModel::system(SystemActionType::showDesktop), SideButtonPreset::showDesktop},
        {"another system action", ActionModel::system(SystemActionType::lockScreen), SideButtonPreset::custom},
        {"the kind none", ActionModel::none(), SideButtonPreset::custom},
    };
    for (const auto& c : reads) {
        // presetIndex returns the position in the pop-up, not the preset itself, so it is mapped
        // back through allSideButtonPresets. This ties the index to the order of that array.
        SideButtonMappingConfig m;
        m.button4Action = c.stored;
        EXPECT_EQ(allSideButtonPresets[std::size_t(SideButtonControls::presetIndex(m, 4))], c.shown) << c.name;
    }

    // drawing lists the buttons that start a gesture; for tag 2 these are buttons 3 and 4.
    // button5Set is false in each row because no overview is available at this point.
    const struct {
        int tag;
        std::array<bool, 4> drawing; // buttons 2, 3, 4, 5
        bool button5Set;
    } quick[] = {{0, {false, false, false, false}, false},
                 // A bare desktop has no overview: the thumb button of the mouse preset draws and
                 // passes its clicks through, bound to nothing it cannot run.
                 {1, {false, false, false, true}, false},
                 {2, {false, true, true, false}, false}};
    for (const auto& c : quick) {
        const auto m = SideButtonControls::quickPresetMapping(c.tag);
        ASSERT_TRUE(m) << c.tag;
        EXPECT_EQ((std::array<bool, 4>{m->useButton2ForGesture, m->useButton3ForGesture, m->useButton4ForGesture, m->useButton5ForGesture}), c.drawing)
            << c.tag;
        EXPECT_EQ(m->button5Action.has_value(), c.button5Set) << c.tag;
        // Buttons 2 to 4 get the same actions under all three tags; the tags differ in which
        // buttons draw.
        EXPECT_EQ(m->preset(2), SideButtonPreset::windowSwitcher);
        EXPECT_EQ(m->preset(3), SideButtonPreset::back);
        EXPECT_EQ(m->preset(4), SideButtonPreset::forward);
    }
    // Tags run from 0 to 2. The values just outside, -1 and 3, give an empty result instead of the
    // nearest preset.
    EXPECT_FALSE(SideButtonControls::quickPresetMapping(-1));
    EXPECT_FALSE(SideButtonControls::quickPresetMapping(3));
    // Position 4 is missionControl. The same call succeeds further down once the overview is
    // supported.
    EXPECT_FALSE(SideButtonControls::presetChange("button5", 4, std::nullopt)) << "the overview cannot be chosen where it does not run";
    EXPECT_EQ(SideButtonControls::unavailableReason(SideButtonPreset::missionControl), L10n::tr("action.unavailable.overview"));
    EXPECT_EQ(SideButtonControls::unavailableReason(SideButtonPreset::showDesktop), std::nullopt);
    {
        // Support is set before install(), and the mapping is asked for afterwards, because
        // quickPresetMapping looks at the platform at the time of the call. Tag 1 gave button 5 no
        // action above and gives it missionControl here.
        auto desktop = platform::VirtualDesktop::create();
        desktop->virtualSystemControl()->setSupported(platform::SystemControl::Command::showOverview, true);
        desktop->install();
        const auto mx = SideButtonControls::quickPresetMapping(1);
        EXPECT_EQ(mx->preset(5), SideButtonPreset::missionControl) << "where the desktop has one, the preset binds its overview";
        EXPECT_TRUE(SideButtonControls::presetChange("button5", 4, std::nullopt));
        EXPECT_EQ(SideButtonControls::unavailableReason(SideButtonPreset::missionControl), std::nullopt);
        // Takes the virtual desktop out again before the local that holds it goes out of scope, so
        // later code does not run against it.
        platform::install({});
    }

    // A pop-up choice is a compare-and-set of that button's action; Custom… and strangers write nothing.
    const auto change = SideButtonControls::presetChange("button3", 2, back);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->id, "sideButton3Action");
    // Position 2 is forward. The value is wrapped as an optional ActionModel because the setting
    // itself may be empty; a bare ActionModel would be a different type.
    EXPECT_EQ(change->value, SettingValue(std::optional<ActionModel>(action(SideButtonPreset::forward))));
    ASSERT_TRUE(change->expected);
    // The expected value is the action the caller saw, here back, so the write can be refused if
    // the button was changed in the meantime.
    EXPECT_EQ(*change->expected, SettingValue(std::optional<ActionModel>(back)));
    const auto passthrough = SideButtonControls::presetChange("button2", 0, back);
    ASSERT_TRUE(passthrough);
    // Passthrough is written as an empty optional. Writing ActionModel::none() instead would read
    // back as custom, as the table above shows.
    EXPECT_EQ(passthrough->value, SettingValue(std::optional<ActionModel>()));
    EXPECT_FALSE(SideButtonControls::presetChange("button3", 6, back)) << "Custom… opens the editor instead";
    // Two kinds of bad input: a button the settings do not have, and position 7, one past Custom…
    // at 6. Both give no change.
    EXPECT_FALSE(SideButtonControls::presetChange("button6", 1, std::nullopt));
    EXPECT_FALSE(SideButtonControls::presetChange("button3", 7, std::nullopt));
    const auto gesture = SideButtonControls::gestureChange("button5", true);
    ASSERT_TRUE(gesture);
    EXPECT_EQ(gesture->id, "sideButton5Gesture");
    EXPECT_FALSE(SideButtonControls::gestureChange("button1", true));

    // Button 2 has a name of its own, while 7 falls back to the generic text with its number
    // filled in.
    EXPECT_EQ(SideButtonControls::detectedStatus(2), "Detected: Middle Button (Wheel Click) (Button 2) — highlighted below");
    EXPECT_EQ(SideButtonControls::detectedStatus(7), "Detected: Extra Mouse Button (#7) (Button 7) — highlighted below");
}

// Detectors register by id in a shared registry, and the event tap asks it through a hook. The
// test starts and ends with no detector active, because anything left armed would carry over to
// later users of the same registry.
TEST_F(MouseScrollLogicTest, TheTapLetsOtherButtonsThroughUntilTheLastArmedDetectorStops) {
    auto& registry = SideButtonDetectBypassRegistry::shared();
    SideButtonDetectBypassRegistry::installTapHook();
    // Fetches the hook on each call, the way a reader of the tap manager would, and treats a
    // missing hook as no bypass.
    const auto tapBypasses = [] {
        const auto hook = EventTapManager::shared().shouldBypassOtherMouseHandling();
        return hook && hook();
    };
    EXPECT_FALSE(tapBypasses());
    registry.setActive(11, true);
    registry.setActive(12, true);
    EXPECT_TRUE(tapBypasses());
    registry.setActive(11, false);
    EXPECT_TRUE(tapBypasses()) << "a set of detectors, not a flag";
    registry.setActive(12, false);
    // Stopping the same detector twice must change nothing. With a plain counter the second call
    // would take it below zero; removing an absent id from a set has no effect.
    registry.setActive(12, false);
    EXPECT_FALSE(tapBypasses());

    // Read from another thread while the main thread arms and disarms: never torn, never blocked long.
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    // The thread captures stop and reads by reference, so it must be joined before they go out of
    // scope.
    std::thread reader([&] {
        while (!stop) {
            (void)registry.hasActiveDetector();
            ++reads;
        }
    });
    // Runs at least 2000 rounds, then goes on until the reader has managed 100 reads, so the two
    // threads really overlap on a slow machine. The cap of 50 million ends the loop even if the
    // reader is never scheduled. Even rounds arm detector 99 and odd ones disarm it.
    for (int i = 0; i < 2000 || (reads < 100 && i < 50'000'000); ++i) registry.setActive(99, i % 2 == 0);
    // The loop can end after an even round, which leaves 99 armed, so it is disarmed here before
    // the final check.
    registry.setActive(99, false);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_FALSE(registry.hasActiveDetector());
}

// The model takes wheel deltas and times from its caller and returns what to schedule next, so the
// motion is tested with made-up times and no timer.
TEST_F(MouseScrollLogicTest, ScrollFeelSteppedJumpsAndSmoothEases) {
    const struct {
        double delta, intensity;
    } intensities[] = {{0, 0.28}, {-5, 0.28}, {8.4, 0.28}, {15, 0.5}, {28, 28.0 / 30}, {30, 1}, {-90, 1}};
    // Intensity is the size of the delta over 30, kept between 0.28 and 1. So 15 gives 0.5, 8.4
    // lands exactly on the floor, 5 / 30 is lifted to it, and 90 / 30 is cut to 1. The sign plays
    // no part.
    for (const auto& c : intensities) EXPECT_DOUBLE_EQ(ScrollFeelModel::intensity(c.delta), c.intensity) << c.delta;
    // The phase repeats every 56 points and is never negative: -10 + 56 = 46, and 130 - 2 * 56 =
    // 18. A plain remainder would leave the first at -10.
    EXPECT_DOUBLE_EQ(ScrollFeelModel::phase(-10), 46);
    EXPECT_DOUBLE_EQ(ScrollFeelModel::phase(130), 18);

    // Stepped: 22 points a step, a two-sample square pulse, one frame counting as 15 a second.
    ScrollFeelModel stepped;
    stepped.smooth = false;
    EXPECT_EQ(stepped.handleWheelDelta(28, 1.0), ScrollFeelModel::Next::scheduleIdleReset);
    EXPECT_DOUBLE_EQ(stepped.currentOffset, 22);
    const auto& s = stepped.samples();
    ASSERT_EQ(s.size(), ScrollFeelModel::sampleCount);
    // One step adds three samples, the intensity twice and a closing 0; the first 0 in this list
    // was there before.
    EXPECT_EQ((std::vector<double>(s.end() - 4, s.end())), (std::vector<double>{0, 28.0 / 30, 28.0 / 30, 0}));
    // The pulse track marks just the first sample of the step, so a step counts once though its
    // square covers two samples.
    EXPECT_EQ((std::vector<double>(stepped.pulses().end() - 4, stepped.pulses().end())), (std::vector<double>{0, 28.0 / 30, 0, 0}));
    EXPECT_EQ(stepped.measuredFPS, 15);
    stepped.handleWheelDelta(-5, 1.1);
    // A delta of -5 goes back the full 22 points: in stepped mode the sign sets the direction and
    // the size affects only the intensity.
    EXPECT_DOUBLE_EQ(stepped.currentOffset, 0);
    // Third from the end is the start of the newest pulse, after its two equal samples and the
    // closing 0 were added.
    EXPECT_DOUBLE_EQ(stepped.samples()[ScrollFeelModel::sampleCount - 3], 0.28);
    EXPECT_EQ(stepped.measuredFPS, 10) << "two steps 0.1 s apart";

    // Smooth: the target takes every delta, one animation runs, each frame covers 16 % of the way.
    ScrollFeelModel smooth;
    EXPECT_EQ(smooth.handleWheelDelta(28, 0), ScrollFeelModel::Next::startAnimation);
    EXPECT_DOUBLE_EQ(smooth.samples().back(), 0.56);
    // The second delta arrives while the animation runs, so the caller is told to start nothing.
    // It still counts: the target becomes 28 + 2 = 30.
    EXPECT_EQ(smooth.handleWheelDelta(2, 0), ScrollFeelModel::Next::nothing) << "one animation only";
    EXPECT_DOUBLE_EQ(smooth.samples().back(), 0.22);
    EXPECT_DOUBLE_EQ(smooth.targetOffset, 30);
    double t = 0;
    ASSERT_TRUE(smooth.tick(t += 1.0 / 120));
    // First frame: 16 % of 30 is 4.8. Each later frame takes 16 % of what is left, so the steps
    // shrink.
    EXPECT_DOUBLE_EQ(smooth.currentOffset, 30 * 0.16);
    int frames = 1;
    while (smooth.tick(t += 1.0 / 120)) ++frames;
    // After n frames 30 * 0.84^n is left, about 0.9 after 20 and 0.001 after 60. The bounds leave
    // room for the exact cut-off while still catching an animation that stops early or hardly
    // ends.
    EXPECT_GT(frames, 20);
    EXPECT_LT(frames, 60);
    // Shrinking steps alone would stop short of the target, so the last tick must set the offset
    // to it exactly. That tick also adds a 0 sample, clears animating and returns false.
    EXPECT_DOUBLE_EQ(smooth.currentOffset, 30);
    EXPECT_DOUBLE_EQ(smooth.samples().back(), 0);
    EXPECT_FALSE(smooth.animating);
    EXPECT_NEAR(smooth.measuredFPS, 120, 1);
    // Without this call the readout would keep the last rate after the motion has ended.
    smooth.idleReset();
    EXPECT_EQ(smooth.measuredFPS, 0);

    // The preview's own mode control clears the curve and readout but leaves the document.
    smooth.handleWheelDelta(10, t);
    smooth.resetMeasurements();
    // The target stood at 30 and the delta of 10 makes it 40; the reset leaves that alone.
    EXPECT_DOUBLE_EQ(smooth.targetOffset, 40);
    EXPECT_TRUE(std::ranges::all_of(smooth.samples(), [](double v) { return v == 0; }));
    // The samples are set to zero, not removed: the curve keeps its fixed length, so code that
    // indexes from sampleCount still works after a reset.
    EXPECT_EQ(smooth.samples().size(), ScrollFeelModel::sampleCount);
}

} // namespace
} // namespace morvane::app
