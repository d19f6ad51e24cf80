// The batch binding sheet without its views: the ranking with the personal boost and its clamps,
// already bound commands sorted last, the recommended set, the stroke assignment (picked strokes
// kept, unticking reallocating the later rows, occupied picks dropped, the pool running out), the
// rules a commit builds and the single commit with its refusal, and stale loads.
#include "MorvaneApp/AppState/Menus/AppMenuBatchBindModel.hpp"
#include "MorvaneCore/ElementReading/AppMenuCommandCatalog.hpp"
#include "MorvaneCore/ElementReading/ClickCoachStore.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/SmartStrokeAllocator.hpp"
#include "MorvaneCoreTests/Learning/LearningTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

// Separate bits, so they can be joined with | into the modifier mask of a shortcut key.
constexpr std::uint32_t cmd = 1, shift = 2;

// The title is the last element of the path, so the path must not be empty.
AppMenuItemEntry entry(std::vector<std::string> path, std::optional<CanonicalShortcutKey> key = std::nullopt, bool enabled = true) {
    const std::string title = path.back();
    return AppMenuItemEntry::make("org.example.Editor", "Editor", path, title, key, std::nullopt, enabled);
}

// The host identifier is set after make() and is lower case by default, while the entries keep
// their mixed case.
AppMenuFullCatalog catalog(std::vector<AppMenuItemEntry> entries, std::string host = "org.example.editor") {
    auto c = AppMenuFullCatalog::make("org.example.Editor", "Editor", "1", 0, false, std::move(entries));
    c.canonicalHostBundleId = std::move(host);
    return c;
}

// The pattern serves as both the trigger text and the stroke gesture, so a rule built here
// occupies exactly that stroke.
GestureRule strokeRule(const std::string& pattern, ActionModel action = ActionModel::window(WindowActionType::maximize), bool enabled = true) {
    return GestureRule::make(UUID::random(), "r", pattern, GestureType::mouseStroke(pattern), std::move(action), enabled);
}

// The global profile holds the stroke L, which must not block an application from using it. The
// application's identifier differs in case from the one the harness targets, so a test that
// expects these rules to occupy strokes also depends on a comparison that ignores case.
AppConfig configWith(std::vector<GestureRule> rules, std::string bundle = "ORG.example.Editor") {
    AppConfig config;
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    global.appName = "Global";
    global.rules = {strokeRule("L")};
    AppProfile app;
    app.id = UUID::random();
    app.bundleIdentifier = std::move(bundle);
    app.appName = "Editor";
    app.rules = std::move(rules);
    config.profiles = {global, app};
    return config;
}

// Stands in for everything around the sheet's model. Menu loads are kept as callbacks, so a test
// chooses when and in which order they finish, while commits are recorded and answered at once
// with the prepared result. The callbacks capture this, so a harness must stay where it was built:
// a copy or a move would leave the model calling the old object.
struct Harness {
    AppConfig config = configWith({});
    std::vector<std::function<void(FullMenuLoadOutcome)>> loads;
    std::vector<std::vector<GestureRule>> commits;
    // Read on each commit without a check, so it must hold a value whenever one is expected.
    std::optional<ConfigurationCommitResult> answer = ConfigurationCommitResult::saved();
    int dismissals = 0;
    std::shared_ptr<AppMenuBatchBindModel> model;

