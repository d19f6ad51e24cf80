// The settings edit session over the real configuration manager: batches, conflicts with other
// writers, retry and discard, the consent pause, the deferred commit's retries, delivery inside a
// modal run of the main loop, and one answer per submission.
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCoreTests/Storage/Support/ChildProcess.hpp"
#include "StoreSessionFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

using Change = SettingsEditSession::Change;

// Builds a change without a condition. T must be the type the key is registered under, since the
// field is dereferenced; leaving expected out means the change accepts whatever is stored.
template <typename T>
Change change(std::string_view key, T value, std::optional<T> expected = std::nullopt) {
    auto field = SettingFields::forKey<T>(key);
    EXPECT_TRUE(field) << key;
    return *Change::make<T>(nullptr, *field, std::move(value), std::string(key), std::move(expected));
}

// Counts the answers of one submission.
struct Answers {
    // A list and not a flag, so that a second answer to the same submission shows up as an extra
    // element.
    std::vector<bool> values;
    // The reply keeps a pointer to this object, which therefore has to stay in place until the
    // session has given its answer.
    SettingsEditSession::Reply reply() {
        return [this](bool saved) { values.push_back(saved); };
    }
    bool answered() const { return !values.empty(); }
};

class SettingsEditSessionTest : public StoreSessionTest {
protected:
    // Asking the state twice for one key gives the same session, so tests may call this repeatedly
    // without losing drafts or failures.
    std::shared_ptr<SettingsEditSession> session(std::string_view key = "general") { return state->settingsSession(key); }
};

TEST_F(SettingsEditSessionTest, ABatchInFlightCollectsTheDraftsThatArriveMeanwhileIntoOneNextWrite) {
    auto general = session();
    EXPECT_EQ(general, state->settingsSession("general"));
    std::vector<std::size_t> batchSizes;
    // The callback can run several times during one batch, so a size is noted only when it differs
    // from the last one. Two successive batches of equal size would count as one; the sizes 1 and
    // 3 here stay distinct.
    general->onChange = [&] {
        if (general->inFlight() && (batchSizes.empty() || batchSizes.back() != general->inFlight()->entries.size())) {
            batchSizes.push_back(general->inFlight()->entries.size());
        }
    };
    const bool sound = manager->config().general.soundFeedback;
    Answers first, second, width, trail;
    {
        // The first batch has to stay in flight until the block ends; otherwise the later
        // submissions could start writes of their own instead of gathering behind it.
        WriteQueueGate gate;
        EXPECT_TRUE(general->submit({{"soundFeedback", change<bool>("soundFeedback", !sound)}}, false, first.reply()));
        ASSERT_TRUE(general->inFlight());
        general->submit({{"trailWidth", change<double>("trailWidth", 7.5)}}, false, width.reply());
        general->submit({{"showGestureTrail", change<bool>("showGestureTrail", false)}}, false, trail.reply());
        // The same key again while its first change is in flight: the first submission loses.
        general->submit({{"soundFeedback", change<bool>("soundFeedback", sound)}}, false, second.reply());
        // The answer comes within the later submit, before any write has finished. False here
        // means that a newer change took the key over, not that writing failed.
        EXPECT_EQ(first.values, std::vector<bool>{false});
        // Trail width, gesture trail and the second sound change; the first sound change is
        // counted in flight, not here.
        EXPECT_EQ(general->queued().size(), 3u);
        EXPECT_TRUE(general->hasPendingWrite("trailWidth"));
        EXPECT_EQ(general->draftValue<double>("trailWidth"), 7.5);
        // Asking for a draft under the wrong type gives nothing, even though a draft for that key
        // exists.
        EXPECT_EQ(general->draftValue<bool>("trailWidth"), std::nullopt);
        // The queued edit remembers the token of the change it follows, which ties it to that
        // change's outcome.
        EXPECT_EQ(general->queued().at("soundFeedback").predecessor, general->inFlight()->entries.at("soundFeedback").change.token);
    }
    ASSERT_TRUE(waitFor([&] { return second.answered() && width.answered() && trail.answered(); }));
    EXPECT_EQ(first.values, std::vector<bool>{false});
    EXPECT_EQ(second.values, std::vector<bool>{true});
    EXPECT_EQ(width.values, std::vector<bool>{true});
    EXPECT_EQ(trail.values, std::vector<bool>{true});
    // One entry in the first write, then the three queued ones together in the second.
    EXPECT_EQ(batchSizes, (std::vector<std::size_t>{1, 3}));
    const auto stored = storedInFile();
    // The two writes take the switch to !sound and back to sound, so the later submission decides
    // the final value.
    EXPECT_EQ(stored.general.soundFeedback, sound);
    EXPECT_EQ(stored.general.trailWidth, 7.5);
    EXPECT_FALSE(stored.general.showGestureTrail);
    EXPECT_TRUE(general->drafts().empty());
    EXPECT_TRUE(general->failures().empty());
    EXPECT_TRUE(general->confirmedToken("soundFeedback"));
}

