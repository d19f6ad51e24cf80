/*
 * Checks how scroll actions assigned to screen corners are compared with the Dock's hot corners,
 * and how they are moved out of the way. The live tests write Dock preferences into a virtual
 * desktop and read them back through the detector, covering parsing, modifiers and skipped reads.
 * The model tests need no desktop: they hand bindings straight to the static functions and check
 * conflicts, rearrangements and the preset. Small helpers at the top build actions, bindings and
 * corner settings from raw numbers.
 */
#include "MorvaneCore/EventTap/HotCornerConflictDetector.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPreferenceDomains.hpp"

#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace morvane {
namespace {

using enum ScreenCorner;
using platform::PreferenceValue;
using Case = HotCornerAction::Case;
using Detector = HotCornerConflictDetector;

// Dereferences the optional unchecked, so the raw value must be one that fromRawValue accepts; 0
// and 1 give an empty result and must not be passed.
HotCornerAction act(std::int64_t raw) { return *HotCornerAction::fromRawValue(raw); }
// A modifier of 0 means the hot corner fires with no key held, the only kind that counts as a
// conflict in these tests.
HotCornerBinding bound(ScreenCorner corner, std::int64_t raw, std::int64_t modifier = 0) { return {corner, act(raw), modifier}; }

// Arguments run top-left, top-right, bottom-left, bottom-right; all four have the same type, so
// the compiler won't notice a swap.
CornerScrollPreferences scroll(EdgeScrollAction tl, EdgeScrollAction tr, EdgeScrollAction bl, EdgeScrollAction br) {
    CornerScrollPreferences p;
    p.topLeft = tl, p.topRight = tr, p.bottomLeft = bl, p.bottomRight = br;
    p.cornerZoneSize = 40;
    p.invertDirection = true;
    return p;
}

constexpr auto none = EdgeScrollAction::none;
constexpr auto volume = EdgeScrollAction::volume;
constexpr auto brightness = EdgeScrollAction::brightness;

// The desktop is created with the fixture object, so each test starts with its own preference
// store.
class HotCornerLiveTest : public testing::VirtualTimeTest {
protected:
    // The base fixture is set up first and the desktop installed on top of it; TearDown undoes the
    // two in reverse order.
    void SetUp() override {
        VirtualTimeTest::SetUp();
        desktop->install();
    }
    void TearDown() override {
        platform::install({});
        VirtualTimeTest::TearDown();
    }
    // Writes straight into the virtual Dock domain, replacing whatever an earlier call stored
    // under the same key.
    void store(const std::string& key, PreferenceValue value) {
        desktop->virtualPreferenceDomains()->setValue("com.apple.dock", key, std::move(value));
    }
    int synchronizations() const { return desktop->virtualPreferenceDomains()->synchronizeCount("com.apple.dock"); }
    std::shared_ptr<platform::VirtualDesktop> desktop = platform::VirtualDesktop::create();
};

TEST_F(HotCornerLiveTest, ConflictsWithTheDocksModifierFreeCorners) {
    store("wvous-tl-corner", PreferenceValue::integer(2));
    store("wvous-tl-modifier", PreferenceValue::integer(0));
    store("wvous-br-corner", PreferenceValue::integer(4));
    store("wvous-br-modifier", PreferenceValue::integer(0));
    const auto live = Detector::live();
    const auto prefs = scroll(volume, none, none, brightness);
    // The comparison includes order: top-left comes before bottom-right, which is why index 1
    // below is the bottom-right conflict. The other two corners have no scroll action and so yield
    // nothing.
    EXPECT_EQ(live.detectConflicts(true, prefs),
              (std::vector{HotCornerConflict::make(topLeft, volume, act(2)),
                           HotCornerConflict::make(bottomRight, brightness, act(4))}));
    EXPECT_EQ(live.detectConflicts(true, prefs)[1].severity, HotCornerConflictSeverity::critical);

    // The same detector object is asked again after this change, so it has to read the preferences
    // on each call and not keep the first answer. Any non-zero modifier takes the corner out of
    // the conflicts.
    store("wvous-br-modifier", PreferenceValue::integer(1 << 20));
    EXPECT_EQ(live.detectConflicts(true, prefs), (std::vector{HotCornerConflict::make(topLeft, volume, act(2))}));

    // Nothing to collide with: the Dock is not even read.
    const int before = synchronizations();
    EXPECT_TRUE(live.detectConflicts(false, prefs).empty());
    EXPECT_TRUE(live.detectConflicts(true, scroll(none, none, none, none)).empty());
    EXPECT_EQ(synchronizations(), before);
}

TEST_F(HotCornerLiveTest, ReadsStoredValuesOfEveryKind) {
    // An empty optional means the stored value can't be read as a whole number.
    struct Row {
        PreferenceValue stored;
        std::optional<std::int64_t> read;
    };
    // Text may have surrounding whitespace and a single sign, but nothing after the digits. Twenty
    // nines exceed the 64-bit maximum of about 9.2e18 and are rejected, not clamped. A real counts
    // only if it is whole, so 5.0 reads as 5 while 5.5 is refused, and true is not taken as 1.
    const Row rows[] = {
        {PreferenceValue::integer(4), 4},       {PreferenceValue::string("4"), 4},
        {PreferenceValue::string("  4\n"), 4},  {PreferenceValue::string("+4"), 4},
        {PreferenceValue::string("-3"), -3},    {PreferenceValue::string("4a"), std::nullopt},
        {PreferenceValue::string("+"), std::nullopt}, {PreferenceValue::string("+-4"), std::nullopt},
        {PreferenceValue::string(""), std::nullopt},  {PreferenceValue::string("99999999999999999999"), std::nullopt},
        {PreferenceValue::real(5.0), 5},        {PreferenceValue::real(5.5), std::nullopt},
        {PreferenceValue::boolean(true), std::nullopt},
    };
    for (const auto& row : rows) {
        store("wvous-bl-corner", row.stored);
        const auto live = Detector::live();
        live.synchronizePreferences();
        EXPECT_EQ(live.readPreference("wvous-bl-corner"), row.read)
            << (row.stored.asString() ? *row.stored.asString() : "(not text)");
    }
    // 0 and 1 are no active corner; 7 is an unnamed action.
    store("wvous-tl-corner", PreferenceValue::integer(1));
    store("wvous-tr-corner", PreferenceValue::integer(0));
    store("wvous-bl-corner", PreferenceValue::integer(7));
    // An unreadable modifier counts as 0, so the corner stays active and modifier-free instead of
    // being dropped.
    store("wvous-bl-modifier", PreferenceValue::string("junk"));
    const auto bindings = Detector::live().readActiveHotCorners();
    // Stops the test here if the size is wrong, because the lines below index the first element.
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0], bound(bottomLeft, 7, 0));
    EXPECT_EQ(bindings[0].action.kind(), Case::other);
    EXPECT_EQ(bindings[0].action.severity(), HotCornerConflictSeverity::warning);
    EXPECT_EQ(bindings[0].action.displayName(), L10n::tr("general.edge_scroll.hot_corner.action.other"));
    EXPECT_TRUE(Detector::none().readActiveHotCorners().empty());
}

