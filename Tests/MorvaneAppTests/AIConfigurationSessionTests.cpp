/*
 * Exercises the session that decides whether an AI request may still go out with the settings it
 * was prepared for. A context is first prepared from a settings value, then adopted, and only then
 * does the preflight message tell whether and why a request is refused. A change of the current
 * settings, or of the privacy gate when there is one, makes the adopted context lapse and calls
 * onInvalidated. The tests count those calls and run the shared main loop by hand, because changes
 * are delivered through it.
 */
#include "AIAnswer/AIAnswerTestSupport.hpp"

#include "MorvaneApp/AppState/AIConfigurationSession.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

AIConfig ready() { return testing::readyAIConfig(); }

class AIConfigurationSessionTest : public ::testing::Test {
protected:
    void SetUp() override { platform::MainLoop::shared().reset(); }
    void TearDown() override { platform::MainLoop::shared().reset(); }

    // The gate may be null. The closures refer to the fixture, so a session must not outlive it;
    // the tests hold theirs in local variables.
    std::shared_ptr<AIConfigurationSession> makeSession(RuntimePrivacy* gate) {
        auto session = AIConfigurationSession::make({[this] { return current; }, &center, gate});
        session->onInvalidated = [this] { ++invalidations; };
        return session;
    }
    void change(AIConfig config) {
        // Replaced before the notification goes out, since the session compares against what this
        // field holds at that time.
        current = std::move(config);
        center.post(std::string(ConfigManager::configChangedNotification));
        platform::MainLoop::shared().runUntilIdle();
    }
    static std::string text(const char* key) { return L10n::tr(key); }

    AIConfig current = ready();
    platform::NotificationCenter center;
    int invalidations = 0;
};

TEST_F(AIConfigurationSessionTest, WithoutAGateOnlyTheSettingsCount) {
    auto session = makeSession(nullptr);
    // Without a gate the prepared context is valid but carries no authorization and no lease, and
    // that alone does not refuse a request.
    const auto prepared = session->prepareContext(current, std::nullopt);
    EXPECT_TRUE(prepared.valid);
    EXPECT_FALSE(prepared.authorization);
    EXPECT_FALSE(prepared.context);
    EXPECT_TRUE(session->adoptPreparedContext(prepared));
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), std::nullopt);

    change(current); // the ai part unchanged
    EXPECT_EQ(invalidations, 0);
    AIConfig warmer = current;
    warmer.temperature = 1.1;
    change(warmer);
    EXPECT_EQ(invalidations, 1);
    AIConfig proxied = warmer;
    proxied.proxyURL = "proxy.test";
    change(proxied);
    // Still 1: the adopted context had lapsed with the change of temperature, and a context that
    // has lapsed is not reported again.
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), text("ai.status.request_settings_changed"));

    // A fresh preparation recovers; after invalidate nothing is called.
    EXPECT_TRUE(session->adoptPreparedContext(session->prepareContext(current, std::nullopt)));
    session->invalidate();
    // These settings differ from the ones adopted just before, so a session still listening would
    // have raised the count to 2.
    change(ready());
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(session->isPreparedContextCurrent());
}

TEST_F(AIConfigurationSessionTest, RefusalTexts) {
    auto session = makeSession(nullptr);
    // Before anything has been adopted the answer is the same as after a change of settings.
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), text("ai.status.request_settings_changed"));
    // A value that is not the current one is adopted stale, without a call-back.
    AIConfig other = current;
    other.modelName = "other";
    EXPECT_FALSE(session->adoptPreparedContext(session->prepareContext(other, std::nullopt)));
    EXPECT_EQ(invalidations, 0);
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), text("ai.status.request_settings_changed"));

    struct Case {
        const char* name;
        std::function<void(AIConfig&)> edit;
        AIRequestPurpose purpose;
        std::optional<std::string> message;
    };
    // The circle search row edits nothing and is refused for its purpose alone. The row without a
    // model leaves the switches on, so the missing model is what gets reported.
    const std::vector<Case> cases{
        {"AI off", [](AIConfig& c) { c.isEnabled = false; }, AIRequestPurpose::assistant, text("ai.status.request_feature_disabled")},
        {"assistants off", [](AIConfig& c) { c.enableAIAssistants = false; }, AIRequestPurpose::assistant, text("ai.status.request_feature_disabled")},
        {"circle search unavailable", [](AIConfig&) {}, AIRequestPurpose::circleSearch, text("ai.status.request_feature_disabled")},
        {"no model", [](AIConfig& c) { c.modelName.clear(); }, AIRequestPurpose::assistant, text("ai.error.missing_model")},
        {"ready", [](AIConfig&) {}, AIRequestPurpose::assistant, std::nullopt},
    };
    for (const auto& c : cases) {
        AIConfig config = ready();
        c.edit(config);
        // Moves together with the prepared value. Otherwise the adoption would be stale and the
        // row would get the message about changed settings in place of its own.
        current = config;
        EXPECT_TRUE(session->adoptPreparedContext(session->prepareContext(config, std::nullopt))) << c.name;
        EXPECT_EQ(session->preflightMessage(c.purpose), c.message) << c.name;
    }
}

TEST_F(AIConfigurationSessionTest, TheGatesLeasesAndDenials) {
    AppConfig app;
    // The gate starts from the same AI settings as the session, so the first preparation is valid
    // on both sides.
    app.ai = current;
    // What the gate has to tell is posted to the loop, which is why the loop is run after update
    // and begin and before the checks.
    RuntimePrivacy gate(app, [](std::function<void()> work) { platform::MainLoop::shared().post(std::move(work)); });
    auto session = makeSession(&gate);
    const auto prepared = session->prepareContext(current, std::nullopt);
    EXPECT_TRUE(prepared.valid);
    ASSERT_TRUE(prepared.context);
    EXPECT_EQ(prepared.authorization, prepared.context->networkAuthorization);
    EXPECT_TRUE(session->adoptPreparedContext(prepared));
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), std::nullopt);

    // Settings moving on at the gate lapse the context lease: one call-back.
    AppConfig changed = app;
    changed.ai.modelName = "next";
    // The field current is left alone and no notification is posted, so the lapse counted below
    // can come only from the gate.
    gate.update(changed);
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(session->preflightMessage(AIRequestPurpose::assistant), text("ai.status.request_settings_changed"));

    // A denied transfer wins over the feature switches.
    current = changed.ai;
    (void)gate.begin(RuntimePrivacy::Field::transfer, false);
    platform::MainLoop::shared().runUntilIdle();
    auto paused = makeSession(&gate);
    const auto afterDenial = paused->prepareContext(current, std::nullopt);
    // With a gate, a missing authorization means that transfer is denied; without one, as in the
    // first test, it means nothing.
    EXPECT_FALSE(afterDenial.authorization);
    // Adoption succeeds because the settings are current. The denial shows up only in the
    // preflight message.
    EXPECT_TRUE(paused->adoptPreparedContext(afterDenial));
    EXPECT_EQ(paused->preflightMessage(AIRequestPurpose::assistant), text("ai.status.runtime_paused"));
    // The new session adds to the same counter, and being refused from the start is not a lapse.
    EXPECT_EQ(invalidations, 1);
}

} // namespace
} // namespace morvane::app