TEST_F(SettingsEditSessionTest, AnotherWritersChangeIsKeptAndTheBatchIsRebuiltOnTopOfIt) {
    auto general = session();
    const auto forward = ActionModel::system(SystemActionType::volumeUp);
    Answers answers;
    {
        WriteQueueGate gate;
        // The empty action passed as expected value means "no action is stored". It is not the
        // same as leaving expected out, which would skip the comparison.
        general->submit({{"sideButton3Action", change<std::optional<ActionModel>>("sideButton3Action", forward, std::optional<ActionModel>())},
                         {"minStrokeDistance", change<double>("minStrokeDistance", 33)}},
                        false, answers.reply());
        // Meanwhile another page commits a field of its own.
        writeElsewhere([](AppConfig& c) { c.general.trailWidth = 9; });
    }
    // The other commit touched neither submitted field, so the changes' own expected values still
    // hold. They can be applied again to the newer configuration, and the submission is answered
    // once, with true.
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    const auto stored = storedInFile();
    EXPECT_EQ(stored.general.trailWidth, 9);
    EXPECT_EQ(stored.sideButtons.button3Action, forward);
    EXPECT_EQ(stored.general.minStrokeDistance, 33);
}

TEST_F(SettingsEditSessionTest, AChangeWhoseFieldWasChangedElsewhereFailsPerKeyAndARetryWritesTheDraftsForced) {
    auto general = session();
    const auto mine = ActionModel::system(SystemActionType::volumeUp);
    const auto theirs = ActionModel::system(SystemActionType::volumeDown);
    Answers answers;
    {
        WriteQueueGate gate;
        general->submit({{"sideButton3Action", change<std::optional<ActionModel>>("sideButton3Action", mine, std::optional<ActionModel>())},
                         {"soundFeedback", change<bool>("soundFeedback", !manager->config().general.soundFeedback)}},
                        false, answers.reply());
        // This commit hits the very field the batch expects to be empty, so building the batch
        // again on the newer configuration cannot succeed.
        writeElsewhere([&](AppConfig& c) { c.sideButtons.button3Action = theirs; });
    }
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    EXPECT_EQ(answers.values, std::vector<bool>{false});
    // Only the side button was changed elsewhere, yet the sound switch fails with it: a batch is
    // stored whole or not at all, and each of its keys gets the failure text.
    const std::map<std::string, std::string, std::less<>> conflict{{"sideButton3Action", L10n::tr("settings.save.conflict")},
                                                                   {"soundFeedback", L10n::tr("settings.save.conflict")}};
    EXPECT_EQ(general->failures(), conflict);
    EXPECT_EQ(storedInFile().sideButtons.button3Action, theirs);
    // The draft outlives the failure, which is what lets a retry send it again.
    EXPECT_EQ(general->draftValue<std::optional<ActionModel>>("sideButton3Action"), std::optional<ActionModel>(mine));

    // The retry is forced, so it writes over the other writer's action, which an ordinary apply
    // would refuse again.
    EXPECT_TRUE(general->retryFailed());
    // The submission already had its answer, so the end of the retry is seen from the drafts going
    // away.
    ASSERT_TRUE(waitFor([&] { return general->drafts().empty(); }));
    EXPECT_TRUE(general->failures().empty());
    EXPECT_EQ(storedInFile().sideButtons.button3Action, mine);
}

// Parent and child have to agree on this name. The variable carries the store's directory, and an
// ordinary run of the suite, where it is unset, skips the child test.
constexpr const char* childDirectoryVariable = "FENRO_TEST_SESSION_STORE";

// Runs only as the child of the test below: another process writes the same database.
TEST(SettingsEditSessionChild, WritesTheSharedDatabase) {
    const std::string directory = morvane::testing::childVariable(childDirectoryVariable);
    if (directory.empty()) GTEST_SKIP() << "runs only as the child of the cross-process test";
    ConfigManager other(ConfigManager::Options{std::filesystem::path(directory), true, std::nullopt});
    auto config = other.config();
    config.general.windowSnapGap = 11;
    // The manager's own unchanged configuration is passed as the expected one, so this commit
    // meets no conflict and the child's exit status reflects the write itself.
    ASSERT_EQ(other.commitConfiguration(config, other.config()).result(), ConfigurationUpdateResult::saved);
}

