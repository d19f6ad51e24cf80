/*
 * Checks how a set of settings and up to three names of an application (bundle, process,
 * executable) lead to an exclusion policy, and the catalogs and texts around that lookup. The
 * lookup tests build settings with a small helper and then ask for a policy, a single feature or a
 * yes/no answer. No value means that nothing applies, while an empty policy is a real answer that
 * turns nothing off. The remaining tests cover the policy's stored JSON form, the built-in list of
 * protected applications with its localized settings row, and the right-click bypass for canvas
 * pages in browsers.
 */
#include "MorvaneCore/Configuration/ConfigurationCoding.hpp"
#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"
#include "MorvaneCore/Configuration/GeneralSettings.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <nlohmann/json.hpp>

using namespace morvane;
using nlohmann::json;
using F = AppExclusionFeature;

namespace {

// Built-in protection is off unless a case asks for it, so a match can't come from the catalog by
// accident. Fields not set here, such as the learning list, keep their defaults.
GeneralSettings listing(std::vector<std::string> entries, std::map<std::string, AppExclusionPolicy> policies = {}, bool builtIn = false) {
    GeneralSettings s;
    s.ignoredBundleIdentifiers = std::move(entries);
    s.ignoredAppPolicies = std::move(policies);
    s.enableBuiltInGameAndCADProtection = builtIn;
    return s;
}

} // namespace

TEST(AppExclusions, LookupTable) {
    struct Case {
        std::string what;
        GeneralSettings settings;
        std::optional<std::string> bundleId, processName, executableName;
        std::optional<AppExclusionPolicy> expected;
    };
    // An entry without a stored policy blocks everything; with one, that policy is the answer.
    // Entries are reduced before comparing: "/Applications/Foo.app" answers for "Foo", and "Foo"
    // and "foo.app" both match "Foo", so their policies are joined. The user's list wins over the
    // catalog: steam_app_570 listed with an empty policy yields allowAll, although protection is
    // on and would have given the game policy.
    const std::vector<Case> cases{
        {"nothing listed, protection off", listing({}), "steam_app_570", {}, {}, std::nullopt},
        {"built-in game", listing({}, {}, true), "steam_app_570", {}, {}, AppExclusionPolicy::gameKeepScrollInversion()},
        {"built-in game by process name", listing({}, {}, true), {}, "  Lutris ", {}, AppExclusionPolicy::gameKeepScrollInversion()},
        {"entry with .app matches the bare name", listing({"Safari.app"}), {}, "Safari", {}, AppExclusionPolicy::blockAll()},
        {"path entry matches the executable", listing({"/Applications/Foo.app"}), {}, {}, "Foo", AppExclusionPolicy::blockAll()},
        {"bundle entry ending in .app", listing({"com.example.tool.app"}), "com.example.tool", {}, {}, AppExclusionPolicy::blockAll()},
        {"policies of several entries unite", listing({"Foo", "foo.app"}, {{"Foo", {F::sideButtons}}, {"foo.app", {F::cornerScroll}}}), {}, "Foo", {},
         AppExclusionPolicy{F::sideButtons, F::cornerScroll}},
        {"a listed game with an empty policy", listing({"steam_app_570"}, {{"steam_app_570", {}}}, true),
         "steam_app_570", {}, {}, AppExclusionPolicy::allowAll()},
        {"canonical identifier is a candidate", listing({"com.google.Chrome"}), "com.google.Chrome.app.docs", {}, {}, AppExclusionPolicy::blockAll()},
        {"policy key found ignoring case", listing({"com.A"}, {{"com.a", {F::pointerSpeed}}}), "com.a", {}, {}, AppExclusionPolicy{F::pointerSpeed}},
        {"no candidates", listing({"x"}), {}, {}, {}, std::nullopt},
        {"unrelated application", listing({"com.a"}, {}, true), "com.b", "B", "b", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.settings.exclusionPolicy(c.bundleId, c.processName, c.executableName), c.expected) << c.what;
    }

    // The built-in game policy turns features off but spares scroll inversion, so the answer
    // depends on which feature is asked about.
    const GeneralSettings game = listing({}, {}, true);
    EXPECT_FALSE(game.isFeatureIgnored(F::scrollInversion, "steam_app_570"));
    EXPECT_TRUE(game.isFeatureIgnored(F::mouseGestures, "steam_app_570"));
    // The lookup does return a policy here, but an empty one, and that must not count as ignored.
    EXPECT_FALSE(listing({"steam_app_570"}, {{"steam_app_570", {}}}, true).isBundleIgnored("steam_app_570"));
}

