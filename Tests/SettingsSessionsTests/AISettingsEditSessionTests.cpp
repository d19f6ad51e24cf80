// The AI settings session over the real configuration manager: field edits against the baseline,
// switch writes re-applied over other writers, the three-way carry-over, consent settling, and the
// key kept out of every file.
#include "MorvaneApp/SettingsSessions/AISettingsEditSession.hpp"
#include "MorvaneCore/Actions/AIActionType.hpp"
#include "MorvaneCore/Storage/AICredentialVault.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "StoreSessionFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

namespace fs = std::filesystem;
using Flag = AISettingsFlag;

// Distinctive enough that finding it among a file's bytes means the key was written there.
constexpr std::string_view secretKey = "sk-test-7f3c9a1e-never-in-a-file";

// Puts a session over the fixture's state and store. The state and the test both hold it, so a
// test that wants it destroyed has to let go of both references.
class AISettingsEditSessionTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        state->aiSettingsSession = AISettingsEditSession::create(state);
        ai = state->aiSettingsSession;
        ai->claimPresenter();
        ai->refreshFromStore();
        ai->onChange = [this] { ++changes; };
    }
    void TearDown() override {
        // The test's own reference is dropped first, so it does not keep the session alive past
        // the fixture's state.
        ai.reset();
        StoreSessionTest::TearDown();
    }
    // Starts from the current fields, so the protocol and the proxy stay as they are. A key left
    // out is set to empty, not kept.
    AIConnectionFields edited(std::string endpoint, std::string model, std::string key = {}) {
        auto fields = ai->fields();
        fields.endpoint = std::move(endpoint);
        fields.modelName = std::move(model);
        fields.apiKey = std::move(key);
        return fields;
    }
    // Returns what the session answered, or nullopt if it gave no answer in time. It also waits
    // until the session is idle, so the store can be checked straight afterwards.
    std::optional<bool> save() {
        std::optional<bool> answer;
        ai->saveFields([&](bool saved) { answer = saved; });
        EXPECT_TRUE(waitFor([&] { return answer.has_value() && !ai->isBusy(); }));
        return answer;
    }
    void waitIdle() { ASSERT_TRUE(waitFor([&] { return !ai->isBusy(); })); }
    // Every file the test process wrote: the database and its backup, logs, user defaults.
    void expectKeyInNoFile() {
        // Compares raw bytes, so binary files such as the database are searched as well as text.
        for (const auto& entry : fs::recursive_directory_iterator(RuntimeStorage::testDirectory())) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(morvane::testing::fileBytes(entry.path()).find(secretKey), std::string::npos) << entry.path();
            }
        }
    }

    std::shared_ptr<AISettingsEditSession> ai;
    int changes = 0;
};

TEST_F(AISettingsEditSessionTest, EditedFieldsAreSavedAgainstTheirBaselineWithTheKeyOnlyInTheCredentialVault) {
    ai->editFields(edited("https://ai.example.test/v1", "model-a", std::string(secretKey)));
    EXPECT_TRUE(ai->hasUnsavedFieldEdits());
    // Editing alone starts no job; only a save does.
    EXPECT_FALSE(ai->isBusy());
    EXPECT_EQ(save(), true);
    const AIConfig stored = manager->config().ai;
    EXPECT_EQ(stored.endpoint, "https://ai.example.test/v1");
    EXPECT_EQ(stored.modelName, "model-a");
    EXPECT_EQ(stored.apiKey, secretKey);
    // The configuration in memory carries both the key and a reference, and the key can be read
    // from the vault by that reference. The stored file is checked below to have an empty key.
    ASSERT_TRUE(stored.credentialReference && !stored.credentialReference->empty());
    EXPECT_EQ(AICredentialVault::shared().read(*stored.credentialReference), std::string(secretKey));
    // A finished save moves the baseline to what was stored, which is why no edits count as
    // unsaved any more.
    EXPECT_EQ(ai->baseline(), stored);
    EXPECT_FALSE(ai->hasUnsavedFieldEdits());
    EXPECT_TRUE(storedInFile().ai.apiKey.empty());
    expectKeyInNoFile();

    // Nothing changed: answered at once, nothing written.
    const int writes = databaseWrites;
    std::optional<bool> again;
    // The answer arrives before saveFields returns, so no wait is needed.
    ai->saveFields([&](bool saved) { again = saved; });
    EXPECT_EQ(again, true);
    EXPECT_EQ(databaseWrites, writes);

    // The explicit clear replaces the stored key with none.
    ai->clearAPIKey();
    // The clear writes on its own, without a save of the fields, and its mark is gone once the
    // write is done.
    waitIdle();
    EXPECT_TRUE(manager->config().ai.apiKey.empty());
    EXPECT_FALSE(ai->explicitClear());
    expectKeyInNoFile();
}

