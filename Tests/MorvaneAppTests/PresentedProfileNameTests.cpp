#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::app {
namespace {

namespace fs = std::filesystem;

// The rule editor and the AI wizard name a profile's application as the desktop names it, in the
// interface language, and keep the stored name where the desktop has none.
TEST(PresentedProfileName, TheDesktopsNameInTheInterfaceLanguageElseTheKeptOne) {
    testing::TemporaryDirectory dir;
    std::ofstream(dir.path() / "org.example.Editor.desktop") << "[Desktop Entry]\nType=Application\nName=Text Editor\nName[zh_CN]=文本编辑器\n";
    std::ofstream(dir.path() / "org.example.Nameless.desktop") << "[Desktop Entry]\nType=Application\nIcon=nameless\n";
    platform::ApplicationPresentation::Environment environment;
    environment.desktopEntries = [&](const platform::ApplicationSubject& subject) {
        const fs::path file = dir.path() / (subject.identity + ".desktop");
        return fs::exists(file) ? std::vector<fs::path>{file} : std::vector<fs::path>{};
    };
    environment.localeKeys = [] { return std::vector<std::string>{"en_US", "en"}; };
    const auto profile = [](std::string bundle, std::string kept) {
        AppProfile p;
        p.bundleIdentifier = std::move(bundle);
        p.appName = std::move(kept);
        return p;
    };
    struct Case {
        AppProfile profile;
        const char* interfaceLanguage;
        std::string expected;
    };
    AppProfile global = profile(std::string(AppProfile::globalBundleIdentifier), "Global");
    const Case cases[] = {
        {profile("org.example.Editor", "editor (as once added)"), "", "Text Editor"},
        {profile("org.example.Editor", "editor (as once added)"), "zh-Hans", "文本编辑器"},
        {profile("org.example.Editor", "editor (as once added)"), "ja", "Text Editor"},
        // No entry, or one without a name: the service only knows the identifier.
        {profile("org.example.Gone", "Gone App"), "", "Gone App"},
        {profile("org.example.Nameless", "Nameless"), "", "Nameless"},
        {global, "", global.displayName()},
    };
    for (const auto& c : cases) {
        platform::ApplicationPresentation presentation(environment);
        presentation.setInterfaceLanguage(c.interfaceLanguage);
        EXPECT_EQ(presentedProfileName(c.profile, presentation), c.expected) << c.profile.bundleIdentifier << " " << c.interfaceLanguage;
    }
}

} // namespace
} // namespace morvane::app
