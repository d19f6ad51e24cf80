#include "Platform/DisplayControl/BacklightBrightness.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

namespace morvane::platform {
namespace {

constexpr DisplayID panel = 7;
constexpr DisplayID monitor = 8;

// A sysfs tree of its own: class/backlight/<device>/<file> holding the given text.
class BacklightTree {
public:
    void write(const std::string& device, const std::string& file, const std::string& text) {
        const auto folder = root_ / "class" / "backlight" / device;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / file) << text;
    }
    void add(const std::string& device, const std::string& type, const std::string& maximum) {
        write(device, "type", type + "\n");
        write(device, "max_brightness", maximum + "\n");
    }
    void link(const std::string& device, const std::string& parent) {
        std::filesystem::create_symlink("../../../" + parent, root_ / "class" / "backlight" / device / "device");
    }
    void remove(const std::string& device, const std::string& file) { std::filesystem::remove(root_ / "class" / "backlight" / device / file); }

    std::vector<std::tuple<std::string, std::string, std::uint32_t>> writes;
    bool writerAnswers = true;

    BacklightBrightness service(bool withWriter = true) {
        BacklightBrightness::Environment environment{.sysfsRoot = root_.path(), .isPanel = [](DisplayID id) { return id == panel; }};
        if (withWriter) {
            environment.write = [this](std::string subsystem, std::string name, std::uint32_t value) {
                writes.emplace_back(std::move(subsystem), std::move(name), value);
                return writerAnswers;
            };
        }
        return BacklightBrightness(std::move(environment));
    }

private:
    testing::TemporaryDirectory root_;
};

TEST(BacklightBrightness, PicksTheFirmwareBacklightOverPlatformAndRawOnes) {
    const struct {
        std::vector<std::tuple<std::string, std::string, std::string>> devices; // name, type, maximum
        std::optional<BacklightBrightness::Device> chosen;
    } cases[] = {
        {{{"intel_backlight", "raw", "96000"}, {"acpi_video0", "firmware", "15"}}, BacklightBrightness::Device{"acpi_video0", 15}},
        {{{"b_raw", "raw", "255"}, {"a_platform", "platform", "100"}}, BacklightBrightness::Device{"a_platform", 100}},
        // A device without a usable range is passed over.
        {{{"acpi_video0", "firmware", "0"}, {"intel_backlight", "raw", "96000"}}, BacklightBrightness::Device{"intel_backlight", 96000}},
        {{{"acpi_video0", "firmware", "many"}}, std::nullopt},
        {{{"raw_b", "raw", "10"}, {"raw_a", "raw", "20"}}, BacklightBrightness::Device{"raw_a", 20}},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        BacklightTree tree;
        for (const auto& [name, type, maximum] : c.devices) tree.add(name, type, maximum);
        EXPECT_EQ(tree.service().device(), c.chosen) << (c.chosen ? c.chosen->name : "none");
    }

    // A monitor's backlight (a kernel DDC/CI module's) does not stand in for the panel's.
    BacklightTree tree;
    tree.add("ddcci4", "raw", "100");
    tree.link("ddcci4", "4-0037");
    tree.add("intel_backlight", "raw", "96000");
    tree.link("intel_backlight", "card1-eDP-1");
    EXPECT_EQ(tree.service().device(), (BacklightBrightness::Device{"intel_backlight", 96000}));
}

TEST(BacklightBrightness, ReadsThePanelsLevelOverItsMaximum) {
    const struct {
        std::optional<std::string> actual;
        std::optional<std::string> requested;
        std::optional<double> level;
    } cases[] = {
        {"300\n", "400\n", 0.3},   // the level the hardware shows wins
        {std::nullopt, "400\n", 0.4},
        {"  0 \n", "400", 0.0},
        {"1200\n", "1000\n", 1.0}, // past the maximum reads as full
        {"bright\n", "400\n", 0.4}, // an unreadable shown level falls back to the asked one
        {"-5\n", "-5\n", std::nullopt},
        {"", "7 levels", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        BacklightTree tree;
        tree.add("acpi_video0", "firmware", "1000");
        if (c.actual) tree.write("acpi_video0", "actual_brightness", *c.actual);
        if (c.requested) tree.write("acpi_video0", "brightness", *c.requested);
        const auto service = tree.service();
        const auto read = service.brightness(panel);
        ASSERT_EQ(read.has_value(), c.level.has_value()) << c.actual.value_or("-") << " " << c.requested.value_or("-");
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.level);
        }
        // Another display is reached another way.
        EXPECT_FALSE(service.brightness(monitor));
    }
}

TEST(BacklightBrightness, WritesTheClampedRawLevelThroughTheWriter) {
    BacklightTree tree;
    tree.add("intel_backlight", "raw", "937");
    auto service = tree.service();
    const struct {
        double level;
        std::uint32_t raw;
    } cases[] = {{0.5, 469}, {1.4, 937}, {-0.2, 0}, {0.0625, 59}, {1.0, 937}};
    for (const auto& c : cases) {
        tree.writes.clear();
        EXPECT_TRUE(service.setBrightness(panel, c.level)) << c.level;
        EXPECT_EQ(tree.writes, (decltype(tree.writes){{"backlight", "intel_backlight", c.raw}})) << c.level;
    }

    tree.writes.clear();
    EXPECT_FALSE(service.setBrightness(panel, std::nan("")));
    EXPECT_FALSE(service.setBrightness(monitor, 0.5));
    EXPECT_TRUE(tree.writes.empty());
    tree.writerAnswers = false;
    EXPECT_FALSE(service.setBrightness(panel, 0.5));
    EXPECT_FALSE(tree.service(false).setBrightness(panel, 0.5));
    tree.remove("intel_backlight", "max_brightness");
    tree.writes.clear();
    EXPECT_FALSE(service.setBrightness(panel, 0.5));
    EXPECT_TRUE(tree.writes.empty());
}

} // namespace
} // namespace morvane::platform
