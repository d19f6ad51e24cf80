#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/RuntimePrivacy.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace morvane;
using Field = RuntimePrivacy::Field;
using Purpose = RuntimePrivacy::Purpose;

namespace {

// Every area switched on and AI permitted.
AppConfig consentingConfig() {
    AppConfig config;
    config.ai.isEnabled = true;
    config.ai.endpoint = "https://ai.example/v1";
    config.ai.hasAcknowledgedDataTransfer = true;
    config.general.enableBehaviorJournal = true;
    config.general.enableKeyboardShortcutLearning = true;
    config.voice.preferLLMIntent = true;
    return config;
}

class RuntimePrivacyTest : public morvane::testing::VirtualTimeTest {
protected:
    AppConfig config = consentingConfig();
    RuntimePrivacy gate{config};
    int notifications = 0;

    void SetUp() override {
        VirtualTimeTest::SetUp();
        gate.observe(false, [this] { ++notifications; });
    }

    // The leases of every area, granted now.
    struct Leases {
        RuntimePrivacy::AILease assistant;
        RuntimePrivacy::AILease voice;
        RuntimePrivacy::ContextLease context;
        RuntimePrivacy::RecordingLease recording;
        RuntimePrivacy::ShortcutLearningLease learning;
    };
    Leases grantAll() {
        auto assistant = gate.authorizeAI(config.ai, Purpose::assistant);
        auto voice = gate.authorizeAI(config.ai, Purpose::voice);
        auto context = gate.captureContext(config.ai, Purpose::anyFeature);
        auto recording = gate.authorizeRecording();
        auto learning = gate.authorizeShortcutLearning();
        EXPECT_TRUE(assistant && voice && context && recording && learning);
        return {*assistant, *voice, *context, *recording, *learning};
    }
    struct Currency {
        bool assistant, voice, context, recording, learning;
        bool operator==(const Currency&) const = default;
    };
    Currency currency(const Leases& l) const {
        return {gate.isCurrent(l.assistant), gate.isCurrent(l.voice), gate.isCurrent(l.context),
                gate.isCurrent(l.recording), gate.isCurrent(l.learning)};
    }
};

} // namespace