TEST_F(AISettingsEditSessionTest, TwoSavesOfTheSameFieldsAreOneJobAndAnEditDropsAQueuedSave) {
    ai->editFields(edited("https://one.example.test", "m1"));
    // Lists, not single values, so that a callback answered twice would show.
    std::vector<bool> first, second, dropped;
    {
        // While the gate is in scope writes are held back, so jobs stay in flight and the order of
        // the calls below is certain. Leaving the block lets them run.
        WriteQueueGate gate;
        ai->saveFields([&](bool saved) { first.push_back(saved); });
        // The fields are the same as in the save already in flight, so this caller joins that job
        // and gets its outcome.
        ai->saveFields([&](bool saved) { second.push_back(saved); });
        ASSERT_TRUE(ai->flight());
        // Typing while the save is in flight makes it stale; a save of the new text waits.
        ai->editFields(edited("https://two.example.test", "m2"));
        ai->saveFields([&](bool saved) { dropped.push_back(saved); });
        ai->editFields(edited("https://three.example.test", "m3"));
        // Checked with the gate still closed: the waiting save is answered false by the edit
        // itself, not by a write.
        EXPECT_EQ(dropped, std::vector<bool>{false});
    }
    waitIdle();
    // Both callers hear false because the fields had moved on from the text their job was writing.
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{false});
    EXPECT_EQ(ai->fieldError(), std::nullopt); // a stale job's outcome is not reported
    EXPECT_EQ(save(), true);
    EXPECT_EQ(manager->config().ai.endpoint, "https://three.example.test");
}

TEST_F(AISettingsEditSessionTest, ASwitchWriteIsReappliedOverAnotherWritersChangeAndUnsavedFieldsSurvive) {
    const bool assistants = manager->config().ai.enableAIAssistants;
    // An unsaved edit that the switch write must neither store nor lose.
    ai->editFields(edited("https://mine.example.test", ai->fields().modelName));
    {
        WriteQueueGate gate;
        ai->setFlag(Flag::assistants, !assistants);
        // The wanted value is displayed while its write is still held back.
        EXPECT_EQ(ai->displayedFlagValue(Flag::assistants), !assistants);
        // Changes another part of the configuration while the switch write is pending, so that
        // write meets a store other than the one it started from. Both changes have to survive.
        writeElsewhere([](AppConfig& c) { c.general.windowSnapGap = 5; });
    }
    waitIdle();
    EXPECT_EQ(manager->config().ai.enableAIAssistants, !assistants);
    EXPECT_EQ(manager->config().general.windowSnapGap, 5);
    EXPECT_TRUE(ai->flagErrors().empty());
    EXPECT_EQ(ai->displayedFlagValue(Flag::assistants), !assistants);
    EXPECT_EQ(ai->fields().endpoint, "https://mine.example.test");
    EXPECT_TRUE(ai->hasUnsavedFieldEdits());
    // The other writer left the connection fields alone, so the unsaved endpoint is not in
    // conflict.
    EXPECT_EQ(ai->fieldError(), std::nullopt);

    // Another writer now changes the model under the unsaved endpoint: a conflict, and the retry
    // keeps the user's endpoint with the store's model.
    writeElsewhere([](AppConfig& c) { c.ai.modelName = "their-model"; });
    ai->refreshFromStore();
    EXPECT_EQ(ai->fieldError(), AIConfigurationSaveResult::conflict);
    std::optional<bool> refused;
    // While the conflict stands a plain save is turned down at once; only the retry goes on to
    // merge.
    ai->saveFields([&](bool saved) { refused = saved; });
    EXPECT_EQ(refused, false);
    EXPECT_TRUE(ai->canRetry());
    // The endpoint differs from the baseline and is kept; the model was not edited, so the store's
    // new one is taken.
    ai->retry();
    waitIdle();
    EXPECT_EQ(manager->config().ai.endpoint, "https://mine.example.test");
    EXPECT_EQ(manager->config().ai.modelName, "their-model");
    EXPECT_FALSE(ai->hasUnsavedFieldEdits());
}