    explicit Harness(PersonalBoostMap boosts = {}, std::string bundle = "org.example.Editor") {
        AppMenuBatchBindModel::Options o;
        // The spaces are deliberate input: the model has to trim the identifier, and a blank
        // application name has to give way to it in the texts shown.
        o.targetBundleId = "  " + bundle + " ";
        o.targetAppName = "   ";
        // Returns the harness's current configuration on each call, so replacing config changes
        // what the next allocation sees without telling the model.
        o.currentConfigProvider = [this] { return config; };
        o.onCommitRules = [this](const std::vector<GestureRule>& rules, AppMenuBatchBindModel::CommitCompletion done) {
            commits.push_back(rules);
            done(*answer);
        };
        o.onDismiss = [this] { ++dismissals; };
        o.operations.menuLoader = [this](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)> done) {
            // Stored in the order of the requests, so the index passed to load() is the position
            // of the request, not of its answer.
            loads.push_back(std::move(done));
        };
        // Reports failure before returning, so a launch from the sheet is finished by the time the
        // click returns.
        o.operations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
        o.operations.openAccessibilitySettings = [] {};
        o.personalBoostProvider = [boosts](const std::string&) { return boosts; };
        model = AppMenuBatchBindModel::create(std::move(o));
    }
    void load(const AppMenuFullCatalog& c, std::size_t index = 0) {
        // at() throws when the model has not asked for that many loads, which ends the test
        // instead of calling a missing callback.
        loads.at(index)({FullMenuLoadOutcome::Kind::live, c, {}, {}});
    }
    std::vector<std::string> titles(const std::vector<RankedMenuCandidate>& list) const {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.entry.title);
        return out;
    }
    // Gives an empty string for an entry without a stroke, so tests can compare rows without first
    // checking that one was assigned.
    std::string patternOf(const AppMenuItemEntry& e) const {
        const auto it = model->assignedPatterns().find(e.entryID);
        return it == model->assignedPatterns().end() ? std::string() : it->second;
    }
};

TEST(AppMenuBatchBindRanking, NoiseRowsLeftInTheTableNeitherBoostNorTakeAPlace) {
    // The sheet's loader reads the store itself: rows kept from before the noise rule (a title
    // without letters, the application's own name) sit in the table with the highest counts.
    auto& store = ClickCoachStore::shared();
    // The store is shared by the whole process. Clearing it before and after keeps other tests'
    // clicks out of the ranking, and these rows out of theirs.
    ASSERT_TRUE(store.clearHistory());
    const auto database = RuntimeStorage::dataDirectory() / "settings.sqlite3";
    std::string sql;
    // Adds one row to the statement, to be written directly into the store's database file. The
    // identity key is made from the title, so different titles give different rows.
    const auto row = [&](const std::string& title, int count) {
        sql += "INSERT INTO click_shortcut_mining (identity_key, bundle_id, app_name, title, shortcut_desc, click_count, "
               "last_clicked_at, canonical_bundle_id, role, key_code, modifier_mask, shortcut_source) VALUES ('k-" +
               title + "', 'org.example.editor', 'Editor', '" + title + "', '⌘D', " + std::to_string(count) +
               ", 100, 'org.example.editor', 'AXButton', 2, " + std::to_string(cmd) + ", 'tooltip');";
    };
    row("123", 900);
    row("Editor", 800);
    // The counts run from 300 for Export 0 down to 100 for Export 200, all below the two noise
    // rows. Reading stops after 200 usable rows, so Export 199 with 101 clicks is the last one in.
    // If the noise rows took places, Export 198 and 199 would drop out as well.
    for (int i = 0; i < 201; ++i) row("Export " + std::to_string(i), 300 - i);
    ASSERT_TRUE(testing::sqliteExecute(database, sql));

    const auto map = AppMenuBatchBindModel::loadPersonalUsageBoostMap("org.example.editor");
    EXPECT_FALSE(map.contains("title|123"));
    EXPECT_FALSE(map.contains("title|editor"));
    EXPECT_TRUE(map.contains("title|export 0"));
    EXPECT_TRUE(map.contains("title|export 199")); // the 200th record that is not noise
    EXPECT_FALSE(map.contains("title|export 200"));
    ASSERT_TRUE(store.clearHistory());
}

