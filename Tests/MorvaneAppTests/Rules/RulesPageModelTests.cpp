// The rules page's model over the real configuration store: every change goes through the page's
// settings edit session, lands in the store (read back through the manager) or stays on the save
// strip as a failure that can be retried.
#include "MorvaneApp/AppState/Rules/RulesPageModel.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "SettingsSessionsTests/StoreSessionFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace morvane::app::testing {
namespace {

// Runs the rules page's model against a stored configuration seeded with a Global profile of three
// rules and an Editor profile of two. A test acts on the model, answers the alert if one opened,
// calls settle() so that the change can land, and then compares the manager's configuration with
// what the page shows. Changes made behind the page's back go through writeElsewhere, and failing
// writes are switched on with failWrites. Later tests build their own model with extra services,
// to reach the editor, the assistant and the usage counts.
GestureRule makeRule(std::string name, std::string pattern, ActionModel action) {
    GestureRule r;
    r.id = UUID::random();
    r.name = std::move(name);
    r.pattern = pattern;
    // Pattern and gesture type come from the same string, so a rule starts out as a mouse stroke.
    // Tests that need a swipe overwrite gestureType afterwards and leave the pattern alone, which
    // is how a swipe can still carry "UL".
    r.gestureType = GestureType::mouseStroke(pattern);
    r.action = std::move(action);
    r.nameIsCustom = true;
    return r;
}

// The rules are built by member initialisers and GoogleTest constructs a new fixture for each
// test, so rule IDs are random per test. Tests therefore refer to a rule through its member, such
// as back.id, and not through a literal.
class RulesPageModelTest : public StoreSessionTest {
protected:
    void SetUp() override {
        StoreSessionTest::SetUp();
        // Some expectations compare literal English text, such as the insight message and "2 uses
        // · 1 coached". The manager is shared by the whole process, so TearDown sets the language
        // back to the system's.
        LocalizationManager::shared().setLanguage(AppLanguage::en);
        writeElsewhere([this](AppConfig& config) {
            AppProfile global{UUID::random(), "Global", "*", {back, next, maximize}, true};
            AppProfile editor{UUID::random(), "Editor", "org.example.editor", {save, build}, true};
            // The order matters: Global is index 0 and Editor index 1, and tests rely on it in
            // selectProfile(1) and config.profiles[0]. Both IDs are random, so they are noted here
            // for later lookups.
            config.profiles = {global, editor};
            globalID = global.id;
            editorID = editor.id;
        });
        settle();
        // The seed bypassed the page's session, so the state takes up the stored configuration
        // before the model is created on it and refreshed.
        state->applyStoredConfiguration();
        RulesPageServices services;
        // Only the wizard is wired. The other services stay unset, and the add chooser's test
        // depends on that to get the "unavailable" alert when it picks manual creation.
        services.openMenuBatchWizard = [this](const AppProfile& p) { wizardOpenedFor.push_back(p.appName); };
        model = RulesPageModel::create(state, services);
        model->refreshFromStoredConfiguration();
    }
    void TearDown() override {
        // The model was built on the base fixture's state, so it is let go before the base class
        // tears down.
        model.reset();
        LocalizationManager::shared().setLanguage(AppLanguage::system);
        StoreSessionTest::TearDown();
    }
    // Reads through the manager and not through the page, so a change that only reached the model
    // is not found here. The pointer leads into a static copy that the next call replaces, also
    // when that call comes from storedNames(); keep a copy of whatever must be compared later.
    // Returns null for a profile that is not stored, which is how a removal is checked.
    const AppProfile* stored(const UUID& id) {
        static AppConfig last;
        last = manager->config();
        for (const auto& p : last.profiles) {
            if (p.id == id) return &p;
        }
        return nullptr;
    }
    // Copies the names in stored order, so the result outlasts later stored() calls. A missing
    // profile and a profile without rules both give an empty list.
    std::vector<std::string> storedNames(const UUID& id) {
        std::vector<std::string> out;
        if (const auto* p = stored(id)) {
            for (const auto& r : p->rules) out.push_back(r.name);
        }
        return out;
    }
    void answer(int response) { ASSERT_TRUE(windows.alerts->answer(response)); }