TEST(AppExclusions, RepeatedQuestionsFollowEveryNameAndSetting) {
    struct Case {
        std::optional<std::string> bundleId, processName, executableName;
        // The outcome with built-in protection on; with it off, the loop below expects no policy
        // for the same names.
        bool protectedApp;
    };
    // Names that differ in one field only, more of them than a thread keeps answers for.
    const std::vector<Case> cases{
        {"steam_app_570", {}, {}, true},
        {"com.example.editor", {}, {}, false},
        {"com.example.editor", "lutris", {}, true},
        {"com.example.editor", "editor", {}, false},
        {"com.example.editor", "editor", "blender", true},
        {"com.example.editor", "editor", "editor", false},
        {{}, {}, "game.exe", true},
        {"", "", "game.exe", true},
        {"", "", "", false},
        {"com.example.editor", {}, {}, false},
    };
    GeneralSettings s = listing({}, {}, true);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // The stride varies the order in which the ten cases repeat. Round 0 goes straight
            // through, round 1 visits the even indexes twice, and round 2 visits 0, 3, 6, 9, 2, 5,
            // 8, 1, 4, 7. Failure messages print i, not the case index: i = 4 in round 2 is case
            // 12 % 10 = 2, the one with "lutris".
            const Case& c = cases[(i * (round + 1)) % cases.size()];
            const auto expected = c.protectedApp ? std::optional(AppExclusionPolicy::gameKeepScrollInversion()) : std::nullopt;
            s.enableBuiltInGameAndCADProtection = true;
            s.ignoredBundleIdentifiers.clear();
            EXPECT_EQ(s.exclusionPolicy(c.bundleId, c.processName, c.executableName), expected) << i << " round " << round;
            // This entry matches none of the names, so a non-empty list must neither add a match
            // nor keep the catalog from being consulted.
            s.ignoredBundleIdentifiers = {"com.unrelated"};
            EXPECT_EQ(s.exclusionPolicy(c.bundleId, c.processName, c.executableName), expected) << i << " with a list";
            // Only the switch changes between this question and the previous one, so an answer
            // remembered by names alone would show up here as a stale policy.
            s.enableBuiltInGameAndCADProtection = false;
            EXPECT_EQ(s.exclusionPolicy(c.bundleId, c.processName, c.executableName), std::nullopt) << i << " protection off";
            s.ignoredBundleIdentifiers.clear();
            EXPECT_EQ(s.exclusionPolicy(c.bundleId, c.processName, c.executableName), std::nullopt) << i << " protection off";
        }
    }
    // A change of the list is seen at once by the next question about the same application.
    s.enableBuiltInGameAndCADProtection = true;
    EXPECT_EQ(s.exclusionPolicy("com.example.editor", "editor", "editor"), std::nullopt);
    s.ignoredBundleIdentifiers = {"editor"};
    EXPECT_EQ(s.exclusionPolicy("com.example.editor", "editor", "editor"), AppExclusionPolicy::blockAll());
    // The list stays the same and only the policy map gains a key, so the answer must follow the
    // map too: the entry goes from blocking everything to side buttons alone.
    s.ignoredAppPolicies["editor"] = AppExclusionPolicy{F::sideButtons};
    EXPECT_EQ(s.exclusionPolicy("com.example.editor", "editor", "editor"), AppExclusionPolicy{F::sideButtons});
}