TEST(AppMenuBatchBindRanking, BoostMapClampsEachSourceAndKeepsTheLargestSingleValue) {
    // The default host is written in another case than the one asked for, so these uses count just
    // when the comparison ignores case.
    auto aggregate = [](std::int64_t count, std::uint16_t key, std::string title, std::string host = "ORG.example.editor") {
        ShortcutLearningAggregate a;
        a.canonicalHostId = std::move(host);
        a.keyCode = key;
        a.modifierMask = cmd;
        a.title = std::move(title);
        a.observedCount = count;
        return a;
    };
    auto click = [](std::int64_t count, std::optional<std::int64_t> key, std::string title) {
        ShortcutMiningRecord r;
        r.canonicalBundleId = "org.example.editor";
        r.clickCount = count;
        r.keyCode = key;
        // A click without a key gets no modifier mask either, and can then be found by its title
        // alone.
        if (key) r.modifierMask = cmd;
        r.title = std::move(title);
        return r;
    };
    const auto map = AppMenuBatchBindModel::buildPersonalUsageBoostMap(
        "org.example.editor",
        {aggregate(0, 1, "Save…"), aggregate(2, 2, "Find"), aggregate(17, 3, "Export"), aggregate(9, 4, "Elsewhere", "other.app")},
        {click(20, 3, "Export"), click(1, std::nullopt, "Share"), click(2, 2, "find")});
    // No use at all still gives 25, two uses give 40 and one click gives 30. Find has both two
    // uses and two clicks, and Export has 17 uses and 20 clicks, yet they stay at 40 and 300: the
    // sources are compared, not added. Titles are cleaned first, so Save… becomes save, and Find
    // and find share one key. Shortcut keys are written as sc, key code and mask, so key 1 with
    // the command bit is sc|1|1.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"sc|1|1", 25}, {"title|save", 25}, {"sc|2|1", 40}, {"title|find", 40}, {"sc|3|1", 300}, {"title|export", 300}, {"title|share", 30}};
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.at(key), value) << key;
    }
    // Three uses of this host give a shortcut and a title key each, and Share adds a title key,
    // which makes seven.
    EXPECT_EQ(map.size(), expected.size()); // the other host's use, and a click without a key, add no shortcut key
    EXPECT_TRUE(AppMenuBatchBindModel::buildPersonalUsageBoostMap("", {aggregate(5, 1, "Save")}, {}).empty());

    // An entry meets its use by shortcut or by cleaned title, whichever is larger.
    EXPECT_EQ(AppMenuBatchBindModel::personalUsageBoost(entry({"File", "SAVE..."}), map), 25);
    // The title Other is unknown to the map, so the 300 comes from the shortcut alone. An entry
    // unknown both ways gets zero rather than the floor of 25.
    EXPECT_EQ(AppMenuBatchBindModel::personalUsageBoost(entry({"File", "Other"}, CanonicalShortcutKey{3, cmd}), map), 300);
    EXPECT_EQ(AppMenuBatchBindModel::personalUsageBoost(entry({"File", "Nothing"}), map), 0);
}

TEST(AppMenuBatchBindRanking, AlreadyBoundCommandsAreRecognisedAndSortLast) {
    const auto openTab = entry({"File", "New Tab"}, CanonicalShortcutKey{17, cmd});
    const auto reload = entry({"View", "Reload…"});
    const auto direct = entry({"Tools", "Word Count"});
    // The first rule names the path with a trailing space, other case and no ellipsis, and must
    // still match View, Reload…. The second reaches New Tab through its shortcut and knows nothing
    // of a path.
    const std::vector<GestureRule> rules = {
        strokeRule("UD", ActionModel::menuBarItem(MenuBarCommandAction::make("x", "x", {"view ", "RELOAD"})), false),
        strokeRule("DU", ActionModel::shortcut(*CanonicalShortcutKey(17, cmd).shortcutAction()))};
    EXPECT_EQ(AppMenuBatchBindModel::existingBoundTrigger(reload, rules), "UD"); // a disabled rule binds too
    EXPECT_EQ(AppMenuBatchBindModel::existingBoundTrigger(openTab, rules), "DU");
    EXPECT_EQ(AppMenuBatchBindModel::existingBoundTrigger(direct, rules), std::nullopt);
    // Without a shortcut nothing binds through a shortcut rule; a path of another length never matches.
    EXPECT_EQ(AppMenuBatchBindModel::existingBoundTrigger(entry({"Reload"}), rules), std::nullopt);

    const auto c = catalog({openTab, reload, direct});
    // The counted command is last in the catalog and first in the result, while the two bound ones
    // fall behind it.
    const auto ranked = AppMenuBatchBindModel::rankCandidates(c, rules, {{"title|word count", 400}});
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].entry.title, "Word Count");
    EXPECT_TRUE(ranked[0].isFrequentlyUsed);
    // The boost is added to the base score in full: 400 is above the 300 that the boost map
    // reached for heavy use, and no second clamp applies here.
    EXPECT_EQ(ranked[0].score, AppMenuCommandCatalog::productivityBaseScore(direct) + 400);
    EXPECT_TRUE(ranked[1].isAlreadyBound());
    EXPECT_TRUE(ranked[2].isAlreadyBound());
    // Equal scores keep the catalog order.
    const auto a = entry({"Tools", "Alpha"}), b = entry({"Tools", "Beta"});
    const auto tie = AppMenuBatchBindModel::rankCandidates(catalog({a, b}), {}, {});
    // Checks that the two really tie; otherwise the order below could come from their scores and
    // say nothing about stability.
    ASSERT_EQ(AppMenuCommandCatalog::productivityBaseScore(a), AppMenuCommandCatalog::productivityBaseScore(b));
    EXPECT_EQ(tie[0].entry.title, "Alpha");
}