    GestureRule back = makeRule("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack));
    GestureRule next = makeRule("Next", "R", ActionModel::semantic(SemanticActionType::navigateForward));
    GestureRule maximize = makeRule("Maximize", "U", ActionModel::window(WindowActionType::maximize));
    GestureRule save = makeRule("Save", "D", ActionModel::shortcut(ShortcutAction{}));
    GestureRule build = makeRule("Build", "DR", ActionModel::shellScript("make"));
    UUID globalID;
    UUID editorID;
    // Filled by the callback wired in SetUp, so it records only what the fixture's first model
    // opens.
    std::vector<std::string> wizardOpenedFor;
    std::shared_ptr<RulesPageModel> model;
};

TEST_F(RulesPageModelTest, TogglesAndDeletesLandInTheStoreAndAFailedWriteWaitsOnTheStrip) {
    ASSERT_EQ(model->filteredRules().size(), 3u);
    model->setRuleEnabled(next.id, false);
    settle();
    // Next is the second of Back, Next, Maximize, hence index 1 in the store and in the unfiltered
    // page list.
    EXPECT_FALSE(stored(globalID)->rules[1].isEnabled);
    EXPECT_FALSE(model->filteredRules()[1].rule.isEnabled);

    failWrites = true;
    model->setRuleEnabled(next.id, true);
    settle();
    // The store still holds the false written above, while the wish to enable the rule survives in
    // the session as one failure and one draft.
    EXPECT_FALSE(stored(globalID)->rules[1].isEnabled);
    auto session = model->session();
    EXPECT_EQ(session->failures().size(), 1u);
    EXPECT_EQ(session->drafts().size(), 1u);  // kept for Retry
    failWrites = false;
    // The retry needs no new setRuleEnabled call: the kept draft carries the value, and the store
    // turns true once writes work again.
    ASSERT_TRUE(session->retryFailed());
    settle();
    EXPECT_TRUE(stored(globalID)->rules[1].isEnabled);
    EXPECT_TRUE(session->failures().empty());

    model->confirmDeleteRule(back.id);
    ASSERT_FALSE(windows.alerts->openAlerts().empty());
    EXPECT_TRUE(windows.alerts->openAlerts().back().cancelIsDefault) << "Return answers Cancel, never Delete";
    // Delete is the first button and Cancel the one after it, although Cancel is the default. All
    // three rules must still be stored afterwards.
    answer(AlertPresenter::firstButton + 1);  // Cancel
    settle();
    EXPECT_EQ(storedNames(globalID).size(), 3u);
    model->confirmDeleteRule(back.id);
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Next", "Maximize"}));
}

TEST_F(RulesPageModelTest, BatchDeleteKeepsBatchModeAndRefusesRulesChangedElsewhere) {
    model->setBatchMode(true);
    model->setRuleSelected(back.id, true);
    model->setRuleSelected(maximize.id, true);
    model->performBatchDelete();
    // Two of the three rules are selected, so the question has to name 2.
    ASSERT_EQ(windows.alerts->openAlerts().back().informativeText, L10n::tr("gestures.batch.delete_confirm_message", 2));
    EXPECT_TRUE(windows.alerts->openAlerts().back().cancelIsDefault);
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Next"}));
    // Batch mode outlives the deletion but the selection does not, so no deleted ID stays
    // selected.
    EXPECT_TRUE(model->isBatchMode());
    EXPECT_TRUE(model->selectedRuleIDs().empty());

    // The page saw "Next" before another writer renamed it: the deletion is refused as a whole.
    model->setRuleSelected(next.id, true);
    // Next is rules[0] here because the batch above removed its neighbours. There is no settle()
    // or refresh before the deletion, so that the page still works from the old name.
    writeElsewhere([](AppConfig& config) { config.profiles[0].rules[0].name = "Renamed"; });
    model->performBatchDelete();
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Renamed"}));
    EXPECT_FALSE(model->session()->failures().empty());
}

TEST_F(RulesPageModelTest, TemplateImportAndItsUndo) {
    model->selectGlobalProfile();
    // A full copy, because later stored() calls replace the data behind the pointer and the undo
    // is compared with this list at the end.
    const auto before = stored(globalID)->rules;
    const auto rows = model->templateRows();
    ASSERT_FALSE(rows.empty());
    std::vector<GestureRule> ticked;
    for (const auto& row : rows) {
        if (row.startsTicked) ticked.push_back(row.rule);
    }
    ASSERT_FALSE(ticked.empty());
    bool imported = false;
    // The callback reports through a captured flag, so settle() has to run before the flag is
    // read.
    model->importTemplates(ticked, model->selectedProfile()->rules, [&](bool saved) { imported = saved; });
    settle();
    ASSERT_TRUE(imported);
    ASSERT_TRUE(model->lastTemplateImport());
    EXPECT_GT(stored(globalID)->rules.size(), before.size());
    // The menu's undo is for application profiles; the import's own undo works here too.
    EXPECT_FALSE(model->canUndoLastTemplateImport());
    bool undone = false;
    model->undoLastBatchImport([&](bool saved) { undone = saved; });
    settle();
    EXPECT_TRUE(undone);
    // Compares whole rules in order, not just their number, so the undo must restore the earlier
    // list exactly.
    EXPECT_EQ(stored(globalID)->rules, before);
    EXPECT_FALSE(model->lastTemplateImport());
}

TEST_F(RulesPageModelTest, ProfilesAreAddedSelectedAndRemoved) {
    model->addProfile("org.example.viewer", "Viewer");
    settle();
    ASSERT_NE(model->selectedAppProfile(), nullptr);
    EXPECT_EQ(model->selectedAppProfile()->appName, "Viewer");
    EXPECT_EQ(wizardOpenedFor, (std::vector<std::string>{"Viewer"}));
    // The same identifier again: nothing written, the profile selected, no wizard.
    model->selectProfile(0);
    model->addProfile("org.example.viewer", "Viewer");
    settle();
    EXPECT_EQ(model->selectedAppProfile()->appName, "Viewer");
    EXPECT_EQ(wizardOpenedFor.size(), 1u);
    // Global, Editor and one Viewer: the repeated identifier added no fourth profile.
    EXPECT_EQ(manager->config().profiles.size(), 3u);

    // "*" is the identifier the Global profile carries, so it is turned down for an application
    // with an alert.
    model->addProfile("*", "Everything");
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("config.edit.invalid_application"));
    answer(AlertPresenter::firstButton);

