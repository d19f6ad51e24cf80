// The serial write client: one manager call at a time off the main thread, answers on the main
// loop in submission order, a failed write not stopping the queue.
#include "MorvaneApp/SettingsSessions/ConfigurationWriteClient.hpp"
#include "StoreSessionFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class ConfigurationWriteClientTest : public StoreSessionTest {};

TEST_F(ConfigurationWriteClientTest, WritesRunInOrderOffTheMainThreadAndAnswerOnItInTheSameOrder) {
    const ConfigurationWriteClient client(*manager);
    const AppConfig base = manager->config();
    auto first = base;
    first.general.trailWidth = 12;
    auto second = base;
    second.general.minStrokeDistance = 21;
    auto ai = base.ai;
    ai.modelName = "queued-model";
    std::vector<std::string> order;
    std::vector<bool> onMain;
    const auto note = [&](std::string what) {
        order.push_back(std::move(what));
        onMain.push_back(platform::MainLoop::isMainThread());
    };
    {
        WriteQueueGate gate;
        client.compareAndSaveLater(base, first, [&](ConfigurationStoreCommit commit) {
            note(commit.as<ConfigurationStoreCommit::Saved>() ? "saved" : "not saved");
        });
        // From the same expected configuration: it meets the first one's write.
        client.compareAndSaveLater(base, second, [&](ConfigurationStoreCommit commit) {
            note(commit.as<ConfigurationStoreCommit::Conflict>() ? "conflict" : "no conflict");
        });
        client.saveAILater(base.ai, ai, AICredentialUpdate::preserve(), [&](AIConfigurationCommit commit) {
            note(commit.savedConfig() && commit.savedConfig()->modelName == "queued-model" ? "ai saved" : "ai not saved");
        });
        client.reloadLater([&](bool reloaded) { note(reloaded && manager->config().general.trailWidth == 12 ? "reloaded" : "not reloaded"); });
        loop().runUntilIdle();
        EXPECT_TRUE(order.empty()); // nothing was done on the calling thread
    }
    ASSERT_TRUE(waitFor([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"saved", "conflict", "ai saved", "reloaded"}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(storedInFile().ai.modelName, "queued-model");
}

TEST_F(ConfigurationWriteClientTest, AFailedWriteAnswersPersistenceFailedAndTheQueueGoesOn) {
    const ConfigurationWriteClient client(*manager);
    auto candidate = manager->config();
    candidate.general.trailWidth = 3;
    std::vector<ConfigurationUpdateResult> results;
    failWrites = true;
    client.compareAndSaveLater(manager->config(), candidate, [&](ConfigurationStoreCommit commit) { results.push_back(commit.result()); });
    ConfigurationWriteClient::writeQueue().async([this] { failWrites = false; });
    client.compareAndSaveLater(manager->config(), candidate, [&](ConfigurationStoreCommit commit) { results.push_back(commit.result()); });
    ASSERT_TRUE(waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<ConfigurationUpdateResult>{ConfigurationUpdateResult::persistenceFailed, ConfigurationUpdateResult::saved}));
    // The live key loader answers an empty text, not none, without a stored key.
    EXPECT_EQ(environment().loadAPIKey(), std::optional<std::string>(""));
}

} // namespace
} // namespace morvane::app::testing
