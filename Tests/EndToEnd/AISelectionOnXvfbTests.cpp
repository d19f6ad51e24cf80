// The real fenro sends what a person selected in another application with an AI prompt run by a
// stroke: the GTK fixture on Xvfb with the accessibility bus, text typed into its field and
// selected with the keyboard, AI on (data-transfer consent given) with its endpoint on a local
// HTTP stand-in that streams a short answer, and a rule whose action is a custom prompt bound to
// a stroke drawn over the fixture. The stand-in sees what the program sent, and the answer panel
// shows the answer over the accessibility bus.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Accessibility.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/AtSpiTestSession.hpp"
#include "Support/FenroAccessibleWindows.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/LocalHttpServer.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::AccessibilityElement;
using testing::FenroAccessibleWindows;
using testing::LocalHttpServer;
using testing::X11TestSession;

constexpr unsigned leftButton = 1, rightButton = 3;
constexpr unsigned keysymControl = 0xffe3, keysymA = 0x61, keysymEnd = 0xff57;
constexpr const char* typedText = "quiet harbour lights";
// The stand-in's answer, numbered by request.
constexpr const char* answerText = "Stand-in answer";

// One chat-completions event of the stream, as the service sends it.
std::string streamEvent(const std::string& content, const std::string& finish = {}) {
    nlohmann::json choice{{"delta", {{"content", content}}}};
    if (!finish.empty()) choice["finish_reason"] = finish;
    return "data: " + nlohmann::json{{"choices", {choice}}}.dump() + "\n\n";
}

// The user turn of a chat-completions request body; empty when the body is not one.
std::string userContent(const std::string& body) {
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.contains("messages") || !json["messages"].is_array()) return {};
    for (const auto& message : json["messages"])
        if (message.value("role", "") == "user" && message.contains("content") && message["content"].is_string())
            return message["content"].get<std::string>();
    return {};
}

// Every shown element's title and value in one application's windows, read over the
// accessibility bus as an assistive tool reads them.
class AccessibleTexts {
public:
    AccessibleTexts(const std::string& display, pid_t pid) : pid_(pid) {
        if (auto services = platform::x11::openX11Desktop(display)) services_ = std::move(*services);
    }
    // The texts of the windows, depth first.
    std::vector<std::string> all() const {
        std::vector<std::string> out;
        if (!services_.accessibility) return out;
        const auto windows = services_.accessibility->attributeValue(AccessibilityElement::application(pid_), "AXWindows");
        const auto shown = windows ? windows->asElements() : std::nullopt;
        if (!shown) return out;
        for (const auto& window : *shown) collect(window, 0, out);
        return out;
    }
    bool contains(const std::string& part) const {
        for (const auto& text : all())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::string text(const AccessibilityElement& e, const char* attribute) const {
        auto value = services_.accessibility->attributeValue(e, attribute);
        return value && value->asString() ? *value->asString() : std::string();
    }
    void collect(const AccessibilityElement& from, int depth, std::vector<std::string>& out) const {
        for (const char* attribute : {"AXTitle", "AXValue"})
            if (auto t = text(from, attribute); !t.empty()) out.push_back(std::move(t));
        const auto value = services_.accessibility->attributeValue(from, "AXChildren");
        const auto children = value ? value->asElements() : std::nullopt;
        if (!children || depth >= 16) return;
        for (const auto& child : *children) collect(child, depth + 1, out);
    }
    pid_t pid_;
    platform::Services services_;
};

class AISelectionOnXvfbTest : public ::testing::Test {
protected:
    void SetUp() override {
        x11 = X11TestSession::start();
        ASSERT_TRUE(x11);
        // A tray host: without one the program shows a window of its own in place of the icon,
        // which would take the focus from the fixture.
        ASSERT_GT(x11->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype",
                                      "pixel", "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false",
                                      "--tint", "0x333333"}),
                  0);
        bus = testing::AtSpiTestSession::start(*x11);
        ASSERT_TRUE(bus);
        fixture = bus->launchFixture("Editor", 100, 100, 520, 320);
        ASSERT_NE(fixture.window, 0u);

        server = std::make_unique<LocalHttpServer>(
            [answered = std::make_shared<int>(0)](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
                connection.write(LocalHttpServer::eventStreamHead());
                connection.write(streamEvent(std::string(answerText) + " ") + streamEvent(std::to_string(++*answered), "stop") + "data: [DONE]\n\n");
            },
            8, 120);

        AppConfig config = AppConfig::makeFactoryDefault();
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        // No prompt of its own: the action asks with the standard one.
        global.rules = {testing::strokeRule("D", ActionModel::ai(AIActionType::customPrompt, std::nullopt))};
        config.profiles = {global};
        config.ai.isEnabled = true;
        config.ai.hasAcknowledgedDataTransfer = true;
        // An endpoint on this machine takes no key, so none is stored.
        config.ai.endpoint = server->url("/v1");
        config.ai.modelName = "stand-in-model";
        const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
        fs::create_directories(database.parent_path());
        ASSERT_TRUE(SQLiteConfigStore(database).save(config));

        fenro = std::make_unique<testing::FenroProcess>(FENRO_BINARY, x11->display(), home.path(),
                                                        std::map<std::string, std::string>{{"QT_QPA_PLATFORM", "xcb"},
                                                                                           {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"},
                                                                                           {"DBUS_SESSION_BUS_ADDRESS", bus->sessionBusAddress()}});
        ASSERT_GT(fenro->pid(), 0);
        ASSERT_TRUE(fenro->waitForLog("listening=true")) << fenro->log();
        std::this_thread::sleep_for(300ms);
    }