TEST_F(AISettingsEditSessionTest, SwitchJobsRunStrictlyByOrderAndTheNewestWriteOfASwitchWins) {
    const bool circle = manager->config().ai.enableCircleSearch;
    {
        WriteQueueGate gate;
        // Goes in flight at once, so the later write of the same switch cannot take its place and
        // has to wait behind it.
        ai->setFlag(Flag::proxy, true);
        ai->setFlag(Flag::circleSearch, circle);
        ai->setFlag(Flag::proxy, false); // replaces the first, which is in flight
        // The newest value wanted is displayed, not the one being written.
        EXPECT_FALSE(ai->displayedFlagValue(Flag::proxy));
        EXPECT_TRUE(ai->isBusy());
    }
    waitIdle();
    EXPECT_FALSE(manager->config().ai.isProxyEnabled);
    EXPECT_EQ(manager->config().ai.enableCircleSearch, circle);
    EXPECT_TRUE(ai->flagErrors().empty());
    // Finished writes leave no entry behind for their switch.
    EXPECT_TRUE(ai->flags().empty());

    // A switched-off gated switch shows off while denied, even with a switch-on queued; the
    // switch-on lifts the denial once the store carries it.
    {
        WriteQueueGate gate;
        // Switching off denies the assistants right away, before the write. The switch-on queued
        // after it must not show or allow anything until it is stored.
        ai->setFlag(Flag::assistants, false);
        ai->setFlag(Flag::assistants, true);
        EXPECT_FALSE(ai->displayedFlagValue(Flag::assistants));
    }
    waitIdle();
    EXPECT_TRUE(manager->config().ai.enableAIAssistants);
    EXPECT_FALSE(state->privacy().isDenied(RuntimePrivacy::Field::assistants));
    EXPECT_TRUE(ai->displayedFlagValue(Flag::assistants));
}

TEST_F(AISettingsEditSessionTest, ConsentIsBoundToTheReviewedConnectionAndSettlesOnlyWhenStored) {
    ai->editFields(edited("https://reviewed.example.test", "reviewed-model"));
    // The consent is given for the edited connection, which has not been saved yet.
    ai->setFlag(Flag::consent, true);
    waitIdle();
    // The store still has the old connection: refused, nothing written.
    EXPECT_TRUE(ai->flagErrors().contains(Flag::consent));
    EXPECT_TRUE(ai->consentNeedsReview());
    EXPECT_FALSE(manager->config().ai.hasAcknowledgedDataTransfer);

    // False does not mean that nothing was written here: the endpoint is in the store, as the next
    // check shows.
    EXPECT_EQ(save(), false); // saved, but the consent is still to be written
    EXPECT_EQ(manager->config().ai.endpoint, "https://reviewed.example.test");
    EXPECT_TRUE(ai->canRetry());
    // The store now has the reviewed connection, so the consent can be written. Only then is the
    // denial lifted and the switch shown as on.
    ai->retry();
    waitIdle();
    EXPECT_TRUE(ai->flagErrors().empty());
    EXPECT_FALSE(ai->consentNeedsReview());
    EXPECT_TRUE(manager->config().ai.hasAcknowledgedDataTransfer);
    EXPECT_FALSE(state->privacy().isDenied(RuntimePrivacy::Field::transfer));
    EXPECT_TRUE(ai->displayedFlagValue(Flag::consent));

    // Switching the proxy withdraws the consent in the same write.
    ai->setFlag(Flag::proxy, !manager->config().ai.isProxyEnabled);
    waitIdle();
    EXPECT_FALSE(manager->config().ai.hasAcknowledgedDataTransfer);

    // Switching consent off denies it at once.
    ai->setFlag(Flag::consent, false);
    // Checked before waiting for the write, since the denial must not depend on the store.
    EXPECT_TRUE(state->privacy().isDenied(RuntimePrivacy::Field::transfer));
    EXPECT_FALSE(ai->displayedFlagValue(Flag::consent));
    waitIdle();
}

