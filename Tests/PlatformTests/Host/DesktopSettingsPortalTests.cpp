// The desktop's icon theme read from the settings portal on a private session bus, with a stand-in
// portal (Tests/Support) that answers Read and sends SettingChanged as a desktop's does.
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/DesktopSettingsPortal.hpp"
#include "Support/DesktopPortalStandIn.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PortalStandIn;
using testing::PrivateBus;

// A bus of the test's own with its folder.
struct TestBus {
    // Declared before the bus, which is built from its path and is destroyed first.
    testing::TemporaryDirectory folder;
    PrivateBus bus{folder.path()};
    const std::string& address() const { return bus.address; }
};

#if defined(FENRO_HAVE_SDBUS)

TEST(DesktopSettingsPortal, ReadsTheThemeInEitherFormOfTheReply) {
    for (const bool doubleVariant : {true, false}) {
        TestBus bus;
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is needed (scripts/setup)";
        PortalStandIn portal(bus.address(), "Fixture-Dark", doubleVariant);
        ASSERT_TRUE(portal.ready());
        DesktopSettingsPortal settings(bus.address());
        ASSERT_TRUE(settings.waitUntilRead(5s));
        EXPECT_EQ(settings.iconThemeName(), "Fixture-Dark") << (doubleVariant ? "two variants" : "one variant");
        EXPECT_EQ(portal.reads(), 1);
    }
}

TEST(DesktopSettingsPortal, FollowsTheChangeSignalOfTheIconThemeOnly) {
    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    PortalStandIn portal(bus.address(), "Adwaita", true);
    ASSERT_TRUE(portal.ready());
    DesktopSettingsPortal settings(bus.address());
    // Atomic, because the observer can be called from another thread than the test's.
    std::atomic<int> told{0};
    settings.observeIconTheme([&] { ++told; });
    ASSERT_TRUE(settings.waitUntilRead(5s));
    ASSERT_EQ(settings.iconThemeName(), "Adwaita");
    // exchange checks the first notice and resets the count at once, so the steps below count from
    // zero.
    EXPECT_EQ(told.exchange(0), 1) << "the first reading is told too";

    struct Step {
        const char* space;
        const char* key;
        const char* value;
        std::optional<std::string> expected;
        // The total since the first reading, not the count for this step: the icon-theme steps
        // give 1, 1, 2 and 3, the repeated name adding nothing.
        int told;
    };
    const Step steps[] = {
        // Other settings pass by.
        {"org.freedesktop.appearance", "color-scheme", "1", "Adwaita", 0},
        {"org.gnome.desktop.interface", "gtk-theme", "Other", "Adwaita", 0},
        {"org.gnome.desktop.interface", "icon-theme", "Papirus", "Papirus", 1},
        // The same name again is no change.
        {"org.gnome.desktop.interface", "icon-theme", "Papirus", "Papirus", 1},
        // An emptied setting is none.
        {"org.gnome.desktop.interface", "icon-theme", "", std::nullopt, 2},
        {"org.gnome.desktop.interface", "icon-theme", "Fixture", "Fixture", 3},
    };
    for (const auto& step : steps) {
        portal.change(step.space, step.key, step.value);
        // Signals come in order: a step wrongly heard shows as one count too many by the next.
        EXPECT_TRUE(testing::eventually([&] { return told.load() >= step.told && settings.iconThemeName() == step.expected; }, 3s))
            << step.space << " " << step.key << "=" << step.value;
        // For a step that must change nothing, the condition above holds before its signal has
        // even arrived. The pause gives a wrongly heard signal time to raise the count.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(told.load(), step.told) << step.space << " " << step.key << "=" << step.value;
        EXPECT_EQ(settings.iconThemeName(), step.expected);
    }
}

TEST(DesktopSettingsPortal, WithoutAPortalOrABusThereIsNoThemeAndNoWait) {
    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    // One address has a bus without a portal, the other no bus at all. In both, waitUntilRead
    // returns true: it says that the reading is over, not that a theme was found.
    for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/fenro-bus")}) {
        // Taken before the construction, so a constructor that blocked on the bus would count
        // against the limit too.
        const auto start = std::chrono::steady_clock::now();
        DesktopSettingsPortal settings(address);
        EXPECT_TRUE(settings.waitUntilRead(3s)) << address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << address;
        EXPECT_FALSE(settings.iconThemeName()) << address;
    }
}

