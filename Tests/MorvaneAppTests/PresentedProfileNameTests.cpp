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

// Where a capture or a record kept a name, it is shown unless it is empty or only the identifier
// (a terminal whose process names no application of its own): then the desktop's name is.
TEST(PresentedProfileName, AKeptNameThatIsOnlyTheIdentifierGivesWayToTheDesktopsName) {
    testing::TemporaryDirectory dir;
    std::ofstream(dir.path() / "com.example.Terminal.desktop") << "[Desktop Entry]\nType=Application\nName=XTerm\n";
    platform::ApplicationPresentation::Environment environment;
    environment.desktopEntries = [&](const platform::ApplicationSubject& subject) {
        const fs::path file = dir.path() / (subject.identity + ".desktop");
        return fs::exists(file) ? std::vector<fs::path>{file} : std::vector<fs::path>{};
    };
    environment.localeKeys = [] { return std::vector<std::string>{"en_US", "en"}; };
    platform::ApplicationPresentation presentation(environment);
    struct Case {
        std::string identifier, kept, shown;
    };
    for (const Case& c : {Case{"com.example.Terminal", "com.example.Terminal", "XTerm"}, Case{"com.example.Terminal", "", "XTerm"},
                          Case{"com.example.Terminal", " ", "XTerm"}, Case{"com.example.Terminal", "My Shell", "My Shell"},
                          Case{"org.example.Gone", "org.example.Gone", "org.example.Gone"}, Case{"org.example.Gone", "", "org.example.Gone"}}) {
        EXPECT_EQ(shownApplicationName(c.identifier, c.kept, presentation), c.shown) << c.identifier << " / '" << c.kept << "'";
    }
}

} // namespace
} // namespace morvane::app
