/*
 * Checks how recorded clicks, keyboard observations and manually added shortcuts turn into the
 * rows of one list. The helpers `aggregate` and `click` build the input records, `rebuild`
 * filters, folds and counts them, and the single-row functions `makeLearningEntry` and
 * `makeClickEntry` are tested directly where a row's text or keys matter. Most records share key
 * 40 and mask 1, so whether two rows fold depends on what else a test varies: application, scope
 * or source filter. The last tests follow a row onward into a gesture candidate and back from
 * stored text to keys.
 */
#include "MorvaneApp/AppState/Learning/LearnedShortcutEntries.hpp"
#include "../Settings/EnglishInterface.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

using namespace LearnedShortcutEntries;
using LearnedShortcutEntriesTest = EnglishInterface;

// The application name and the stored display text are fixed, so a test that changes title, key or
// source leaves both as they are. With the defaults the record is a keyboard observation counted 5
// times.
ShortcutLearningAggregate aggregate(std::string app, std::string command, std::string title, std::uint16_t key, std::uint32_t mask,
                                    ShortcutEvidenceSource source = ShortcutEvidenceSource::keyboardObserved, std::int64_t count = 5) {
    ShortcutLearningAggregate a;
    a.appId = std::move(app);
    a.appName = "Editor";
    a.commandId = std::move(command);
    a.title = std::move(title);
    // Reads `a.title` because the parameter `title` was moved from just above and no longer holds
    // a dependable value.
    a.menuPath = {"File", a.title};
    a.keyCode = key;
    a.modifierMask = mask;
    a.shortcutDisplay = "⌘K";
    a.source = source;
    a.observedCount = count;
    return a;
}

// Key and mask are optional because a click can be stored without a shortcut: passing nullopt for
// both with an empty `desc` gives an unmapped row, while a `desc` with readable keys still gives a
// mapped one.
ShortcutMiningRecord click(std::string identity, std::string title, std::optional<std::int64_t> key, std::optional<std::int64_t> mask,
                           std::string desc = "") {
    ShortcutMiningRecord r;
    r.identityKey = std::move(identity);
    r.bundleId = "org.example.editor";
    r.canonicalBundleId = "org.example.editor";
    r.appName = "Editor";
    r.title = std::move(title);
    r.keyCode = key;
    r.modifierMask = mask;
    r.shortcutDesc = std::move(desc);
    r.clickCount = 3;
    return r;
}

// The name wins after trimming, so " Editor " shows as "Editor". Without a name, "*" and a blank
// bundle read as "Global", and otherwise the last non-empty component is taken: "org.." skips its
// two empty ends and gives "org". "..." has no such component and is shown whole.
TEST_F(LearnedShortcutEntriesTest, ApplicationNameFallsBackToGlobalOrTheLastComponent) {
    const struct {
        const char* name;
        const char* bundle;
        const char* shown;
    } cases[] = {{" Editor ", "x.y", "Editor"}, {"", "*", "Global"}, {"", "  ", "Global"}, {"", "org.example.editor", "editor"},
                 {"", "org..", "org"}, {"", "...", "..."}};
    for (const auto& c : cases) EXPECT_EQ(displayAppName(c.name, c.bundle), c.shown) << c.bundle;
}

TEST_F(LearnedShortcutEntriesTest, SameShortcutOfOneApplicationFoldsIntoTheFirstRowOnlyUnderAll) {
    const auto first = aggregate("org.example.editor", "a", "Find", 40, 1);
    // Differs from `first` in command and title but not in application, key or mask, so folding
    // has to go by the shortcut and not by the command.
    const auto second = aggregate("org.example.editor", "b", "Search", 40, 1);
    const auto other = aggregate("org.example.editor", "c", "Print", 35, 1);
    // Also key 40 with mask 1, but from the manual source; it shows that folding crosses sources.
    const auto manual = aggregate("org.example.editor", "m", "Find", 40, 1, ShortcutEvidenceSource::manualRecorded);
    const std::vector<ShortcutMiningRecord> clicks = {click("k1", "Find", 40, 1), click("u1", "Export", std::nullopt, std::nullopt)};
    GeneralSettings general;

    // With a single source chosen nothing folds: `first` and `second` share a shortcut and still
    // give two rows, and Print makes the third.
    const auto keyboardOnly = rebuild(clicks, {first, second, other}, {manual}, general, SourceFilter::keyboardObserved, ClickMappingFilter::all);
    EXPECT_EQ(keyboardOnly.entries.size(), 3u);
    EXPECT_EQ(keyboardOnly.counts, (Counts{2, 1, 1})); // the clicked buttons' counts

    const auto all = rebuild(clicks, {first, second, other}, {manual}, general, SourceFilter::all, ClickMappingFilter::all);
    ASSERT_EQ(all.entries.size(), 3u);
    // The click row comes first and takes the keyboard and manual records of its shortcut.
    EXPECT_EQ(all.entries[0].id, "click|k1");
    EXPECT_EQ(all.entries[0].sourceTag, "Clicked · Shortcut · Manual");
    // The three are `first`, `second` and `manual`. The click itself is not among them, and Print
    // has key 35, so it keeps its own row.
    EXPECT_EQ(all.entries[0].mergedLearningAggregates.size(), 3u);
    EXPECT_EQ(all.entries[1].id, "click|u1");
    EXPECT_TRUE(all.entries[1].isUnmappedClick);
    EXPECT_EQ(all.entries[2].title, "Print");
    // Under All the counts describe the folded rows: k1, u1 and Print make 3, of which k1 and
    // Print have keys and u1 has none.
    EXPECT_EQ(all.counts, (Counts{3, 2, 1}));

    // The mapping filter hides k1 from the entries but not from the counts. Folding leaves k1
    // (with `first` and `manual` inside it) and u1, hence 2 in total, 1 mapped and 1 unmapped,
    // although one row is returned.
    const auto unmapped = rebuild(clicks, {first}, {manual}, general, SourceFilter::all, ClickMappingFilter::unmapped);
    ASSERT_EQ(unmapped.entries.size(), 1u);
    EXPECT_EQ(unmapped.entries[0].id, "click|u1");
    EXPECT_EQ(unmapped.counts, (Counts{2, 1, 1}));

    // The mapping filter concerns clicks: asked for unmapped rows, the manual source still returns
    // its row, which does have keys.
    const auto manualOnly = rebuild(clicks, {first}, {manual}, general, SourceFilter::manualRecorded, ClickMappingFilter::unmapped);
    ASSERT_EQ(manualOnly.entries.size(), 1u);
    EXPECT_EQ(manualOnly.entries[0].id, "manual|org.example.editor|m");
    EXPECT_EQ(manualOnly.entries[0].evidenceDetail, "Added manually");
}

