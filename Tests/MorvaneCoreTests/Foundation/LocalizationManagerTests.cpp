/*
 * Drives the language manager over replaced operations, then checks the live environment and the
 * search for language folders on their own. A call to setLanguage persists at once, but its
 * announcement is posted to the main loop and reaches notify only when that loop runs. Tests can
 * therefore read persisted straight away, and must drain the loop before they judge notified.
 * Lookups ask the language's folder first, if there is one, and then follow fixed fallback chains
 * that end in the key itself.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationData.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace morvane {
namespace {

using LocalizationData::Dictionary;

TEST(LocalizationFallbackTests, FollowsTheFixedChains) {
    const Dictionary zhHans{{"only.hans", "简体"}, {"all", "全部"}};
    const Dictionary zhHant{{"all", "全部繁"}};
    const Dictionary en{{"only.en", "English"}, {"all", "All"}};
    const Dictionary ja{{"only.ja", "日本語"}, {"all", "すべて"}};
    // The order is zh-Hans, zh-Hant, en, ja. All four share one type, so a swapped pair would
    // still compile.
    const LocalizationData::Tables tables{zhHans, zhHant, en, ja};
    // Japanese falls back to English and Traditional Chinese to Simplified; English and Simplified
    // Chinese have no second table. When a chain runs out the key is returned, as for "only.hans"
    // in Japanese. A name that matches no table exactly, such as "fr" or the upper-case "EN", is
    // answered from Simplified Chinese, so "all" gives "全部".
    const struct {
        const char* lproj;
        const char* key;
        const char* expected;
    } cases[] = {
        {"ja", "only.en", "English"},       {"ja", "all", "すべて"},       {"ja", "only.hans", "only.hans"},
        {"en", "only.ja", "only.ja"},       {"en", "only.hans", "only.hans"},
        {"zh-Hant", "only.hans", "简体"},   {"zh-Hant", "all", "全部繁"},  {"zh-Hant", "only.en", "only.en"},
        {"zh-Hans", "only.en", "only.en"},  {"fr", "all", "全部"},         {"EN", "all", "全部"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocalizationData::fallback(c.key, c.lproj, tables), c.expected) << c.lproj << " " << c.key;
    }
}

// A manager over replaced operations that records what it persisted and announced.
class LocalizationManagerTests : public testing::VirtualTimeTest {
protected:
    std::shared_ptr<LocalizationManager> makeManager() {
        // The operations capture the fixture and read its fields when called, so a test can set
        // systemLproj or jaBundle beforehand. For the same reason the manager must not be used
        // after the fixture is gone.
        LocalizationEnvironment environment{
            .systemLproj = [this] { return systemLproj; },
            .bundle = [this](std::string_view lproj) -> std::shared_ptr<const LanguageBundle> {
                bundleRequests.emplace_back(lproj);
                // Null means no folder, which is also the answer for ja until a test fills
                // jaBundle.
                return lproj == "ja" ? jaBundle : nullptr;
            },
            .persist = [this](AppLanguage language) { persisted.push_back(language); },
            .schedule = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); },
            .notify = [this](AppLanguage language) { notified.push_back(language); },
        };
        return LocalizationManager::make(std::move(environment));
    }

    std::string systemLproj = "en";
    std::shared_ptr<const LanguageBundle> jaBundle;
    std::vector<std::string> bundleRequests;
    // Gets an entry for each setLanguage call, even one that repeats the current language.
    std::vector<AppLanguage> persisted;
    // Filled only while the main loop runs, since notify is reached through the posted work.
    std::vector<AppLanguage> notified;
};

TEST_F(LocalizationManagerTests, StartsWithTheSystemLanguage) {
    // Set before the manager is made, because the manager resolves the system language on
    // construction.
    systemLproj = "zh-Hant";
    auto manager = makeManager();
    EXPECT_EQ(manager->currentLanguage(), AppLanguage::system);
    EXPECT_EQ(manager->activeLprojName(), "zh-Hant");
    // One request at the start, for the resolved name; starting up must not persist anything
    // either.
    EXPECT_EQ(bundleRequests, std::vector<std::string>{"zh-Hant"});
    EXPECT_TRUE(persisted.empty());
}

TEST_F(LocalizationManagerTests, CoalescesABurstOfChangesIntoOneNotificationForTheLast) {
    auto manager = makeManager();
    const auto before = manager->revision();
    manager->setLanguage(AppLanguage::ja);
    manager->setLanguage(AppLanguage::zhHant);
    EXPECT_EQ(manager->currentLanguage(), AppLanguage::zhHant);
    EXPECT_EQ(manager->activeLprojName(), "zh-Hant");
    // Only a difference is promised, not by how much the revision moves for two changes.
    EXPECT_NE(manager->revision(), before);
    EXPECT_EQ(persisted, (std::vector<AppLanguage>{AppLanguage::ja, AppLanguage::zhHant}));
    EXPECT_TRUE(notified.empty()) << "announced before the main loop ran";
    loop().runUntilIdle();
    EXPECT_EQ(notified, std::vector<AppLanguage>{AppLanguage::zhHant});
}

TEST_F(LocalizationManagerTests, AnUnchangedLanguageIsPersistedButNotAnnounced) {
    auto manager = makeManager();
    // The manager starts on system, which resolves to "en" here. Choosing en explicitly still
    // counts as a change and is announced, though the active folder name stays the same.
    manager->setLanguage(AppLanguage::en);
    loop().runUntilIdle();
    const auto revision = manager->revision();
    manager->setLanguage(AppLanguage::en);
    loop().runUntilIdle();
    EXPECT_EQ(persisted, (std::vector<AppLanguage>{AppLanguage::en, AppLanguage::en}));
    EXPECT_EQ(notified, std::vector<AppLanguage>{AppLanguage::en});
    EXPECT_EQ(manager->revision(), revision);

    // Back to "system" while the system says "en": the language value itself changed.
    manager->setLanguage(AppLanguage::system);
    loop().runUntilIdle();
    EXPECT_EQ(notified, (std::vector<AppLanguage>{AppLanguage::en, AppLanguage::system}));
    EXPECT_EQ(persisted.back(), AppLanguage::system);
}

TEST_F(LocalizationManagerTests, LookupsFromOtherThreadsSeeAConsistentLanguage) {
    auto manager = makeManager();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // The readers run while the main thread switches languages. Besides the two names being set,
    // "en" is valid because a reader may look before the first change.
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string lproj = manager->activeLprojName();
                EXPECT_TRUE(lproj == "en" || lproj == "ja" || lproj == "zh-Hant") << lproj;
                EXPECT_EQ(manager->tr("no.such.key"), "no.such.key");
            }
        });
    }
    // The last round is i = 199, which is odd, so the final language is ja. The loop is not run in
    // between, so 200 persisted changes end in a single announcement.
    for (int i = 0; i < 200; ++i) manager->setLanguage(i % 2 ? AppLanguage::ja : AppLanguage::zhHant);
    stop = true;
    // The readers use the manager and stop by reference, so they must be joined before either goes
    // out of scope.
    for (auto& reader : readers) reader.join();
    loop().runUntilIdle();
    EXPECT_EQ(notified, std::vector<AppLanguage>{AppLanguage::ja});
    EXPECT_EQ(persisted.size(), 200u);
}

TEST_F(LocalizationManagerTests, ANotificationScheduledForAManagerThatIsGoneDoesNothing) {
    auto manager = makeManager();
    manager->setLanguage(AppLanguage::ja);
    // Drops the test's only reference while the announcement is still queued. The queued work must
    // neither keep the manager alive long enough to notify nor touch it once it is gone.
    manager.reset();
    loop().runUntilIdle();
    EXPECT_TRUE(notified.empty());
}

TEST_F(LocalizationManagerTests, TheLanguageFolderAnswersFirstAndItsSentinelFallsBack) {
    const testing::TemporaryDirectory root;
    const auto folder = root / "ja.lproj";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the folder is opened below.
    std::ofstream(folder / "Localizable.json")
        << R"({"language.system_default": "フォルダの文", "x.sentinel": "__MORVANE_NOT_FOUND__", "x.pct": "100%% %@"})";
    // Must be filled before setLanguage asks for the ja bundle.
    jaBundle = LanguageBundle::open(folder);
    ASSERT_TRUE(jaBundle);

    auto manager = makeManager();
    manager->setLanguage(AppLanguage::ja);
    EXPECT_EQ(manager->tr("language.system_default"), "フォルダの文");
    // A folder text equal to the sentinel counts as missing, so the reader gets the fallback's
    // answer and not the marker.
    EXPECT_EQ(manager->tr("x.sentinel"), LocalizationData::fallback("x.sentinel", "ja"));
    EXPECT_EQ(manager->tr("no.such.key"), "no.such.key");
    const std::vector<LocalizedArgument> args{std::string("ok")};
    EXPECT_EQ(manager->tr("x.pct"), "100% %@") << "shown unformatted, %% reads as one percent sign";
    // With a value the text is formatted: "%%" becomes one percent sign and "%@" takes "ok".
    EXPECT_EQ(manager->tr("x.pct", args), "100% ok");
}

TEST(LocalizationEnvironmentTests, LivePersistAndNotifyUseTheDefaultsAndTheDefaultCentre) {
    testing::TemporaryDirectory directory;
    platform::UserDefaults::installStandard(std::make_shared<platform::UserDefaults>("fenro", directory.path()));
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    const auto token = center.addObserver(std::string(morvaneLanguageDidChange), std::nullopt,
                                          [&](const platform::Notification& n) {
                                              // The language must travel as a string; std::get
                                              // throws if the object holds another type.
                                              posted.push_back(std::get<std::string>(n.object));
                                          });
    const auto live = LocalizationEnvironment::live();

    live.persist(AppLanguage::zhHant);
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayValue("AppleLanguages"), std::vector<std::string>{"zh-Hant"});
    // Choosing system removes the entry instead of storing a value for it.
    live.persist(AppLanguage::system);
    EXPECT_FALSE(platform::UserDefaults::standard().contains("AppleLanguages"));
    live.notify(AppLanguage::ja);
    EXPECT_EQ(posted, std::vector<std::string>{"ja"});

    // The observer writes to posted by reference, so it is removed before that vector goes away.
    center.removeObserver(token);
    platform::UserDefaults::installStandard(nullptr);
}

TEST(LanguageBundleTests, FindsTheFolderAmongTheCandidatesInOrder) {
    namespace fs = std::filesystem;
    const testing::TemporaryDirectory folder;
    const fs::path& root = folder.path();
    // English lies in two places on purpose: the one under Contents/Resources must win over the
    // one directly under the root.
    fs::create_directories(root / "Contents/Resources/en.lproj");
    fs::create_directories(root / "en.lproj");
    fs::create_directories(root / "res/ja.lproj");
    fs::create_directories(root / "zh-Hant.lproj");

    const ApplicationBundleLocation withResources{root, root / "res"};
    const ApplicationBundleLocation bare{root, std::nullopt};
    // A missing bundle becomes an empty path, so a failed search shows as a mismatch and not as a
    // null dereference.
    auto path = [](const std::shared_ptr<const LanguageBundle>& b) { return b ? b->path() : fs::path(); };
    EXPECT_EQ(path(findLanguageBundle(bare, "en")), root / "Contents/Resources/en.lproj");
    EXPECT_EQ(path(findLanguageBundle(withResources, "ja")), root / "res/ja.lproj");
    EXPECT_EQ(path(findLanguageBundle(bare, "zh-Hant")), root / "zh-Hant.lproj");
    // The ja folder exists only under res, which is searched only when the location names it as
    // its resources.
    EXPECT_EQ(findLanguageBundle(bare, "ja"), nullptr);
}

} // namespace
} // namespace morvane