TEST(AppMenuBatchBindRanking, RecommendsAtMostFiveSafeUnboundCommandsWithoutRepeats) {
    // The list holds four commands that must not be picked, two New Tab entries with different
    // shortcuts, and two entries sharing the shortcut of key 17. Of the nine harmless ones at
    // least seven can be chosen without a repeat, enough to fill the limit, so the exact count
    // below is a fair demand.
    std::vector<AppMenuItemEntry> entries = {
        entry({"File", "Quit"}, CanonicalShortcutKey{12, cmd}), entry({"Edit", "Delete Line"}, CanonicalShortcutKey{40, cmd}),
        entry({"File", "Close Tab"}, CanonicalShortcutKey{13, cmd}), entry({"文件", "关闭窗口"}, CanonicalShortcutKey{13, cmd | shift}),
        entry({"File", "New Tab"}, CanonicalShortcutKey{17, cmd}), entry({"Window", "New Tab"}, CanonicalShortcutKey{18, cmd}),
        entry({"File", "Open Tab Again"}, CanonicalShortcutKey{17, cmd}), entry({"View", "Zoom In"}, CanonicalShortcutKey{24, cmd}),
        entry({"View", "Zoom Out"}, CanonicalShortcutKey{27, cmd}), entry({"View", "Toggle Sidebar"}, CanonicalShortcutKey{1, cmd | shift}),
        entry({"Tools", "Word Count"}, CanonicalShortcutKey{2, cmd | shift}), entry({"Tools", "Spelling"}, CanonicalShortcutKey{3, cmd | shift}),
        entry({"Tools", "Format Code"}, CanonicalShortcutKey{4, cmd | shift})};
    const auto ranked = AppMenuBatchBindModel::rankCandidates(catalog(entries), {}, {});
    const auto ids = AppMenuBatchBindModel::recommendedEntryIDs(ranked);
    EXPECT_EQ(ids.size(), AppMenuBatchBindModel::maxAutoPreselectCount);
    std::set<std::string> titles, seenKeys;
    for (const auto& id : ids) {
        // The result is used without comparing it to end(), which holds as long as each id comes
        // from this ranked list.
        const auto& c = *std::find_if(ranked.begin(), ranked.end(), [&](const auto& r) { return r.entry.entryID == id; });
        EXPECT_TRUE(c.isSafeForAutoPreselect) << c.entry.title;
        EXPECT_NE(c.entry.title, "Quit");
        EXPECT_NE(c.entry.title, "Delete Line");
        EXPECT_NE(c.entry.title, "Close Tab");
        EXPECT_NE(c.entry.title, "关闭窗口");
        // insert() reports false for a value already in the set, so a repeated title fails here
        // and a repeated shortcut on the next line.
        EXPECT_TRUE(titles.insert(AppMenuCommandCatalog::cleanMenuTitleForMatching(c.entry.title)).second) << c.entry.title;
        // Reading the key without a check is possible because each entry in this test was given a
        // shortcut.
        EXPECT_TRUE(seenKeys.insert(AppMenuBatchBindModel::shortcutBoostKey(*c.entry.shortcutKey)).second) << c.entry.title;
    }
    // Quit, delete and close are never recommended, whatever their use.
    const auto destructive = AppMenuBatchBindModel::rankCandidates(catalog({entries[0], entries[1], entries[2], entries[3]}), {},
                                                                   {{"title|quit", 300}, {"title|delete line", 300}, {"title|close tab", 300}});
    // The first three titles have a boost of 300, so what keeps them out is the safety rule and
    // not a low score.
    EXPECT_TRUE(AppMenuBatchBindModel::recommendedEntryIDs(destructive).empty());
}

