#include "Platform/DisplayControl/DrmConnectors.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace morvane::platform {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Names = std::vector<std::string>;

TEST(DrmConnectors, XOutputNamesMapToTheKernelsConnectorNames) {
    const struct {
        std::string x;
        Names kernel;
    } cases[] = {
        {"DP-2", {"DP-2"}},
        {"eDP-1", {"eDP-1"}},
        {"HDMI-1", {"HDMI-A-1"}},
        {"HDMI1", {"HDMI-A-1"}},
        {"DP1", {"DP-1"}},
        {"eDP1", {"eDP-1"}},
        {"VGA-1", {"VGA-1"}},
        {"DVI-I-1", {"DVI-I-1"}},
        {"DPI-1", {"DPI-1"}},
        // Drivers that count from 0.
        {"HDMI-A-0", {"HDMI-A-1"}},
        {"HDMI-A-1", {"HDMI-A-2"}},
        {"DisplayPort-0", {"DP-1"}},
        {"DisplayPort-2", {"DP-3"}},
        {"DVI-D-0", {"DVI-D-1"}},
        {"DP-0", {"DP-1"}},
        {"DVI1", {"DVI-I-1", "DVI-D-1"}},
        // Not a port of a card: a multi-stream hub's, a virtual server's, none.
        {"DP-1-1", {}},
        {"screen", {}},
        {"HDMI", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DrmConnectors::kernelNames(c.x), c.kernel) << c.x;
}

class DrmTree {
public:
    std::filesystem::path connector(const std::string& entry, bool connected) {
        const auto folder = drm() / entry;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "status") << (connected ? "connected\n" : "disconnected\n");
        return folder;
    }
    void ddc(const std::filesystem::path& connector, const std::string& adapter) {
        std::filesystem::create_symlink("../../../i2c/" + adapter, connector / "ddc");
    }
    std::filesystem::path drm() const { return root_ / "class" / "drm"; }
    const std::filesystem::path& root() const { return root_.path(); }

private:
    testing::TemporaryDirectory root_;
};

TEST(DrmConnectors, FindsTheI2CBusesOfTheConnectedPort) {
    DrmTree tree;
    for (const auto* other : {"card0", "renderD128", "version"}) std::filesystem::create_directories(tree.drm() / other);
    tree.ddc(tree.connector("card0-HDMI-A-1", true), "i2c-3");
    const auto dp = tree.connector("card0-DP-1", true);
    tree.ddc(dp, "i2c-5");
    std::filesystem::create_directories(dp / "i2c-7"); // the AUX channel's bus
    std::filesystem::create_directories(dp / "drm_dp_aux0");
    tree.ddc(tree.connector("card0-DP-2", false), "i2c-6");
    tree.ddc(tree.connector("card1-HDMI-A-1", false), "i2c-9");
    std::filesystem::create_directories(tree.connector("card0-eDP-1", true));

    const struct {
        std::string x;
        Paths devices;
    } cases[] = {
        {"HDMI-1", {"/dev/i2c-3"}},
        {"HDMI-A-0", {"/dev/i2c-3"}},
        {"DP-1", {"/dev/i2c-5", "/dev/i2c-7"}},
        {"DP-2", {}},   // nothing plugged in
        {"HDMI-2", {}}, // no such port
        {"eDP-1", {}},  // no bus
        {"screen", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DrmConnectors::i2cDevices(tree.root(), c.x), c.devices) << c.x;

    // The same port name connected on two cards: which monitor is meant cannot be told.
    tree.connector("card1-HDMI-A-1", true);
    EXPECT_EQ(DrmConnectors::i2cDevices(tree.root(), "HDMI-1"), Paths{});
    EXPECT_EQ(DrmConnectors::i2cDevices(tree.root() / "absent", "DP-1"), Paths{});
}

} // namespace
} // namespace morvane::platform
