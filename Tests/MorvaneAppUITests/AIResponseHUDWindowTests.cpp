// The AI answer panel for real: an AI action of the application state streams an answer from a
// local server into the panel token by token; stop, a follow-up and an HTTP error as a person
// sees them. Also the panel's layout rules.
#include "MorvaneAppTests/AppStateFixture.hpp"

#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneCore/AI/AIService.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Support/LocalHttpServer.hpp"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace morvane::app::testing {
namespace {

using morvane::testing::LocalHttpServer;
namespace HL = AIResponseHUDLayout;

TEST(AIResponseHUDLayoutTest, HeaderComposerAndScreenImage) {
    // A wide header: from the panel's own margin (the window manager draws the window's buttons
    // in its frame), the tile, the dot, the title as wide as its text + 4, the badge after it.
    EXPECT_EQ(HL::tileX, 16);
    auto h = HL::header(620, 100, 60, false);
    EXPECT_EQ(h.title, QRectF(50, 18, 104, 20));
    ASSERT_TRUE(h.badge);
    EXPECT_EQ(*h.badge, QRectF(164, 18, 80, 20));
    EXPECT_EQ(h.badgeLabel, QRectF(6, 1, 68, 18));
    // A long title takes what the badge leaves (at least 48% of what the buttons leave); a long
    // badge is held to 220 or the room left.
    EXPECT_EQ(HL::header(620, 240, 150, false).title.width(), 244) << "a title that fits beside its badge is shown whole";
    h = HL::header(620, 900, 900, false);
    EXPECT_DOUBLE_EQ(h.title.width(), 620 - 84 - 50 - 230);
    EXPECT_DOUBLE_EQ(HL::header(480, 900, 900, false).title.width(), (480 - 84 - 56) * 0.48);
    EXPECT_EQ(h.badge->width(), std::min(220.0, 620 - 84 - (50 + h.title.width() + 10)));
    // Narrower than 84 + 50 + title + 10 + 40: no badge; an empty badge text: no badge.
    EXPECT_FALSE(HL::header(50 + 84 + 80 + 10 + 39, 76, 60, false).badge);
    EXPECT_TRUE(HL::header(50 + 84 + 80 + 10 + 40, 76, 60, false).badge);
    EXPECT_FALSE(HL::header(620, 100, 0, true).badge);
    EXPECT_EQ(HL::header(300, 900, 900, false).title.width(), 80) << "the title keeps 80 points";
    EXPECT_EQ(HL::header(300, 900, 0, true).title.width(), 300 - 84 - 50) << "without a badge the title has the room";

    auto c = HL::composer(400);
    EXPECT_EQ(c.capsule, QRectF(16, 6, 368, 38));
    EXPECT_EQ(c.button, QRectF(334, 5, 28, 28));
    EXPECT_EQ(c.field, QRectF(34, 8, 292, 22));
    EXPECT_EQ(HL::composer(120).field.width(), 40);

    EXPECT_EQ(HL::visualCardImageSize({720, 100}), QSizeF(360, 50));
    EXPECT_EQ(HL::visualCardImageSize({10, 5}), QSizeF(16, 16));
    EXPECT_EQ(HL::visualCardImageSize({100, 800}), QSizeF(20, 160));
}

std::string sse(const std::string& content, const std::string& finish = "") {
    nlohmann::json choice{{"delta", {{"content", content}}}};
    if (!finish.empty()) choice["finish_reason"] = finish;
    return "data: " + nlohmann::json{{"choices", {choice}}}.dump() + "\n\n";
}

class AIResponseHUDTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        state.reset();
        windows.aiPanel.reset();
        hud.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        AppStateTest::TearDown();
    }

    void start(LocalHttpServer& server) {
        auto& ai = configuration.stored.ai;
        ai.isEnabled = true;
        ai.enableAIAssistants = true;
        ai.endpoint = server.url("/v1/");
        ai.modelName = "local-model";
        ai.apiKey = "sk-local";
        ai.hasAcknowledgedDataTransfer = true;
        AIAnswerEnvironment e;
        e.configuration = {[this] { return configuration.stored.ai; }, &configuration.notifications, nullptr};
        e.streamClient.start = [this](const AIModelContent& content, const std::string& prompt, const std::vector<AIChatMessage>& history,
                                      const AIConfig& config, AIStreamClient::Callback token, AIStreamClient::Callback complete,
                                      AIStreamClient::Callback error) {
            return service.streamCompletion(content, prompt, history, config, std::nullopt, std::move(token), std::move(complete),
                                            std::move(error));
        };
        e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
        e.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        e.after = [](double seconds, std::function<void()> work) { platform::MainLoop::shared().after(seconds, std::move(work)); };
        hud = QtAIResponseHUDWindow::make(windows.log, std::move(e));
        window = QtAIResponseHUDWindow::of(*hud);
        window->placement = [](QSizeF size, QRectF) { return QRectF(QPointF(100, 100), size); };
        windows.aiPanel = hud;
        makeState(stateOptions());
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 10) { return loop().runUntil(done, seconds); }
    void settle(double seconds = 0.4) { loop().runUntil([] { return false; }, seconds); }
    QString shown() const { return window->transcriptText(); }
    QAbstractButton* sendOrStop() { return window->panel().findChild<QAbstractButton*>(QStringLiteral("ai.hud.sendOrStop")); }
    QLineEdit* composer() { return window->panel().findChild<QLineEdit*>(QStringLiteral("ai.hud.composer")); }

    AIService service{AIService::Options{}};
    std::shared_ptr<AIAnswerConversation> hud;
    QtAIResponseHUDWindow* window = nullptr;
};

