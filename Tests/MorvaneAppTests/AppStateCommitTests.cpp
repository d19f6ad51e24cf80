/*
 * Checks how AppState writes configuration: it transforms or replaces a copy, hands it over with
 * the version it expects to find, and applies the result only after the store accepts it. The
 * fixture's store compares whole configurations and can be told to fail or to let another writer
 * in first. Immediate saves answer on return, while deferred ones answer through the main loop, so
 * those tests must run the loop before reading a result.
 */
#include "AppStateFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class CommitTest : public AppStateTest {
protected:
    void SetUp() override {
        AppStateTest::SetUp();
        auto options = stateOptions();
        options.configuration.compareAndSave = [this](const AppConfig& expected, const AppConfig& updated) {
            // Failure is tested before the comparison, so with the switch on the answer is
            // persistenceFailed even when the expected version is stale. The counter moves only
            // for a write that went through.
            if (failWrites) return ConfigurationUpdateResult::persistenceFailed;
            if (configuration.stored != expected) return ConfigurationUpdateResult::conflict;
            configuration.stored = updated;
            ++writes;
            return ConfigurationUpdateResult::saved;
        };
        options.configuration.compareAndSaveLater = [this](const AppConfig& expected, const AppConfig& updated,
                                                           std::function<void(ConfigurationStoreCommit)> completion) {
            // Another writer gets in first as often as the test asks.
            if (interlopers > 0) {
                --interlopers;
                // The change lands before the comparison, which makes the caller's expected
                // version stale. It touches the trail width while the retry test flips the sound
                // setting, so a successful retry has to start from the newly stored version.
                configuration.stored.general.trailWidth += 1;
            }
            ConfigurationStoreCommit commit = ConfigurationStoreCommit::conflict();
            if (configuration.stored == expected) {
                configuration.stored = updated;
                ++writes;
                commit = ConfigurationStoreCommit::saved(updated);
            }
            // The answer is posted and not called in place, so a caller sees nothing until the
            // loop runs, and a state can go away in between.
            loop().post([completion, commit] { completion(commit); });
        };
        makeState(std::move(options));
    }
    int writes = 0;
    int interlopers = 0;
    bool failWrites = false;
};

TEST_F(CommitTest, DeferredUpdateRetriesOnConflict) {
    struct Case {
        int interlopers;
        int retries;
        bool saved;
        int transformRuns;
    };
    // A conflict costs one retry and each try runs the transform again. With one interloper the
    // first try fails and the second saves, giving two runs. With three interlopers and two
    // retries, all 1 + 2 = 3 tries meet a conflict and the update is given up.
    for (const auto& c : {Case{0, 2, true, 1}, Case{1, 2, true, 2}, Case{3, 2, false, 3}}) {
        SCOPED_TRACE(c.interlopers);
        interlopers = c.interlopers;
        int runs = 0;
        std::optional<AppState::DeferredConfigurationCommit> result;
        state->commitConfigurationUpdate(
            [&runs](AppConfig& config) -> std::optional<ConfigurationEditError> {
                ++runs;
                config.general.soundFeedback = !config.general.soundFeedback;
                return std::nullopt;
            },
            [&result](AppState::DeferredConfigurationCommit commit) { result = commit; }, c.retries);
        loop().runUntilIdle();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->result.isSaved(), c.saved);
        EXPECT_EQ(runs, c.transformRuns);
        if (c.saved) {
            // The commit reports the configuration as written, which after a retry includes the
            // other writer's change as well.
            EXPECT_EQ(result->written, configuration.stored);
            EXPECT_EQ(state->config, configuration.stored);
        } else {
            EXPECT_EQ(result->result.rejection, ConfigurationEditError::conflict);
        }
    }
}

TEST_F(CommitTest, UnchangedTransformWritesNothingAndAGoneStateIsReported) {
    std::optional<AppState::DeferredConfigurationCommit> result;
    state->commitConfigurationUpdate([](AppConfig&) { return std::optional<ConfigurationEditError>(); },
                                     [&result](AppState::DeferredConfigurationCommit commit) { result = commit; });
    // No loop run is needed: a transform that changes nothing is answered before the call returns.
    // It counts as saved, but the written configuration stays empty, which is how a caller can
    // tell the two apart.
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->result.isSaved());
    EXPECT_FALSE(result->written);
    EXPECT_EQ(writes, 0);

    result.reset();
    state->commitConfigurationUpdate(
        [](AppConfig& config) {
            config.general.trailWidth += 2;
            return std::optional<ConfigurationEditError>();
        },
        [&result](AppState::DeferredConfigurationCommit commit) { result = commit; });
    // The state goes before the loop has delivered the store's answer. The completion must still
    // be called, so that a waiting caller gets targetRemoved instead of no answer at all.
    state.reset();
    loop().runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->result.rejection, ConfigurationEditError::targetRemoved);
}