TEST(HotCornerModelTest, ActionsCornersAndSeverities) {
    EXPECT_FALSE(HotCornerAction::fromRawValue(1));
    EXPECT_FALSE(HotCornerAction::fromRawValue(0));
    EXPECT_EQ(act(14).kind(), Case::quickNote);
    EXPECT_EQ(act(14), HotCornerAction::named(Case::quickNote));
    for (std::int64_t raw : {2, 3, 4, 5, 6, 10, 11, 12, 13, 14}) EXPECT_NE(act(raw).kind(), Case::other) << raw;
    for (std::int64_t raw : {7, 8, 9, 15, 99}) EXPECT_EQ(act(raw).kind(), Case::other) << raw;
    // Unnamed actions share one kind but keep their raw number, so 7 and 8 still compare unequal.
    EXPECT_NE(act(7), act(8));
    EXPECT_EQ(act(4).severity(), HotCornerConflictSeverity::critical);
    EXPECT_EQ(hotCornerConflictSeverity(2), HotCornerConflictSeverity::critical);
    EXPECT_FALSE(hotCornerConflictSeverity(3));
    // An explicit severity overrides the one derived from the action, which for 4 would be
    // critical.
    EXPECT_EQ(HotCornerConflict::make(topLeft, volume, act(4), HotCornerConflictSeverity::warning).severity,
              HotCornerConflictSeverity::warning);

    EXPECT_EQ(screenCornerFromRawValue("bottomRight"), bottomRight);
    EXPECT_FALSE(screenCornerFromRawValue("BottomRight"));
    EXPECT_EQ(dockModifierPreferenceKey(topRight), "wvous-tr-modifier");
    EXPECT_EQ(edgeRegion(bottomLeft), EdgeScrollManager::ScreenEdgeRegion::bottomLeftCorner);

    auto prefs = scroll(none, brightness, none, none);
    setAction(prefs, volume, bottomLeft);
    // Compares the whole struct, so a setAction that touched another corner or setting would fail
    // too.
    EXPECT_EQ(prefs, [] { auto p = scroll(none, brightness, volume, none); return p; }());
    EXPECT_EQ(action(prefs, topRight), brightness);
}