TEST_F(AIResponseHUDTest, AnActionStreamsTokenByTokenAndAFollowUpContinuesTheTranscript) {
    std::atomic<int> served{0};
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        const int n = ++served;
        connection.write(LocalHttpServer::eventStreamHead());
        if (n == 1) {
            connection.write(sse("Hel"));
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            connection.write(sse("lo **world**"));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            connection.write(sse("", "stop") + "data: [DONE]\n\n");
        } else {
            connection.write(sse("Second answer", "stop") + "data: [DONE]\n\n");
        }
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Greet"), {{10, 10}, {40, 20}});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->titleText().toStdString(), L10n::tr("ai.hud.custom.title"));
    EXPECT_TRUE(shown().contains(QString::fromStdString(L10n::tr("ai.hud.thinking"))));
    EXPECT_TRUE(window->isShowingStopButton());
    EXPECT_TRUE(window->statusDotColor().is(KitColor::Name::systemTeal));

    // The first token shows alone, with the live dot, before the second arrives.
    ASSERT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("Hel")); }));
    EXPECT_FALSE(shown().contains(QStringLiteral("world")));
    EXPECT_TRUE(shown().contains(QStringLiteral("●")));
    ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
    EXPECT_TRUE(shown().contains(QStringLiteral("Hello world"))) << shown().toStdString() << " (bold marks rendered away)";
    EXPECT_FALSE(shown().contains(QStringLiteral("●")));
    EXPECT_TRUE(window->statusDotColor().is(KitColor::Name::systemGreen));
    EXPECT_FALSE(window->isShowingStopButton());

    // A follow-up typed into the composer and sent with Return: the whole transcript goes along.
    QTest::keyClicks(composer(), QStringLiteral("And then?"));
    QTest::keyClick(composer(), Qt::Key_Return);
    EXPECT_EQ(composer()->text(), QString());
    ASSERT_TRUE(waitFor([&] { return !hud->isStreaming() && hud->conversation().size() == 4; }));
    EXPECT_TRUE(shown().contains(QStringLiteral("Hello world")));
    EXPECT_TRUE(shown().contains(QStringLiteral("And then?")));
    EXPECT_TRUE(shown().contains(QStringLiteral("Second answer")));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto body = nlohmann::json::parse(requests[1].body);
    ASSERT_EQ(body["messages"].size(), 4u) << "system, the first question, its answer and the follow-up";
    EXPECT_EQ(body["messages"][2]["content"], "Hello **world**");
    EXPECT_EQ(body["messages"][3]["content"], "And then?");
}