    // The ID is copied out before the removal, since the profile it is read from is about to go.
    const UUID viewer = model->selectedAppProfile()->id;
    model->removeSelectedProfile();
    answer(AlertPresenter::firstButton);
    settle();
    EXPECT_EQ(stored(viewer), nullptr);
    // With the selected profile gone, the selection falls back to index 0, which also sets up the
    // refusal checked next.
    EXPECT_EQ(model->selectedProfileIndex(), 0);

    model->removeSelectedProfile();  // the global one
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("gestures.profile.delete.global"));
}

TEST_F(RulesPageModelTest, StarterPackAndMergeIntoGlobal) {
    model->selectProfile(1);
    // A query is set beforehand so that its clearing can be seen; enabling the pack replaces it
    // with the pack's own filter.
    model->setSearchQuery("save");
    model->enableStarterPack("browsing");
    settle();
    EXPECT_EQ(model->filters().scenePackID, std::optional<std::string>("browsing"));
    EXPECT_TRUE(model->filters().searchQuery.empty());
    const auto& pack = StarterScenePack::all()[0];
    // Enabled equals total only when every rule the pack counts is active in the stored Editor
    // profile. The check expects the pack enabled as "browsing" to be the first in the list.
    EXPECT_EQ(pack.activeCounts(*stored(editorID)).enabled, pack.activeCounts(*stored(editorID)).total);

    // Save is drawn as D, which none of the global strokes L, R and U uses, so the first merge
    // meets no conflict.
    model->copyRuleToGlobal(save);
    settle();
    const auto names = storedNames(globalID);
    EXPECT_NE(std::find(names.begin(), names.end(), "Save"), names.end());
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("gestures.merge.success_title"));
    answer(AlertPresenter::firstButton);
    // Merging it again meets the identical global rule.
    model->copyRuleToGlobal(save);
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("gestures.modal.duplicate_pattern_title"));
    answer(AlertPresenter::firstButton);
    // A rule that cannot be merged is not reported as merged.
    GestureRule swipe = makeRule("Swipe", "", ActionModel::none());
    swipe.gestureType = GestureType::trackpadSwipe(3, StrokeDirection::up);
    const auto globalBefore = stored(globalID)->rules;
    model->copyRuleToGlobal(swipe);
    settle();
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("config.save.failed"));
    EXPECT_EQ(stored(globalID)->rules, globalBefore);
}