TEST(AppMenuBatchBindStrokes, TickOrderDecidesStrokesAndUntickingReallocatesLaterRows) {
    Harness h;
    h.model->presented();
    const auto a = entry({"Tools", "Alpha"}), b = entry({"Tools", "Beta"}), c = entry({"Tools", "Gamma"}), d = entry({"Tools", "Delta"});
    h.model->applyLoadedCatalog(catalog({a, b, c, d}), false);
    // Removes the ticks that loading may have set, so the order below is the whole tick order.
    h.model->clearSelection();
    for (const auto* e : {&a, &b, &c}) h.model->setEntrySelected(true, e->entryID);
    // The expected strokes come from the allocator itself and not from fixed text: the first
    // against the bare configuration, the second with the first one reserved. A change to the
    // pool's order therefore does not break the test.
    const auto first = SmartStrokeAllocator::allocate("org.example.Editor", h.config)->primaryPattern;
    EXPECT_EQ(h.patternOf(a), first);
    const auto second = SmartStrokeAllocator::allocate("org.example.Editor", h.config, {first})->primaryPattern;
    EXPECT_EQ(h.patternOf(b), second);
    // C's automatic stroke is checked just for being present, since it is about to be replaced by
    // a picked one.
    const std::string third = h.patternOf(c);
    EXPECT_FALSE(third.empty());
    EXPECT_EQ(h.model->readyCount(), 3u);

    // A stroke picked by hand for C stays; B moves to A's stroke when A is unticked.
    h.model->setCustomPattern("↖", c.entryID); // normalised to its token
    // Read back instead of written out, because the model stores the arrow in its own notation,
    // and the later comparisons need that form.
    const std::string picked = h.patternOf(c);
    // Rows are allocated again in tick order. With A gone, B comes first and gets the stroke A
    // held, while C keeps its pick.
    h.model->setEntrySelected(false, a.entryID);
    EXPECT_EQ(h.patternOf(b), first);
    EXPECT_EQ(h.patternOf(c), picked);
    // A row never offers what another row holds; its own stroke comes first; at most 14.
    const auto choices = h.model->availableStrokeChoices(b.entryID);
    // B's own stroke has to be offered although it is taken, or the menu could not show the
    // current choice.
    EXPECT_EQ(choices.front(), first);
    EXPECT_LE(choices.size(), AppMenuBatchBindModel::maxStrokeChoices);
    EXPECT_EQ(std::count(choices.begin(), choices.end(), picked), 0);

    // B picks C's stroke: the earlier tick keeps it, the later pick is forgotten.
    h.model->setCustomPattern(picked, b.entryID);
    // Tick order settles the conflict, not the order of picking: B was ticked before C, so C loses
    // a stroke it had picked earlier and is given another.
    EXPECT_EQ(h.patternOf(b), picked);
    EXPECT_NE(h.patternOf(c), picked);
    // Ignored: an unticked row, an invalid pattern, an unknown or bound entry.
    const auto before = h.model->assignedPatterns();
    h.model->setCustomPattern("UU", b.entryID);
    h.model->setCustomPattern("R", d.entryID);
    h.model->setEntrySelected(true, "menu_unknown");
    // Comparing the whole map shows that the ignored calls did not shift any other row either.
    EXPECT_EQ(h.model->assignedPatterns(), before);
}

