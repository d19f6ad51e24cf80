// The real fenro started in a new user's HOME stores one AI state: the switch its settings page
// shows ("Smart Gesture Guide", the assistants switch) and the switch its requests are gated by
// agree, so a connection entered there and consented to is used without switching anything off
// and on again. And its saved key, kept by a keyring that answers late, reaches the service.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/LateKeyringStandIn.hpp"
#include "Support/LocalHttpServer.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstring>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A control of the settings window, once it is shown.
std::optional<testing::FenroAccessibleWindows::Found> findInPreferences(testing::FenroAccessibleWindows& windows, const std::string& name) {
    std::optional<testing::FenroAccessibleWindows::Found> found;
    testing::eventually([&] { return (found = windows.find(name, "", "Fenro - Preferences")).has_value(); }, 5s * testing::slowBuildFactor);
    return found;
}

void clickAt(testing::X11TestSession& x11, int x, int y) {
    x11.moveTo(x, y);
    x11.sync();
    std::this_thread::sleep_for(40ms);
    x11.button(1, true);
    x11.sync();
    std::this_thread::sleep_for(30ms);
    x11.button(1, false);
    x11.sync();
    std::this_thread::sleep_for(300ms);
}

// In the settings window a second start opened: the AI page, scrolled until its Test Connection
// button is in view; the button, or none (the test has failed).
std::optional<testing::FenroAccessibleWindows::Found> showTestConnection(testing::X11TestSession& x11, testing::FenroAccessibleWindows& windows) {
    const auto preferences = findInPreferences(windows, "Preferences & About");
    if (!preferences) {
        ADD_FAILURE() << "no Preferences & About";
        return std::nullopt;
    }
    clickAt(x11, preferences->centerX(), preferences->centerY());
    // The page's tabs are segments of one painted bar; the AI tab is the last, at the top of the
    // content, found from the sidebar's first row (the offsets measured with this machine's fonts).
    const auto homeRow = findInPreferences(windows, "Home");
    if (!homeRow) {
        ADD_FAILURE() << "no Home row";
        return std::nullopt;
    }
    clickAt(x11, int(homeRow->frame.origin.x) - 12 + 755, int(homeRow->frame.origin.y) - 130 + 27);
    if (!findInPreferences(windows, "Test Connection")) {
        ADD_FAILURE() << "the AI page is not shown";
        return std::nullopt;
    }
    // The button is below the first screenful: the wheel brings it up, turned over the key's tip
    // line (over a pop-up it would change its choice).
    const auto tip = findInPreferences(windows, "Access keys are kept encrypted in your desktop's keyring. Leave the key empty when using local Ollama.");
    if (!tip) {
        ADD_FAILURE() << "no tip line";
        return std::nullopt;
    }
    x11.moveTo(tip->centerX(), tip->centerY());
    x11.sync();
    for (int turn = 0; turn < 12; ++turn) {
        x11.button(5, true);
        x11.button(5, false);
        x11.sync();
        std::this_thread::sleep_for(40ms);
    }
    std::this_thread::sleep_for(400ms);
    return findInPreferences(windows, "Test Connection");
}

// The settings file of the program started in `home`.
fs::path settingsFileIn(const fs::path& home) { return home / "data" / "fenro" / "settings.sqlite3"; }

// A chat service on this machine that answers every request "OK".
void answerOK(const testing::LocalHttpServer::Request&, testing::LocalHttpServer::Connection& connection) {
    const std::string body = R"({"choices":[{"message":{"role":"assistant","content":"OK"}}]})";
    connection.write(testing::LocalHttpServer::responseHead(200, {{"Content-Type", "application/json"}}, body.size()) + body);
}

