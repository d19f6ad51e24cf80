/*
 * Checks the functions behind the general settings page: rounding, labels, presets, keyed
 * configuration changes, login messages, policy summaries and backup times. A change is built from
 * a key and a value, then applied to a configuration. Applying it returns an optional error, so a
 * false result means success, and `matches` tells whether a configuration already holds the wanted
 * state. Tests that compare text in a chosen language set it on a shared manager and must set it
 * back to the system language, or later tests would inherit it.
 */
#include "MorvaneApp/AppState/General/GeneralPageLogic.hpp"
#include "MorvaneApp/AppState/SettingsServices/BackupCardController.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morvane::app {
namespace {

using namespace GeneralPageLogic;

TEST(GeneralPageLogic, SlidersStoreTheirRoundedValues) {
    const struct {
        // A function pointer in each row lets one table cover three roundings. Pointer speed goes
        // to steps of 0.05 (1.076 is nearest to 1.1), scroll speed to steps of 0.1 with halves
        // going up (1.25 gives 1.3), and the corner zone to steps of 4 within 16 to 64. So 37.9 is
        // 9.475 steps and gives 36, 38 is 9.5 steps and gives 40, and 70 is cut to 64.
        double (*store)(double);
        double slider, stored;
    } cases[] = {
        {storedPointerSpeed, 1.024, 1.0}, {storedPointerSpeed, 1.03, 1.05}, {storedPointerSpeed, 1.076, 1.1}, {storedPointerSpeed, 1.234, 1.25},
        {storedScrollSpeed, 1.25, 1.3},   {storedScrollSpeed, 1.26, 1.3},   {storedScrollSpeed, 0.54, 0.5},
        {storedCornerZoneSize, 37.9, 36}, {storedCornerZoneSize, 38, 40},   {storedCornerZoneSize, 14, 16}, {storedCornerZoneSize, 70, 64},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.store(c.slider), c.stored) << c.slider;
    // Halves move away from zero on both sides. Adding a half and taking the floor would turn -2.5
    // into -2 instead.
    EXPECT_EQ(roundHalfAway(2.5), 3);
    EXPECT_EQ(roundHalfAway(-2.5), -3);
    // Values beyond the range are pulled to 64 or 16. NaN needs its own default, 28, because every
    // ordering comparison with it is false and limits alone would not catch it.
    EXPECT_EQ(displayedCornerZoneSize(100), 64);
    EXPECT_EQ(displayedCornerZoneSize(10), 16);
    EXPECT_EQ(displayedCornerZoneSize(std::nan("")), 28);
}

TEST(GeneralPageLogic, ValueLabelsUseTheRawSliderValue) {
    // Distances are cut, so 23.7 shows 23, while the corner zone label below rounds 37.9 to 38.
    EXPECT_EQ(formatDistance(23.7), "23 px");
    EXPECT_EQ(formatDistance(18.9), "18 px");
    EXPECT_EQ(formatTrailWidth(2), "2.0 px");
    EXPECT_EQ(formatTrailWidth(4.5), "4.5 px");
    // The label follows the slider, not the stored value: 1.024 shows as 1.02x although it would
    // be stored as 1.0.
    EXPECT_EQ(formatPointerSpeed(1.024), "1.02x");
    EXPECT_EQ(formatPointerSpeed(1.5), "1.50x");
    EXPECT_EQ(formatScrollSpeed(1.0), "1.0x");
    EXPECT_EQ(formatCornerZone(37.9), "38 px");
}

TEST(GeneralPageLogic, PresetBoundaries) {
    // Both limits belong to the outer presets: 21 is still the first and 34 already the last, with
    // the middle one strictly between them.
    const std::pair<double, int> feel[] = {{18, 0}, {21, 0}, {21.01, 1}, {33.99, 1}, {34, 2}, {60, 2}};
    for (auto [distance, index] : feel) EXPECT_EQ(feelPresetIndex(distance), index) << distance;
    // Here the limits belong to the middle preset instead, which holds 3.5 and 6 themselves.
    const std::pair<double, int> trail[] = {{3.49, 0}, {3.5, 1}, {6, 1}, {6.01, 2}};
    for (auto [width, index] : trail) EXPECT_EQ(trailPresetIndex(width), index) << width;
    EXPECT_EQ(distanceForFeelPreset(0), 18);
    EXPECT_EQ(distanceForFeelPreset(2), 42);
    // An index outside the presets, above or below, falls back to a distance of 25, which lies
    // within the middle preset's range. Trail widths fall back in the same way, to 4.5.
    EXPECT_EQ(distanceForFeelPreset(5), 25);
    EXPECT_EQ(distanceForFeelPreset(-1), 25);
    EXPECT_EQ(widthForTrailPreset(0), 2.5);
    EXPECT_EQ(widthForTrailPreset(2), 7.5);
    EXPECT_EQ(widthForTrailPreset(3), 4.5);
    EXPECT_EQ(feelPresetDescriptionKey(21), "general.feel.desc_sensitive");
    EXPECT_EQ(feelPresetDescriptionKey(34), "general.feel.desc_steady");
    // The result is an optional index, so a match at position 0 stays distinct from the unknown
    // colour below, which gives no value.
    EXPECT_EQ(colorPresetIndex("#0a84ff"), 0u) << "compared upper-cased";
    EXPECT_EQ(colorPresetIndex("#FF453A"), 5u);
    EXPECT_FALSE(colorPresetIndex("#123456"));
}

TEST(GeneralPageLogic, ChangesCarryTheirKeyFieldAndPrivacy) {
    const struct {
        std::string_view key;
        // Only the journal and shortcut learning switches name a privacy field. The others must
        // leave it empty, as the check for each row confirms.
        std::optional<RuntimePrivacy::Field> privacy;
    } bools[] = {{"showGestureTrail", std::nullopt},
                 {"enableBehaviorJournal", RuntimePrivacy::Field::journal},
                 {"enableKeyboardShortcutLearning", RuntimePrivacy::Field::shortcutLearning},
                 {"enableWebCanvasSmartBypass", std::nullopt}};
    for (const auto& c : bools) {
        auto change = boolChange(c.key, false);
        ASSERT_TRUE(change) << c.key;
        EXPECT_EQ(change->id, c.key);
        EXPECT_EQ(change->privacyField, c.privacy) << c.key;
        EXPECT_FALSE(change->expected) << "the page never expects a stored value";
    }
    AppConfig config;
    auto width = doubleChange("trailWidth", 7);
    ASSERT_TRUE(width);
    EXPECT_FALSE(width->apply(config, false));
    EXPECT_EQ(config.general.trailWidth, 7);
    auto zone = doubleChange("cornerScrollZoneSize", 40);
    ASSERT_TRUE(zone);
    // This key differs from its field: the value lands in `cornerZoneSize` inside the nested
    // `cornerScroll` settings.
    EXPECT_FALSE(zone->apply(config, false));
    EXPECT_EQ(config.general.cornerScroll.cornerZoneSize, 40);
    EXPECT_FALSE(boolChange("trailWidth", true)) << "a key of another type builds nothing";
    EXPECT_FALSE(doubleChange("launchAtLogin", 1)) << "launch at login is no configuration field";
    auto trigger = valueChange("triggerButton", TriggerButtonType::middleMouse);
    ASSERT_TRUE(trigger);
    EXPECT_FALSE(trigger->apply(config, false));
    EXPECT_EQ(config.general.triggerButton, TriggerButtonType::middleMouse);
}

TEST(GeneralPageLogic, EverySwitchAndSliderKeyWritesTheFieldOfItsName) {
    using G = GeneralSettings;
    const struct {
        std::string_view key;
        // A pointer to member names the field that the key must write, so a key wired to a
        // neighbouring switch fails here.
        bool G::*field;
        std::optional<RuntimePrivacy::Field> privacy;
    } switches[] = {
        {"showGestureTrail", &G::showGestureTrail, std::nullopt},
        {"enablePassiveClickCoach", &G::enablePassiveClickCoach, std::nullopt},
        {"showClickCoachHints", &G::showClickCoachHints, std::nullopt},
        {"showActionHUD", &G::showActionHUD, std::nullopt},
        {"hudInstantDismiss", &G::hudInstantDismiss, std::nullopt},
        {"holdRightClickForImmediateMenu", &G::holdRightClickForImmediateMenu, std::nullopt},
        {"soundFeedback", &G::soundFeedback, std::nullopt},
        {"enableTrackpadGestures", &G::enableTrackpadGestures, std::nullopt},
        {"enableGlobalEmergencyShortcuts", &G::enableGlobalEmergencyShortcuts, std::nullopt},
        {"enableBehaviorJournal", &G::enableBehaviorJournal, RuntimePrivacy::Field::journal},
        {"enableKeyboardShortcutLearning", &G::enableKeyboardShortcutLearning, RuntimePrivacy::Field::shortcutLearning},
        {"enableBuiltInGameAndCADProtection", &G::enableBuiltInGameAndCADProtection, std::nullopt},
        {"enableWebCanvasSmartBypass", &G::enableWebCanvasSmartBypass, std::nullopt},
        {"invertMouseScrollDirection", &G::invertMouseScrollDirection, std::nullopt},
        {"enableSmoothMouseScrolling", &G::enableSmoothMouseScrolling, std::nullopt},
        {"enableEdgeScrollControl", &G::enableEdgeScrollControl, std::nullopt},
    };
    for (const auto& c : switches) {
        for (bool value : {true, false}) {
            AppConfig config;
            // The field starts at the opposite value, so the change has to write it. Trying both
            // values also keeps a default from hiding a key that does nothing.
            config.general.*c.field = !value;
            auto change = boolChange(c.key, value);
            ASSERT_TRUE(change) << c.key;
            EXPECT_EQ(change->privacyField, c.privacy) << c.key;
            // Stops the test at a failed apply, because the checks after it read what it should
            // have written.
            ASSERT_FALSE(change->apply(config, false)) << c.key;
            EXPECT_EQ(config.general.*c.field, value) << c.key;
            EXPECT_TRUE(change->matches(config)) << c.key;
        }
    }
    // The sliders store their rounded value in the field of their key.
    const struct {
        std::string_view key;
        double slider, stored;
        // A reader function is used instead of a pointer to member because the corner zone size
        // sits one level deeper. Lambdas without captures convert to this plain pointer.
        double (*read)(const AppConfig&);
    } sliders[] = {
        {"externalMousePointerSpeed", storedPointerSpeed(1.337), 1.35, [](const AppConfig& c) { return c.general.externalMousePointerSpeed; }},
        {"smoothScrollSpeed", storedScrollSpeed(1.25), 1.3, [](const AppConfig& c) { return c.general.smoothScrollSpeed; }},
        {"cornerScrollZoneSize", storedCornerZoneSize(39), 40, [](const AppConfig& c) { return c.general.cornerScroll.cornerZoneSize; }},
        {"cornerScrollZoneSize", storedCornerZoneSize(3), 16, [](const AppConfig& c) { return c.general.cornerScroll.cornerZoneSize; }},
        {"minStrokeDistance", 23, 23, [](const AppConfig& c) { return c.general.minStrokeDistance; }},
        {"trailWidth", 4.5, 4.5, [](const AppConfig& c) { return c.general.trailWidth; }},
    };
    for (const auto& c : sliders) {
        AppConfig config;
        // The table has already rounded the slider value, so this checks the rounding alone: 1.337
        // is 26.74 steps of 0.05, which becomes 27 steps or 1.35. The tolerance is there because
        // such steps have no exact binary form.
        EXPECT_NEAR(c.slider, c.stored, 1e-9) << c.key;
        // The change receives the rounded value, and the read below confirms that it reaches the
        // configuration as given. Stroke distance and trail width pass through without rounding.
        auto change = doubleChange(c.key, c.slider);
        ASSERT_TRUE(change) << c.key;
        EXPECT_FALSE(change->privacyField) << c.key;
        ASSERT_FALSE(change->apply(config, false)) << c.key;
        EXPECT_NEAR(c.read(config), c.stored, 1e-9) << c.key;
    }
}

TEST(GeneralPageLogic, LaunchAtLoginMessages) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    GeneralSettingsEffects effects;
    LoginItemState state = LoginItemState::disabled;
    std::optional<std::string> failure;
    // Both effects read the locals by reference, so each step below can alter the reported state
    // or the failure without building new effects.
    effects.loginState = [&] { return state; };
    effects.setLogin = [&](bool on) -> std::expected<void, std::string> {
        // A failure returns before `state` is touched, as if the system had refused the request.
        if (failure) return std::unexpected(*failure);
        state = on ? LoginItemState::enabled : LoginItemState::disabled;
        return {};
    };
    // Without an error, and with the state read back agreeing with the request, there is nothing
    // to tell the user.
    EXPECT_EQ(loginEffect(effects, true), std::nullopt);
    EXPECT_EQ(loginEffect(effects, false), std::nullopt);
    failure = "read-only folder";
    const auto message = loginEffect(effects, true);
    ASSERT_TRUE(message);
    // Only the reason is looked for, so the wording around it may change freely.
    EXPECT_NE(message->find("read-only folder"), std::string::npos) << *message;
    failure.reset();
    // From here on the setter reports success but changes nothing, so any message must come from
    // the state read back afterwards.
    effects.setLogin = [](bool) -> std::expected<void, std::string> { return {}; };
    state = LoginItemState::unavailable;
    EXPECT_EQ(loginEffect(effects, true), L10n::tr("settings.login.unavailable"));
    // An unavailable login item is worth a message only when turning it on. When turning it off,
    // the item is not running at login anyway.
    EXPECT_EQ(loginEffect(effects, false), std::nullopt);
    state = LoginItemState::enabled;
    EXPECT_EQ(loginEffect(effects, false), L10n::tr("settings.login.unavailable")) << "still on after turning off";
    // The request was accepted but still waits for the user's approval, so it gets a message of
    // its own rather than the one for an unavailable item.
    state = LoginItemState::approvalRequired;
    EXPECT_EQ(loginEffect(effects, true), L10n::tr("settings.login.approval"));
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

TEST(GeneralPageLogic, ScopesAndTheirCards) {
    using C = GeneralCard;
    // Vectors compare in order, so these checks fix the sequence of the cards as well as their
    // presence.
    EXPECT_EQ(cards(GeneralPageScope::mouseAndScroll), (std::vector<C>{C::sideButtons, C::toggles}));
    EXPECT_EQ(cards(GeneralPageScope::triggerAndFeedback), (std::vector<C>{C::top, C::stroke, C::toggles}));
    EXPECT_EQ(cards(GeneralPageScope::excludedApps), (std::vector<C>{C::excludedApps}));
    EXPECT_EQ(cards(GeneralPageScope::systemPreferences), (std::vector<C>{C::top, C::toggles, C::backup}));
    // Six is also the number of different cards that the four narrower scopes above name between
    // them.
    EXPECT_EQ(cards(GeneralPageScope::all).size(), 6u);
    EXPECT_EQ(titleKey(GeneralPageScope::excludedApps), "general.page.excluded.title");
}

TEST(GeneralPageLogic, PolicySummaries) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    using T = PolicySummary::Tone;
    AppExclusionPolicy five = AppExclusionPolicy::blockAll();
    // The flag comes before the feature, and false means the feature keeps working in the excluded
    // application. Two of the seven features are released here, which leaves five blocked.
    five.setDisabled(false, AppExclusionFeature::scrollInversion);
    five.setDisabled(false, AppExclusionFeature::pointerSpeed);
    const auto keep = policySummary(five);
    EXPECT_EQ(keep.tone, T::accentBlue);
    // With two features left working, the summary names those instead of counting the blocked
    // ones.
    EXPECT_EQ(keep.text, L10n::tr("general.ignored_apps.summary.keep", shortDisplayName(AppExclusionFeature::scrollInversion) + " and " +
                                                                           shortDisplayName(AppExclusionFeature::pointerSpeed)));
    EXPECT_EQ(policySummary(AppExclusionPolicy::blockAll()), (PolicySummary{L10n::tr("general.ignored_apps.summary.all"), T::secondary}));
    EXPECT_EQ(policySummary(AppExclusionPolicy{}), (PolicySummary{L10n::tr("general.ignored_apps.summary.none"), T::accentOrange}));
    // A single blocked feature is summarised by numbers, one out of seven.
    const auto one = policySummary(AppExclusionPolicy{AppExclusionFeature::cornerScroll});
    // The tone separates the cases too: blue for a partial policy, secondary when everything is
    // blocked and orange when nothing is.
    EXPECT_EQ(one, (PolicySummary{L10n::tr("general.ignored_apps.summary.count", 1, 7), T::accentBlue}));
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

TEST(GeneralPageLogic, PolicySummariesJoinNamesAsTheInterfaceLanguageDoes) {
    AppExclusionPolicy two = AppExclusionPolicy::blockAll();
    two.setDisabled(false, AppExclusionFeature::mouseGestures);
    two.setDisabled(false, AppExclusionFeature::sideButtons);
    const struct {
        AppLanguage language;
        std::string separator;
    } cases[] = {{AppLanguage::en, " and "}, {AppLanguage::zhHans, "、"}, {AppLanguage::ja, "、"}};
    // The language is set before either side is computed, so the short names in the expected text
    // are translated as well. Only the separator is spelled out, and the two East Asian languages
    // join the names without spaces.
    for (const auto& c : cases) {
        LocalizationManager::shared().setLanguage(c.language);
        const auto summary = policySummary(two);
        EXPECT_EQ(summary.tone, PolicySummary::Tone::accentBlue);
        EXPECT_EQ(summary.text, L10n::tr("general.ignored_apps.summary.keep", shortDisplayName(AppExclusionFeature::mouseGestures) + c.separator +
                                                                              shortDisplayName(AppExclusionFeature::sideButtons)));
    }
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

TEST(GeneralPageLogic, RelativeSyncTimeSaysJustNowUnderAMinuteAndForTheFuture) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    // A fixed time is passed in, so the results do not depend on the clock.
    const double now = 2'000'000'000.0;
    const struct {
        // The limit is one full minute: 59 seconds are still just now and 60 give one minute,
        // while 7200 seconds make two hours. A time ahead of `now` has a negative age and NaN has
        // none, and both read as just now.
        double syncedAt;
        std::string text;
    } cases[] = {
        {now, "Just now"},          {now - 59, "Just now"}, {now + 3600, "Just now"}, {std::nan(""), "Just now"},
        {now - 60, "1 min. ago"},   {now - 7200, "2 hr. ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupCardController::relativeSyncTime(c.syncedAt, now), c.text) << c.syncedAt;
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    EXPECT_EQ(BackupCardController::relativeSyncTime(now - 30, now), L10n::tr("general.backup.time_just_now"));
    // Checks only that the number is present and the English word is not, so the test does not
    // depend on the exact Japanese phrase.
    EXPECT_NE(BackupCardController::relativeSyncTime(now - 7200, now).find("2"), std::string::npos);
    EXPECT_EQ(BackupCardController::relativeSyncTime(now - 7200, now).find("ago"), std::string::npos) << "in the interface language";
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

TEST(GeneralPageLogic, ExcludedListChangesEditTheStoredListAndTellWhetherTheyStand) {
    AppConfig config;
    auto add = ignoredAppChange("org.example.game", true, "Game");
    // The id is derived from the application's identifier, which lets list edits be told apart
    // from the keys of ordinary settings.
    EXPECT_EQ(add.id, ignoredAppKey("org.example.game"));
    EXPECT_TRUE(isIgnoredListKey(add.id));
    EXPECT_FALSE(isIgnoredListKey("showGestureTrail"));
    // The same change object is asked before and after it is applied, so the answer must come from
    // the configuration and not from a flag inside the change.
    EXPECT_FALSE(add.matches(config));
    ASSERT_FALSE(add.apply(config, false));
    EXPECT_TRUE(add.matches(config));
    EXPECT_EQ(config.general.ignoredBundleIdentifiers, std::vector<std::string>{"org.example.game"});

    auto game = ignoredPolicyChange("org.example.game", AppExclusionPolicy::gameKeepScrollInversion(), "Game");
    EXPECT_FALSE(game.matches(config)) << "no entry means every feature is paused";
    ASSERT_FALSE(game.apply(config, false));
    EXPECT_TRUE(game.matches(config));
    // A reissued change keeps its id, so it still concerns the same entry, but gets a new token
    // that distinguishes it from the first issue.
    auto again = game.reissued();
    ASSERT_TRUE(again);
    EXPECT_NE(again->token, game.token);
    EXPECT_EQ(again->id, game.id);

    auto remove = ignoredAppChange("org.example.game", false, "Game");
    EXPECT_EQ(remove.id, add.id) << "a later edit of the same application replaces the earlier one";
    // Removing the application also clears its stored policy. Applying the older policy change
    // afterwards reports a missing target rather than bringing the entry back.
    ASSERT_FALSE(remove.apply(config, false));
    EXPECT_TRUE(config.general.ignoredAppPolicies.empty());
    EXPECT_EQ(game.apply(config, false), ConfigurationEditError::targetRemoved) << "a policy for a removed application";

    // The page's own removal of an application an import listed in two spellings stands: both go.
    config.general.ignoredBundleIdentifiers = {"org.example.game", "ORG.Example.Game"};
    auto removeBoth = ignoredAppChange("org.example.game", false, "Game");
    ASSERT_FALSE(removeBoth.apply(config, false));
    EXPECT_TRUE(config.general.ignoredBundleIdentifiers.empty());
    EXPECT_TRUE(removeBoth.matches(config));
    // This change was never applied. It holds already because the list is empty, whatever the
    // spelling.
    EXPECT_TRUE(ignoredAppChange("Org.Example.GAME", false, "Game").matches(config));
    // Identifiers are compared without regard to case, so the earlier addition counts as done
    // although the list holds only the other spelling.
    config.general.ignoredBundleIdentifiers = {"ORG.Example.Game"};
    EXPECT_TRUE(add.matches(config)) << "listed under another spelling";

    // A fresh configuration is used so that nothing listed above can influence the result. The
    // program's own identifier is refused as an excluded application.
    AppConfig self;
    auto own = ignoredAppChange(std::string(ApplicationIdentity::bundleIdentifier), true, "Fenro");
    EXPECT_EQ(own.apply(self, false), ConfigurationEditError::invalidApplication);
}

} // namespace
} // namespace morvane::app