TEST_F(RuntimePrivacyTest, LeasesLapseWhenTheirAreasTokenChanges) {
    struct Case {
        const char* name;
        std::function<void(AppConfig&)> change;
        Currency expected;
    };
    const std::vector<Case> cases{
        {"nothing changed", [](AppConfig&) {}, {true, true, true, true, true}},
        {"AI temperature", [](AppConfig& c) { c.ai.temperature = 1.2; }, {false, false, false, true, true}},
        {"behaviour journal", [](AppConfig& c) { c.general.enableBehaviorJournal = false; },
         {false, false, false, false, true}},
        {"voice AI", [](AppConfig& c) { c.voice.preferLLMIntent = false; }, {true, false, true, true, true}},
        {"shortcut learning", [](AppConfig& c) { c.general.enableKeyboardShortcutLearning = false; },
         {true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        config = consentingConfig();
        gate.update(config);
        loop().runUntilIdle();
        const Leases leases = grantAll();
        notifications = 0;
        c.change(config);
        gate.update(config);
        EXPECT_EQ(currency(leases), c.expected) << c.name;
        EXPECT_EQ(notifications, 0) << c.name << ": observers are never called synchronously";
        loop().runUntilIdle();
        const bool anyLapsed = !(c.expected == Currency{true, true, true, true, true});
        EXPECT_EQ(notifications, anyLapsed ? 1 : 0) << c.name;
    }
}

TEST_F(RuntimePrivacyTest, GrantsNeedTheGatesExactAISettings) {
    AIConfig edited = config.ai;
    edited.endpoint = "https://unsaved.example";
    EXPECT_FALSE(gate.authorizeAI(edited, Purpose::assistant));
    EXPECT_FALSE(gate.captureContext(edited, Purpose::assistant));
    EXPECT_FALSE(gate.isCurrent(*gate.authorizeAI(config.ai, Purpose::assistant), Purpose::voice));

    config.ai.isEnabled = false;
    gate.update(config);
    const auto context = gate.captureContext(config.ai, Purpose::assistant);
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->networkAuthorization);
    EXPECT_FALSE(gate.authorizeAI(config.ai, Purpose::assistant));
    gate.update(config);
    EXPECT_TRUE(gate.isCurrent(*context));
    config.ai.modelName = "other";
    gate.update(config);
    EXPECT_FALSE(gate.isCurrent(*context));
}

TEST_F(RuntimePrivacyTest, CircleSearchCountsOnlyWhileItsActionKindIsAvailable) {
    ASSERT_FALSE(isAvailable(AIActionType::circleToSearch));
    config.ai.enableCircleSearch = true;
    gate.update(config);
    EXPECT_FALSE(gate.isEnabled(Field::circleSearch));
    EXPECT_FALSE(gate.authorizeAI(config.ai, Purpose::circleSearch));
    EXPECT_TRUE(gate.authorizeAI(config.ai, Purpose::anyFeature));
    config.ai.enableAIAssistants = false;
    gate.update(config);
    EXPECT_FALSE(gate.authorizeAI(config.ai, Purpose::anyFeature));
}

TEST_F(RuntimePrivacyTest, SwitchingOffDeniesAtOnceAndOnlyTheWrittenConfigurationLiftsIt) {
    const Leases leases = grantAll();
    const auto off = gate.begin(Field::assistants, false);
    EXPECT_FALSE(gate.isCurrent(leases.assistant));
    EXPECT_TRUE(gate.isCurrent(leases.recording));
    EXPECT_TRUE(gate.isDenied(Field::assistants));
    EXPECT_EQ(notifications, 0);
    loop().runUntilIdle();
    EXPECT_EQ(notifications, 1);

    // The write failed: the configuration still shows the switch on, the denial stays.
    gate.acknowledge(off);
    EXPECT_FALSE(gate.isEnabled(Field::assistants));
    EXPECT_FALSE(gate.authorizeAI(config.ai, Purpose::assistant));

    // Turning it on again: the first of two intents can no longer settle.
    const auto first = gate.begin(Field::assistants, true);
    const auto second = gate.begin(Field::assistants, true);
    gate.acknowledge(first);
    EXPECT_TRUE(gate.isDenied(Field::assistants));
    gate.acknowledge(second);
    EXPECT_FALSE(gate.isDenied(Field::assistants));
    EXPECT_TRUE(gate.authorizeAI(config.ai, Purpose::assistant));
}

TEST_F(RuntimePrivacyTest, AWrittenSwitchOffSettlesTheIntentAndKeepsTheDenial) {
    const auto off = gate.begin(Field::journal, false);
    config.general.enableBehaviorJournal = false;
    gate.update(config);
    gate.acknowledge(off);
    config.general.enableBehaviorJournal = true;
    gate.update(config);
    // Neither an imported configuration nor a repeated acknowledgement lifts the denial.
    gate.acknowledge(off);
    EXPECT_FALSE(gate.authorizeRecording());
    const auto on = gate.begin(Field::journal, true);
    gate.acknowledge(on);
    EXPECT_TRUE(gate.authorizeRecording());
}

TEST_F(RuntimePrivacyTest, ConsentForOneConnectionIsNeverAppliedToAnother) {
    gate.begin(Field::transfer, false);
    const auto on = gate.begin(Field::transfer, true);
    config.ai.endpoint = "https://elsewhere.example/v1";
    gate.update(config);
    gate.acknowledge(on);
    EXPECT_TRUE(gate.isDenied(Field::transfer));
    EXPECT_FALSE(gate.authorizeAI(config.ai, Purpose::assistant));
    // The user reviewed the new connection: now it counts.
    gate.acknowledge(on, config.ai);
    EXPECT_FALSE(gate.isDenied(Field::transfer));
    EXPECT_TRUE(gate.authorizeAI(config.ai, Purpose::assistant));
}

TEST_F(RuntimePrivacyTest, AcknowledgingASwitchNeverDeniedChangesNothing) {
    const Leases leases = grantAll();
    gate.acknowledge(gate.begin(Field::voiceAI, true));
    loop().runUntilIdle();
    EXPECT_EQ(currency(leases), (Currency{true, true, true, true, true}));
    EXPECT_EQ(notifications, 0);
}

TEST_F(RuntimePrivacyTest, InvalidatingRecordingsLapsesEveryLeaseAndNotifies) {
    const Leases leases = grantAll();
    gate.invalidateRecordings();
    EXPECT_EQ(currency(leases), (Currency{false, false, false, false, false}));
    loop().runUntilIdle();
    EXPECT_EQ(notifications, 1);
}

TEST_F(RuntimePrivacyTest, InitialNotificationIsDeliveredLaterUnlessRemovedFirst) {
    int initial = 0;
    gate.observe(true, [&] { ++initial; });
    const UUID removed = gate.observe(true, [&] { ADD_FAILURE() << "removed observer called"; });
    gate.removeObserver(removed);
    EXPECT_EQ(initial, 0);
    loop().runUntilIdle();
    EXPECT_EQ(initial, 1);
    EXPECT_EQ(notifications, 0);
}

TEST(RuntimePrivacyLifetime, ADeliveryThatOutlivesTheGateDoesNothing) {
    std::vector<std::function<void()>> scheduled;
    int calls = 0;
    {
        RuntimePrivacy gate(consentingConfig(), [&](std::function<void()> work) { scheduled.push_back(std::move(work)); });
        gate.observe(true, [&] { ++calls; });
    }
    ASSERT_EQ(scheduled.size(), 1u);
    scheduled.front()();
    EXPECT_EQ(calls, 0);
}

TEST_F(RuntimePrivacyTest, ConcurrentUseFromManyThreadsKeepsTheGateConsistent) {
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        AppConfig changing = config;
        for (int i = 0; i < 200; ++i) {
            changing.ai.temperature = 0.1 * (i % 10);
            gate.update(changing);
        }
        gate.update(config);
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            gate.begin(Field::assistants, false);
            gate.acknowledge(gate.begin(Field::assistants, true));
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            if (const auto lease = gate.authorizeAI(config.ai, Purpose::assistant)) (void)gate.isCurrent(*lease);
            if (const auto lease = gate.authorizeRecording()) (void)gate.isCurrent(*lease);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) gate.removeObserver(gate.observe(i % 2 == 0, [] {}));
    });
    for (auto& thread : threads) thread.join();
    loop().runUntilIdle();
    EXPECT_FALSE(gate.isDenied(Field::assistants));
    EXPECT_TRUE(gate.authorizeAI(config.ai, Purpose::assistant));
}
