// The gallery's scenes: the gesture rules page.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Settings/Rules/GestureRulesPage.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

namespace gallery {

// ---- The gesture rules page -------------------------------------------------------------------
std::vector<std::shared_ptr<GalleryRulesStore>>& galleryStores() {
    // Built on the first call and kept until the process ends, so each store added here, along
    // with the state it holds, outlives the function that built its sheet.
    static std::vector<std::shared_ptr<GalleryRulesStore>> stores;
    return stores;
}

// The lambdas hold the store's plain address and don't keep it alive. Whoever builds a state from
// these options must keep the store for as long as the state, as startGalleryState does by adding
// it to galleryStores().
AppState::Options galleryStateOptions(GalleryRulesStore& store) {
    AppState::Options options;
    options.configuration.read = [s = &store] { return s->stored; };
    // A save replaces the configuration in memory and reports success, so the next read returns
    // the edited copy and nothing here writes to disk.
    options.configuration.save = [s = &store](const AppConfig& c) {
        s->stored = c;
        return true;
    };
    options.configuration.setLanguage = [](std::optional<AppLanguage>) {};
    options.configuration.notifications = &store.notifications;
    options.windows = AppWindows::recording();
    options.isTestProcess = true;
    return options;
}

// Fill store->stored before calling this, because the stored configuration is applied at once. The
// store owns the state and the state points back to it only by raw address, so the two form no
// ownership cycle.
void startGalleryState(const std::shared_ptr<GalleryRulesStore>& store, AppState::Options options) {
    store->state = AppState::create(std::move(options));
    store->state->applyStoredConfiguration();
    galleryStores().push_back(store);
}

// The pattern goes into both the pattern field and the gesture type, which keeps the two in step.
// Each call draws a fresh random id, so equal arguments still give distinct rules.
GestureRule galleryRule(const char* name, const char* pattern, ActionModel action, bool enabled) {
    GestureRule r;
    r.id = UUID::random();
    r.name = name;
    r.pattern = pattern;
    r.gestureType = GestureType::mouseStroke(pattern);
    r.action = std::move(action);
    r.isEnabled = enabled;
    r.nameIsCustom = true;
    return r;
}

namespace {

// Builds one page with its own store, so edits in one scene never reach another. With empty set,
// both profiles remain but have no rules.
Sheet* rulesPageSheet(int w, int h, bool empty, bool batch, bool collapsed) {
    auto store = std::make_shared<GalleryRulesStore>();
    AppProfile global{UUID::random(), "Global", "*", {}, true};
    AppProfile editor{UUID::random(), "Editor", "org.example.Editor", {}, true};
    if (!empty) {
        ShortcutAction save;
        save.modifiers = {KeyModifier::command};
        save.keyCode = 1;
        save.keyDisplay = "S";
        global.rules = {
            galleryRule("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack)),
            galleryRule("Forward", "R", ActionModel::semantic(SemanticActionType::navigateForward)),
            galleryRule("Maximize window", "U", ActionModel::window(WindowActionType::maximize)),
            galleryRule("Close window", "RD", ActionModel::semantic(SemanticActionType::closeWindow)),
            galleryRule("Save", "DR", ActionModel::shortcut(save)),
            galleryRule("Lock screen", "UL", ActionModel::system(SystemActionType::lockScreen), false),
            galleryRule("Open the project notes in the browser", "↗", ActionModel::openURL("https://example.org/notes")),
            galleryRule("Broken", "UU", ActionModel::none()),
        };
        editor.rules = {galleryRule("Build", "DL", ActionModel::shellScript("make")),
                        galleryRule("Save all", "DR", ActionModel::shortcut(save))};
    }
    // The profiles are copied with their rule ids, so the ids gathered from global below also
    // match the stored rules. This must come before the state is started.
    store->stored.profiles = {global, editor};
    startGalleryState(store, galleryStateOptions(*store));

    GestureRulesPageOptions pageOptions;
    // The ids are copied out because the usage lambda can run after this function has returned and
    // global is gone.
    const auto ids = [&] {
        std::vector<UUID> out;
        for (const auto& r : global.rules) out.push_back(r.id);
        return out;
    }();
    // The requested ids are ignored: the figures always belong to the first three global rules
    // (Back, Forward and Maximize window). Times count back from now by an hour, two hours and a
    // day, so their age stays the same whenever the gallery runs.
    pageOptions.services.usageSummaries = [ids](const std::vector<UUID>&, double now) {
        RuleUsageMap usage;
        // The empty page has no ids, and indexing them would read past the end; it gets an empty
        // map instead.
        if (ids.size() >= 3) {
            usage[ids[0]] = {ids[0], 42, 1, 10, now - 3600};
            usage[ids[1]] = {ids[1], 6, 3, 4, now - 7200};
            usage[ids[2]] = {ids[2], 3, 0, 2, now - 86400};
        }
        return usage;
    };
    if (!empty) {
        pageOptions.services.detectConflicts = [] { return std::vector<ConflictingApplication>{{"org.example.mouser", "Mouser", {}}}; };
    } else {
        pageOptions.services.detectConflicts = [] { return std::vector<ConflictingApplication>{}; };
    }
    auto* s = new Sheet(w, h);
    auto* page = new GestureRulesPage(store->state, pageOptions, s);
    page->setGeometry(0, 0, w, h);
    page->setStarterPacksCollapsed(collapsed);
    // Index 1 is the Editor profile and 0 is Global, following the order in which they were stored
    // above.
    if (empty) page->model().selectProfile(1);
    if (batch) {
        page->model().selectProfile(0);
        page->model().setBatchMode(true);
        const auto& rows = page->model().filteredRules();
        // Rules are ticked by id, in the order the page shows them, and the size check covers a
        // list with fewer than three rows.
        for (std::size_t i = 0; i < rows.size() && i < 3; ++i) page->model().setRuleSelected(rows[i].rule.id, true);
    }
    return s;
}

Sheet* rulesEmptySheet() { return rulesPageSheet(880, 700, true, false, false); }
Sheet* rulesManySheet() { return rulesPageSheet(880, 820, false, false, false); }
Sheet* rulesBatchSheet() { return rulesPageSheet(880, 700, false, true, false); }
// Starter packs are collapsed only here, which leaves the short sheet's height to the rules.
Sheet* rulesNarrowSheet() { return rulesPageSheet(420, 560, false, false, true); }
// The starter packs shown in a column too narrow for three cards side by side: they wrap.
Sheet* rulesNarrowPacksSheet() { return rulesPageSheet(420, 820, false, false, false); }

} // namespace

void addRulesScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"rules-empty", rulesEmptySheet},
        {"rules-many", rulesManySheet},
        {"rules-batch", rulesBatchSheet},
        {"rules-narrow", rulesNarrowSheet},
        {"rules-packs-narrow", rulesNarrowPacksSheet}
    });
}

} // namespace gallery