TEST(AppMenuBatchBindStrokes, OccupiedStrokesAreNeverGivenAndThePoolCanRunOut) {
    Harness h;
    // The rule is disabled, yet its stroke has to stay reserved: enabling it later would otherwise
    // give one stroke two commands.
    h.config = configWith({strokeRule("R", ActionModel::window(WindowActionType::maximize), false)});
    h.model->presented();
    const auto a = entry({"Tools", "Alpha"}), b = entry({"Tools", "Beta"});
    h.model->applyLoadedCatalog(catalog({a, b}), false);
    h.model->clearSelection();
    h.model->setEntrySelected(true, a.entryID);
    h.model->setCustomPattern("L", a.entryID); // the global profile's stroke may be taken here
    EXPECT_EQ(h.patternOf(a), "L");
    for (const auto& p : h.model->availableStrokeChoices(a.entryID)) EXPECT_NE(p, "R"); // a disabled rule still occupies

    // The picked stroke becomes occupied behind the sheet: the next allocation drops the pick.
    h.config = configWith({strokeRule("R"), strokeRule("L")});
    // The model is not told of the new configuration. Ticking B triggers an allocation, which
    // reads it, finds L occupied in the application's own profile and gives A another stroke.
    h.model->setEntrySelected(true, b.entryID);
    EXPECT_NE(h.patternOf(a), "L");
    // The pick itself is forgotten and not just passed over, so it would not return if L became
    // free again.
    EXPECT_TRUE(h.model->customAssignedPatterns().empty());

    // Every one of the 40 patterns taken: a ticked command gets no stroke and is not counted.
    std::vector<GestureRule> all;
    // Rules for both lists together leave nothing to give out: the allocator's own pool here and
    // the fallback patterns on the next line.
    for (const auto& p : SmartStrokeAllocator::candidatePool()) all.push_back(strokeRule(p));
    for (const auto& p : AppMenuBatchBindModel::extendedFallbackPatterns()) all.push_back(strokeRule(p));
    h.config = configWith(all);
    // Unticking B is what makes the model allocate again. A stays ticked, which is the case of
    // interest: a selected command for which no stroke is left.
    h.model->setEntrySelected(false, b.entryID);
    EXPECT_TRUE(h.model->assignedPatterns().empty());
    // The count follows assigned strokes and not ticks, so the summary reads as if nothing were
    // selected.
    EXPECT_EQ(h.model->readyCount(), 0u);
    EXPECT_FALSE(h.model->canCommit());
    EXPECT_EQ(h.model->summaryText(), L10n::tr("menu_wizard.summary.none_selected"));
    h.model->commit();
    // commit() ends before the callback, so an empty rule list is not handed to the configuration.
    EXPECT_TRUE(h.commits.empty());
}

TEST(AppMenuBatchBindCommit, BuildsOneRuleListAndCommitsItOnceWithItsRefusal) {
    Harness h;
    h.model->presented();
    // presented() asks for the catalog by itself, and the model has no commands until that load is
    // answered.
    ASSERT_EQ(h.loads.size(), 1u);
    const auto save = entry({"File", "Save As…"}, CanonicalShortcutKey{1, cmd | shift});
    const auto count = entry({"Tools", "Word Count..."});
    const auto sidebar = entry({"View", "Show Sidebar"});
    h.load(catalog({save, count, sidebar}));
    ASSERT_EQ(h.model->viewState().kind, AppMenuLoadKind::loaded);
    EXPECT_EQ(h.model->selectedOrderedIDs().size(), 3u); // the first load recommends
    const auto rules = h.model->buildSelectedRules();
    ASSERT_EQ(rules.size(), 3u);
    for (const auto& rule : rules) {
        EXPECT_TRUE(rule.gestureType.isMouseStroke());
        // The one command with a shortcut becomes a shortcut rule under its cleaned title, without
        // the ellipsis, and that name is marked as custom. The other two have no shortcut and
        // become menu rules, whose names are not.
        if (rule.name == "Save As") {
            const auto* s = rule.action.as<ActionModel::Shortcut>();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->shortcut.keyDisplay, UnicodeText::uppercased(s->shortcut.keyDisplay));
            EXPECT_TRUE(rule.nameIsCustom);
        } else {
            const auto* m = rule.action.as<ActionModel::MenuBarItem>();
            ASSERT_NE(m, nullptr) << rule.name;
            // The target was given with spaces around it, so this also shows that the trimmed
            // identifier reaches the stored command.
            EXPECT_EQ(m->command.bundleIdentifier, "org.example.Editor");
            EXPECT_FALSE(rule.nameIsCustom);
        }
    }
    // The rules follow the recommended order, which depends on scores this test does not fix, so
    // the cleaned name may be at any of the three places.
    EXPECT_EQ(rules[1].name == "Word Count" || rules[0].name == "Word Count" || rules[2].name == "Word Count", true);

    // After a refusal the sheet has to remain usable: it stays open, shows the reason and keeps
    // the three ticks, so the same commit can be tried again.
    h.answer = ConfigurationCommitResult::rejected(ConfigurationEditError::targetRemoved);
    h.model->commit();
    EXPECT_EQ(h.commits.size(), 1u);
    EXPECT_EQ(h.model->errorText(), ConfigurationEditError::targetRemoved.localizedMessage());
    EXPECT_EQ(h.dismissals, 0);
    EXPECT_EQ(h.model->selectedOrderedIDs().size(), 3u);
    h.model->applyAutomaticPreselection(); // Recommended leaves the message
    EXPECT_FALSE(h.model->errorText().empty());

    h.answer = ConfigurationCommitResult::saved();
    // The second attempt sends all three rules again in one call. Its success clears the message
    // and closes the sheet.
    h.model->commit();
    EXPECT_EQ(h.commits.size(), 2u);
    EXPECT_EQ(h.commits[1].size(), 3u);
    EXPECT_TRUE(h.model->errorText().empty());
    EXPECT_EQ(h.dismissals, 1);
    // The sheet is already closed, so a further dismissal must not call the owner a second time.
    h.model->dismiss();
    EXPECT_EQ(h.dismissals, 1);
}