// Being listed is not enough to stop shortcut learning; the policy's content decides. The same
// entry lets learning go on with sideButtons and stops it with windowAndTrackpad.
TEST(AppExclusions, ShortcutLearning) {
    GeneralSettings s = listing({"com.a"}, {{"com.a", {F::sideButtons}}});
    EXPECT_FALSE(s.isBundleIgnoredForShortcutLearning("com.a"));
    s.ignoredAppPolicies["com.a"] = AppExclusionPolicy{F::windowAndTrackpad};
    EXPECT_TRUE(s.isBundleIgnoredForShortcutLearning("com.a"));

    // Built-in protection is off throughout this part. The game is therefore excluded below only
    // because the learning list has an entry, even though that entry names another application.
    GeneralSettings learning = listing({});
    EXPECT_FALSE(learning.isBundleIgnoredForShortcutLearning("steam_app_570"));
    learning.keyboardLearningExcludedBundleIdentifiers = {"com.editor"};
    EXPECT_TRUE(learning.isBundleIgnoredForShortcutLearning("com.editor"));
    EXPECT_TRUE(learning.isBundleIgnoredForShortcutLearning("steam_app_570"))
        << "with a non-empty learning list the built-in catalog counts";
    EXPECT_FALSE(learning.isBundleIgnoredForShortcutLearning("com.other"));
}

// A missing or null feature list decodes to blocking everything, while an empty array means
// nothing is disabled, so the two must not be merged when reading. An unknown name is dropped and
// a repeated one counts once, but an element that isn't a string rejects the whole policy.
TEST(AppExclusionPolicy, StoredForm) {
    EXPECT_EQ(AppExclusionPolicy::decode(json::object()), AppExclusionPolicy::blockAll());
    EXPECT_EQ(AppExclusionPolicy::decode(json{{"disabledFeatures", nullptr}}), AppExclusionPolicy::blockAll());
    EXPECT_TRUE(AppExclusionPolicy::decode(json{{"disabledFeatures", json::array()}}).isEmpty());
    EXPECT_EQ(AppExclusionPolicy::decode(json{{"disabledFeatures", {"sideButtons", "teleport", "sideButtons"}}}),
              AppExclusionPolicy{F::sideButtons});
    EXPECT_THROW(AppExclusionPolicy::decode(json{{"disabledFeatures", {"sideButtons", 2}}}), ConfigurationCodingError);
    // The features are given in the opposite order, so the stored array has an order of its own
    // that doesn't depend on how the policy was built.
    EXPECT_EQ(AppExclusionPolicy({F::windowAndTrackpad, F::mouseGestures}).encode(),
              json::parse(R"({"disabledFeatures": ["mouseGestures", "windowAndTrackpad"]})"));
    EXPECT_TRUE(AppExclusionPolicy::gameKeepScrollInversion().isGameKeepScrollInversion());
    EXPECT_EQ(AppExclusionPolicy::gameKeepScrollInversion().enabledFeatures(), std::vector<F>{F::scrollInversion});
}

// The built-in protection knows this desktop's windows by the names the desktop gives them.
TEST(BuiltInProtection, LinuxGamesMachinesAndDesignApplications) {
    struct Case {
        std::string candidate;
        std::optional<std::string_view> application;
    };
    // Matching ignores case and surrounding spaces, and a path is accepted for the .exe rule. The
    // prefix and suffix rules need something besides the fixed part: "steam_app_1086940" is a game
    // but "steam_app_" is not, and "Game.exe" is Wine but ".exe" is not.
    const Case cases[] = {
        {"steam", "Steam"},
        {"steam_app_1086940", "Steam games"},
        {"steam_app_", std::nullopt},
        {"net.lutris.Lutris", "Lutris"},
        {"com.heroicgameslauncher.hgl", "Heroic"},
        {"Game.exe", "Wine"},
        {"/home/u/.wine/drive_c/Game/Launcher.EXE", "Wine"},
        {"wine64-preloader", "Wine"},
        {"VirtualBox Machine", "VirtualBox"},
        {"VirtualBoxVM", "VirtualBox"},
        {"virt-manager", "virt-manager"},
        {"remote-viewer", "virt-manager"},
        {"org.gnome.Boxes", "GNOME Boxes"},
        {"vmware-vmx", "VMware"},
        {"qemu-system-x86_64", "QEMU"},
        {"org.remmina.Remmina", "Remmina"},
        {"com.moonlight-stream.moonlight", "Moonlight"},
        {"xtigervncviewer", "VNC viewers"},
        {"org.blenderfoundation.blender", "Blender"},
        {" Blender ", "Blender"},
        {"org.freecad.FreeCAD", "FreeCAD"},
        {"pcbnew", "KiCad"},
        {"openscad", "OpenSCAD"},
        // Another system's identifiers, and ordinary programs, are not protected.
        {"com.valvesoftware.dota2", std::nullopt},
        {"com.parallels.desktop.console", std::nullopt},
        {"org.gnome.Nautilus", std::nullopt},
        {"firefox", std::nullopt},
        {".exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The catalog returns a null pointer when nothing matches, which is turned into an empty
        // optional to compare with the expected name.
        const auto* found = BuiltInProtectedAppsCatalog::application(c.candidate);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.application) << c.candidate;
    }
    EXPECT_TRUE(listing({}, {}, true).isBundleIgnored("steam_app_570", "hl2_linux", {}));
}