// An answer past the shown length, token by token through the real service and panel: each
// frame adds what came to the document, which reads as the document drawn whole from the same
// content; it ends in the line that says how much more there is, whose link opens the whole text.
TEST_F(AIResponseHUDTest, ALongAnswerGrowsTheDocumentByWhatCameAndItsWholeTextOpensInAWindow) {
    std::string answer;
    for (int i = 0; answer.size() < 2 * AIAnswerTranscript::shownTextLimit; ++i)
        answer += "Step " + std::to_string(i) + ": press **Ctrl+" + std::to_string(i % 10) + "** then `Tab`." + (i % 3 == 2 ? "\n" : " ");
    std::atomic<bool> allSent{false};
    LocalHttpServer server([&](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        for (std::size_t i = 0; i < answer.size(); i += 5) connection.write(sse(answer.substr(i, 5)));
        allSent = true;
        // The answer stays open until the test has looked at it.
        connection.waitForPeerClose(20);
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Long"), {});
    // The frames come on the test's clock: a frame's time passes at each look.
    const auto frameBy = [&] {
        clock().advance(AIAnswerConversation::frameSeconds);
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return frameBy() || (allSent && hud->accumulatedText() == answer); }, 30));
    for (int i = 0; i < 3; ++i) {
        frameBy();
        loop().runUntilIdle();
    }
    const QString streamed = shown();
    EXPECT_TRUE(streamed.contains(QStringLiteral("more characters are not shown here."))) << streamed.right(300).toStdString();
    EXPECT_TRUE(streamed.contains(QStringLiteral(" ●"))) << "still arriving";
    EXPECT_LT(streamed.size(), qsizetype(AIAnswerTranscript::shownTextLimit + 2000));
    // The same content drawn whole (as a change of appearance draws it) reads the same.
    window->applyTheme();
    EXPECT_EQ(shown(), streamed);
    EXPECT_TRUE(hud->handleTranscriptLink("morvane://show-answer-1"));
    ASSERT_TRUE(window->wholeTextView());
    EXPECT_TRUE(window->wholeTextView()->isVisible());
    EXPECT_EQ(window->wholeTextView()->toPlainText().toStdString(), answer) << "the whole answer, as plain text";
    hud->sendOrStopClicked();
    EXPECT_FALSE(shown().contains(QStringLiteral("●")));
    EXPECT_TRUE(shown().contains(QStringLiteral("more characters are not shown here.")));
    window->wholeTextView()->hide();
}

TEST_F(AIResponseHUDTest, StopEndsTheStreamAndKeepsThePartialAnswer) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        connection.write(sse("Partial"));
        // Holds the stream open until the client goes away; anything after would be late.
        connection.waitForPeerClose(5);
        connection.write(sse(" late"));
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Long"), {});
    ASSERT_TRUE(waitFor([&] { return shown().contains(QStringLiteral("Partial")); }));
    QTest::mouseClick(sendOrStop(), Qt::LeftButton);
    EXPECT_FALSE(hud->isStreaming());
    EXPECT_TRUE(window->statusDotColor().is(KitColor::Name::systemOrange));
    EXPECT_FALSE(window->isShowingStopButton());
    settle(0.6);
    ASSERT_EQ(hud->conversation().size(), 2u);
    EXPECT_EQ(hud->conversation().back().content, "Partial");
    EXPECT_FALSE(shown().contains(QStringLiteral("late")));
}

TEST_F(AIResponseHUDTest, AnHttpErrorShowsItsCard) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        const std::string body = R"({"error":{"message":"Incorrect API key provided","code":"invalid_api_key"}})";
        connection.write(LocalHttpServer::responseHead(401, {{"Content-Type", "application/json"}}, body.size()) + body);
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {});
    ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
    EXPECT_TRUE(shown().contains(QString::fromStdString(L10n::tr("ai.error.friendly.auth.title")))) << shown().toStdString();
    EXPECT_TRUE(shown().contains(QStringLiteral("401")));
    EXPECT_TRUE(window->statusDotColor().is(KitColor::Name::systemRed));
    // Escape hides the panel through the close path, which survives for the next presentation.
    QTest::keyClick(composer(), Qt::Key_Escape);
    loop().runFor(0.2);
    EXPECT_FALSE(window->isVisible());
}