TEST(AppMenuBatchBindLoading, AStaleLoadNeverReplacesANewerOneAndReloadsKeepTheSelection) {
    Harness h;
    h.model->presented();
    // Asks again while the first request is unanswered, which leaves two callbacks open: index 0
    // is the older, index 1 the newer.
    h.model->reloadMenuCatalog(true);
    ASSERT_EQ(h.loads.size(), 2u);
    const auto a = entry({"Tools", "Alpha"}), b = entry({"Tools", "Beta"});
    h.load(catalog({a, b}), 1);
    // The older request answers last. Without a check of which load is current, its single entry
    // would replace Alpha and Beta.
    h.load(catalog({entry({"Tools", "Stale"})}), 0);
    EXPECT_EQ(h.titles(h.model->allRankedCandidates()), (std::vector<std::string>{"Alpha", "Beta"}));

    h.model->clearSelection();
    h.model->setEntrySelected(true, b.entryID);
    h.model->reloadMenuCatalog(true);
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::loading);
    // The third request has index 2. Recommending again would tick Alpha too, so a selection of
    // Beta alone shows that the automatic choice belongs to the first load.
    h.load(catalog({a, b}), 2);
    EXPECT_EQ(h.model->selectedOrderedIDs(), (std::vector<std::string>{b.entryID})); // no second recommendation

    // Search and scope filter the ranked list without losing ticks; nothing matching keeps the catalog.
    h.model->setSearchQuery("zzz");
    // The list is hidden by the search alone. The state stays loaded, so a missing match is told
    // apart from a menu that could not be read.
    EXPECT_FALSE(h.model->showsList());
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::loaded);
    EXPECT_EQ(h.model->statePresentation().title, L10n::tr("menu_picker.state.no_match_title"));
    h.model->setSearchQuery("");
    EXPECT_EQ(h.model->filteredCandidates().size(), 2u);
    // Beta was filtered out for a while and is still ticked with its stroke.
    EXPECT_EQ(h.model->readyCount(), 1u);

    // The not-running, permission and wildcard states.
    h.model->reloadMenuCatalog(false);
    // Answers the newest request with an outcome that carries no catalog, as for an application
    // that is not running.
    h.loads.back()({FullMenuLoadOutcome::Kind::appNotRunning, std::nullopt, "x", "x"});
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::appNotRunning);
    // The title shows the identifier because the application name was given as spaces only.
    EXPECT_EQ(h.model->statePresentation().title, L10n::tr("menu_picker.state.not_running_title", "org.example.Editor"));
    h.model->statePrimaryClicked(); // the launcher fails at once: back to not running
    EXPECT_EQ(h.model->viewState().kind, AppMenuLoadKind::appNotRunning);
    Harness wildcard({}, "*");
    wildcard.model->presented();
    EXPECT_EQ(wildcard.model->viewState().kind, AppMenuLoadKind::emptyMenu);
    // Generation zero means that no load was started: a wildcard target names no application whose
    // menu could be read.
    EXPECT_EQ(wildcard.model->loadGeneration(), 0u);
}

} // namespace
} // namespace morvane::app
