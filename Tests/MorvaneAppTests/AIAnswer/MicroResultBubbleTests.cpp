/*
 * Runs a real bubble against a fake view and a stream client that sends nothing, and checks what
 * the view is left showing. The fixture keeps the token, complete and error callbacks of the
 * latest request, and the tests call them by hand to play the server. What the bubble posts waits
 * on the shared main loop, so a test has to call settle() between a callback and its checks. The
 * settings are read from a field of the fixture, which lets a test change them in the middle of a
 * request.
 */
#include "MorvaneApp/AppState/AIAnswer/MicroResultBubble.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include "AIAnswerTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

struct FakeBubbleView final : MicroResultBubbleView {
    struct State {
        std::string text, title;
        bool copy = false, replace = false, pin = false, visible = false;
    };
    // Shared, so that the fixture can go on reading what is shown after the view itself has been
    // moved into the bubble.
    std::shared_ptr<State> state = std::make_shared<State>();
    void setTitle(const std::string& title) override { state->title = title; }
    void setIcon(const std::string&) override {}
    void setText(const std::string& text) override { state->text = text; }
    void scrollToEnd() override {}
    void setButtons(bool copy, bool replace, bool pin) override { state->copy = copy, state->replace = replace, state->pin = pin; }
    void showCopyConfirmation(bool) override {}
    void present(const platform::Rect&) override { state->visible = true; }
    void orderOut() override { state->visible = false; }
    std::string titleText() const override { return state->title; }
    platform::Point origin() const override { return {1, 2}; }
};

AIConfig ready() { return testing::readyAIConfig(); }

class MicroResultBubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop belongs to the whole process. It is reset before and after each test so that
        // work posted by one does not run in the next.
        platform::MainLoop::shared().reset();
        auto view = std::make_unique<FakeBubbleView>();
        // Has to be taken before the view is moved into make() below, which leaves this pointer
        // null.
        shown = view->state;
        AIAnswerEnvironment e;
        // Reads the field on every call, so a test that edits current changes what the bubble sees
        // as the present settings.
        e.configuration = {[this] { return current; }, &center, nullptr};
        e.streamClient.start = [this](const AIModelContent&, const std::string&, const std::vector<AIChatMessage>&, const AIConfig&,
                                      AIStreamClient::Callback token, AIStreamClient::Callback complete, AIStreamClient::Callback error) {
            // Overwrites the callbacks of the request before, so a test that needs an older
            // request's callbacks must copy them first.
            callbacks = {token, complete, error};
            return std::make_shared<AIStreamTask>();
        };
        // No application to write into, which is why the replace button stays off even when there
        // is text.
        e.replacementTargetProvider = [] { return std::optional<platform::RunningApplication>(); };
        e.post = [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); };
        // Delayed work is dropped, so nothing that depends on time passing happens in these tests.
        e.after = [](double, std::function<void()>) {};
        MicroResultBubble::Pin pin;
        // An image is noted as the word "image" and a text as itself, so one list tells which way
        // a pin went and in what order.
        pin.image = [this](const std::string&, platform::Point) { pinned.push_back("image"); };
        pin.text = [this](const std::string& text, const std::string&, platform::Point) { pinned.push_back(text); };
        bubble = MicroResultBubble::make(std::move(e), std::move(view), std::move(pin), nullptr);
    }
    void TearDown() override {
        // Released while the fixture's members, which the environment's closures refer to, are
        // still alive.
        bubble.reset();
        platform::MainLoop::shared().reset();
    }
    static void settle() { platform::MainLoop::shared().runUntilIdle(); }
    // The assistant purpose: circle search itself is not offered, so its requests are refused.
    void stream() { bubble->streamPrompt("T", "globe", "prompt", "system", std::nullopt, std::nullopt, {}, current, AIRequestPurpose::assistant); }

    struct Callbacks {
        AIStreamClient::Callback token, complete, error;
    } callbacks;
    AIConfig current = ready();
    platform::NotificationCenter center;
    std::shared_ptr<FakeBubbleView::State> shown;
    std::vector<std::string> pinned;
    std::shared_ptr<MicroResultBubble> bubble;
};