TEST_F(SettingsEditSessionTest, AWriteOfAnotherProcessIsTakenInAndTheChangeGoesThroughKeepingBoth) {
    auto general = session();
    // The string has to match the suite and test name of the child above; renaming one without the
    // other would leave the child with nothing to run.
    const pid_t child = morvane::testing::spawnTestChild("SettingsEditSessionChild.WritesTheSharedDatabase",
                                                         {{childDirectoryVariable, directory.string()}}, directory / "child.log");
    ASSERT_GT(child, 0);
    // Waiting for the child to exit fixes the order: its row is in the database before this
    // process submits anything.
    const int status = morvane::testing::waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << morvane::testing::fileBytes(directory / "child.log");

    Answers answers;
    general->submit({{"trailWidth", change<double>("trailWidth", 6)}}, false, answers.reply());
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    // This process had not seen the other one's row: the first write met it, the manager read it
    // in, and the change made again on it went through, with nothing left to retry by hand.
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    EXPECT_TRUE(general->failures().empty());
    ASSERT_TRUE(waitFor([&] { return general->drafts().empty(); }));
    const auto stored = storedInFile();
    EXPECT_EQ(stored.general.windowSnapGap, 11);
    EXPECT_EQ(stored.general.trailWidth, 6);
    // The other process's value must reach the manager in memory too, or this process would go on
    // showing and comparing against the old gap.
    EXPECT_EQ(manager->config().general.windowSnapGap, 11);
}

TEST_F(SettingsEditSessionTest, TheDeferredCommitIsRetriedAtMostTwiceAfterConflicts) {
    struct Case {
        int interlopers;
        bool saved;
        int attempts;
    };
    // With no rival commits one attempt is enough. With two, the first and second attempts lose
    // and the third is saved. With three, the third loses as well and the submission is answered
    // false.
    for (const auto& c : {Case{0, true, 1}, Case{2, true, 3}, Case{3, false, 3}}) {
        SCOPED_TRACE(c.interlopers);
        state.reset();
        auto options = stateOptions(false);
        options.configuration = environment();
        int interlopers = c.interlopers;
        int attempts = 0;
        // The original function is copied out first and captured by value. Calling through the
        // options from inside the replacement would make it call itself.
        const auto later = options.configuration.compareAndSaveLater;
        options.configuration.compareAndSaveLater = [&, later](const AppConfig& expected, const AppConfig& updated, auto completion) {
            ++attempts;
            // The rival commit lands just before the attempt goes on, so the configuration the
            // attempt expects is already outdated. It changes a different field, so the change's
            // own comparison is not what fails.
            if (interlopers-- > 0) writeElsewhere([](AppConfig& config) { config.general.windowSnapGap += 1; });
            later(expected, updated, std::move(completion));
        };
        makeState(std::move(options));
        auto switcher = state->settingsSession("switcher");
        Answers answers;
        switcher->submit({{"windowSwitcherThumbnails", change<bool>("windowSwitcherThumbnails", !manager->config().windowSwitcher.showThumbnails)}},
                         false, answers.reply());
        ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
        EXPECT_EQ(answers.values, std::vector<bool>{c.saved});
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(switcher->failures().contains("windowSwitcherThumbnails"), !c.saved);
        settle();
    }
}

TEST_F(SettingsEditSessionTest, AResultArrivesWhileAModalDialogRunsTheMainLoop) {
    auto general = session();
    Answers answers;
    bool inModal = false;
    bool answeredInModal = false;
    bool modalEnded = false;
    // The reply is written out here, and not taken from Answers, because it also has to note
    // whether the nested loop was running when it was called.
    general->submit({{"soundFeedback", change<bool>("soundFeedback", !manager->config().general.soundFeedback)}}, false,
                    [&](bool saved) {
                        answers.values.push_back(saved);
                        answeredInModal = inModal;
                    });
    // A modal dialog: a nested run of the main loop that lasts until the answer is there.
    loop().post([&] {
        inModal = true;
        // If results were delivered only from the outermost run of the loop, this nested run would
        // last until its limit and answeredInModal would stay false.
        loop().runUntil([&] { return answers.answered(); }, 10.0);
        inModal = false;
        modalEnded = true;
    });
    // The wait is for the end of the modal run and not for the answer, which comes earlier: the
    // posted function still refers to this test's local variables.
    ASSERT_TRUE(waitFor([&] { return modalEnded; }));
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    EXPECT_TRUE(answeredInModal);
}

