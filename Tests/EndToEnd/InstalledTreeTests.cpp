#include "MorvaneCore/Foundation/Localization/LanguageBundle.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationTables.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The tree `cmake --install` makes (what scripts/install puts in ~/.local/opt/fenro), in a
// temporary prefix.
fs::path installInto(const fs::path& prefix) {
    const std::string command = std::string("'") + FENRO_CMAKE_COMMAND + "' --install '" + FENRO_BUILD_DIR + "' --prefix '" +
                                prefix.string() + "' >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return prefix / "bin";
}

// Every key any page can ask for, in every language, reads as a text in the installed program:
// none comes out as its raw key.
TEST(InstalledTreeTests, EveryTextOfEveryLanguageResolvesFromTheInstalledTree) {
    testing::TemporaryDirectory prefix;
    const fs::path bin = installInto(prefix.path());
    ASSERT_TRUE(fs::exists(bin / "fenro"));
    std::set<std::string, std::less<>> keys;
    for (const auto pairs : {LocalizationTables::zhHansPairs(), LocalizationTables::zhHantPairs(), LocalizationTables::enPairs(),
                             LocalizationTables::jaPairs()}) {
        for (const auto& pair : pairs) keys.emplace(pair.key());
    }
    ASSERT_GT(keys.size(), 1000u);
    const ApplicationBundleLocation installed{bin, std::nullopt};
    for (const std::string lproj : {"en", "zh-Hans", "zh-Hant", "ja"}) {
        auto manager = LocalizationManager::make({
            .systemLproj = [lproj] { return lproj; },
            .bundle = [installed](std::string_view name) { return findLanguageBundle(installed, name); },
            .persist = [](AppLanguage) {},
            .schedule = [](std::function<void()>) {},
            .notify = [](AppLanguage) {},
        });
        std::vector<std::string> raw;
        for (const auto& key : keys) {
            if (manager->tr(key) == key) raw.push_back(key);
        }
        EXPECT_TRUE(raw.empty()) << lproj << ": " << raw.size() << " raw keys, the first " << raw.front();
    }
}

// The installed tree holds the user guide where the About page's "User Manual" looks for it
// when this machine is offline.
TEST(InstalledTreeTests, TheUserGuideIsInstalledWithTheProgram) {
    testing::TemporaryDirectory prefix;
    installInto(prefix.path());
    const fs::path guide = prefix.path() / "share" / "doc" / "fenro" / "USER-GUIDE.md";
    ASSERT_TRUE(fs::is_regular_file(guide));
    EXPECT_EQ(fs::file_size(guide), fs::file_size(fs::path(FENRO_SOURCE_DIR) / "docs" / "USER-GUIDE.md"));
}

// A double-click on a rule pack or a backup in a file manager opens it with Fenro: the tree
// declares both file types (the desktop's database, built from it, names them by their
// extensions) and the desktop entry takes both, as addresses (%U), beside its fenro:// links.
TEST(InstalledTreeTests, ThePackAndBackupFileTypesAreDeclaredAndTheEntryOpensThem) {
    testing::TemporaryDirectory prefix;
    installInto(prefix.path());
    const fs::path share = prefix.path() / "share";
    ASSERT_TRUE(fs::is_regular_file(share / "mime" / "packages" / "fenro.xml"));
    std::ifstream entryFile(share / "applications" / "fenro.desktop");
    const std::string entry((std::istreambuf_iterator<char>(entryFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/fenro;application/x-fenropack;application/x-fenroconfig;\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("/bin/fenro\" %U\n"), std::string::npos) << entry;
    if (std::system("command -v update-mime-database >/dev/null 2>&1") != 0) GTEST_SKIP() << "update-mime-database is not installed";
    const std::string build = "update-mime-database '" + (share / "mime").string() + "'";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    std::ifstream globsFile(share / "mime" / "globs2");
    const std::string globs((std::istreambuf_iterator<char>(globsFile)), std::istreambuf_iterator<char>());
    EXPECT_NE(globs.find(":application/x-fenropack:*.fenropack\n"), std::string::npos) << globs;
    EXPECT_NE(globs.find(":application/x-fenroconfig:*.fenroconfig\n"), std::string::npos) << globs;
}

} // namespace
} // namespace morvane
