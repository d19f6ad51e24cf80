// Which running applications the menu picker offers from a global rule, and in what order: the
// one in front first (by the stacking of their windows), never the program itself, whatever
// identifier the desktop gives its windows.
#include "MorvaneApp/AppState/Menus/AppMenuPickerModel.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using Option = AppMenuPickerModel::AppOption;

TEST(AppMenuPickerOffers, TheFrontApplicationFirstAndNeverTheProgramItself) {
    auto app = [](int pid, std::string id, std::string name) {
        platform::RunningApplication a;
        a.pid = pid;
        a.bundleIdentifier = std::move(id);
        a.localizedName = std::move(name);
        return a;
    };
    AppMenuPickerModel::DiscoveryEnvironment env;
    env.runningApplications = [&] {
        return std::vector<platform::RunningApplication>{app(11, "fenro", "Fenro"), app(12, "org.example.Alpha", "Alpha"),
                                                         app(13, "org.xfce.mousepad", "Mousepad"), app(14, "org.example.Zed", "Zed"),
                                                         app(15, "org.example.Beta", "Beta")};
    };
    env.ownBundleIdentifier = "com.morvane.fenro";
    env.ownProcessID = 11;
    // Fenro's own settings window in front, then the editor the person used, then Zed; Alpha and
    // Beta have no window on screen.
    env.frontToBack = [] { return std::vector<platform::ProcessID>{11, 13, 13, 14}; };
    const auto options = AppMenuPickerModel::discoverAvailableApps({}, env);
    const std::vector<Option> expected = {{"org.xfce.mousepad", "Mousepad", true},
                                          {"org.example.Zed", "Zed", true},
                                          {"org.example.Alpha", "Alpha", true},
                                          {"org.example.Beta", "Beta", true}};
    EXPECT_EQ(options, expected);
}

} // namespace
} // namespace morvane::app
