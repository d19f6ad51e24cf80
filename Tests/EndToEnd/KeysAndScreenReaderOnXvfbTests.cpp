// The real fenro on Xvfb under openbox, used by a screen reader: a switch or check box flipped
// through its accessible action on the accessibility bus writes its setting as a click does.
// Controls are found and toggled over the bus as an assistive tool does.
#include "FenroTrayOnXvfbFixture.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"

namespace morvane {
namespace {

using namespace onxvfb;

using testing::FenroAccessibleWindows;
using Found = FenroAccessibleWindows::Found;

// The control named `name` (of `role`, in `window`, either empty for any), once it is shown.
std::optional<Found> waitFor(const FenroAccessibleWindows& windows, const std::string& name, const std::string& role = {},
                             const std::string& window = {}) {
    std::optional<Found> found;
    testing::eventually([&] { return (found = windows.find(name, role, window)).has_value(); }, 8s * testing::slowBuildFactor);
    return found;
}

class KeysAndScreenReaderOnXvfbTest : public FenroOnXvfbTest {
protected:
    void clickOn(const Found& control) {
        std::this_thread::sleep_for(150ms);
        click(control.centerX(), control.centerY(), leftButton);
    }
    // The configuration the program has stored, read until `holds` is true of it; whether it came.
    bool storedSoThat(const std::function<bool(const AppConfig&)>& holds) {
        const SQLiteConfigStore store(otherHomes_.back().path() / "data" / "fenro" / "settings.sqlite3");
        return testing::eventually(
            [&] {
                const auto stored = store.loadReadOnly();
                return stored && *stored && holds(**stored);
            },
            5s * testing::slowBuildFactor);
    }
};

// The settings window's switches, flipped by a screen reader's toggle action, each time write the
// state they then show: the window snapping page's "Edge Drag Window Snapping" and the AI page's
// data-transfer consent.
TEST_F(KeysAndScreenReaderOnXvfbTest, SwitchesFlippedByAScreenReaderStoreTheStateTheyShow) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.general.enableWindowSnapping = true;
    config.ai.isEnabled = true;
    config.ai.endpoint = "http://127.0.0.1:9/v1/chat/completions";
    config.ai.modelName = "local-model";
    config.ai.hasAcknowledgedDataTransfer = true;
    ASSERT_NO_FATAL_FAILURE(openSettingsFromASecondStart(config));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());

    const auto space = waitFor(windows, "Window & Switcher", "", "Fenro - Preferences");
    ASSERT_TRUE(space) << fenro_->log();
    clickOn(*space);
    const auto snapping = waitFor(windows, "Edge Drag Window Snapping", "AXCheckBox");
    ASSERT_TRUE(snapping) << "the snapping switch\n" << fenro_->log();
    EXPECT_EQ(windows.isOn(snapping->element), std::optional<bool>(true));
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "back on" : "off");
        ASSERT_TRUE(windows.press(snapping->element));
        EXPECT_TRUE(testing::eventually([&] { return windows.isOn(snapping->element) == on; }, 3s)) << "the switch shows the flip";
        EXPECT_TRUE(storedSoThat([&](const AppConfig& c) { return c.general.enableWindowSnapping == on; }))
            << "the switch shows " << on << " while the store keeps " << !on << "\n" << fenro_->log();
    }

    const auto preferences = waitFor(windows, "Preferences & About", "", "Fenro - Preferences");
    ASSERT_TRUE(preferences);
    clickOn(*preferences);
    const auto aiTab = waitFor(windows, "AI Assistant", "AXRadioButton");
    ASSERT_TRUE(aiTab) << fenro_->log();
    ASSERT_TRUE(windows.press(aiTab->element));
    const auto consent = waitFor(windows,
                                 "I understand that custom instructions, selected text, stroke-habit summaries, and voice AI speech text and "
                                 "wake words are sent to the AI service above. Fuzzy wake-word matching also sends speech text before a wake "
                                 "word is matched.",
                                 "AXCheckBox");
    ASSERT_TRUE(consent) << "the consent switch\n" << fenro_->log();
    EXPECT_EQ(windows.isOn(consent->element), std::optional<bool>(true));
    ASSERT_TRUE(windows.press(consent->element));
    EXPECT_TRUE(testing::eventually([&] { return windows.isOn(consent->element) == false; }, 3s));
    EXPECT_TRUE(storedSoThat([](const AppConfig& c) { return !c.ai.hasAcknowledgedDataTransfer; }))
        << "the consent shows off while the store keeps it on\n" << fenro_->log();
}

// The walkthrough's launch-at-login switch, turned on by a screen reader, writes the autostart
// entry at once, as Space does, not only when the walkthrough is finished.
TEST_F(KeysAndScreenReaderOnXvfbTest, TheWalkthroughsLoginSwitchFlippedByAScreenReaderWritesTheEntryAtOnce) {
    fenro_.reset();
    accessibilityBus_ = testing::AtSpiTestSession::start(*session_);
    ASSERT_TRUE(accessibilityBus_);
    const fs::path home = otherHomes_.emplace_back().path();
    fenroEnvironment_["QT_QPA_PLATFORM"] = "xcb";
    fenroEnvironment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    fenroEnvironment_["DBUS_SESSION_BUS_ADDRESS"] = accessibilityBus_->sessionBusAddress();
    user_ = FenroProcess::User::newUser;
    ASSERT_NO_FATAL_FAILURE(startFenro(AppConfig::makeFactoryDefault(), home, "xcb"));
    FenroAccessibleWindows windows(session_->display(), fenro_->pid());
    const auto pill = waitFor(windows, "6. Ready to Go");
    ASSERT_TRUE(pill) << fenro_->log();
    clickOn(*pill);
    ASSERT_TRUE(fenro_->waitForLog("walkthrough step 6", 5s)) << fenro_->log();
    const auto login = waitFor(windows, "Launch Fenro at Login (recommended so it’s always ready)", "AXCheckBox");
    ASSERT_TRUE(login) << fenro_->log();
    const fs::path entry = home / "config" / "autostart" / "fenro.desktop";
    ASSERT_FALSE(fs::exists(entry));
    ASSERT_EQ(windows.isOn(login->element), std::optional<bool>(false));
    ASSERT_TRUE(windows.press(login->element));
    EXPECT_TRUE(fenro_->waitForLog("launch at login on", 5s)) << fenro_->log();
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(entry); }, 3s)) << "the switch shows on and nothing is written";
    EXPECT_EQ(windows.isOn(login->element), std::optional<bool>(true));
    EXPECT_TRUE(windows.windowFrame("Welcome to Fenro").has_value()) << "written while the walkthrough is still open";
}

} // namespace
} // namespace morvane