TEST_F(AISettingsEditSessionTest, EditsTypedDuringAReloadSurviveItAndAFailedReloadIsRetriedAsAReload) {
    {
        WriteQueueGate gate;
        ai->reload();
        // The flight is a variant; this tells a reload from the other kinds of job.
        EXPECT_TRUE(ai->flight() && std::holds_alternative<AISettingsEditSession::ReloadFlight>(*ai->flight()));
        // The user changes the model and the other writer the endpoint, so the merge can keep
        // both.
        ai->editFields(edited(ai->fields().endpoint, "typed-during-reload"));
        writeElsewhere([](AppConfig& c) { c.ai.endpoint = "https://reloaded.example.test"; });
    }
    waitIdle();
    EXPECT_EQ(ai->fields().modelName, "typed-during-reload");
    EXPECT_EQ(ai->fields().endpoint, "https://reloaded.example.test");
    // The baseline follows the store, so afterwards only the typed model counts as an edit and the
    // save goes through without a conflict.
    EXPECT_EQ(ai->baseline().endpoint, "https://reloaded.example.test");
    EXPECT_EQ(save(), true);
    EXPECT_EQ(manager->config().ai.modelName, "typed-during-reload");
}

TEST_F(AISettingsEditSessionTest, WithoutItsOwnerEveryWriteFailsAndADestroyedSessionAnswersItsWaitingSaves) {
    ai->editFields(edited("https://gone.example.test", "m"));
    std::vector<bool> answers;
    {
        WriteQueueGate gate;
        // This save is in flight; the one after the next edit waits behind it. The session then
        // owes two answers.
        ai->saveFields([&](bool saved) { answers.push_back(saved); });
        ai->editFields(edited("https://gone.example.test", "m2"));
        ai->saveFields([&](bool saved) { answers.push_back(saved); });
        auto held = ai; // the page's reference outlives the state's
        state->aiSettingsSession.reset();
        ai.reset();
        // The last reference: the session is destroyed here and answers both saves false, with the
        // gate still closed.
        held.reset();
        EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    }
    // Lets the write that was in flight finish. It must not answer again, so the list still has
    // two entries.
    settle();
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));

    // An empty weak pointer stands for an owner that is gone. Saves and switches then fail at once
    // with an error, and retry and reload start no job.
    auto orphan = AISettingsEditSession::create(std::weak_ptr<AppState>());
    orphan->editFields(AIConnectionFields(AIWireProtocol::responses, "https://x", "m", "", ""));
    std::optional<bool> saved;
    orphan->saveFields([&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, false);
    EXPECT_EQ(orphan->fieldError(), AIConfigurationSaveResult::persistenceFailed);
    orphan->setFlag(Flag::proxy, true);
    EXPECT_TRUE(orphan->flagErrors().contains(Flag::proxy));
    orphan->retry();
    orphan->reload();
    EXPECT_FALSE(orphan->flight());
}

TEST_F(AISettingsEditSessionTest, WithoutDeferredWritesEveryWriteCompletesAtOnce) {
    // The session and the state made by SetUp go first, so that the new ones are built with other
    // options.
    ai.reset();
    state.reset();
    auto options = stateOptions(false);
    options.configuration = environment();
    // With the three deferred operations absent, the session has to use the immediate ones. That
    // is why nothing below waits: results are checked right after each call.
    options.configuration.compareAndSaveLater = nullptr;
    options.configuration.saveAILater = nullptr;
    options.configuration.reloadLater = nullptr;
    makeState(std::move(options));
    state->aiSettingsSession = AISettingsEditSession::create(state);
    ai = state->aiSettingsSession;

    auto fields = ai->fields();
    // Picks whichever protocol is not the current one, so the save has a real change whatever the
    // default is.
    fields.wireProtocol = fields.wireProtocol == AIWireProtocol::responses ? AIWireProtocol::chatCompletions : AIWireProtocol::responses;
    fields.endpoint = "https://direct.example.test";
    ai->editFields(fields);
    std::optional<bool> saved;
    ai->saveFields([&](bool ok) { saved = ok; });
    EXPECT_EQ(saved, true);
    EXPECT_EQ(manager->config().ai.wireProtocol, fields.wireProtocol);
    EXPECT_EQ(manager->config().ai.endpoint, "https://direct.example.test");

    const bool assistants = manager->config().ai.enableAIAssistants;
    ai->setFlag(Flag::assistants, !assistants);
    EXPECT_FALSE(ai->isBusy());
    EXPECT_EQ(manager->config().ai.enableAIAssistants, !assistants);
    EXPECT_TRUE(ai->flags().empty());

    writeElsewhere([](AppConfig& c) { c.ai.modelName = "direct-reload"; });
    ai->reload();
    EXPECT_FALSE(ai->flight());
    EXPECT_EQ(ai->fields().modelName, "direct-reload");
}