TEST_F(LearnedShortcutEntriesTest, ExcludedApplicationsStayListedWithTheirKeyboardEvidenceMarked) {
    GeneralSettings general;
    general.keyboardLearningExcludedBundleIdentifiers = {"org.example.editor"};
    // The count of 7 differs from the helper's default of 5, so the number in the evidence text
    // must come from the record. Exclusion adds its mark to the keyboard row and leaves the manual
    // row's text alone.
    const auto out = rebuild({}, {aggregate("org.example.editor", "a", "Find", 40, 1, ShortcutEvidenceSource::keyboardObserved, 7)},
                             {aggregate("org.example.editor", "m", "Print", 35, 1, ShortcutEvidenceSource::manualRecorded)}, general,
                             SourceFilter::all, ClickMappingFilter::all);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].evidenceDetail, "Pressed 7 times in 7d · Excluded");
    EXPECT_EQ(out.entries[1].evidenceDetail, "Added manually");
}

TEST_F(LearnedShortcutEntriesTest, DifferentApplicationsOrScopesDoNotMergeAndEmptyStoresGiveNothing) {
    const auto a = aggregate("org.example.editor", "a", "Find", 40, 1);
    const auto b = aggregate("org.example.viewer", "a", "Find", 40, 1);
    // Both entries have the same command, title and keys; the bundle identifier alone keeps them
    // apart.
    EXPECT_EQ(mergeEntriesByShortcut({makeLearningEntry(a, true, {}), makeLearningEntry(b, true, {})}).size(), 2u);
    auto scoped = makeLearningEntry(a, true, {});
    // A copy taken before the scopes are set, so the two rows differ in `closeScope` and in
    // nothing else. A set scope and an absent one must count as different.
    auto plain = scoped;
    scoped.closeScope = CloseTargetScope::tabOrEditor;
    plain.closeScope.reset();
    EXPECT_EQ(mergeEntriesByShortcut({scoped, plain}).size(), 2u);
    const auto empty = rebuild({}, {}, {}, GeneralSettings{}, SourceFilter::all, ClickMappingFilter::all);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.counts, (Counts{0, 0, 0}));
}

// Builds the candidate from a finished row, so the title, shortcut and rationale are compared with
// what the row shows and not with the raw record.
TEST_F(LearnedShortcutEntriesTest, ACandidateCarriesTheRowsShortcutAndAFreeStroke) {
    const auto entry = makeLearningEntry(aggregate("org.example.editor", "a", "Find", 40, 1), true, {});
    const auto candidate = makeCandidate(entry, *entry.shortcutAction, AppConfig::defaultConfig());
    EXPECT_EQ(candidate.appBundleId, "org.example.editor");
    EXPECT_EQ(candidate.commandTitle, "Find");
    EXPECT_EQ(candidate.shortcut, *entry.shortcutAction);
    EXPECT_FALSE(candidate.recommendedPattern.empty());
    // A fixed prefix of 7 characters and a suffix of 8, 15 in all. The suffix is checked by length
    // alone, not by content.
    EXPECT_EQ(candidate.candidateID.size(), std::string("record_").size() + 8);
    EXPECT_EQ(candidate.rationale, entry.evidenceDetail);
}

