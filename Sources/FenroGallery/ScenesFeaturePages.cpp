// The gallery's scenes: the feature settings pages (voice, window switcher and window snapping).
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

namespace gallery {

namespace {

// ---- The feature settings pages ----------------------------------------------------------------
// An application state over a configuration kept in memory, for a page of its own.
std::shared_ptr<AppState> featurePageStateWith(const AppConfig& config, std::function<bool()> externalSwitcherRunning) {
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = config;
    auto options = galleryStateOptions(*store);
    // The other switcher the banner names, while the sheet says one runs.
    options.externalSwitcherName = [running = externalSwitcherRunning]() -> std::optional<std::string> {
        if (running && running()) return std::string("skippy-xd");
        return std::nullopt;
    };
    options.externalSwitcherRunning = std::move(externalSwitcherRunning);
    startGalleryState(store, std::move(options));
    return store->state;
}
std::shared_ptr<AppState> featurePageState(const AppConfig& config) { return featurePageStateWith(config, [] { return false; }); }

// The voice page at the narrowest detail area (both capabilities usable, voice AI wanted but not
// ready) and wide (no capture source: the refused switch with its guidance line; Japanese chosen,
// whose speech model Debian does not have). Only the English model is installed, as on Debian.
Sheet* voicePageSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1040 + 16);
    s->caption(QStringLiteral("Voice page: 704 wide, everything usable; 1200 wide, no capture source after trying to switch on, Japanese without its model"), 16, 10);
    AppConfig ready;
    ready.voice.isEnabled = true;
    ready.voice.triggerMode = VoiceTriggerMode::wakeWord;
    ready.voice.preferLLMIntent = true;
    ready.voice.language = "en-US";
    const auto englishOnly = [](std::string_view language) { return language == "en-US"; };
    VoicePermissionClient granted;
    granted.microphoneGranted = [] { return true; };
    granted.speechGranted = [] { return true; };
    granted.languageInstalled = englishOnly;
    auto* narrow = new VoiceSettingsPage(featurePageState(ready), granted, s);
    narrow->setGeometry(16, 34, 704, 1040);
    AppConfig off;
    off.voice.triggerMode = VoiceTriggerMode::alwaysListening;
    off.voice.language = "ja-JP";
    VoicePermissionClient missing;
    missing.microphoneGranted = [] { return false; };
    missing.speechGranted = [] { return true; };
    missing.languageInstalled = englishOnly;
    missing.microphone = [](std::function<void(bool)> done) { done(false); };
    auto* wide = new VoiceSettingsPage(featurePageState(off), missing, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1040);
    wide->masterToggleChanged(true);
    return s;
}

// The window switcher page at the narrowest detail area (another switcher running, thumbnails
// on without window images) and wide (switched off: everything dimmed, the split layout).
Sheet* switcherPageSheet() {
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + 1180 + 16);
    s->caption(QStringLiteral("Window switcher page: 704 wide, a conflict and thumbnails without window images; 1200 wide, switched off"), 16, 10);
    AppConfig conflict;
    conflict.windowSwitcher.showThumbnails = true;
    conflict.windowSwitcher.primaryModifier = WindowSwitcherPrimaryModifier::command;
    auto narrowState = featurePageStateWith(conflict, [] { return true; });
    auto* narrow = new WindowSwitcherSettingsPage(narrowState, WindowSwitcherSettingsPage::Services{[] { return false; }}, s);
    narrow->setGeometry(16, 34, 704, 1180);
    AppConfig off;
    off.windowSwitcher.enabled = false;
    off.windowSwitcher.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
    auto* wide = new WindowSwitcherSettingsPage(featurePageState(off), WindowSwitcherSettingsPage::Services{[] { return true; }}, s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, 1180);
    return s;
}

// The window snapping page at the narrowest detail area (the hold key colliding with the trigger
// button, the "Rectangle" preset, a gesture switched off, a binding error) and wide (the factory
// settings with two bound gestures, a row selected on the drawn display).
Sheet* snapPageSheet() {
    const int height = 2020;
    auto* s = new Sheet(16 + 704 + 16 + 1200 + 16, 34 + height + 16);
    s->caption(QStringLiteral("Window snapping page: 704 wide, a hold-key collision, the F-key preset, a switched-off gesture; 1200 wide, a row selected"),
               16, 10);
    const auto globalWith = [](std::vector<GestureRule> rules) {
        AppProfile global;
        global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
        global.appName = "Global";
        global.rules = std::move(rules);
        return global;
    };
    const auto windowRule = [](const char* pattern, WindowActionType action, bool enabled) {
        return GestureRule{UUID::random(), "r", pattern, GestureType::mouseStroke(pattern), ActionModel::window(action), enabled, false};
    };
    AppConfig conflict;
    conflict.general.enableAnywhereWindowDrag = true;
    conflict.general.triggerButton = TriggerButtonType::leftMouseWithOption;
    conflict.general.windowSnapPreset = "Rectangle";
    conflict.general.windowSnapGap = 8;
    conflict.profiles = {globalWith({windowRule("U", WindowActionType::maximize, true), windowRule("L", WindowActionType::leftHalf, false),
                                     windowRule("DRUL", WindowActionType::rightTwoThirds, true)})};
    auto* narrow = new WindowSnapSettingsPage(featurePageState(conflict), s);
    narrow->setGeometry(16, 34, 704, height);
    narrow->setBindingError(L10n::tr("gestures.modal.invalid_pattern_desc"));
    AppConfig plain;
    plain.profiles = {globalWith({windowRule("U", WindowActionType::maximize, true), windowRule("DR", WindowActionType::bottomRightQuarter, true)})};
    auto* wide = new WindowSnapSettingsPage(featurePageState(plain), s);
    wide->setGeometry(16 + 704 + 16, 34, 1200, height);
    wide->syncCommittedControls();
    wide->table()->selectRow(12);
    return s;
}

} // namespace

void addFeaturePagesScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"page-voice", voicePageSheet},
        {"page-switcher", switcherPageSheet},
        {"page-snap", snapPageSheet}
    });
}

} // namespace gallery
