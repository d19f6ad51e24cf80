// The gallery's scenes: the shortcut confirmation card and the learned-shortcuts manager.
#include "FenroGallery/GalleryScenes.hpp"


namespace gallery {


// The vector is created on the first call and shared by later ones. It holds shared pointers
// because a picture is handed only the bare window pointer, so without an owner here the card
// controllers would be destroyed when the scene function returns.
std::vector<std::shared_ptr<ShortcutConfirmationCardController>>& galleryCards() {
    static std::vector<std::shared_ptr<ShortcutConfirmationCardController>> cards;
    return cards;
}
// Owns the manager controllers in the same way. The reference is not const, so a caller can also
// empty the list and let the windows go.
std::vector<std::shared_ptr<ShortcutLearningManagerWindowController>>& galleryManagers() {
    static std::vector<std::shared_ptr<ShortcutLearningManagerWindowController>> managers;
    return managers;
}

namespace {

// Builds one of two sample suggestions. With closeTab set it is an unambiguous Close Tab with a
// close scope and no rationale; otherwise it is an ambiguous Reopen Closed Tab with a rationale
// and its scope left at the default.
ShortcutGestureCandidate galleryCandidate(bool closeTab) {
    ShortcutGestureCandidate c;
    c.feedbackKey = "gallery";
    c.appBundleId = "org.example.browser";
    c.appName = "Example Browser";
    c.commandTitle = closeTab ? "Close Tab" : "Reopen Closed Tab";
    // Reads the title set just above, so the title has to come first.
    c.menuPath = {"File", c.commandTitle};
    c.shortcut = closeTab ? ShortcutAction{{KeyModifier::command}, 13, "W"} : ShortcutAction{{KeyModifier::command, KeyModifier::shift}, 17, "T"};
    // Derived from the shortcut, so it must be recomputed whenever the shortcut is changed after
    // this point.
    c.canonicalKey = CanonicalShortcutKey(c.shortcut);
    c.evidence = ShortcutCandidateEvidence::keyboardObserved(14, 5, 0);
    // "UR" is on purpose the stroke of the two sample rules in shortcutCardSheet, which is what
    // gives the second and third cards their collision. "DR" matches neither of them.
    c.recommendedPattern = closeTab ? "DR" : "UR";
    c.alternativePatterns = {"UL", "RD", "LU", "DL"};
    c.rationale = closeTab ? "" : "Used 14 times this week";
    c.isAmbiguous = !closeTab;
    if (closeTab) c.actionScope = CloseTargetScope::tabOrEditor;
    return c;
}

Sheet* shortcutCardSheet() {
    // Two columns and two rows of 610 by 658 cards. The column step is 626 and the row step 698,
    // the same figures used when the pictures are moved into place, so both spots must change
    // together.
    auto* s = new Sheet(16 + 2 * (610 + 16), 36 + 2 * (658 + 40));
    s->caption(QStringLiteral("Shortcut card: a close-tab shortcut with its scope; a stroke taken here (orange, replace check box); "
                              "a stroke shadowing a global one (blue note); a failed save (the store changed meanwhile)"),
               16, 10);
    // Sits in the profile of the candidate's own application, where the suggested stroke is then
    // already in use.
    const auto taken = GestureRule::make(UUID::random(), "Find", "UR", GestureType::mouseStroke("UR"),
                                         ActionModel::shortcut({{KeyModifier::command}, 3, "F"}), true, true);
    // The same stroke, but in the global profile, so the application's rule would only shadow it.
    const auto global = GestureRule::make(UUID::random(), "Back", "UR", GestureType::mouseStroke("UR"),
                                          ActionModel::shortcut({{KeyModifier::command}, 33, "["}), true, true);
    AppConfig plain = AppConfig::defaultConfig();
    AppConfig takenConfig = plain;
    // The bundle id must equal the candidate's appBundleId, or the rule would belong to some other
    // application and the card would have no conflict to show.
    takenConfig.profiles.push_back(AppProfile{UUID::random(), "Example Browser", "org.example.browser", {taken}, true});
    AppConfig shadowConfig = plain;
    // Adds to the global profile that the default configuration brings along. Without one the loop
    // changes nothing and the third card would look like a plain one.
    for (auto& p : shadowConfig.profiles)
        if (p.isGlobal()) p.rules.push_back(global);
    // Makes a card over a configuration held in memory. The environment's functions capture by
    // value, since the card keeps them after this call has ended and its parameters are gone.
    const auto make = [&](AppConfig config, bool closeTab, bool refuse) {
        ShortcutConfirmationCardController::Environment env;
        env.read = [config] { return std::optional<AppConfig>(config); };
        // An empty optional means the save succeeded. Nothing is stored in either case, so read
        // keeps returning the configuration the card began with.
        env.compareAndSave = [refuse](const AppConfig&, const AppConfig&) -> std::optional<ConfigurationEditError> {
            if (refuse) return ConfigurationEditError::conflict;
            return std::nullopt;
        };
        auto card = std::make_shared<ShortcutConfirmationCardController>(env, galleryCandidate(closeTab));
        galleryCards().push_back(card);
        return card;
    };
    auto first = make(plain, true, false);
    first->window()->ensurePolished();
    auto second = make(takenConfig, false, false);
    auto third = make(shadowConfig, false, false);
    auto fourth = make(plain, false, true);
    // This card's save is refused with a conflict, and pressing Save before the picture is taken
    // brings the error state onto the sheet.
    fourth->saveClicked();
    int i = 0;
    for (const auto& card : {first, second, third, fourth}) {
        auto* picture = new WindowPicture(card->window(), s);
        // Fills row by row: card 3 lands at 16 + 626 = 642 and 36 + 698 = 734.
        picture->move(16 + (i % 2) * 626, 36 + (i / 2) * 698);
        ++i;
    }
    return s;
}


Sheet* shortcutManagerSheet() {
    auto* s = new Sheet(16 + 2 * (840 + 16), 36 + 2 * (660 + 40));
    s->caption(QStringLiteral("Learned shortcuts: empty; all records after a manual entry was saved (a clicked button with and without shortcut, keyboard and manual, one merged); "
                              "only buttons without shortcut; the shortcut filter after a failed clear offering retry"),
               16, 10);
    // Fills a record from positional arguments. In the samples below, mask 1 goes with Ctrl and
    // mask 3 with Ctrl+Shift, so mask and display text must be kept in step by hand.
    const auto aggregate = [](std::string app, std::string name, std::string command, std::string title, std::uint16_t key, std::uint32_t mask,
                              std::string display, ShortcutEvidenceSource source, std::int64_t count) {
        ShortcutLearningAggregate a;
        a.appId = std::move(app);
        a.appName = std::move(name);
        a.commandId = std::move(command);
        a.title = std::move(title);
        // Uses the field and not the parameter, which has been moved from by now.
        a.menuPath = {"File", a.title};
        a.keyCode = key;
        a.modifierMask = mask;
        a.shortcutDisplay = std::move(display);
        a.source = source;
        a.observedCount = count;
        return a;
    };
    const std::vector<ShortcutLearningAggregate> keyboard = {
        aggregate("org.example.browser", "Example Browser", "t", "Reopen Closed Tab", 17, 3, "Ctrl+Shift+T", ShortcutEvidenceSource::keyboardObserved, 21),
        aggregate("org.example.editor", "Example Editor", "f", "Find", 3, 1, "Ctrl+F", ShortcutEvidenceSource::keyboardObserved, 9),
        aggregate("org.example.browser", "Example Browser", "w", "Close", 13, 1, "Ctrl+W", ShortcutEvidenceSource::keyboardObserved, 6)};
    const std::vector<ShortcutLearningAggregate> manual = {
        aggregate("org.example.editor", "Example Editor", "m", "Toggle Sidebar", 11, 3, "Ctrl+Shift+B", ShortcutEvidenceSource::manualRecorded, 1)};
    // Same application, title, key and mask as the keyboard record for Find above. That match
    // provides the merged row the caption speaks of.
    ShortcutMiningRecord mapped;
    mapped.identityKey = "m1";
    mapped.bundleId = mapped.canonicalBundleId = "org.example.editor";
    mapped.appName = "Example Editor";
    mapped.title = "Find";
    mapped.keyCode = 3;
    mapped.modifierMask = 1;
    mapped.shortcutDesc = "Ctrl+F";
    mapped.clickCount = 12;
    // Copied from the mapped record to keep the application fields, then stripped of key, mask and
    // display text so that it stands for a button without a shortcut. Its own identity key keeps
    // the two records distinct.
    ShortcutMiningRecord unmapped = mapped;
    unmapped.identityKey = "u1";
    unmapped.title = "Export Selection";
    unmapped.keyCode.reset();
    unmapped.modifierMask.reset();
    unmapped.shortcutDesc.clear();
    unmapped.clickCount = 5;
    const auto make = [&](bool empty, bool clearFails) {
        ShortcutLearningManagerWindowController::Environment env;
        AppConfig config = AppConfig::defaultConfig();
        env.readConfiguration = [config] { return std::optional<AppConfig>(config); };
        // Captures by value, as does the next function: the manager outlives this scene function,
        // and references to the local sample records would dangle.
        env.clickRecords = [=] { return empty ? std::vector<ShortcutMiningRecord>{} : std::vector{mapped, unmapped}; };
        env.aggregates = [=](ShortcutEvidenceSource source) {
            if (empty) return std::vector<ShortcutLearningAggregate>{};
            // Any source other than keyboardObserved gets the manual records.
            return source == ShortcutEvidenceSource::keyboardObserved ? keyboard : manual;
        };
        env.clearHistory = [clearFails]() -> std::expected<ShortcutLearningBackupSnapshot, std::string> {
            if (clearFails) return std::unexpected(std::string("disk full"));
            ShortcutLearningBackupSnapshot snapshot;
            // One blank row keeps the snapshot of a successful clear from being empty.
            snapshot.catalogRows.push_back({});
            return snapshot;
        };
        // Answers each question at once with button 0, so no dialog waits for a person while the
        // sheet is built.
        env.ask = [](const AlertPresenter::Alert&, std::function<void(int)> answer) { answer(0); };
        // Reports success without storing anything; aggregates goes on returning the fixed records
        // after a save.
        env.saveManual = [](const std::string&, const std::string&, const std::string&, const ShortcutAction&) { return true; };
        auto manager = std::make_shared<ShortcutLearningManagerWindowController>(env);
        manager->window()->resize(840, 660);
        galleryManagers().push_back(manager);
        return manager;
    };
    auto emptyOne = make(true, false);
    auto all = make(false, false);
    // The entry has to be filled in before Save is pressed, as the save works on what was entered.
    all->setManualEntry(QStringLiteral("New Tab"), ShortcutAction{{KeyModifier::command}, 17, "T"});
    all->saveManualClicked();
    auto filtered = make(false, false);
    filtered->clickMappingFilterChanged(2);
    auto failed = make(false, true);
    // The filter is chosen first and the clear fails afterwards with "disk full", so the picture
    // shows the filtered list together with the offer to retry.
    failed->sourceFilterChanged(2);
    failed->clearKeyboardRecordsClicked();
    int i = 0;
    for (const auto& manager : {emptyOne, all, filtered, failed}) {
        auto* picture = new WindowPicture(manager->window(), s);
        picture->move(16 + (i % 2) * 856, 36 + (i / 2) * 700);
        ++i;
    }
    return s;
}

} // namespace

// Registers names with their builder functions. No sheet is built here; that happens when a
// builder is called.
void addLearningScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"shortcut-card", shortcutCardSheet},
        {"shortcut-manager", shortcutManagerSheet}
    });
}

} // namespace gallery