TEST_F(CommitTest, WholeConfigurationAndReset) {
    const auto baseline = configuration.stored;
    auto candidate = baseline;
    candidate.general.trailWidth = 9;
    // The store moved on since the preview: conflict, nothing written.
    configuration.stored.general.soundFeedback = !configuration.stored.general.soundFeedback;
    EXPECT_EQ(state->commitWholeConfiguration(candidate, baseline), ConfigurationEditError::conflict);
    configuration.stored = baseline;
    EXPECT_EQ(state->commitWholeConfiguration(candidate, baseline), std::nullopt);
    EXPECT_EQ(state->config.general.trailWidth, 9);
    failWrites = true;
    auto again = candidate;
    again.general.trailWidth = 10;
    // The baseline is now the earlier candidate, since that is what the store holds after the
    // successful save; the refusal is therefore the write failure and not a conflict.
    EXPECT_EQ(state->commitWholeConfiguration(again, candidate), ConfigurationEditError::persistenceFailed);
    // A failed write must leave the last applied configuration at the version that was really
    // stored, here trail width 9 and not 10.
    EXPECT_EQ(state->lastAppliedConfiguration, candidate);
    failWrites = false;

    // Reset keeps the credential: the stored reference, else the key the secret store holds.
    configuration.stored.ai.credentialReference = "ref-7";
    configuration.stored.ai.apiKey = "sk-kept";
    EXPECT_EQ(state->resetConfigurationToDefaults(), std::nullopt);
    auto expected = AppConfig::defaultConfig();
    expected.ai.credentialReference = "ref-7";
    expected.ai.apiKey = "sk-kept";
    // (Factory rules get fresh identifiers each time.)
    EXPECT_EQ(configuration.stored.ai, expected.ai);
    EXPECT_EQ(configuration.stored.general, expected.general);
    EXPECT_EQ(configuration.stored.profiles.size(), expected.profiles.size());
    // With both the reference and the key emptied, the secret store is the one source left for the
    // second reset.
    configuration.stored.ai.credentialReference.reset();
    configuration.stored.ai.apiKey.clear();
    configuration.storedKey = "sk-from-store";
    configuration.stored.general.trailWidth = 3;
    EXPECT_EQ(state->resetConfigurationToDefaults(), std::nullopt);
    EXPECT_EQ(configuration.stored.ai.apiKey, "sk-from-store");
    EXPECT_EQ(configuration.stored.general, AppConfig::defaultConfig().general);
}

TEST_F(CommitTest, AIConnectionFallback) {
    // No store AI save: a new key cannot be kept.
    EXPECT_EQ(state->saveAIConnection(configuration.stored.ai, configuration.stored.ai, AICredentialUpdate::replace("sk-new")),
              AIConfigurationSaveResult::credentialUnavailable);
    EXPECT_EQ(writes, 0);
    // The acknowledgement is set first so that the two saves below can be told apart: a new model
    // name keeps it, a new endpoint clears it.
    configuration.stored.ai.hasAcknowledgedDataTransfer = true;
    auto updated = configuration.stored.ai;
    updated.modelName = "model-b";
    EXPECT_EQ(state->saveAIConnection(configuration.stored.ai, updated, AICredentialUpdate::preserve()),
              AIConfigurationSaveResult::saved);
    EXPECT_TRUE(configuration.stored.ai.hasAcknowledgedDataTransfer);
    updated = configuration.stored.ai;
    updated.endpoint = "https://other.example/v1";
    EXPECT_EQ(state->saveAIConnection(configuration.stored.ai, updated, AICredentialUpdate::preserve()),
              AIConfigurationSaveResult::saved);
    // The submitted settings still carried the flag as true, so it is the save that resets it:
    // consent given for one endpoint does not pass to another.
    EXPECT_FALSE(configuration.stored.ai.hasAcknowledgedDataTransfer);
    EXPECT_EQ(configuration.stored.ai.endpoint, "https://other.example/v1");
}

TEST_F(CommitTest, SaveConfigFillsTheKeyBeforeWriting) {
    configuration.storedKey = "sk-keychain";
    // An empty key together with an empty reference is the condition under which the key is looked
    // up in the secret store.
    state->config.ai.apiKey.clear();
    state->config.ai.credentialReference.reset();
    state->config.general.trailWidth = 5;
    EXPECT_TRUE(state->saveConfig());
    // Checked in the store, so the key must have been filled in before the write and not just in
    // memory afterwards.
    EXPECT_EQ(configuration.stored.ai.apiKey, "sk-keychain");
    EXPECT_EQ(configuration.stored.general.trailWidth, 5);
}

} // namespace
} // namespace morvane::app::testing