TEST_F(MicroResultBubbleTest, ChunksReplaceThePlaceholderAndAnErrorFollowsThem) {
    stream();
    EXPECT_EQ(shown->text, L10n::tr("ai.hud.bubble.analyzing"));
    EXPECT_EQ(bubble->requestGeneration(), 1);
    callbacks.token("Bon");
    // Two chunks before one settle: they are joined in order of arrival, "Bon" and "jour" giving
    // "Bonjour", and nothing of the placeholder remains.
    callbacks.token("jour");
    settle();
    EXPECT_EQ(shown->text, "Bonjour");
    EXPECT_TRUE(shown->copy);
    EXPECT_FALSE(shown->replace) << "no target application";
    callbacks.error("HTTP 500");
    settle();
    // The partial answer is kept and the error is added after an empty line.
    EXPECT_EQ(shown->text, "Bonjour\n\n\u274C HTTP 500");
    // The error ends the request and moves the generation from 1 to 2, so it no longer matches the
    // one that the request started with.
    EXPECT_EQ(bubble->requestGeneration(), 2);
}

TEST_F(MicroResultBubbleTest, LateCallbacksOfAnOlderGenerationChangeNothing) {
    // Three ways to leave a request behind: closing, starting another, and a change of settings.
    // The change comes last because the notice checked after the loop is the one it leaves.
    for (const auto& abandon : std::vector<std::function<void()>>{[this] { bubble->closeBubble(); }, [this] { stream(); },
                                                                 [this] {
                                                                     // The value must really differ, as a notification
                                                                     // with equal AI settings does not end a request.
                                                                     current.temperature += 0.1;
                                                                     center.post(std::string(ConfigManager::configChangedNotification));
                                                                     settle();
                                                                 }}) {
        stream();
        // A copy, because the second way of abandoning starts a new stream and replaces the
        // fixture's callbacks.
        auto old = callbacks;
        abandon();
        // Read after abandoning, which may itself change the text; from here on it must stay the
        // same.
        const auto text = shown->text;
        old.token("late");
        old.complete("late");
        settle();
        EXPECT_EQ(shown->text, text);
        // The buffer is checked as well as the view, since a late chunk kept there could surface
        // with a later update.
        EXPECT_EQ(bubble->accumulatedText().find("late"), std::string::npos);
    }
    EXPECT_EQ(bubble->displayNotice(), L10n::tr("ai.status.request_settings_changed"));
}

TEST_F(MicroResultBubbleTest, ACircleSearchRequestIsRefusedWithItsReason) {
    bubble->streamPrompt("T", "globe", "prompt", "system", std::nullopt, std::nullopt, {}, current, AIRequestPurpose::circleSearch);
    EXPECT_FALSE(bubble->isStreaming());
    EXPECT_EQ(shown->text, L10n::tr("ai.status.request_feature_disabled"));
    EXPECT_FALSE(shown->copy);
    EXPECT_FALSE(callbacks.token) << "nothing was sent";
}

TEST_F(MicroResultBubbleTest, PresentTextKeepsItsTextAsTheSelectionAndPinPrefersTheImage) {
    // With no selection given, the text shown stands in for it; with no image given, the pin below
    // falls back to the text.
    bubble->presentText("T", "doc", "shown", std::nullopt, std::nullopt, {}, std::nullopt, AIRequestPurpose::circleSearch);
    EXPECT_EQ(bubble->originalSelectionText(), "shown");
    EXPECT_EQ(bubble->activeConfig(), current) << "without settings the environment's current ones";
    bubble->pinToDesktop();
    EXPECT_EQ(pinned, (std::vector<std::string>{"shown"}));
    bubble->presentText("T", "doc", "shown", std::string("sel"), std::string("JPEG"), {}, current, AIRequestPurpose::circleSearch);
    bubble->pinToDesktop();
    EXPECT_EQ(pinned.back(), "image");
    // Pinning leaves no bubble on the screen.
    EXPECT_FALSE(shown->visible);
}

} // namespace
} // namespace morvane::app