// A shortcut the person makes a gesture of from the General page's manager: the "added by you"
// rationale, the title as its menu path, a manual key of its own and a free stroke.
TEST_F(LearnedShortcutEntriesTest, TheGeneralPagesManualCandidateSaysThePersonAddedIt) {
    const ShortcutAction shortcut{{KeyModifier::command, KeyModifier::shift}, 17, "T"};
    // The time is passed in rather than read from a clock, so the evidence can be compared exactly
    // further down.
    const auto candidate = manualGestureCandidate(AppConfig::defaultConfig(), "org.example.editor", "Editor", "Reopen Tab", shortcut, 1'700'000'000);
    EXPECT_EQ(candidate.rationale, L10n::tr("shortcut_suggest.rationale.manual", std::string("Reopen Tab")));
    // Repeats the check with literal text: the comparison through `L10n::tr` alone would also pass
    // if both sides returned the same untranslated key.
    EXPECT_EQ(candidate.rationale, "You added “Reopen Tab” yourself");
    EXPECT_EQ(candidate.menuPath, std::vector<std::string>{"Reopen Tab"});
    // Pins the key up to the opening bracket: source, application and key code 17. What follows is
    // left open, and the whole key is printed on failure.
    EXPECT_TRUE(candidate.feedbackKey.starts_with("manual|org.example.editor|17|[")) << candidate.feedbackKey;
    EXPECT_EQ(candidate.candidateID.size(), std::string("record_").size() + 8);
    EXPECT_EQ(candidate.evidence, ShortcutCandidateEvidence::manualRecorded(1'700'000'000));
    EXPECT_EQ(candidate.shortcut, shortcut);
    EXPECT_FALSE(candidate.recommendedPattern.empty());
    EXPECT_FALSE(candidate.isFromAI);
}

// The stores keep the glyphs a recorder wrote ("⌘K"); a row shows the keys the way this desktop
// writes them, whichever source it came from. A description with no keys behind it stays as written.
TEST_F(LearnedShortcutEntriesTest, TheKeysReadAsThisDesktopWritesThemWhateverTheRecordStored) {
    // The helper always stores "⌘K" as the display text, so a row that merely copied it would fail
    // both checks below.
    const auto keyboard = makeLearningEntry(aggregate("org.example.editor", "a", "Find", 40, 1), true, {});
    ASSERT_TRUE(keyboard.shortcutAction);
    EXPECT_EQ(keyboard.shortcutDisplay, keyboard.shortcutAction->desktopText());
    EXPECT_EQ(keyboard.shortcutDisplay.find("⌘"), std::string::npos) << keyboard.shortcutDisplay;

    const auto clicked = makeClickEntry(click("k1", "Find", 40, 1, "⌘K"));
    ASSERT_TRUE(clicked.shortcutAction);
    EXPECT_EQ(clicked.shortcutDisplay, clicked.shortcutAction->desktopText());
    EXPECT_EQ(clicked.appName, "Editor"); // no desktop entry names it: the recorded name
}

// A click row with no key code keeps only the text the desktop wrote; read back, each name is
// the key it was posted as (Ctrl the stored command, Alt option, Super control) and the row shows
// the same text again.
TEST_F(LearnedShortcutEntriesTest, AStoredDesktopTextReadsBackAsTheChordItWasWrittenFrom) {
    using M = KeyModifier;
    const struct {
        const char* text;
        std::vector<KeyModifier> modifiers;
        std::uint16_t keyCode;
        const char* shown;
    } cases[] = {
        {"Ctrl+A", {M::command}, 0, "Ctrl+A"},
        {"Alt+A", {M::option}, 0, "Alt+A"},
        {"Super+A", {M::control}, 0, "Super+A"},
        {"Shift+F5", {M::shift}, 96, "Shift+F5"},
        {"Ctrl+Shift+A", {M::command, M::shift}, 0, "Ctrl+Shift+A"},
        {"Ctrl+Alt+Super+Shift+A", {M::command, M::option, M::control, M::shift}, 0, "Ctrl+Alt+Super+Shift+A"},
        {"ctrl + super + a", {M::command, M::control}, 0, "Ctrl+Super+A"},
        {"⌘⇧A", {M::command, M::shift}, 0, "Ctrl+Shift+A"}, // a recorder's glyphs read as before
    };
    for (const auto& c : cases) {
        // With key code and mask both absent, the text is the sole source of the keys, so the
        // result shows what the parser made of it.
        const auto entry = makeClickEntry(click("t", "Select All", std::nullopt, std::nullopt, c.text));
        ASSERT_TRUE(entry.shortcutAction) << c.text;
        // The label "A" is passed for the F5 case as well, so this comparison relies on the
        // canonical key following modifiers and key code and not the label.
        EXPECT_EQ(CanonicalShortcutKey(*entry.shortcutAction), CanonicalShortcutKey(ShortcutAction{c.modifiers, c.keyCode, "A"})) << c.text;
        // The output is normalised: "ctrl + super + a" comes back as "Ctrl+Super+A", without
        // spaces and with capitals.
        EXPECT_EQ(entry.shortcutDisplay, c.shown) << c.text;
        // Readable text is enough to count as mapped, even though the record has no key code.
        EXPECT_FALSE(entry.isUnmappedClick) << c.text;
    }
}

} // namespace
} // namespace morvane::app