// The batch merge counts what reached the global profile: a touchpad swipe among the selection is
// neither promised nor counted, and a selection of swipes alone merges nothing and says so.
TEST_F(RulesPageModelTest, BatchMergeToGlobalCountsWhatItCopied) {
    GestureRule swipe = makeRule("Swipe", "UL", ActionModel::none());
    swipe.gestureType = GestureType::trackpadSwipe(3, StrokeDirection::up);
    // The swipe is added to Editor in the store only, so the page has to be refreshed before the
    // rule can be selected.
    writeElsewhere([&](AppConfig& config) { config.profiles[1].rules.push_back(swipe); });
    settle();
    model->refreshFromStoredConfiguration();
    model->selectProfile(1);
    model->setBatchMode(true);
    for (const auto& id : {save.id, build.id, swipe.id}) model->setRuleSelected(id, true);
    model->batchCopyToGlobal();
    ASSERT_FALSE(windows.alerts->openAlerts().empty());
    // Three rules are selected and one is a swipe, so the question promises 2.
    EXPECT_EQ(windows.alerts->openAlerts().back().informativeText, L10n::tr("gestures.batch.copy_confirm_message", std::size_t{2}));
    answer(AlertPresenter::firstButton);
    settle();
    // The merged rules follow the existing global ones, in the order they have in Editor.
    EXPECT_EQ(storedNames(globalID), (std::vector<std::string>{"Back", "Next", "Maximize", "Save", "Build"}));
    ASSERT_FALSE(windows.alerts->openAlerts().empty());
    EXPECT_EQ(windows.alerts->openAlerts().back().informativeText,
              L10n::tr("gestures.merge.batch_success", std::size_t{2}) + L10n::tr("gestures.merge.skipped_not_strokes_suffix_fmt", std::size_t{1}));
    answer(AlertPresenter::firstButton);

    model->deselectAll();
    model->setRuleSelected(swipe.id, true);
    const auto globalBefore = stored(globalID)->rules;
    // Nothing in this selection can be merged, so the notice comes at once, with no confirmation
    // to answer first.
    model->batchCopyToGlobal();
    settle();
    ASSERT_FALSE(windows.alerts->openAlerts().empty());
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("gestures.merge.nothing_title"));
    EXPECT_EQ(stored(globalID)->rules, globalBefore);
}

TEST_F(RulesPageModelTest, RevealSwitchesToTheProfileThatHoldsTheRule) {
    model->setCategoryFilter(3);
    model->setSearchQuery("x");
    // Build lives in Editor, but the call names Global. The model has to find the real holder, and
    // it drops the filters set above, which could otherwise hide the row.
    model->revealRule(build.id, globalID);
    EXPECT_EQ(model->selectedProfileID(), std::optional(editorID));
    EXPECT_EQ(model->filters(), RuleListFilters{});
    EXPECT_EQ(model->pendingRevealRuleID(), std::optional(build.id));
    const auto menu = model->moreActionsMenu();
    EXPECT_TRUE(menu[1].enabled);  // the menu wizard, for an application profile
    model->selectProfile(0);
    EXPECT_FALSE(model->moreActionsMenu()[1].enabled);
    model->openMenuBatchWizard();
    EXPECT_TRUE(wizardOpenedFor.empty());
}

TEST_F(RulesPageModelTest, TheAddChooserOffersTheReadyRoadFirstAndMissingPartsSaySo) {
    // AI off in the stored settings: manual first.
    model->addGesture();
    auto chooser = windows.alerts->openAlerts().back();
    // Readiness of the AI changes the order of the buttons: manual is first here and second in the
    // model below, so the same choice needs a different response.
    ASSERT_EQ(chooser.buttons.size(), 4u);
    EXPECT_EQ(chooser.buttons[0], L10n::tr("gestures.create.manual"));
    answer(AlertPresenter::firstButton);  // manual, without an editor wired
    EXPECT_EQ(windows.alerts->openAlerts().back().message, L10n::tr("gestures.entry.unavailable"));
    answer(AlertPresenter::firstButton);

    std::vector<std::optional<GestureRule>> edited;
    RulesPageServices services;
    services.isAIReady = [] { return true; };
    services.openRuleEditor = [&](std::optional<GestureRule> rule, const AppProfile&) { edited.push_back(rule); };
    auto ready = RulesPageModel::create(state, services);
    ready->addGesture();
    chooser = windows.alerts->openAlerts().back();
    EXPECT_EQ(chooser.buttons[0], L10n::tr("gestures.create.ai_guided"));
    answer(AlertPresenter::firstButton + 1);  // manual is second now
    ASSERT_EQ(edited.size(), 1u);
    // An empty optional means a new rule; editRule passes the existing one, recognised by its ID.
    EXPECT_FALSE(edited[0]);
    ready->editRule(back);
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited[1]->id, back.id);
}