TEST_F(SettingsEditSessionTest, EverySubmissionIsAnsweredExactlyOnce) {
    enum class Ending { success, conflict, failure, discard, destruction };
    struct Case {
        const char* name;
        Ending ending;
        bool answer;
    };
    for (const auto& c : {Case{"success", Ending::success, true}, Case{"conflict", Ending::conflict, false},
                          Case{"failure", Ending::failure, false}, Case{"discard", Ending::discard, false},
                          Case{"destruction", Ending::destruction, false}}) {
        SCOPED_TRACE(c.name);
        state.reset();
        auto options = stateOptions(false);
        options.configuration = environment();
        makeState(std::move(options));
        auto voice = state->settingsSession("voice");
        // Discarding works on failed drafts, so that case needs a failing write as well.
        failWrites = c.ending == Ending::failure || c.ending == Ending::discard;
        Answers answers;
        const std::string stored = manager->config().voice.wakeWord;
        {
            WriteQueueGate gate;
            // The stored word is given as expected value, so the rival's "someone else" is neither
            // the expected nor the new word and ends in a conflict.
            voice->submit({{"wakeWord", change<std::string>("wakeWord", std::string("hello ") + c.name, stored)}}, false, answers.reply());
            if (c.ending == Ending::conflict) writeElsewhere([](AppConfig& config) { config.voice.wakeWord = "someone else"; });
            if (c.ending == Ending::destruction) {
                // Both the test's pointer and the state hold the session, so both have to go
                // before it is destroyed.
                voice.reset();
                state.reset();
                // The answer is already there while the gate is still closed: destruction itself
                // answers and does not wait for the write.
                EXPECT_EQ(answers.values, std::vector<bool>{false});
            }
        }
        settle();
        // The destruction case was answered above and its session is gone.
        if (c.ending != Ending::destruction) { ASSERT_TRUE(waitFor([&] { return answers.answered(); })); }
        if (c.ending == Ending::discard) {
            ASSERT_TRUE(voice->failures().contains("wakeWord"));
            voice->discardFailed();
            EXPECT_TRUE(voice->drafts().empty());
            EXPECT_TRUE(voice->failures().empty());
        }
        // Gives a late second answer the chance to arrive. The comparison below is with a list of
        // exactly one element, so a repeated answer fails it in each of the five endings.
        settle();
        EXPECT_EQ(answers.values, std::vector<bool>{c.answer});
        if (c.ending == Ending::failure) {
            EXPECT_EQ(voice->failures().at("wakeWord"), L10n::tr("config.edit.save_failed"));
        }
        // The flag belongs to the fixture and would otherwise still be set when the next case
        // builds its state.
        failWrites = false;
    }
}

TEST_F(SettingsEditSessionTest, AnEditQueuedBehindItsOwnSavedChangeIsRebasedOnTheSavedValue) {
    auto voice = session("voice");
    const std::string stored = manager->config().voice.wakeWord;
    Answers first, second;
    {
        WriteQueueGate gate;
        voice->submit({{"wakeWord", change<std::string>("wakeWord", "alpha", stored)}}, false, first.reply());
        // The page still believes the old word is stored.
        voice->submit({{"wakeWord", change<std::string>("wakeWord", "beta", stored)}}, false, second.reply());
    }
    ASSERT_TRUE(waitFor([&] { return second.answered(); }));
    // "alpha" does get written, but its submission lost the key to the second one and was answered
    // false at that moment.
    EXPECT_EQ(first.values, std::vector<bool>{false});
    // By the time "beta" is written the store holds "alpha". Compared with the old word it still
    // names, the edit would be a conflict; moved onto "alpha", it passes.
    EXPECT_EQ(second.values, std::vector<bool>{true});
    EXPECT_EQ(storedInFile().voice.wakeWord, "beta");
    EXPECT_TRUE(voice->failures().empty());
}

