#include "MorvaneApp/AppState/ClickTeachRouting.hpp"
#include "MorvaneApp/AppState/SideButtonDiscovery.hpp"
#include "MorvaneCore/Foundation/Identity/ApplicationIdentity.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using State = TeachingDestinationState;
using Error = ConfigurationEditError;

AppProfile profile(std::string bundle, bool enabled = true) {
    return AppProfile{UUID::random(), bundle, bundle, {}, enabled};
}

GestureRule taughtRule(std::string pattern = "DR") {
    return GestureRule{UUID::random(), "Press Save", pattern, GestureType::mouseStroke(pattern),
                       ActionModel::openURL("https://example.com"), true, true};
}

AppConfig configWith(std::vector<AppProfile> profiles) {
    AppConfig config;
    config.profiles = std::move(profiles);
    return config;
}

TEST(ClickTeachRouting, ResolvesTheDestinationState) {
    const auto global = profile("*");
    const auto editor = profile("com.example.app");
    const auto disabled = profile("com.example.off", false);
    const auto config = configWith({global, editor, disabled});
    const std::string own(ApplicationIdentity::bundleIdentifier);
    struct Row {
        const char* name;
        TeachingDestination destination;
        AppConfig config;
        State expected;
    };
    const Row rows[] = {
        {"new application", {"com.example.new", "New", std::nullopt}, config, State::ready()},
        {"existing enabled profile found later", {"com.example.app", "App", std::nullopt}, config, State::ready()},
        {"existing disabled profile", {"com.example.off", "Off", std::nullopt}, config, State::requiresActivation(disabled)},
        {"shown profile deleted", {"com.example.new", "New", UUID::random()}, config, State::unavailable(Error::targetRemoved)},
        {"shown profile replaced", {"com.example.app", "App", UUID::random()}, config, State::unavailable(Error::targetRemoved)},
        {"two profiles for one identifier", {"com.example.app", "App", editor.id}, configWith({global, editor, profile("com.example.app")}),
         State::unavailable(Error::conflict)},
        {"two profiles with one id", {"com.example.app", "App", editor.id},
         configWith({global, editor, AppProfile{editor.id, "x", "com.example.x", {}, true}}), State::unavailable(Error::conflict)},
        {"global without id", {"*", "All", std::nullopt}, config, State::unavailable(Error::targetRemoved)},
        {"global with its id", {"*", "All", global.id}, config, State::ready()},
        {"disabled global", {"*", "All", global.id}, configWith({profile("*", false)}), State::unavailable(Error::targetRemoved)},
        {"identifier with a space", {"com.example app", "A", std::nullopt}, config, State::unavailable(Error::invalidApplication)},
        {"identifier with a tab", {"com.example\tapp", "A", std::nullopt}, config, State::unavailable(Error::invalidApplication)},
        {"empty identifier", {"", "A", std::nullopt}, config, State::unavailable(Error::invalidApplication)},
        {"our own identifier", {own, "Fenro", std::nullopt}, config, State::unavailable(Error::invalidApplication)},
        {"our own windows' WM_CLASS", {"Fenro", "Fenro", std::nullopt}, config, State::unavailable(Error::invalidApplication)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(State::resolve(row.destination, row.config), row.expected) << row.name;
    }
    auto disabledGlobal = profile("*", false);
    EXPECT_EQ(State::resolve({"*", "All", disabledGlobal.id}, configWith({disabledGlobal})),
              State::requiresActivation(disabledGlobal));
}

TEST(ClickTeachRouting, ApplyingCreatesTheProfileOrEnablesTheAgreedOneInOneChange) {
    const auto global = profile("*");
    auto config = configWith({global});
    const auto rule = taughtRule();
    ASSERT_TRUE(TeachingRequest::apply({rule, {"com.example.app", "Example", std::nullopt}, std::nullopt}, config).has_value());
    ASSERT_EQ(config.profiles.size(), 2u);
    EXPECT_EQ(config.profiles[1].bundleIdentifier, "com.example.app");
    EXPECT_EQ(config.profiles[1].appName, "Example");
    EXPECT_EQ(config.profiles[1].rules, std::vector<GestureRule>{rule});

    auto off = profile("com.example.off", false);
    off.rules.push_back(taughtRule("U"));
    auto withOff = configWith({global, off});
    const auto before = withOff;
    const TeachingRequest request{taughtRule(), {"com.example.off", "Off", off.id}, std::nullopt};
    EXPECT_EQ(TeachingRequest::apply(request, withOff), std::unexpected(Error::profileDisabled));
    auto changedSnapshot = off;
    changedSnapshot.rules.clear();
    EXPECT_EQ(TeachingRequest::apply({request.rule, request.destination, changedSnapshot}, withOff),
              std::unexpected(Error::activationChanged));
    EXPECT_EQ(withOff, before); // failures leave the configuration as it was
    ASSERT_TRUE(TeachingRequest::apply({request.rule, request.destination, off}, withOff).has_value());
    EXPECT_TRUE(withOff.profiles[1].isEnabled);
    EXPECT_EQ(withOff.profiles[1].rules.size(), 2u);
}

TEST(ClickTeachRouting, StoringTheRuleRefusesWhatItCannotStore) {
    const auto global = profile("*");
    auto config = configWith({global});
    auto rule = taughtRule();
    rule.action = ActionModel::none();
    EXPECT_EQ(TeachingRequest::apply({rule, {"*", "All", global.id}, std::nullopt}, config), std::unexpected(Error::actionRequired));
    const auto first = taughtRule("DR");
    ASSERT_TRUE(TeachingRequest::apply({first, {"*", "All", global.id}, std::nullopt}, config).has_value());
    const auto before = config;
    EXPECT_EQ(TeachingRequest::apply({taughtRule("DR"), {"*", "All", global.id}, std::nullopt}, config),
              std::unexpected(Error::duplicatePattern("DR")));
    EXPECT_EQ(config, before);
}

TEST(ClickTeachRouting, EditErrorsHaveTheirTexts) {
    EXPECT_EQ(localizationKey(Error::actionRequired), "click_teach.bind.unknown");
    EXPECT_EQ(localizationKey(Error::activationChanged), "click_teach.activation_changed");
    EXPECT_EQ(localizationKey(Error::targetRemoved), "config.edit.target_removed");
}

// ---- Side buttons ----------------------------------------------------------------------------------

TEST(SideButtonDiscoveryGuide, NudgesOnlyForAnUnconfiguredThumbButtonOutsideExcludedApplications) {
    AppConfig config;
    const auto ask = [&](int button, std::optional<std::string_view> bundle = std::nullopt) {
        return SideButtonDiscoveryGuide::shouldPresent(button, config, true, false, false, bundle, std::nullopt, std::nullopt);
    };
    EXPECT_FALSE(ask(2));
    EXPECT_TRUE(ask(3));
    EXPECT_TRUE(ask(5));
    EXPECT_FALSE(ask(6));
    EXPECT_TRUE(ask(4, ""));
    EXPECT_FALSE(SideButtonDiscoveryGuide::shouldPresent(3, config, false, false, false, {}, {}, {}));
    EXPECT_FALSE(SideButtonDiscoveryGuide::shouldPresent(3, config, true, true, false, {}, {}, {}));
    EXPECT_FALSE(SideButtonDiscoveryGuide::shouldPresent(3, config, true, false, true, {}, {}, {}));

    config.general.ignoredBundleIdentifiers = {"com.example.game"};
    config.general.ignoredAppPolicies["com.example.game"] = AppExclusionPolicy{AppExclusionFeature::sideButtons};
    EXPECT_FALSE(ask(3, "com.example.game"));
    EXPECT_TRUE(ask(3, "com.example.editor"));

    config.sideButtons.useButton2ForGesture = true;
    EXPECT_FALSE(ask(3));
}

TEST(SideButtonDiscoveryGuide, TheFirstEligiblePressConsumesTheNudge) {
    auto& defaults = platform::UserDefaults::standard();
    ASSERT_TRUE(defaults.remove(SideButtonDiscoveryGuide::shownDefaultsKey).has_value());
    AppConfig config;
    config.general.ignoredBundleIdentifiers = {"com.example.game"};
    EXPECT_FALSE(SideButtonDiscoveryGuide::consumeIfEligible(3, config, true, false, "com.example.game", {}, {}, defaults));
    EXPECT_EQ(defaults.boolValue(SideButtonDiscoveryGuide::shownDefaultsKey), std::nullopt);
    EXPECT_TRUE(SideButtonDiscoveryGuide::consumeIfEligible(3, config, true, false, "com.example.editor", {}, {}, defaults));
    EXPECT_FALSE(SideButtonDiscoveryGuide::consumeIfEligible(4, config, true, false, {}, {}, {}, defaults));
    ASSERT_TRUE(defaults.remove(SideButtonDiscoveryGuide::shownDefaultsKey).has_value());
}

TEST(SideButtonSetting, EntriesLookupTitlesAndTheActionChange) {
    const auto& all = SideButtonSetting::all();
    EXPECT_EQ(all[0].number, 3);
    EXPECT_EQ(all[3].number, 2);
    ASSERT_TRUE(SideButtonSetting::lookup("button2").has_value());
    EXPECT_EQ(SideButtonSetting::lookup("button2")->number, 2);
    EXPECT_EQ(SideButtonSetting::lookup("Button3"), std::nullopt);
    EXPECT_EQ(SideButtonSetting::lookup("button03"), std::nullopt);
    EXPECT_EQ(SideButtonSetting::lookup(std::nullopt), std::nullopt);
    EXPECT_NE(SideButtonSetting::title(7).find('7'), std::string::npos);
    EXPECT_NE(SideButtonSetting::title(7), SideButtonSetting::title(3));

    const auto entry = *SideButtonSetting::lookup("button4");
    const auto back = ActionModel::openURL("https://example.com/back");
    auto change = SideButtonSetting::change(entry, std::nullopt, back);
    EXPECT_EQ(change.id, "sideButton4Action");
    AppConfig config;
    EXPECT_FALSE(change.matches(config));
    ASSERT_EQ(change.apply(config, false), std::nullopt);
    EXPECT_EQ(config.sideButtons.button4Action, back);
    EXPECT_TRUE(change.matches(config));
    // Someone else stored a third action meanwhile: a conflict unless forced.
    config.sideButtons.button4Action = ActionModel::openURL("https://example.com/other");
    EXPECT_EQ(change.apply(config, false), Error::conflict);
    EXPECT_EQ(change.apply(config, true), std::nullopt);
}

} // namespace
} // namespace morvane::app
