// The desktop's icon theme read from the settings portal on a private session bus, with a stand-in
// portal that answers Read and sends SettingChanged as a desktop's does.
#include "Platform/Host/ApplicationPresentation.hpp"
#include "Platform/Host/DesktopSettingsPortal.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <png.h>

#if defined(FENRO_HAVE_SDBUS)
#include <systemd/sd-bus.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#if defined(FENRO_HAVE_SDBUS)

// A session bus of its own: no service files, so nothing is started on demand.
class PrivateBus {
public:
    PrivateBus() {
        const fs::path config = dir_.path() / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << (dir_.path() / "bus").string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        const std::string command = "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1 2>/dev/null";
        if (FILE* out = ::popen(command.c_str(), "r")) {
            char line[512] = {};
            if (std::fgets(line, sizeof line, out)) address_ = std::string(line, std::strcspn(line, "\n"));
            if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
            ::pclose(out);
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

private:
    testing::TemporaryDirectory dir_;
    std::string address_;
    pid_t pid_ = 0;
};

// The portal's Settings interface: Read answers the icon theme (wrapped in one variant, as
// ReadOne and newer portals do, or in two, as Read has long done); change() sends SettingChanged.
class PortalStandIn {
public:
    PortalStandIn(const std::string& address, std::string theme, bool doubleVariant) : theme_(std::move(theme)), doubleVariant_(doubleVariant) {
        if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0)
            return;
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Read", "ss", "v", &PortalStandIn::onRead, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("SettingChanged", "ssv", 0),
            SD_BUS_VTABLE_END,
        };
        if (sd_bus_add_object_vtable(bus_, nullptr, DesktopSettingsPortal::path, DesktopSettingsPortal::interface, vtable, this) < 0) return;
        if (sd_bus_request_name(bus_, DesktopSettingsPortal::service, 0) < 0) return;
        ready_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    ~PortalStandIn() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_) sd_bus_flush_close_unref(bus_);
    }
    bool ready() const { return ready_; }
    void change(std::string space, std::string key, std::string value) {
        std::lock_guard lock(mutex_);
        pending_.push_back({std::move(space), std::move(key), std::move(value)});
    }
    int reads() const { return reads_; }

private:
    struct Change {
        std::string space, key, value;
    };
    static int onRead(sd_bus_message* message, void* userdata, sd_bus_error* error) {
        auto* self = static_cast<PortalStandIn*>(userdata);
        ++self->reads_;
        const char* space = nullptr;
        const char* key = nullptr;
        if (sd_bus_message_read(message, "ss", &space, &key) < 0) return -EINVAL;
        if (std::string_view(space) != DesktopSettingsPortal::iconThemeNamespace || std::string_view(key) != DesktopSettingsPortal::iconThemeKey)
            return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_method_return(message, &reply) < 0) return -ENOMEM;
        if (self->doubleVariant_) {
            sd_bus_message_open_container(reply, SD_BUS_TYPE_VARIANT, "v");
            sd_bus_message_append(reply, "v", "s", self->theme_.c_str());
            sd_bus_message_close_container(reply);
        } else {
            sd_bus_message_append(reply, "v", "s", self->theme_.c_str());
        }
        const int sent = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return sent < 0 ? sent : 1;
    }
    void serve() {
        while (!stop_) {
            std::deque<Change> changes;
            {
                std::lock_guard lock(mutex_);
                changes.swap(pending_);
            }
            for (const auto& c : changes) {
                sd_bus_emit_signal(bus_, DesktopSettingsPortal::path, DesktopSettingsPortal::interface, "SettingChanged", "ssv", c.space.c_str(),
                                   c.key.c_str(), "s", c.value.c_str());
            }
            if (sd_bus_process(bus_, nullptr) > 0) continue;
            sd_bus_wait(bus_, 20'000);
        }
    }
    sd_bus* bus_ = nullptr;
    std::string theme_;
    bool doubleVariant_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::mutex mutex_;
    std::deque<Change> pending_;
    std::thread thread_;
};