// `config` saved in the fresh `home`, and the real fenro started there on `x11` (in `fenro`), its
// windows readable over `bus`; then a second start, which hands over to the first and ends: the
// first opens its settings window.
void startWithSettingsOpen(const testing::X11TestSession& x11, const testing::AtSpiTestSession& bus, const fs::path& home, const AppConfig& config,
                           std::optional<testing::FenroProcess>& fenro) {
    const fs::path database = settingsFileIn(home);
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    const std::map<std::string, std::string> environment{{"QT_QPA_PLATFORM", "xcb"},
                                                         {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                                         {"DBUS_SESSION_BUS_ADDRESS", bus.sessionBusAddress()}};
    fenro.emplace(FENRO_BINARY, x11.display(), home, environment);
    ASSERT_TRUE(fenro->waitForLog("listening=true")) << fenro->log();
    testing::FenroProcess second(FENRO_BINARY, x11.display(), home, environment);
    ASSERT_TRUE(second.waitForExit(10s * testing::slowBuildFactor)) << "the second start hands over and ends";
}

TEST(AISwitchOnXvfbTest, AFreshHomeStoresTheAISwitchAsThePageShowsIt) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    const fs::path database = settingsFileIn(home.path());
    ASSERT_FALSE(fs::exists(database));
    {
        testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_GT(fenro.pid(), 0);
        ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
        testing::signalProgram(fenro.pid(), SIGTERM);
        ASSERT_TRUE(fenro.waitForExit(10s).has_value()) << fenro.log();
    }
    ASSERT_TRUE(fs::exists(database));
    const auto stored = SQLiteConfigStore(database).loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    const AIConfig& ai = (**stored).ai;
    EXPECT_TRUE(ai.enableAIAssistants);
    EXPECT_EQ(ai.isEnabled, ai.enableAIAssistants) << "the page shows the assistants switch on while AI is stored off";
}

// A configuration stored for a new user by a build whose AI switch disagreed with its page (AI
// off, Smart Gesture Guide on), with a connection on this machine and consent given: the AI page
// scrolled with the wheel shows where it was scrolled to, and pressing Test Connection there
// reaches the service and shows its reply.
TEST(AISwitchOnXvfbTest, TestConnectionOnTheAIPageReachesTheServiceOfAConfigurationStoredWithAIOff) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = testing::AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    testing::LocalHttpServer server(answerOK, 4);
    testing::TemporaryDirectory home;
    AppConfig config = AppConfig::makeFactoryDefault();
    ASSERT_FALSE(config.ai.isEnabled);
    ASSERT_TRUE(config.ai.enableAIAssistants);
    config.ai.endpoint = server.url("/v1/chat/completions");
    config.ai.modelName = "local-model";
    config.ai.hasAcknowledgedDataTransfer = true;
    std::optional<testing::FenroProcess> fenro;
    ASSERT_NO_FATAL_FAILURE(startWithSettingsOpen(*x11, *bus, home.path(), config, fenro));
    testing::FenroAccessibleWindows windows(x11->display(), fenro->pid());
    const auto find = [&](const std::string& name) { return findInPreferences(windows, name); };
    const auto test = showTestConnection(*x11, windows);
    ASSERT_TRUE(test) << fenro->log();
    // What is on the screen where the button now is, is the button (its accent fill, left of its
    // title): the page was redrawn where the wheel moved it, not left as it was.
    const auto pixelAt = [&](int x, int y) {
        xcb_connection_t* c = x11->user();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        std::uint32_t pixel = 0;
        if (auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                              nullptr)) {
            if (xcb_get_image_data_length(reply) >= 4) std::memcpy(&pixel, xcb_get_image_data(reply), 4);
            free(reply);
        }
        return pixel;
    };
    const std::uint32_t fill = pixelAt(int(test->frame.origin.x) + 8, test->centerY());
    const int red = int((fill >> 16) & 0xFF), blue = int(fill & 0xFF);
    EXPECT_GT(blue - red, 80) << "the screen at the button shows 0x" << std::hex << fill << ", not the button";
    clickAt(*x11, test->centerX(), test->centerY());
    EXPECT_TRUE(testing::eventually([&] { return !server.requests().empty(); }, 5s * testing::slowBuildFactor)) << fenro->log();
    EXPECT_TRUE(find("Connected — reply: OK").has_value()) << fenro->log();
    // And the switch it shows is the one stored.
    const auto stored = SQLiteConfigStore(settingsFileIn(home.path())).loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    EXPECT_TRUE((**stored).ai.isEnabled);
}

// Factory settings with AI on, its data transfer agreed to, at `endpoint` with `model`, and the
// key saved under `reference`.
AppConfig withASavedKey(const std::string& endpoint, const std::string& model, const std::string& reference) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.ai.isEnabled = true;
    config.ai.endpoint = endpoint;
    config.ai.modelName = model;
    config.ai.hasAcknowledgedDataTransfer = true;
    config.ai.credentialReference = reference;
    config.ai.legacyDefaultsMigrated = true;
    return config;
}