// The settings row names what the list holds and how many, in every language.
TEST(BuiltInProtection, TheSettingsRowNamesTheListWithItsCount) {
    const auto& apps = BuiltInProtectedAppsCatalog::applications();
    // Taken from the catalog itself, so adding an application makes this test fail until the
    // localized titles carry the new number.
    const std::string count = std::to_string(apps.size());
    for (const auto& pairs : {LocalizationTables::enPairs(), LocalizationTables::zhHansPairs(), LocalizationTables::zhHantPairs(),
                              LocalizationTables::jaPairs()}) {
        const auto title = LocalizationTables::textIn(pairs, "general.ignored_apps.builtin.title");
        const auto subtitle = LocalizationTables::textIn(pairs, "general.ignored_apps.builtin.subtitle");
        ASSERT_TRUE(title && subtitle);
        const auto at = title->find(count);
        ASSERT_NE(at, std::string_view::npos) << *title;
        // Rejects a count that is only the tail of a longer number: with a count of 12, "112"
        // fails. The cast is needed because the titles hold UTF-8 bytes that may be negative as
        // char, which isdigit does not accept.
        EXPECT_FALSE(at > 0 && std::isdigit(static_cast<unsigned char>((*title)[at - 1]))) << *title;
        EXPECT_FALSE(std::isdigit(static_cast<unsigned char>((*title)[at + count.size()]))) << *title;
        for (const auto& app : apps) {
            // The product names stay as they are; the two kinds of things are named in each language.
            const std::string_view name = app.name == "Steam games" ? "Steam" : app.name == "VNC viewers" ? "VNC" : app.name;
            EXPECT_NE(subtitle->find(name), std::string_view::npos) << name << " in " << *subtitle;
        }
    }
    // Dereferenced below without a check, because the loop above has already asserted this text
    // and a failed ASSERT leaves the test.
    const auto english = LocalizationTables::textIn(LocalizationTables::enPairs(), "general.ignored_apps.builtin.subtitle");
    // Stricter than the loop above: English must spell out "VNC viewers" in full and describe the
    // Steam games as "its games".
    for (const auto& app : apps) EXPECT_NE(english->find(app.name == "Steam games" ? "its games" : app.name), std::string_view::npos) << app.name;
}

// The bypass needs a browser identifier, the flag set and a title containing a keyword; the
// negative cases each take one of these away.
TEST(WebCanvasBypass, BrowsersWithCanvasTitles) {
    const auto& keywords = WebCanvasBypassCatalog::defaultKeywords();
    EXPECT_TRUE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("com.google.Chrome", " My FIGMA board ", true, keywords));
    EXPECT_TRUE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("org.mozilla.firefox", "Éxcalidraw", true, {"excalidraw"}))
        << "diacritics are ignored";
    EXPECT_FALSE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("com.google.Chrome", "Figma", false, keywords));
    EXPECT_FALSE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("com.apple.finder", "Figma", true, keywords));
    EXPECT_FALSE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("com.google.Chrome", "  ", true, keywords));
    // An empty string is found in any title, so blank keywords have to be skipped or every titled
    // browser page would lose the gesture.
    EXPECT_FALSE(WebCanvasBypassCatalog::shouldBypassRightClickGesture("com.google.Chrome", "Figma", true, {" ", ""}));
    EXPECT_TRUE(WebCanvasBypassCatalog::isBrowserBundle("com.google.Chrome.app.abc"));
    EXPECT_TRUE(WebCanvasBypassCatalog::isBrowserBundle("ORG.MOZILLA.FIREFOX"));
    EXPECT_FALSE(WebCanvasBypassCatalog::isBrowserBundle(""));
    // A fixed number, to be changed together with the list of browsers.
    EXPECT_EQ(WebCanvasBypassCatalog::browserBundleIdentifiers().size(), 16u);
}