TEST_F(RulesPageModelTest, TheBannerOffersTheJournalsInsightWhenThereIsNoAdviceAndTheAIIsReady) {
    // A fixed clock, handed to the model through services.now, keeps the events 60 seconds old
    // however late the test runs.
    const double at = 1'800'000'000;
    std::vector<BehaviorEvent> journal;
    // Three misses of the same stroke give the "3 unmatched LRUD strokes" in the message.
    for (int i = 0; i < 3; ++i) journal.push_back(BehaviorEvent::make(at - 60, BehaviorEventKind::gestureMiss, "LRUD", "", "", "x", false, 0));
    bool aiReady = true;
    std::vector<std::pair<std::string, std::string>> asked;
    RulesPageServices services;
    services.now = [at] { return at; };
    services.isAIReady = [&aiReady] { return aiReady; };
    services.recentBehaviorEvents = [&journal](int days, double, int limit) {
        // These checks run inside the callback and pin what the model asks the journal for: 30
        // days and at most 500 events.
        EXPECT_EQ(days, 30);
        EXPECT_EQ(limit, 500);
        return journal;
    };
    services.openShortcutAssistant = [&asked](const std::string& query, const AppProfile& profile) { asked.emplace_back(query, profile.appName); };
    model = RulesPageModel::create(state, services);
    model->refreshFromStoredConfiguration();
    ASSERT_TRUE(model->behaviorInsight());
    // The global profile's enabled strokes L, R and U are taken: D is the first free one.
    EXPECT_EQ(model->behaviorInsight()->message, "You drew 3 unmatched LRUD strokes. Free stroke D is a good bind.");
    EXPECT_TRUE(model->showsOptimizerBanner());
    model->showOptimizer();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<std::string, std::string>{model->behaviorInsight()->query, "Global"}));

    // The callback reads this variable by reference, so the banner goes at the next question. The
    // insight itself is checked after reload().
    aiReady = false;
    EXPECT_FALSE(model->showsOptimizerBanner());
    model->reload();
    EXPECT_FALSE(model->behaviorInsight());

    // Rules without use come first: advice replaces the insight.
    aiReady = true;
    // Only Back gets a usage entry; Next and Maximize have none, which is what brings up the
    // recommendations.
    services.usageSummaries = [this](const std::vector<UUID>&, double now) {
        RuleUsageMap usage;
        usage[back.id] = {back.id, 5, 0, 0, now - 60};
        return usage;
    };
    model = RulesPageModel::create(state, services);
    model->refreshFromStoredConfiguration();
    EXPECT_FALSE(model->pendingRecommendations().empty());
    EXPECT_FALSE(model->behaviorInsight());
}

TEST_F(RulesPageModelTest, AUseRecordedWhileThePageIsOpenReachesItsRow) {
    // The real usage store posts after the write; the open page reads its counts again.
    GestureUsageStore usage(directory / "usage.sqlite3");
    RulesPageServices services;
    services.usageSummaries = [&usage](const std::vector<UUID>& ids, double now) { return usage.summaries(ids, 30, now); };
    model = RulesPageModel::create(state, services);
    model->refreshFromStoredConfiguration();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The row must start without an entry, or the wait below would end before the new uses
    // arrived.
    EXPECT_FALSE(model->usageSummaries().contains(back.id));

    usage.recordSuccess(back.id, false, 0.4, now);
    usage.recordSuccess(back.id, true, 0.6, now);
    usage.flush();
    // The test does not refresh the model after recording, so the entry can only appear through
    // the store's own notice. That arrives later, hence the wait.
    ASSERT_TRUE(waitFor([&] { return model->usageSummaries().contains(back.id); }));
    EXPECT_EQ(model->usageSummaries().at(back.id).successCount, 2);
    // Two successes were recorded and one of them passed true, so the text counts 2 uses, 1 of
    // them coached.
    EXPECT_EQ(model->usageText(back), "2 uses · 1 coached");
}

} // namespace
} // namespace morvane::app::testing