// Closed and opened again while its fade runs, the panel stays on screen at full opacity: the
// old fade does not carry on over the new presentation.
TEST_F(AIResponseHUDTest, OpenedAgainDuringTheCloseFadeThePanelStaysShown) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("ok", "stop") + "data: [DONE]\n\n");
    });
    start(server);
    for (const double gap : {0.0, 0.05, 0.1}) {
        SCOPED_TRACE(gap);
        state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {});
        ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
        hud->closeHUD();
        // The fade runs on the toolkit's own clock, the close's last step on the program's loop.
        if (gap > 0) QTest::qWait(int(gap * 1000));
        state->presentAIAction(AIActionType::customPrompt, std::string("Again"), {});
        QTest::qWait(int(AIAnswerConversation::closeFadeSeconds * 1000) + 250);
        loop().runFor(AIAnswerConversation::closeFadeSeconds + 0.25);
        EXPECT_TRUE(window->isVisible());
        EXPECT_DOUBLE_EQ(window->panel().windowOpacity(), 1.0);
    }
}

// Minimised to the taskbar, the panel comes back when the next answer opens in it.
TEST_F(AIResponseHUDTest, AMinimisedPanelComesBackForTheNextAnswer) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("ok", "stop") + "data: [DONE]\n\n");
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {});
    ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
    window->panel().showMinimized();
    QTest::qWait(20);
    ASSERT_TRUE(window->panel().isMinimized());
    state->presentAIAction(AIActionType::customPrompt, std::string("Again"), {});
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->panel().isMinimized());
}

// A click on a link of the transcript, where the toolkit draws it, reaches the conversation: a
// sample question of the shortcut assistant's welcome is asked, a thinking section opens.
TEST_F(AIResponseHUDTest, AClickOnATranscriptLinkAsksOrOpensTheThinking) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("<think>mulling it over</think>Answer", "stop") + "data: [DONE]\n\n");
    });
    start(server);
    // Clicks the first run of the transcript whose link begins so; false when none is shown.
    const auto clickLink = [&](const QString& prefix) {
        auto& view = window->transcriptView();
        for (auto block = view.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const auto fragment = it.fragment();
                if (!fragment.charFormat().anchorHref().startsWith(prefix)) continue;
                QTextCursor cursor(view.document());
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                const QPoint at = view.cursorRect(cursor).center();
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
                return true;
            }
        }
        return false;
    };
    AppProfile profile;
    profile.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    profile.appName = "Global";
    state->presentShortcutAssistant(profile, std::nullopt, {{10, 10}, {40, 20}});
    window->panel().resize(620, 900);
    QTest::qWait(20);
    ASSERT_TRUE(clickLink(QStringLiteral("morvane://ask"))) << shown().toStdString();
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1 && !hud->isStreaming() && hud->conversation().size() == 2; }));
    const auto body = nlohmann::json::parse(server.requests()[0].body);
    EXPECT_EQ(body["messages"].back()["content"], L10n::tr("ai.shortcut_assistant.sample_query_1"));
    EXPECT_FALSE(shown().contains(QStringLiteral("mulling it over")));
    ASSERT_TRUE(clickLink(QStringLiteral("morvane://toggle-thought-1")));
    EXPECT_TRUE(shown().contains(QStringLiteral("mulling it over")));
}

// The panel is a framed window: wherever the placement puts it, at a screen's edge too, the window
// manager's title bar and borders around it stay on the screen.
TEST_F(AIResponseHUDTest, ThePanelsFrameStaysOnTheScreen) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("ok", "stop") + "data: [DONE]\n\n");
    });
    start(server);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPointF corner : {QPointF(area.topLeft()), QPointF(area.right() - 100, area.bottom() - 100)}) {
        window->placement = [corner](QSizeF size, QRectF) { return QRectF(corner, size); };
        state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {});
        ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
        const QMargins frame = windowFrameMargins(&window->panel());
        EXPECT_GT(frame.top(), 0) << "a framed window";
        EXPECT_TRUE(area.contains(window->panel().geometry().marginsAdded(frame)))
            << window->panel().geometry().x() << "," << window->panel().geometry().y();
    }
}