TEST(AIConnectionFields, TheThreeWayMergeKeepsWhatTheUserChangedAndFollowsTheStoreElsewhere) {
    using F = AIConnectionFields;
    // Differs from the stored value in all five fields, so each field of a result shows which side
    // it came from.
    const F base(AIWireProtocol::chatCompletions, "https://base", "base-model", "base-key", "http://base-proxy");
    struct Case {
        const char* name;
        F edited;
        F stored;
        bool explicitClear;
        F expected;
    };
    const F stored(AIWireProtocol::responses, "https://stored", "stored-model", "stored-key", "http://stored-proxy");
    for (const auto& c : {
             Case{"unchanged follows the store", base, stored, false, stored},
             Case{"unchanged with a clear keeps the edited key", base, stored, true,
                  F(AIWireProtocol::responses, "https://stored", "stored-model", "base-key", "http://stored-proxy")},
             Case{"the user's endpoint with the store's model",
                  F(AIWireProtocol::chatCompletions, "https://mine", "base-model", "base-key", "http://base-proxy"),
                  F(AIWireProtocol::chatCompletions, "https://base", "their-model", "base-key", "http://base-proxy"), false,
                  F(AIWireProtocol::chatCompletions, "https://mine", "their-model", "base-key", "http://base-proxy")},
             Case{"both changed one field: the edit wins",
                  F(AIWireProtocol::chatCompletions, "https://mine", "base-model", "base-key", "http://base-proxy"), stored, false,
                  F(AIWireProtocol::responses, "https://mine", "stored-model", "stored-key", "http://stored-proxy")},
             Case{"an edited key wins with or without the mark",
                  F(AIWireProtocol::chatCompletions, "https://base", "base-model", "new-key", "http://base-proxy"), stored, true,
                  F(AIWireProtocol::responses, "https://stored", "stored-model", "new-key", "http://stored-proxy")},
             Case{"an edited protocol stays",
                  F(AIWireProtocol::responses, "https://base", "base-model", "base-key", "http://base-proxy"),
                  F(AIWireProtocol::chatCompletions, "https://base", "base-model", "base-key", "http://base-proxy"), false,
                  F(AIWireProtocol::responses, "https://base", "base-model", "base-key", "http://base-proxy")},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edited.merged(base, c.stored, c.explicitClear), c.expected);
    }
}

TEST(AISettingsFlags, SwitchValuesAreWrittenByTheirRules) {
    AIConfig config;
    config.isProxyEnabled = false;
    config.hasAcknowledgedDataTransfer = true;
    // The proxy already has this value, so the consent stays; only a real change of the proxy
    // withdraws it.
    apply(Flag::proxy, false, config);
    EXPECT_TRUE(config.hasAcknowledgedDataTransfer);
    apply(Flag::proxy, true, config);
    EXPECT_FALSE(config.hasAcknowledgedDataTransfer);
    EXPECT_TRUE(config.isProxyEnabled);

    // Whether circle search exists here is asked, not assumed, so the expectations hold either
    // way.
    const bool circleAvailable = isAvailable(AIActionType::circleToSearch);
    config.enableAIAssistants = false;
    // With the assistants off, isEnabled depends on circle search alone, and that counts only
    // where it is available.
    apply(Flag::circleSearch, true, config);
    EXPECT_EQ(config.isEnabled, circleAvailable);
    // Set directly, so the next step starts with circle search on whatever the call above stored.
    config.enableCircleSearch = true;
    apply(Flag::assistants, false, config);
    EXPECT_EQ(config.isEnabled, circleAvailable);
    // The assistants alone are enough to enable the whole.
    apply(Flag::assistants, true, config);
    EXPECT_TRUE(config.isEnabled);
    apply(Flag::consent, true, config);
    EXPECT_TRUE(config.hasAcknowledgedDataTransfer);
    // The proxy has no privacy field, so there is nothing to deny when it is switched; consent is
    // tied to the transfer field.
    EXPECT_EQ(privacyField(Flag::proxy), std::nullopt);
    EXPECT_EQ(privacyField(Flag::consent), RuntimePrivacy::Field::transfer);
}

} // namespace
} // namespace morvane::app::testing
