// The factory configuration's application profiles are of programs a Linux desktop has, their
// names show in the interface language, and a configuration that holds profiles of another
// system keeps them.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

namespace morvane {
namespace {

// The identifiers are macOS-style strings even on Linux, so the loop does not judge them by their
// look. It asks ApplicationIdentityTable for desktop entries, and an empty answer fails the test.
// The global profile is skipped because it stands for no single program.
TEST(FactoryProfilesOnLinux, EachApplicationProfileStandsForALinuxApplication) {
    const AppConfig factory = AppConfig::makeFactoryDefault();
    std::set<std::string> identifiers;
    for (const auto& profile : factory.profiles) {
        if (profile.isGlobal()) continue;
        identifiers.insert(profile.bundleIdentifier);
        EXPECT_FALSE(platform::ApplicationIdentityTable::shared().desktopEntries(profile.bundleIdentifier).empty())
            << profile.bundleIdentifier << " has no Linux desktop entry";
    }
    for (const std::string other : {"com.apple.Safari", "company.thebrowser.Browser", "com.apple.dt.Xcode", "com.jingmo.QSpacePro"})
        EXPECT_FALSE(identifiers.contains(other)) << other;
    for (const std::string native : {"com.apple.finder", "org.mozilla.firefox", "com.google.Chrome", "org.chromium.Chromium", "com.microsoft.VSCode"})
        EXPECT_TRUE(identifiers.contains(native)) << native;
}

TEST(FactoryProfilesOnLinux, FactoryNamesShowInTheInterfaceLanguageAndTypedNamesAsTyped) {
    const AppConfig factory = AppConfig::makeFactoryDefault();
    // The profile is looked up by identifier, not by position, so reordering the factory list does
    // not matter. The assertion after it must stop the test on a miss, since the end iterator is
    // dereferenced next.
    const auto files = std::find_if(factory.profiles.begin(), factory.profiles.end(),
                                    [](const AppProfile& p) { return p.bundleIdentifier == "com.apple.finder"; });
    ASSERT_NE(files, factory.profiles.end());
    AppProfile typed = *files;
    typed.appName = "我的文件 (Mine)";
    AppProfile legacy = *files;
    // Only the name changes here; the identifier is still com.apple.finder. The expected "Safari
    // Browser" in English therefore comes from the stored name text, not from the identifier.
    legacy.appName = "Safari 浏览器";
    const struct {
        AppLanguage language;
        std::string files, legacyBrowser;
    } rows[] = {{AppLanguage::en, "Files", "Safari Browser"},
                {AppLanguage::zhHans, "文件管理器", "Safari 浏览器"},
                {AppLanguage::ja, "ファイルマネージャー", "Safari ブラウザ"}};
    for (const auto& row : rows) {
        // The language belongs to a shared manager and displayName reads it at call time, so the
        // same three profiles give new texts after each switch.
        LocalizationManager::shared().setLanguage(row.language);
        EXPECT_EQ(files->displayName(), row.files);
        EXPECT_EQ(legacy.displayName(), row.legacyBrowser);
        EXPECT_EQ(typed.displayName(), "我的文件 (Mine)");
    }
    // Puts the shared manager back, otherwise later tests in this process would run in Japanese.
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

TEST(FactoryProfilesOnLinux, AStoredConfigurationKeepsTheProfilesItHolds) {
    AppConfig config = AppConfig::makeFactoryDefault();
    // Added last so that back() finds it after the round trip through JSON text.
    config.profiles.push_back(AppProfile{UUID::random(), "Safari 浏览器", "com.apple.Safari", {}, true});
    const auto encoded = config.encode();
    ASSERT_TRUE(encoded.has_value());
    const auto read = AppConfig::decodeText(encoded->dump());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->profiles.back().bundleIdentifier, "com.apple.Safari");
}

} // namespace
} // namespace morvane