// An answer shown as it was made elsewhere (the result bubble opened into the panel, an action
// refused before it was sent) carries the Selected Text badge, with or without a selection, and
// its dot says whether a notice stands beside it.
TEST_F(AIResponseHUDTest, AnAnswerMadeElsewhereSaysSelectedTextAndItsDotFollowsTheNotice) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection&) {});
    start(server);
    const std::string badge = "\U0001F3F7\uFE0F " + L10n::tr("ai.hud.badge.selected_text");
    const struct {
        const char* what;
        std::optional<std::string> selection;
        std::optional<std::string> notice;
        KitColor::Name dot;
    } cases[] = {
        {"no selection, no notice", std::nullopt, std::nullopt, KitColor::Name::systemGreen},
        {"a selection and a paused request", std::string("picked"), L10n::tr("ai.status.request_paused"), KitColor::Name::systemOrange},
    };
    for (const auto& c : cases) {
        hud->presentExistingResponse({.title = "T", .text = "Answer", .selectedText = c.selection, .systemPrompt = "s", .notice = c.notice,
                                      .nearRect = {{10, 10}, {40, 20}}, .config = configuration.stored.ai});
        EXPECT_EQ(window->badgeText().toStdString(), badge) << c.what;
        EXPECT_TRUE(window->statusDotColor().is(c.dot)) << c.what;
    }
}

// The keys a person types as the panel opens land in its composer on every road: an answer on
// its way, and one refused before it was sent (AI not set up yet), where the panel shows why and
// Copy is the first control that could take the keyboard.
TEST_F(AIResponseHUDTest, TypingAsThePanelOpensLandsInTheComposerOnEveryRoad) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead());
        connection.waitForPeerClose(5);
    });
    start(server);
    const struct {
        const char* road;
        std::function<void(AIConfig&)> change;
        bool refused;
    } cases[] = {
        {"set up", [](AIConfig&) {}, false},
        {"no model chosen yet", [](AIConfig& ai) { ai.modelName.clear(); }, true},
        {"the data transfer not agreed to yet", [](AIConfig& ai) { ai.hasAcknowledgedDataTransfer = false; }, true},
    };
    const AIConfig ready = configuration.stored.ai;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        configuration.stored.ai = ready;
        c.change(configuration.stored.ai);
        hud->closeHUD();
        loop().runFor(0.3);
        composer()->clear();
        state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {{10, 10}, {40, 20}});
        loop().runFor(0.05);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(hud->isStreaming(), !c.refused);
        EXPECT_EQ(hud->configurationNotice().has_value(), c.refused);
        QWidget* focused = window->panel().focusWidget();
        ASSERT_NE(focused, nullptr) << "something of the panel takes the keys";
        EXPECT_EQ(focused, composer()) << "the keyboard is with " << focused->objectName().toStdString();
        QTest::keyClicks(focused, QStringLiteral("why"));
        EXPECT_EQ(composer()->text(), QStringLiteral("why"));
    }
}

// The assistant's message field is read by what it takes, as its placeholder says.
TEST_F(AIResponseHUDTest, TheMessageFieldHasAName) {
    LocalHttpServer server([](const LocalHttpServer::Request&, LocalHttpServer::Connection& connection) {
        connection.write(LocalHttpServer::eventStreamHead() + sse("ok", "stop") + "data: [DONE]\n\n");
    });
    start(server);
    state->presentAIAction(AIActionType::customPrompt, std::string("Hi"), {});
    ASSERT_TRUE(waitFor([&] { return !hud->isStreaming(); }));
    ASSERT_NE(composer(), nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(composer());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), L10n::tr("ai.hud.composer_placeholder"));
}

} // namespace
} // namespace morvane::app::testing
