// The gallery's scenes: the status item's control-centre card and the About page.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"
#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"
#include "MorvaneApp/UI/StatusBar/UserGuideWindow.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

namespace gallery {

namespace {

// The control-centre card of the status item: ready with the week's figures; a warning with the
// competing-tool strip; paused before any use with teach-by-click armed and an update under way.
Sheet* statusCardSheet() {
    auto* s = new Sheet(16 + 3 * 360, 380);
    s->caption(QStringLiteral("Control-centre card: ready, warning with strip, paused (no activity, teach armed, update busy)"), 16, 10);
    auto base = [](HeaderState wanted) {
        StatusBarFacts facts;
        facts.listeningOn = wanted != HeaderState::paused;
        facts.stale = wanted == HeaderState::stalePermissions;
        const HeaderPresentation h = headerPresentation(facts);
        ControlCenterCardInput in;
        in.brandTitle = t("app.name");
        in.headerTitle = t(h.titleKey);
        in.actionTitle = t(h.actionTitleKey);
        in.isWarning = in.showsActionPill = h.isWarning;
        in.isListeningEnabled = facts.listeningOn;
        in.actionKind = h.primaryAction ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary;
        in.statusDotColor = h.dot == HeaderDotColor::green ? ModernTheme::accentGreen()
                            : h.dot == HeaderDotColor::orange ? ModernTheme::accentOrange()
                                                               : ModernTheme::secondaryLabel();
        in.updateTitle = t("status_bar.check_updates");
        return in;
    };
    auto ready = base(HeaderState::ready);
    ready.weeklyMetrics = makeWeeklyMetrics(412);
    auto warning = base(HeaderState::stalePermissions);
    warning.weeklyMetrics = makeWeeklyMetrics(12);
    warning.conflictText = QString::fromStdString(L10n::tr("status_bar.conflict_warning", "Other Gestures"));
    auto paused = base(HeaderState::paused);
    paused.weeklyMetrics = makeWeeklyMetrics(0);
    paused.isTeachArmed = true;
    paused.isUpdateBusy = true;
    paused.updateTitle = t("update.checking");
    int x = 16;
    for (const auto& in : {ready, warning, paused}) {
        auto* card = new StatusBarControlCenterView(in, {}, s);
        card->move(x, 34);
        x += 360;
    }
    return s;
}

// The card with every warning at once (the switcher's chord, the desktop-flipping edge, four
// competing tools): the sheet's language beside Japanese, whose lines run longest.
Sheet* statusCardLongWarningsSheet() {
    auto* s = new Sheet(16 + 2 * 460, 560);
    s->caption(QStringLiteral("Control-centre card: three warnings at once, in the sheet's language and in Japanese"), 16, 10);
    const AppLanguage sheetLanguage = LocalizationManager::shared().currentLanguage();
    int x = 16;
    for (const AppLanguage language : {sheetLanguage, AppLanguage::ja}) {
        LocalizationManager::shared().setLanguage(language);
        StatusBarFacts facts;
        facts.listeningOn = true;
        facts.accessibilityGranted = true;
        const HeaderPresentation h = headerPresentation(facts);
        ControlCenterCardInput in;
        in.brandTitle = t("app.name");
        in.headerTitle = t(h.titleKey);
        in.actionTitle = t(h.actionTitleKey);
        in.isListeningEnabled = true;
        in.statusDotColor = ModernTheme::accentGreen();
        in.updateTitle = t("status_bar.check_updates");
        in.weeklyMetrics = makeWeeklyMetrics(40);
        const std::string comma = L10n::tr("conflict.app.list_separator");
        const std::string tools = "Easystroke" + comma + "xbindkeys" + comma + "libinput-gestures" + comma + "Input Remapper";
        in.conflictText = QString::fromStdString(L10n::tr("status_bar.switcher_hotkey_held", std::string("Alt+Tab"), std::string("Ctrl+Tab")) + " · " +
                                                 L10n::tr("status_bar.edge_flip") + " · " + L10n::tr("status_bar.conflict_warning", tools));
        auto* card = new StatusBarControlCenterView(in, {}, s);
        card->move(x, 34);
        x += 460;
    }
    LocalizationManager::shared().setLanguage(sheetLanguage);
    return s;
}

// The About page at the settings window's width and at its narrowest column, with no application
// state (the permission pill as granted, no rules).
Sheet* aboutSheet() {
    auto* s = new Sheet(16 + 670 + 16 + 368 + 16, 1120);
    s->caption(QStringLiteral("About page: 670 wide, and 368 (the narrowest column with its margins)"), 16, 10);
    auto env = AboutPage::Environment::live();
    env.architecture = [] { return architectureDescription("x86_64", "Debian GNU/Linux 12 (bookworm)"); };
    auto* wide = new AboutPage({}, env, s);
    wide->setGeometry(16, 34, 670, 1070);
    auto* narrow = new AboutPage({}, env, s);
    narrow->setGeometry(16 + 670 + 16, 34, 368, 1070);
    return s;
}

// The user manual's own window (what About › User Manual shows where nothing else takes the
// installed guide): this tree's guide at its top, and after its contents' link to the Linux list.
Sheet* userGuideSheet() {
    auto* s = new Sheet(16 + 860 + 16 + 860 + 16, 34 + 720 + 16);
    s->caption(QStringLiteral("User manual window: the guide's top, and after the contents' link to \"What differs on Linux\""), 16, 10);
    for (int i = 0; i < 2; ++i) {
        auto* window = new UserGuideWindow(s);
        window->resize(860, 720);
        window->load(FENRO_GALLERY_USER_GUIDE);
        // Laid out as on the screen, so the link has somewhere to scroll to.
        window->show();
        QApplication::processEvents();
        if (i == 1) window->scrollToHeading(QStringLiteral("what-differs-on-linux"));
        (new WindowPicture(window, s))->move(16 + i * (860 + 16), 34);
    }
    return s;
}

} // namespace

void addStatusItemScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"status-card", statusCardSheet},
        {"status-card-long-warnings", statusCardLongWarningsSheet},
        {"about", aboutSheet},
        {"user-guide", userGuideSheet}
    });
}

} // namespace gallery