TEST_F(SettingsEditSessionTest, SwitchingTheJournalOffPausesItAtOnceAndAFailedSwitchOffStaysPausedUntilItIsSaved) {
    // The journal has to be on in the store first, or switching it off would change nothing.
    writeElsewhere([](AppConfig& c) { c.general.enableBehaviorJournal = true; });
    auto general = session();
    EXPECT_TRUE(general->privacyFields().contains(RuntimePrivacy::Field::journal));
    Answers answers;
    failWrites = true;
    {
        WriteQueueGate gate;
        general->submit({{"enableBehaviorJournal", change<bool>("enableBehaviorJournal", false)}}, false, answers.reply());
        // Before anything is written the feature is paused.
        EXPECT_TRUE(state->privacy().isDenied(RuntimePrivacy::Field::journal));
    }
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    EXPECT_EQ(answers.values, std::vector<bool>{false});
    EXPECT_EQ(general->privacyPauseMessage(), L10n::tr("settings.privacy.journal_paused"));
    // The home session is given no message even though the pause itself is held in the shared
    // privacy state.
    EXPECT_EQ(session("home")->privacyPauseMessage(), std::nullopt);

    general->discardFailed();
    EXPECT_TRUE(general->drafts().empty());
    // Discarding drops the draft but not the wish to stop: the store still says the journal is on,
    // so without this record the feature would start again against the person's choice.
    EXPECT_TRUE(general->stoppedChanges().contains(RuntimePrivacy::Field::journal));
    EXPECT_TRUE(state->privacy().isDenied(RuntimePrivacy::Field::journal));
    EXPECT_EQ(general->privacyPauseMessage(), L10n::tr("settings.privacy.journal_paused"));

    failWrites = false;
    // There is no draft left at this point; the retry is made from the stopped change that was
    // kept.
    EXPECT_TRUE(general->retryFailed());
    ASSERT_TRUE(waitFor([&] { return general->drafts().empty() && !general->inFlight(); }));
    EXPECT_FALSE(storedInFile().general.enableBehaviorJournal);
    EXPECT_EQ(general->privacyPauseMessage(), std::nullopt);

    // Switching it on again lifts the pause once the store shows it.
    Answers on;
    general->submit({{"enableBehaviorJournal", change<bool>("enableBehaviorJournal", true)}}, false, on.reply());
    ASSERT_TRUE(waitFor([&] { return on.answered(); }));
    EXPECT_EQ(on.values, std::vector<bool>{true});
    EXPECT_FALSE(state->privacy().isDenied(RuntimePrivacy::Field::journal));
    EXPECT_FALSE(general->stoppedChanges().contains(RuntimePrivacy::Field::journal));
}

TEST_F(SettingsEditSessionTest, ASettingOfEachValueTypeRoundTripsThroughTheStore) {
    auto general = session();
    std::map<std::string, Change> changes;
    // The key is copied before the change is moved from, because a pair builds its first member
    // before its second.
    const auto add = [&](Change c) { changes.emplace(c.id, std::move(c)); };
    add(change<bool>("enableWindowSnapping", !manager->config().general.enableWindowSnapping));
    add(change<double>("cornerScrollZoneSize", 41.25));
    add(change<std::string>("trailColorHex", "#12AB34"));
    add(change<std::optional<ActionModel>>("sideButton5Action", ActionModel::typeText("hello")));
    add(change<EdgeScrollAction>("cornerScrollTopRight", EdgeScrollAction::brightness));
    add(change<AppLanguage>("appLanguage", AppLanguage::ja));
    add(change<TriggerButtonType>("triggerButton", TriggerButtonType::middleMouse));
    add(change<VoiceTriggerMode>("triggerMode", VoiceTriggerMode::wakeWord));
    add(change<WindowDragModifier>("anywhereWindowDragModifier", WindowDragModifier::controlOption));
    add(change<WindowSwitcherPrimaryModifier>("windowSwitcherModifier", WindowSwitcherPrimaryModifier::control));
    add(change<WindowSwitcherLayoutStyle>("windowSwitcherLayout", WindowSwitcherLayoutStyle::compactList));
    add(change<WindowSwitcherScreenFilter>("windowSwitcherScreens", WindowSwitcherScreenFilter::cursorScreen));
    // A repeated id would be dropped silently by emplace, so the count shows that all twelve
    // settings really are in the batch.
    ASSERT_EQ(changes.size(), 12u);
    // Each new value must differ from the one stored now; a setting that already matched would
    // pass the later checks without having been written.
    for (const auto& [key, c] : changes) EXPECT_FALSE(c.matches(manager->config())) << key;
    Answers answers;
    general->submit(changes, false, answers.reply());
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    // Read back by a fresh manager from the file.
    manager->reloadFromStore();
    // Each change is checked against the file and against the reloaded manager, so a value that is
    // stored but read back wrongly is noticed as well.
    const auto reloaded = storedInFile();
    for (const auto& [key, c] : changes) {
        EXPECT_TRUE(c.matches(reloaded)) << key;
        EXPECT_TRUE(c.matches(manager->config())) << key;
    }
}