// Settings that name a saved key kept by a keyring that answers every call 2 s late (busy, or
// waiting for its password): a request made before the keyring has answered goes to this machine's
// service without the key, and once the keyring has answered (behind the callers, who gave up
// after 1 s), the next request carries it.
TEST(AISwitchOnXvfbTest, AKeyringThatAnswersLateGivesTheSavedKeyToTheNextRequest) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = testing::AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    const std::string reference = "6B1F0C2E-8D4A-4F3B-9E7C-5A2D1B0C9F8E";
    testing::LateKeyringStandIn keyring(bus->sessionBusAddress(), 2s, reference, "sk-late");
    ASSERT_TRUE(keyring.ready());
    testing::LocalHttpServer server(answerOK, 4);
    testing::TemporaryDirectory home;
    const AppConfig config = withASavedKey(server.url("/v1/chat/completions"), "local-model", reference);
    std::optional<testing::FenroProcess> fenro;
    ASSERT_NO_FATAL_FAILURE(startWithSettingsOpen(*x11, *bus, home.path(), config, fenro));
    testing::FenroAccessibleWindows windows(x11->display(), fenro->pid());
    auto test = showTestConnection(*x11, windows);
    ASSERT_TRUE(test) << fenro->log();
    const bool answeredAlready = keyring.secretsGiven() > 0;
    clickAt(*x11, test->centerX(), test->centerY());
    ASSERT_TRUE(testing::eventually([&] { return server.requests().size() == 1; }, 5s * testing::slowBuildFactor)) << fenro->log();
    if (!answeredAlready) {
        EXPECT_FALSE(server.requests()[0].header("Authorization")) << "a key before the keyring gave it";
    }

    // The opening, the search, the item, the session and the secret, each 2 s late.
    ASSERT_TRUE(testing::eventually([&] { return keyring.secretsGiven() > 0; }, 30s)) << "the read did not go on behind\n" << fenro->log();
    std::this_thread::sleep_for(500ms);
    test = findInPreferences(windows, "Test Connection");
    ASSERT_TRUE(test);
    clickAt(*x11, test->centerX(), test->centerY());
    ASSERT_TRUE(testing::eventually([&] { return server.requests().size() == 2; }, 5s * testing::slowBuildFactor)) << fenro->log();
    EXPECT_EQ(server.requests()[1].header("Authorization"), std::optional<std::string>("Bearer sk-late"));
}

// The AI page open while a keyring that answers every call 2 s late is still reading the saved
// key: the page says the key is unavailable, and once the keyring has answered it shows the key as
// there, without being opened again.
TEST(AISwitchOnXvfbTest, TheAIPageShowsTheSavedKeyOnceAKeyringThatAnswersLateHasGivenIt) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    auto bus = testing::AtSpiTestSession::start(*x11);
    ASSERT_TRUE(bus);
    const std::string reference = "0D3C2B1A-9E8F-4A7B-8C6D-5E4F3A2B1C0D";
    testing::LateKeyringStandIn keyring(bus->sessionBusAddress(), 2s, reference, "sk-late");
    ASSERT_TRUE(keyring.ready());
    testing::TemporaryDirectory home;
    const AppConfig config = withASavedKey("https://ai.example/v1/chat/completions", "remote-model", reference);
    std::optional<testing::FenroProcess> fenro;
    ASSERT_NO_FATAL_FAILURE(startWithSettingsOpen(*x11, *bus, home.path(), config, fenro));
    testing::FenroAccessibleWindows windows(x11->display(), fenro->pid());
    ASSERT_TRUE(showTestConnection(*x11, windows)) << fenro->log();
    const std::string unavailable = "Key unavailable. Unlock your keyring and reload, or replace or clear the key.";
    const std::string ready = "Click to check if your AI service is reachable";
    const auto shown = [&](const std::string& text) { return windows.find(text, "", "Fenro - Preferences").has_value(); };
    if (keyring.secretsGiven() == 0) {
        EXPECT_TRUE(shown(unavailable)) << "the page said nothing of the key it is waiting for";
    }
    // The opening, the search, the item, the session and the secret, each 2 s late.
    ASSERT_TRUE(testing::eventually([&] { return keyring.secretsGiven() > 0; }, 30s)) << fenro->log();
    EXPECT_TRUE(testing::eventually([&] { return shown(ready) && !shown(unavailable); }, 5s * testing::slowBuildFactor))
        << "the page still says the key is unavailable\n" << fenro->log();
}

} // namespace
} // namespace morvane