// The colour is given as 0xRRGGBBAA and written byte by byte in that order: 0x111111FF becomes 11
// 11 11 FF on any byte order. For a side of 48 the buffer is 48 * 48 * 4 = 9216 bytes.
void writePNG(const fs::path& path, int side, std::uint32_t rgba) {
    fs::create_directories(path.parent_path());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(side) * side * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = rgba >> 24;
        bytes[i + 1] = (rgba >> 16) & 0xFF;
        bytes[i + 2] = (rgba >> 8) & 0xFF;
        bytes[i + 3] = rgba & 0xFF;
    }
    png_image image;
    // libpng's simplified interface expects the structure zeroed before the version and the other
    // fields are set.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    // The row stride of 0 lets libpng work it out from width and format, which fits the rows here
    // as they have no padding.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr));
}

// As the shared service is wired: the theme from the portal, the cache dropped when it changes.
TEST(DesktopSettingsPortal, APresentationFollowingItShowsTheNewThemesIconWithNoRefreshAsked) {
    testing::TemporaryDirectory dir;
    // Both themes hold an icon of the same name in a different grey, so a single pixel tells which
    // theme it was loaded from.
    for (const auto& [theme, colour] : {std::pair{"Light", 0xEEEEEEFFu}, std::pair{"Dark", 0x111111FFu}}) {
        const fs::path folder = dir.path() / "icons" / theme;
        fs::create_directories(folder);
        // The one directory is fixed at 48, the size asked for below. The stream is a temporary
        // and closes at the end of the statement, so the index is complete before anything reads
        // it.
        std::ofstream(folder / "index.theme") << "[Icon Theme]\nName=" << theme << "\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n";
        writePNG(folder / "48x48/apps/editor.png", 48, colour);
    }
    // The icon is given by name, not by path, so it has to be looked up in the current theme.
    std::ofstream(dir.path() / "editor.desktop") << "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\n";

    TestBus bus;
    ASSERT_FALSE(bus.address().empty());
    PortalStandIn portal(bus.address(), "Light", true);
    ASSERT_TRUE(portal.ready());
    DesktopSettingsPortal settings(bus.address());
    ApplicationPresentation::Environment environment;
    environment.desktopEntries = [&](const ApplicationSubject&) { return std::vector<fs::path>{dir.path() / "editor.desktop"}; };
    // Asked through a callback and not stored as a name, so a lookup after the change gets the new
    // theme. Without a portal value the lookup uses hicolor.
    environment.iconThemeName = [&] { return settings.iconThemeName().value_or("hicolor"); };
    environment.iconBaseDirectories = [&] { return std::vector<fs::path>{dir.path() / "icons"}; };
    ApplicationPresentation presentation(environment);
    settings.observeIconTheme([&] { presentation.invalidate(); });
    ASSERT_TRUE(settings.waitUntilRead(5s));

    const ApplicationSubject editor{"editor", 0, ""};
    // This first request also fills the cache; without an entry there, the wait below would
    // succeed without the change having done anything.
    ASSERT_TRUE(presentation.icon(editor, 48).image);
    EXPECT_EQ(presentation.icon(editor, 48).image->pixel(0, 0), 0xEEEEEEFFu);
    portal.change(DesktopSettingsPortal::iconThemeNamespace, DesktopSettingsPortal::iconThemeKey, "Dark");
    // The poll asks cachedIcon and not icon, which would load the picture again and fill the very
    // entry whose absence is awaited.
    ASSERT_TRUE(testing::eventually([&] { return !presentation.cachedIcon(editor, 48); }, 3s)) << "the change drops the cached icon";
    ASSERT_TRUE(presentation.icon(editor, 48).image);
    EXPECT_EQ(presentation.icon(editor, 48).image->pixel(0, 0), 0x111111FFu);
}

#endif

} // namespace
} // namespace morvane::platform
