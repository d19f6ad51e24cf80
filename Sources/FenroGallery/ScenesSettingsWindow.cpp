// The gallery's scenes: the settings window on its spaces, its search and the home page.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"

namespace gallery {

namespace {

// The settings window at its opening size on one space (its first sub-tab), without an
// application state: the status pill and the home page's health card read as healthy.
SettingsWindow* gallerySettingsWindow(QWidget* parent, std::weak_ptr<AppState> state = {}) {
    auto* w = new SettingsWindow(std::move(state), parent);
    w->setWindowFlags(Qt::Widget);
    w->setGeometry(16, 34, 1020, 680);
    return w;
}

Sheet* settingsSpaceSheet(NavSpace space, std::int64_t sub, const char* caption) {
    auto* s = new Sheet(16 + 1020 + 16, 34 + 680 + 16);
    s->caption(QString::fromLatin1(caption), 16, 10);
    gallerySettingsWindow(s)->switchTo(space, sub, false);
    return s;
}

// The window as a fresh install opens it: over the factory configuration, so the home page's
// figures are a new user's (the README's screenshot is this one).
Sheet* settingsHomeSheet() {
    auto* s = new Sheet(16 + 1020 + 16, 34 + 680 + 16);
    s->caption(QStringLiteral("Settings window: home, over the factory configuration"), 16, 10);
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::makeFactoryDefault();
    startGalleryState(store, galleryStateOptions(*store));
    // Running, as a fresh install is once its input is read (the gallery starts no engine).
    store->state->isEnabled = true;
    store->state->isAccessibilityGranted = true;
    store->state->isGestureTapRunning = true;
    store->state->establishInitialStatus();
    gallerySettingsWindow(s, store->state)->switchTo(NavSpace::home, 0, false);
    return s;
}

Sheet* settingsSearchSheet() {
    auto* s = new Sheet(16 + 1020 + 16 + 1020 + 16, 34 + 680 + 16);
    s->caption(QStringLiteral("Settings search: results for \"scroll\" (second row selected), and a query that finds nothing"), 16, 10);
    auto* found = gallerySettingsWindow(s);
    found->searchField()->setText(QStringLiteral("scroll"));
    found->searchResults()->moveSelection(1);
    auto* none = gallerySettingsWindow(s);
    none->move(16 + 1020 + 16, 34);
    none->searchField()->setText(QStringLiteral("zzqx"));
    return s;
}

// The home page alone at the narrowest and at a wide window, with a demonstrated stroke.
Sheet* homeSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1160 + 16);
    s->caption(QStringLiteral("Home page: 704 wide (the narrowest detail area) and 1200 wide, the practice pad after the \"U\" demonstration"), 16, 10);
    auto env = HomePage::Environment::live({});
    env.isTestProcess = [] { return true; }; // the demonstration is drawn at once
    auto* narrow = new HomePage({}, env, s);
    narrow->setGeometry(16, 34, 704, 1160);
    narrow->playSandboxDemo("U");
    auto* wide = new HomePage({}, env, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1160);
    wide->playSandboxDemo("RD");
    return s;
}

} // namespace

void addSettingsWindowScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"settings-home", settingsHomeSheet},
        {"settings-gestures", [] { return settingsSpaceSheet(NavSpace::gestures, 0, "Settings window: gestures (without an application state the rules page is a placeholder)"); }},
        {"settings-mouse", [] { return settingsSpaceSheet(NavSpace::mouseScroll, 1, "Settings window: mouse & scroll, second sub-tab"); }},
        {"settings-windows", [] { return settingsSpaceSheet(NavSpace::windows, 0, "Settings window: window & switcher"); }},
        {"settings-more", [] { return settingsSpaceSheet(NavSpace::more, 2, "Settings window: preferences & about, the About tab"); }},
        {"settings-search", settingsSearchSheet},
        {"home", homeSheet}
    });
}

} // namespace gallery