    void press(unsigned keysym, bool down) {
        const auto code = x11->keycodeOf(keysym);
        ASSERT_TRUE(code) << "keysym " << keysym;
        x11->key(*code, down);
        x11->sync();
    }
    void tap(unsigned keysym) {
        press(keysym, true);
        press(keysym, false);
        std::this_thread::sleep_for(10ms);
    }
    void controlTap(unsigned keysym) {
        press(keysymControl, true);
        tap(keysym);
        press(keysymControl, false);
        std::this_thread::sleep_for(20ms);
    }
    void type(const std::string& text) {
        for (const char c : text) tap(static_cast<unsigned char>(c));
    }
    void click(int x, int y) {
        x11->moveTo(x, y);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(leftButton, true);
        x11->sync();
        std::this_thread::sleep_for(20ms);
        x11->button(leftButton, false);
        x11->sync();
    }
    // A downward stroke with the trigger button over the fixture, below its field.
    void strokeDown() {
        x11->moveTo(300, 250);
        x11->sync();
        std::this_thread::sleep_for(30ms);
        x11->button(rightButton, true);
        x11->sync();
        for (int i = 1; i <= 20; ++i) {
            std::this_thread::sleep_for(8ms);
            x11->moveTo(300, 250 + 120 * i / 20);
            x11->sync();
        }
        std::this_thread::sleep_for(20ms);
        x11->button(rightButton, false);
        x11->sync();
    }

    std::unique_ptr<X11TestSession> x11;
    std::unique_ptr<testing::AtSpiTestSession> bus;
    X11TestSession::Client fixture;
    std::unique_ptr<LocalHttpServer> server;
    testing::TemporaryDirectory home;
    std::unique_ptr<testing::FenroProcess> fenro;
};

TEST_F(AISelectionOnXvfbTest, ACustomPromptSendsTheSelectedTextOfTheFocusedApplication) {
    const FenroAccessibleWindows app(x11->display(), fixture.pid);
    const auto field = app.find("", "AXTextField");
    ASSERT_TRUE(field) << "the fixture's text field is on the accessibility bus";
    const std::string prompt = L10n::tr("ai.prompt.custom_default");
    const std::string selectedBadge = L10n::tr("ai.hud.badge.selected_text"), globalBadge = L10n::tr("ai.hud.badge.global_gesture");
    // A click at the start of the field (the answer panel opens beside the stroke and may cover
    // the rest) gives the fixture the focus back from the panel.
    const auto clickField = [&] { click(int(field->frame.origin.x) + 12, field->centerY()); };

    struct Case {
        const char* what;
        // What the person does in the fixture before the stroke.
        std::function<void()> prepare;
        // What the field shows selected then.
        std::string shownSelection;
        // The application stops answering its messages just before the stroke.
        bool hung;
        // What the request carries after the prompt and its two line breaks.
        std::string sentSelection;
        bool selectedTextBadge;
    };
    const std::vector<Case> cases{
        {"typed text selected with Ctrl+A",
         [&] {
             clickField();
             controlTap(keysymA);
             type(typedText);
             controlTap(keysymA);
         },
         typedText, false, typedText, true},
        {"nothing selected",
         [&] {
             clickField();
             tap(keysymEnd);
         },
         "", false, "", false},
        // A selection the program cannot read in time is left out, and the prompt goes without it.
        {"a selection in an application that stopped answering",
         [&] {
             clickField();
             controlTap(keysymA);
         },
         typedText, true, "", false},
    };
    const AccessibleTexts panel(x11->display(), fenro->pid());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        c.prepare();
        ASSERT_TRUE(testing::eventually([&] { return app.text(field->element, "AXValue") == typedText; }, 5s))
            << "the field holds the typed text: " << app.text(field->element, "AXValue");
        ASSERT_TRUE(testing::eventually([&] { return app.text(field->element, "AXSelectedText") == c.shownSelection; }, 5s))
            << "the field's selection reads back: '" << app.text(field->element, "AXSelectedText") << "'";
        ASSERT_TRUE(testing::eventually([&] { return x11->activeWindow() == fixture.window; }, 5s)) << "the fixture has the focus";
        if (c.hung) {
            ASSERT_EQ(::kill(fixture.pid, SIGSTOP), 0);
        }

        strokeDown();
        const auto released = std::chrono::steady_clock::now();
        const bool sent = testing::eventually([&] { return server->requests().size() == i + 1; }, 10s);
        const auto waited = std::chrono::steady_clock::now() - released;
        if (c.hung) ::kill(fixture.pid, SIGCONT);
        ASSERT_TRUE(sent) << "the stroke sends one request to the stand-in\n" << fenro->log();
        // Reading the selection is bounded (a quarter of a second for all its messages), so even
        // a hung application leaves the request well inside this.
        EXPECT_LT(waited, 2s) << "from the stroke's release to the request";
        std::printf("%s: the request came %.0f ms after the release\n", c.what, std::chrono::duration<double, std::milli>(waited).count());
        const auto request = server->requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/chat/completions");
        EXPECT_EQ(userContent(request.body), prompt + "\n\n" + c.sentSelection) << request.body;

        const std::string answer = answerText + (" " + std::to_string(i + 1));
        EXPECT_TRUE(testing::eventually([&] { return panel.contains(answer); }, 10s))
            << "the answer panel shows the streamed answer\n" << fenro->log();
        EXPECT_EQ(panel.contains(selectedBadge), c.selectedTextBadge) << "the badge says " << selectedBadge << " for a sent selection";
        EXPECT_EQ(panel.contains(globalBadge), !c.selectedTextBadge);
    }
}

} // namespace
} // namespace morvane