TEST(HotCornerModelTest, RearrangementMovesTheSeverestConflictFirst) {
    const auto existing = scroll(volume, none, none, brightness);
    const std::vector<HotCornerBinding> two{bound(topLeft, 2), bound(bottomRight, 4)};
    // Both occupied corners are vacated: brightness goes from bottom-right to bottom-left, and
    // volume from top-left to top-right.
    EXPECT_EQ(Detector::recommendedNonConflictingCorners(existing, two), scroll(none, volume, brightness, none));

    // A third hot corner at bottom-left: bottom-right moves to its second choice, top-left is stuck.
    const std::vector<HotCornerBinding> three{bound(topLeft, 2), bound(bottomRight, 4), bound(bottomLeft, 5)};
    // Only top-right is free. The critical conflict, action 4 at bottom-right, is served first, so
    // brightness gets it and volume stays where it collides. A partial improvement is still
    // returned.
    EXPECT_EQ(Detector::recommendedNonConflictingCorners(existing, three), scroll(volume, brightness, none, none));

    const std::vector<HotCornerBinding> four{bound(topLeft, 2), bound(topRight, 3), bound(bottomLeft, 5), bound(bottomRight, 4)};
    EXPECT_TRUE(Detector::availableSafeCorners(existing, four).empty());
    EXPECT_TRUE(Detector::allCornersOccupiedBySystemHotCorners(four));
    EXPECT_FALSE(Detector::allCornersOccupiedBySystemHotCorners(three));
    // With no free corner nothing can move, and the result is empty instead of an unchanged copy.
    EXPECT_FALSE(Detector::recommendedNonConflictingCorners(existing, four));

    // No conflict, or only hot corners that need a modifier: nothing to recommend.
    EXPECT_FALSE(Detector::recommendedNonConflictingCorners(existing, {bound(topRight, 2)}));
    // The same binding with modifier 0 does collide with volume in the cases above.
    EXPECT_FALSE(Detector::recommendedNonConflictingCorners(existing, {bound(topLeft, 2, 1 << 18)}));
    // The later binding of one corner wins.
    EXPECT_EQ(Detector::detectConflicts(true, existing, {bound(topLeft, 2), bound(topLeft, 4)}),
              (std::vector{HotCornerConflict::make(topLeft, volume, act(4))}));
}

TEST(HotCornerModelTest, SafePreset) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double zone;
        double expected;
    };
    // Finite zone sizes are held to 16 through 64, so 10 becomes 16 and 100 becomes 64. Infinity
    // falls back to 28 and not to the upper limit.
    for (const Row row : {Row{10, 16}, Row{100, 64}, Row{inf, 28}, Row{40, 40}}) {
        // The base's four volume corners don't survive into the preset; its zone size, once
        // limited, and its inverted direction do.
        CornerScrollPreferences base = scroll(volume, volume, volume, volume);
        base.cornerZoneSize = row.zone;
        const auto preset = Detector::safePreset({}, base);
        ASSERT_TRUE(preset);
        EXPECT_TRUE(preset->isClassicPreset());
        EXPECT_EQ(preset->cornerZoneSize, row.expected);
        EXPECT_TRUE(preset->invertDirection);
    }
    const CornerScrollPreferences base;
    // Brightness top-right collides; it moves to top-left.
    const auto moved = Detector::safePreset({bound(topRight, 2)}, base);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->topLeft, brightness);
    EXPECT_EQ(moved->bottomRight, volume);
    EXPECT_EQ(moved->topRight, none);
    // Only bottom-left remains for two actions. Unlike the rearrangement above, the preset is all
    // or nothing, so the result is empty.
    EXPECT_FALSE(Detector::safePreset({bound(topRight, 2), bound(bottomRight, 2), bound(topLeft, 2)}, base));
}

} // namespace
} // namespace morvane