TEST_F(SettingsEditSessionTest, AnEffectOnlySubmissionRunsItsEffectWithinTheSubmitAndWritesNothing) {
    auto general = session();
    const int writesBefore = databaseWrites;
    int runs = 0;
    // Returning no text reports success; a text would be the reason for a failure.
    EXPECT_TRUE(general->submitEffect("launchAtLogin", SettingValue(true), [&]() -> std::optional<std::string> {
        ++runs;
        return std::nullopt;
    }));
    // The count is read without running the loop first, so the effect must have run inside the
    // submit call.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(general->drafts().empty());
    EXPECT_EQ(databaseWrites, writesBefore);
    // An empty submission with no reply to call is accepted as well.
    EXPECT_TRUE(general->submit({}, false, nullptr));
}

TEST_F(SettingsEditSessionTest, AnAsyncEffectThatEndsAfterItsKeyWasResubmittedChangesNothing) {
    auto general = session();
    // Holds the effect's completion so that the test, and not the effect, decides when the work
    // ends.
    std::function<void(std::optional<std::string>)> finish;
    auto field = *SettingFields::forKey<bool>("enableBehaviorJournal");
    auto off = *Change::make<bool>(nullptr, field, false, "enableBehaviorJournal", std::nullopt, nullptr, nullptr,
                                   [&](std::function<void(std::optional<std::string>)> done) { finish = std::move(done); });
    Answers answers;
    general->submit({{"enableBehaviorJournal", off}}, false, answers.reply());
    ASSERT_TRUE(waitFor([&] { return answers.answered(); }));
    // The answer is about the stored setting: it is true although the effect has not finished yet.
    EXPECT_EQ(answers.values, std::vector<bool>{true});
    ASSERT_TRUE(finish);
    EXPECT_TRUE(general->jobs().contains("enableBehaviorJournal"));
    EXPECT_FALSE(general->retryFailed()); // a job runs
    // The same value is sent again, so what makes the running job outdated is the new change
    // itself and not a different value.
    general->submit({{"enableBehaviorJournal", change<bool>("enableBehaviorJournal", false)}}, false, nullptr);
    // The outdated job now ends with an error text. Had it still counted, that text would appear
    // as a failure of the newer change.
    finish(L10n::tr("settings.journal.clear_failed"));
    EXPECT_FALSE(general->failures().contains("enableBehaviorJournal"));
    ASSERT_TRUE(waitFor([&] { return general->drafts().empty(); }));
}

TEST_F(SettingsEditSessionTest, WithoutDeferredCommitsAWriteCompletesWithinTheSubmission) {
    struct Case {
        const char* name;
        bool compareAndSave;
        bool failing;
        bool answer;
    };
    for (const auto& c : {Case{"compare and save", true, false, true}, Case{"plain save", false, false, true},
                          Case{"failing compare and save", true, true, false}, Case{"failing plain save", false, true, false}}) {
        SCOPED_TRACE(c.name);
        state.reset();
        auto options = stateOptions(false);
        options.configuration = environment();
        // With no deferred function the session saves during the call; taking compareAndSave away
        // as well leaves it the plain save.
        options.configuration.compareAndSaveLater = nullptr;
        if (!c.compareAndSave) options.configuration.compareAndSave = nullptr;
        makeState(std::move(options));
        auto home = state->settingsSession("home");
        failWrites = c.failing;
        Answers answers;
        // One more than the stored width, so the new value differs from it in each round and the
        // comparison with the manager below can tell a saved change from a refused one.
        const double width = manager->config().general.trailWidth + 1;
        // Nothing runs the loop between the submit and these checks, so the return value, the
        // answer and the manager's value must all be settled when submit returns.
        EXPECT_EQ(home->submit({{"trailWidth", change<double>("trailWidth", width)}}, false, answers.reply()), c.answer);
        EXPECT_EQ(answers.values, std::vector<bool>{c.answer});
        EXPECT_EQ(manager->config().general.trailWidth == width, c.answer);
        EXPECT_EQ(home->failures().contains("trailWidth"), !c.answer);
        if (c.failing) { EXPECT_EQ(home->failures().at("trailWidth"), L10n::tr("config.edit.save_failed")); }
        failWrites = false;
    }
}

} // namespace
} // namespace morvane::app::testing
