// The gallery's scenes: the General page.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/UI/Settings/General/GeneralSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/General/MouseInteractiveWidgets.hpp"
#include "MorvaneApp/UI/Settings/Services/BackupCardView.hpp"

namespace gallery {

namespace {

// The General page in one scope at its narrowest and at a wide width, every section open.
Sheet* generalSheet(GeneralPageScope scope, const char* caption) {
    // The settings are written into the store first, then startGalleryState runs, and store->state
    // is read after that, when make builds a page. Both pages share this one state.
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    store->stored.general.trailColorHex = "#AF52DE";
    // Three identifiers, but policies for two: Blender keeps scroll inversion, chess gets a
    // default-constructed policy, and the middle one has no entry in the policy map.
    store->stored.general.ignoredBundleIdentifiers = {"org.blender.Blender", "com.example.RemoteDesktop", "org.example.chess"};
    store->stored.general.ignoredAppPolicies["org.blender.Blender"] = AppExclusionPolicy::gameKeepScrollInversion();
    store->stored.general.ignoredAppPolicies["org.example.chess"] = AppExclusionPolicy{};
    startGalleryState(store, galleryStateOptions(*store));
    // Builds one page over the shared state. The stubs answer in place of the system: login item
    // enabled, changes to it succeed (an empty std::expected<void> holds a value), and the journal
    // question is answered no. The captures by reference hold because make is called before this
    // function returns.
    const auto make = [&](QWidget* parent, int w, int h, bool open) {
        GeneralSettingsPage::Options o;
        GeneralSettingsEffects effects;
        effects.loginState = [] { return LoginItemState::enabled; };
        effects.setLogin = [](bool) -> std::expected<void, std::string> { return {}; };
        effects.confirmJournalClear = [] { return false; };
        o.effects = effects;
        o.recentApplication = [] { return std::optional<ApplicationSelection>(ApplicationSelection{"org.example.Editor", "Editor"}); };
        // The background row: pointing to the tray at 420, to the small window (no tray) at 1040.
        o.showControlCentre = [] {};
        o.quit = [] {};
        // Captured by value, since the page may call this after make has returned and its
        // parameter is gone.
        o.cardStandsInForTray = [open] { return open; };
        o.makeBackupCard = [](QWidget* p) {
            BackupCardConfiguration c;
            c.read = [] { return std::optional<AppConfig>(AppConfig::defaultConfig()); };
            ConfigurationTransferIO io;
            // The clock is fixed and the record lies 7200 before it, so the age worked out from
            // the two is the same on every run.
            io.loadLastSyncRecord = []() -> std::optional<CloudLastSyncRecord> {
                return CloudLastSyncRecord{"workstation", 1'700'000'000.0 - 7200, CloudUploadState::uploaded};
            };
            io.now = [] { return 1'700'000'000.0; };
            return new BackupCardView(c, io, p);
        };
        auto* page = new GeneralSettingsPage(store->state, scope, o, parent);
        // The disclosures are toggled, not set, so this relies on a newly made page starting
        // folded; a second call would fold them again.
        if (open) {
            page->toggleMouseAdvancedDisclosure();
            page->toggleStrokeAdvancedDisclosure();
            page->toggleFeedbackAdvancedDisclosure();
            page->toggleLearningAdvancedDisclosure();
            page->updateIgnoredAppsEmptyState(std::string("org.blender.Blender"));
        }
        // The new page is already a child of parent here and counts itself: the first finds 1 and
        // goes to x 16, the second finds 2 and goes to 16 + 436 = 452. The caller then sets the
        // same place again, as 16 + 420 + 16.
        page->setGeometry(16 + (parent->findChildren<GeneralSettingsPage*>().size() > 1 ? 436 : 0), 34, w, h);
        return page;
    };
    // The width is two pages and three margins of 16, 1508 in all. The pages start at 34 to leave
    // room for the caption at 10.
    auto* s = new Sheet(16 + 420 + 16 + 1040 + 16, 34 + 1500 + 16);
    s->caption(QString::fromLatin1(caption), 16, 10);
    auto* narrow = make(s, 420, 1500, false);
    narrow->setGeometry(16, 34, 420, 1500);
    auto* wide = make(s, 1040, 1500, true);
    wide->setGeometry(16 + 420 + 16, 34, 1040, 1500);
    return s;
}

// The General page's mouse and scroll scope at 420 (folded, corner scrolling on with the classic
// preset over a desktop whose top-right hot corner shows the desktop) and at 1040 (open, the side
// button detector armed and then matched, the preview's curve live).
Sheet* generalMouseSheet() {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::defaultConfig();
    store->stored.general.enableEdgeScrollControl = true;
    store->stored.general.cornerScroll = CornerScrollPreferences::classicPreset();
    store->stored.sideButtons = SideButtonMappingConfig::quickPreset(ExternalMouseQuickPreset::logitechMX);
    startGalleryState(store, galleryStateOptions(*store));
    const auto make = [&](QWidget* parent, int w, bool open) {
        GeneralSettingsPage::Options o;
        GeneralSettingsEffects effects;
        effects.loginState = [] { return LoginItemState::enabled; };
        o.effects = effects;
        // The lookup is replaced by a fixed answer, so the conflict doesn't depend on the desktop
        // the gallery runs on. The top-right key gives 4; the other corners give no value.
        o.hotCornerDetector = HotCornerConflictDetector{{}, [](std::string_view key) -> std::optional<std::int64_t> {
                                                            if (key == dockCornerPreferenceKey(ScreenCorner::topRight)) return 4;
                                                            return std::nullopt;
                                                        }};
        auto* page = new GeneralSettingsPage(store->state, GeneralPageScope::mouseAndScroll, o, parent);
        if (open) {
            page->toggleMouseAdvancedDisclosure();
            // Button 3 is handed straight to the slot, so no mouse press is needed.
            page->sideButtonDetectSlot()->handleDetectedButton(3);
            // Indexed without a check: the page must offer at least two preset buttons.
            page->sideButtonQuickPresetButtons()[1]->setEmphasizedSelection(true);
            // Three different deltas in a row give the preview movement to draw.
            for (double d : {30.0, 18.0, 24.0}) page->scrollFeelPreview()->handleWheelDelta(d);
        }
        // A provisional place at the origin; the caller moves the page to its column.
        page->setGeometry(0, 0, w, 1500);
        return page;
    };
    auto* s = new Sheet(16 + 420 + 16 + 1040 + 16, 34 + 1500 + 16);
    s->caption(QStringLiteral("General page: mouse & scroll at 420 (folded, a hot-corner conflict) and 1040 (open, a detected button)"), 16, 10);
    auto* narrow = make(s, 420, false);
    narrow->setGeometry(16, 34, 420, 1500);
    auto* wide = make(s, 1040, true);
    wide->setGeometry(16 + 420 + 16, 34, 1040, 1500);
    return s;
}

} // namespace

void addGeneralScenes(Scenes& scenes) {
    // The entries hold functions, so no page is built here. generalSheet takes arguments, hence
    // the lambdas without captures that bind a scope and a caption.
    scenes.insert(scenes.end(), {
        {"general-trigger", [] { return generalSheet(GeneralPageScope::triggerAndFeedback, "General page: trigger & feedback at 420 (folded) and 1040 (open)"); }},
        {"general-system", [] { return generalSheet(GeneralPageScope::systemPreferences, "General page: general & backup at 420 (folded) and 1040 (open)"); }},
        {"general-excluded", [] { return generalSheet(GeneralPageScope::excludedApps, "General page: excluded apps at 420 and 1040 (an application selected)"); }},
        {"general-mouse", generalMouseSheet}
    });
}

} // namespace gallery