TEST(DesktopSettingsPortal, ReadsTheThemeInEitherFormOfTheReply) {
    for (const bool doubleVariant : {true, false}) {
        PrivateBus bus;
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
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    PortalStandIn portal(bus.address(), "Adwaita", true);
    ASSERT_TRUE(portal.ready());
    DesktopSettingsPortal settings(bus.address());
    std::atomic<int> told{0};
    settings.observeIconTheme([&] { ++told; });
    ASSERT_TRUE(settings.waitUntilRead(5s));
    ASSERT_EQ(settings.iconThemeName(), "Adwaita");
    EXPECT_EQ(told.exchange(0), 1) << "the first reading is told too";

    struct Step {
        const char* space;
        const char* key;
        const char* value;
        std::optional<std::string> expected;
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
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(told.load(), step.told) << step.space << " " << step.key << "=" << step.value;
        EXPECT_EQ(settings.iconThemeName(), step.expected);
    }
}

TEST(DesktopSettingsPortal, WithoutAPortalOrABusThereIsNoThemeAndNoWait) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    for (const std::string& address : {bus.address(), std::string("unix:path=/nonexistent/fenro-bus")}) {
        const auto start = std::chrono::steady_clock::now();
        DesktopSettingsPortal settings(address);
        EXPECT_TRUE(settings.waitUntilRead(3s)) << address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << address;
        EXPECT_FALSE(settings.iconThemeName()) << address;
    }
}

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
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr));
}

// As the shared service is wired: the theme from the portal, the cache dropped when it changes.
TEST(DesktopSettingsPortal, APresentationFollowingItShowsTheNewThemesIconWithNoRefreshAsked) {
    testing::TemporaryDirectory dir;
    for (const auto& [theme, colour] : {std::pair{"Light", 0xEEEEEEFFu}, std::pair{"Dark", 0x111111FFu}}) {
        const fs::path folder = dir.path() / "icons" / theme;
        fs::create_directories(folder);
        std::ofstream(folder / "index.theme") << "[Icon Theme]\nName=" << theme << "\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n";
        writePNG(folder / "48x48/apps/editor.png", 48, colour);
    }
    std::ofstream(dir.path() / "editor.desktop") << "[Desktop Entry]\nType=Application\nName=Editor\nIcon=editor\n";

    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    PortalStandIn portal(bus.address(), "Light", true);
    ASSERT_TRUE(portal.ready());
    DesktopSettingsPortal settings(bus.address());
    ApplicationPresentation::Environment environment;
    environment.desktopEntries = [&](const ApplicationSubject&) { return std::vector<fs::path>{dir.path() / "editor.desktop"}; };
    environment.iconThemeName = [&] { return settings.iconThemeName().value_or("hicolor"); };
    environment.iconBaseDirectories = [&] { return std::vector<fs::path>{dir.path() / "icons"}; };
    ApplicationPresentation presentation(environment);
    settings.observeIconTheme([&] { presentation.invalidate(); });
    ASSERT_TRUE(settings.waitUntilRead(5s));

    const ApplicationSubject editor{"editor", 0, ""};
    ASSERT_TRUE(presentation.icon(editor, 48).image);
    EXPECT_EQ(presentation.icon(editor, 48).image->pixel(0, 0), 0xEEEEEEFFu);
    portal.change(DesktopSettingsPortal::iconThemeNamespace, DesktopSettingsPortal::iconThemeKey, "Dark");
    ASSERT_TRUE(testing::eventually([&] { return !presentation.cachedIcon(editor, 48); }, 3s)) << "the change drops the cached icon";
    ASSERT_TRUE(presentation.icon(editor, 48).image);
    EXPECT_EQ(presentation.icon(editor, 48).image->pixel(0, 0), 0x111111FFu);
}

#endif

} // namespace
} // namespace morvane::platform
