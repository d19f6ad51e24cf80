/*
 * Builds and runs the home page: a scrolled column of cards for listening health, release
 * highlights, usage statistics, a gesture sandbox, quick links and a milestone note. The widgets
 * are made once by build, and the refresh methods then fill them from the application state, user
 * defaults and usage counts. Refreshes are driven by showing the page, by notifications posted
 * back through the main loop, and by clicks. Positions come from layOut, which hands text
 * measurements to HomeLayout and applies the frames it returns, so a change of text or visibility
 * has to be followed by a layout pass. Work that can run late holds a weak reference to alive_ and
 * does nothing once the page is gone.
 */
#include "MorvaneApp/UI/Settings/Home/HomePage.hpp"

#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"
#include "MorvaneApp/SettingsSessions/SettingsChange.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindowChrome.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"

#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollArea>
#include <QUrl>

#include <cmath>

namespace morvane::app {

namespace {

// Written by dismissMilestone and read by refreshMilestoneCard. It lives in user defaults, so
// renaming it would bring the card back for people who had already closed it.
constexpr std::string_view milestoneDismissedKey = "fenro.home.milestone_referral_dismissed_v1";
// Set when the home page is first shown: only an opening after that one welcomes a person back.
constexpr std::string_view greetedKey = "fenro.home.greeted_v1";
constexpr std::string_view repositoryAddress = "https://github.com/fenro-app/fenro";

// L10n gives UTF-8 std::string text, while the widgets take QString; the conversion is kept in
// this one place.
QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

// Turns a layout frame of doubles into whole pixels. Position and size are rounded separately, and
// a negative size becomes 0: a width of -3.2 gives 0, and 120.6 gives 121.
QRect qrect(const platform::Rect& r) {
    return QRect(int(std::lround(r.origin.x)), int(std::lround(r.origin.y)), int(std::lround(std::max(0.0, r.size.width))),
                 int(std::lround(std::max(0.0, r.size.height))));
}

// A null symbol leaves the button without an icon, and symbolSize is then ignored, as for the
// dismiss button, which passes nullptr and 0. The parent owns the button.
ModernGlassButton* makeButton(const QString& title, const char* symbol, double symbolSize, KitControlSize size, QWidget* parent) {
    auto* b = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    b->setControlSize(size);
    if (symbol) b->setLeadingSymbol(QString::fromLatin1(symbol), symbolSize);
    return b;
}

SymbolImageView* cardIcon(const char* symbol, KitColor tint, QWidget* parent) {
    return ModernUI::makeSymbolImageView(QString::fromLatin1(symbol), 15, tint, 20, parent);
}

KitLabel* cardTitle(const QString& text, QWidget* parent) {
    return createCleanLabel(text, 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, parent);
}

// One hint chip of the sandbox. The pattern is used twice: as the input of the demo path and as
// the ending of the chip's object name, so two chips must not share one.
struct Chip {
    const char* key;
    const char* pattern;
    double minWidth;
};
// The order here becomes the index in hintChips_, by which layOut measures the chips and reads
// their frames and visibility.
constexpr Chip chips[] = {{"home.sandbox.chip_back", "L", 64}, {"home.sandbox.chip_max", "U", 64}, {"home.sandbox.chip_close", "RD", 74}};

} // namespace

// The hooks used outside tests. They hold the application state weakly, so a stored Environment
// does not keep it alive, and each hook that needs the state locks it again when called.
HomePage::Environment HomePage::Environment::live(std::weak_ptr<AppState> state) {
    Environment env;
    env.openAccessibilitySettings = [] { PermissionManager::shared().recheckAccessibilityAndOpenSettings(); };
    env.openInputMonitoringSettings = [] { PermissionManager::shared().recheckInputMonitoringAndOpenSettings(); };
    env.openExternalURL = [state](const std::string& url) {
        // Strict parsing makes a malformed address invalid instead of repairing it. Only https,
        // http and mailto go on to the router; another scheme, such as file, is dropped without a
        // message.
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        const QString scheme = parsed.scheme();
        if (parsed.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto"))) {
            // No browser here: the link went to the clipboard, and the person is told so, as a
            // failure to open it, not as a success.
            const auto outcome = ExternalLinkRouter::shared().open(url);
            const auto* copied = outcome.copied();
            if (auto s = state.lock(); copied && s && s->windows().toast)
                s->windows().toast->showError(L10n::tr("about.feedback.link_copied_fallback", copied->copiedText));
        }
    };
    env.copyText = [](const QString& text) {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    };
    // Without a state, or with an engine that has no usage hook, the result is an empty set of
    // summaries, so the statistics can still be computed.
    env.usageSummaries = [state](const std::vector<UUID>& ids, int days) {
        auto s = state.lock();
        if (!s || !s->engine().usageSummaries) return HomeStatistics::Summaries{};
        return s->engine().usageSummaries(ids, days);
    };
    env.isSecureInputOn = inertHook<bool()>("no desktop here tells when a password field holds the keyboard");
    env.isTestProcess = [] { return RuntimeStorage::isTestProcess(); };
    env.lprojName = [] { return LocalizationManager::shared().activeLprojName(); };
    return env;
}

// The state is copied into both arguments on purpose: their order of evaluation is not fixed, so
// moving it into one could leave the other with an empty pointer.
HomePage::HomePage(std::weak_ptr<AppState> state, QWidget* parent) : HomePage(state, Environment::live(state), parent) {}

// With an expired state the page is still built, but it shows default settings, has no save-status
// line and installs no observers.
HomePage::HomePage(std::weak_ptr<AppState> state, Environment environment, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), env_(std::move(environment)) {
    setObjectName(QStringLiteral("home.page"));
    resize(670, 580);
    // Both members have to be set before the two calls below: build creates the save-status line
    // only if edits_ is there, and installObservers subscribes to configuration changes only if
    // configurationCenter_ is.
    if (auto s = state_.lock()) {
        edits_ = s->settingsSession("home");
        configurationCenter_ = s->configuration().notifications;
    }
    // The widgets come first, because the observers' work reaches straight into them.
    build();
    installObservers();
}

HomePage::~HomePage() {
    *alive_ = false;
    // The timers are stopped by hand because the guards in their callbacks test whether alive_ has
    // expired, which happens only when the members are destroyed, after this body has run.
    demoTimer_.cancel();
    diagnosticReset_.cancel();
    copyLinkReset_.cancel();
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Each token goes back to the centre that issued it: those in tokens_ to the default centre,
    // configToken_ to the configuration's own.
    for (const auto& token : tokens_) centre.removeObserver(token);
    if (configurationCenter_ && configToken_) configurationCenter_->removeObserver(configToken_);
    // The session's callback stays: a new language rebuilds the page on screen and deletes this
    // one a turn later, by when the callback is already its replacement's; ours does nothing once
    // this page is gone.
}

// Reads the configuration anew on each call, so a refresh works on current settings and not on a
// copy kept from an earlier one. Once the state is gone, the defaults stand in.
AppConfig HomePage::readConfiguration() const {
    auto s = state_.lock();
    if (!s) return AppConfig{};
    return s->readCurrentConfiguration();
}

// Gathers what the health and milestone cards are decided from. A hook that was not set counts as
// false, and without a state the snapshot is a default one.
ListeningSnapshot HomePage::snapshot() const {
    auto s = state_.lock();
    if (!s) return {};
    return ListeningSnapshot::of(*s, AppRelauncher::shared().isRelaunching(), env_.isSecureInputOn && env_.isSecureInputOn(),
                                 env_.isTestProcess && env_.isTestProcess());
}

void HomePage::build() {
    std::weak_ptr<bool> alive = alive_;
    if (edits_) {
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("home"), this);
        // The save status can change height, and the scroll area ends above it, so a refresh of
        // the line is followed by a layout of the whole page. The callback can outlive this page,
        // hence the check before any member is touched.
        edits_->onChange = [this, alive] {
            if (alive.expired()) return;
            feedback_->refresh();
            layOut();
        };
    }
    scroll_ = ModernUI::makeOverlayScrollView(this);
    document_ = ModernUI::makeScrolledDocument(scroll_, QStringLiteral("home.document"), QSize(670, 820));
    // The line was created before the scroll view, and Qt stacks later siblings on top, so it has
    // to be raised again.
    if (feedback_) feedback_->raise();

    title_ = createCleanLabel(loc("home.header.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, document_);
    title_->setObjectName(QStringLiteral("home.header.title"));
    subtitle_ = ModernUI::makeWrappingLabel(loc("home.header.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                            document_);
    replayGuide_ = makeButton(loc("home.header.btn_guide"), "sparkles", 13, KitControlSize::regular, document_);
    replayGuide_->setObjectName(QStringLiteral("home.replay_guide"));
    connect(replayGuide_, &QAbstractButton::clicked, this, [this] {
        if (auto s = state_.lock()) s->showOnboarding(true, platform::UserDefaults::standard());
    });
    // By default Qt moves the keyboard focus in the order in which widgets were created, so the
    // order of these calls is also the order in which Tab walks through the cards.
    buildHealthCard();
    buildOptionalCards();
    buildStatCards();
    buildSandboxCard();
    buildComfortCard();
}

// Creates the health card with provisional content; refreshHealthCard puts in the real texts. Both
// remembered values are cleared first so that they describe the new widgets and not earlier ones.
void HomePage::buildHealthCard() {
    lastHealthIconSignature_.reset();
    lastHealthButtonKind_.reset();
    healthCard_ = new ModernCardBox(QRectF(), 12, document_);
    healthCard_->setObjectName(QStringLiteral("home.health.card"));
    // A placeholder: no icon signature is recorded for it, so the first refresh replaces it with
    // the chip that fits the actual state.
    healthChip_ = new ModernIconChipView(QStringLiteral("checkmark.circle.fill"), ModernTheme::accentGreen(), 32, 16, healthCard_);
    healthTitle_ = ModernUI::makeWrappingLabel(QString(), 13.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, healthCard_);
    healthTitle_->setObjectName(QStringLiteral("home.health.title"));
    healthBadge_ = new ModernCategoryBadge(loc("home.health.ready.badge"), ModernTheme::accentGreen(), QRectF(0, 0, 76, 22), healthCard_);
    // Kept apart from the badge's live width, because layOut overwrites that with the frame it was
    // granted. Measuring the live width again would make a badge that was once narrowed stay
    // narrow.
    healthBadgeNaturalWidth_ = healthBadge_->width();
    healthInfo_ = HelpInfoButton::topic(QStringLiteral("info_popover.secure_input"), loc("menu.status.secure_input_warning"),
                                        HelpInfoButton::Edge::maxY, healthCard_);
    healthInfo_->hide();
    healthDescription_ = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, healthCard_);
    healthDescription_->setObjectName(QStringLiteral("home.health.desc"));
    healthAction_ = new ModernGlassButton(loc("home.health.btn_pause"), ModernGlassButtonKind::secondary, healthCard_);
    healthAction_->setObjectName(QStringLiteral("home.health.action"));
    connect(healthAction_, &QAbstractButton::clicked, this, [this] { healthActionClicked(); });
    // Matches the button created above. Left empty, it would differ from either kind, and the
    // first refresh would throw the button away even when a secondary one is wanted.
    lastHealthButtonKind_ = HealthButtonKind::secondary;
    healthSecondary_ = new ModernGlassButton(loc("permission.relaunch.btn_already_granted"), ModernGlassButtonKind::secondary, healthCard_);
    healthSecondary_->setControlSize(KitControlSize::small);
    healthSecondary_->setObjectName(QStringLiteral("home.health.secondary_action"));
    connect(healthSecondary_, &QAbstractButton::clicked, this, [this] { healthSecondaryActionClicked(); });
    healthSecondary_->hide();
}

// Only the fixed parts of the release highlights are made here. The title, the notes and the row
// of action buttons depend on the version and are filled in by refreshWhatsNewCard, so the card
// starts hidden.
void HomePage::buildOptionalCards() {
    whatsNewCard_ = new ModernCardBox(QRectF(), 10, document_);
    whatsNewCard_->setObjectName(QStringLiteral("home.whats_new.card"));
    whatsNewIcon_ = cardIcon("sparkles", ModernTheme::accentBlue(), whatsNewCard_);
    whatsNewTitle_ = cardTitle(QString(), whatsNewCard_);
    whatsNewBody_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, whatsNewCard_);
    whatsNewChangelog_ = makeButton(loc("about.hero.btn_changelog"), "list.bullet.rectangle", 11.5, KitControlSize::small, whatsNewCard_);
    connect(whatsNewChangelog_, &QAbstractButton::clicked, this, [this] {
        // There may be no changelog address to open, and then the click does nothing. A missing
        // language hook falls back to English.
        if (auto url = MakerSitePages::whatsNewChangelog(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en")) {
            if (env_.openExternalURL) env_.openExternalURL(*url);
        }
    });
    whatsNewDismiss_ = makeButton(loc("home.whats_new.btn_dismiss"), nullptr, 0, KitControlSize::small, whatsNewCard_);
    whatsNewDismiss_->setObjectName(QStringLiteral("home.whats_new.dismiss"));
    connect(whatsNewDismiss_, &QAbstractButton::clicked, this, [this] { dismissWhatsNew(); });
    whatsNewCard_->hide();
}

// Creates the statistics header and its three cards. The numbers start at 0 and are replaced by
// refreshStatistics.
void HomePage::buildStatCards() {
    statsTitle_ = createCleanLabel(loc("home.stats.section_title"), 12.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, document_);
    shareReport_ = makeButton(loc("home.stats.btn_share_report"), "square.and.arrow.up", 11.5, KitControlSize::small, document_);
    shareReport_->setObjectName(QStringLiteral("home.stats.share_report"));
    connect(shareReport_, &QAbstractButton::clicked, this, [this] { showReportMenu(); });
    copyDiagnostic_ = makeButton(loc("menu.diagnostic.copy"), "stethoscope", 12.5, KitControlSize::small, document_);
    copyDiagnostic_->setObjectName(QStringLiteral("home.diagnostic.copy"));
    connect(copyDiagnostic_, &QAbstractButton::clicked, this, [this] { copyDiagnosticSnapshot(); });
    // Left of Share Report on the statistics' header.
    tabBefore(copyDiagnostic_, shareReport_);
    // As wide as the longer of its two titles, so switching them does not resize it.
    copyDiagnostic_->setText(loc("menu.diagnostic.copied"));
    // The button has to carry each title while it is measured, and the resting title is set last
    // so that it stays. If the two titles needed 131 and 118, diagnosticWidth_ would be 131;
    // neither can bring it below the minimum of 112.
    diagnosticWidth_ = fitWidthToTitle(copyDiagnostic_, 112, 26);
    copyDiagnostic_->setText(loc("menu.diagnostic.copy"));
    diagnosticWidth_ = std::max(diagnosticWidth_, fitWidthToTitle(copyDiagnostic_, 112, 26));
    struct Spec {
        const char* identifier;
        const char* symbol;
        const char* titleKey;
        const char* valueIdentifier;
    };
    // The positions are a contract: refreshStatistics writes the weekly figures to index 0, saved
    // time to 1 and mastery to 2, and layOut pairs the frames in the same order.
    const Spec specs[3] = {{"home.stats.weekly.card", "bolt.heart", "home.stats.weekly.label", "home.stats.weekly.value"},
                           {"home.stats.saved.card", "clock.badge.checkmark", "home.stats.saved.label", "home.stats.saved.value"},
                           {"home.stats.mastery.card", "trophy", "home.stats.mastery.label", "home.stats.mastery.value"}};
    for (int i = 0; i < 3; ++i) {
        auto& v = stats_[i];
        v.card = new ModernCardBox(QRectF(), 12, document_);
        v.card->setObjectName(QString::fromLatin1(specs[i].identifier));
        v.icon = ModernUI::makeSymbolImageView(QString::fromLatin1(specs[i].symbol), 14.5, ModernTheme::secondaryLabel(), 20, v.card);
        v.title = createCleanLabel(loc(specs[i].titleKey), 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, v.card);
        // The tooltip repeats the title, so it can still be read in full where the card is too
        // narrow for it.
        v.title->setToolTip(v.title->text());
        // layOut measures the line height of the value with this same font, 22 and bold. Change
        // both together, or the number no longer fits the row reserved for it.
        v.value = new KitLabel(QStringLiteral("0"), SafeAttributedText::monospacedFontSpec(22, FontWeight::bold), ModernTheme::label(), Qt::AlignLeft, false, v.card);
        v.value->setObjectName(QString::fromLatin1(specs[i].valueIdentifier));
        v.sub = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, v.card);
    }
}

// Creates the practice area. The readout, made of the pill and the match label, comes before the
// canvas, because the canvas reports strokes to matchSandboxStroke, which writes to that label.
void HomePage::buildSandboxCard() {
    sandboxCard_ = new ModernCardBox(QRectF(), 12, document_);
    sandboxCard_->setObjectName(QStringLiteral("home.sandbox.card"));
    sandboxIcon_ = cardIcon("hand.draw", ModernTheme::secondaryLabel(), sandboxCard_);
    sandboxTitle_ = cardTitle(loc("home.sandbox.title"), sandboxCard_);
    // This text is shared with the studio's clear button, so whitespace around the translation is
    // trimmed before it is set beside an icon.
    sandboxClear_ = makeButton(QString::fromStdString(PatternText::trimmingWhitespaceAndNewlines(L10n::tr("studio.btn.clear"))), "eraser.fill", 12,
                               KitControlSize::small, sandboxCard_);
    sandboxClear_->setObjectName(QStringLiteral("home.sandbox.clear"));
    connect(sandboxClear_, &QAbstractButton::clicked, this, [this] { clearSandbox(); });
    sandboxSubtitle_ = ModernUI::makeWrappingLabel(loc("home.sandbox.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                   sandboxCard_);
    std::weak_ptr<bool> alive = alive_;
    for (const Chip& chip : chips) {
        const std::string pattern = chip.pattern;
        auto* pill = new ModernBadgePill(loc(chip.key), ModernTheme::secondaryLabel(), 11.5, 22, chip.minWidth, 14,
                                         [this, alive, pattern] {
                                             if (!alive.expired()) playSandboxDemo(pattern);
                                         },
                                         sandboxCard_);
        pill->setToolTip(loc("home.sandbox.chip_tooltip"));
        pill->setObjectName(QStringLiteral("home.sandbox.chip.") + QString::fromStdString(pattern));
        hintChips_.push_back(pill);
    }
    patternPill_ = new ModernStrokePill(QStringLiteral("--"), QRectF(0, 0, 64, 28), sandboxCard_);
    matchLabel_ = createCleanLabel(loc("home.sandbox.waiting"), 12.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, sandboxCard_);
    matchLabel_->setObjectName(QStringLiteral("home.sandbox.match"));
    matchLabel_->setToolTip(matchLabel_->text());
    sandboxCanvas_ = new StudioCanvasView(sandboxCard_);
    sandboxCanvas_->setObjectName(QStringLiteral("home.sandbox.canvas"));
    // A provisional size, so that a demo path has an area to be scaled to even before layOut has
    // given the canvas its frame.
    sandboxCanvas_->resize(590, 150);
    sandboxCanvas_->cornerRadius = 8;
    sandboxCanvas_->customGuidePromptKey = "home.sandbox.canvas_prompt";
    // Points drawn on the canvas arrive here and go straight to matching, so the readout follows
    // the stroke. The demo adds its points to the canvas itself and asks for the match on its own.
    sandboxCanvas_->onStrokeUpdated = [this, alive](const std::vector<platform::Point>& points) {
        if (!alive.expired()) matchSandboxStroke(points);
    };
    // Applies the configured rules, trail colour and trail width at once, so the canvas does not
    // wait for the first refresh to look and match as configured.
    refreshSandboxCanvas();
}

// Creates the quick links and, below them, the milestone card. They share a method because the
// milestone's feedback button is wired to the last quick link.
void HomePage::buildComfortCard() {
    comfortCard_ = new ModernCardBox(QRectF(), 12, document_);
    comfortCard_->setObjectName(QStringLiteral("home.comfort.card"));
    comfortIcon_ = cardIcon("slider.horizontal.3", ModernTheme::secondaryLabel(), comfortCard_);
    comfortTitle_ = cardTitle(loc("home.comfort.title"), comfortCard_);
    // Keeping an icon in a dock has no counterpart on this desktop: the switch stays hidden.
    dockToggle_ = new ModernToggleRow(QRectF(0, 0, 600, 52), QStringLiteral("dock.rectangle"), loc("home.dock.title"), loc("home.dock.subtitle"),
                                      readConfiguration().general.showInDock, true, comfortCard_);
    dockToggle_->setObjectName(QStringLiteral("home.dock.toggle"));
    dockToggle_->hide();
    comfortDivider_ = new ModernHairlineDivider(comfortCard_);
    comfortDivider_->hide();
    // The hook is a pointer to a member and not a copy of the function. The page's owner can
    // therefore assign the navigation callbacks after construction, and a click finds the current
    // one.
    struct Link {
        const char* key;
        const char* symbol;
        const char* identifier;
        std::function<void()> HomePage::*hook;
    };
    const Link links[] = {{"home.quick.btn_gestures", "hand.draw", "home.quick.gestures", &HomePage::onNavigateToGestures},
                          {"home.quick.btn_mouse", "computermouse", "home.quick.mouse", &HomePage::onNavigateToMouseScroll},
                          {"home.quick.btn_snap", "macwindow.on.rectangle", "home.quick.snap", &HomePage::onNavigateToWindowSnap}};
    for (const Link& link : links) {
        auto* b = makeButton(loc(link.key), link.symbol, 12.5, KitControlSize::regular, comfortCard_);
        b->setObjectName(QString::fromLatin1(link.identifier));
        auto hook = link.hook;
        connect(b, &QAbstractButton::clicked, this, [this, hook] {
            // An unassigned callback is an empty std::function, and calling one throws, so it is
            // tested first.
            if (this->*hook) (this->*hook)();
        });
        quickLinks_.push_back(b);
    }
    auto* feedback = makeButton(loc("home.quick.btn_feedback"), "envelope", 12.5, KitControlSize::regular, comfortCard_);
    feedback->setObjectName(QStringLiteral("home.quick.feedback"));
    connect(feedback, &QAbstractButton::clicked, this, [this] {
        FeedbackSheetController::shared().present(window(), state_, "bug");
    });
    // Has to stay the last quick link: the milestone card's feedback button forwards its click to
    // quickLinks_.back().
    quickLinks_.push_back(feedback);

    milestoneCard_ = new ModernCardBox(QRectF(), 10, document_);
    milestoneCard_->setObjectName(QStringLiteral("home.milestone.card"));
    milestoneIcon_ = cardIcon("heart", ModernTheme::secondaryLabel(), milestoneCard_);
    milestoneTitle_ = cardTitle(QString(), milestoneCard_);
    milestoneDescription_ = ModernUI::makeWrappingLabel(loc("home.milestone.desc"), 12, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                        Qt::AlignLeft, milestoneCard_);
    // The order matters, because the clicks are connected by index below, and copyShareLink
    // changes the title of index 0.
    const std::tuple<const char*, const char*, const char*> buttons[] = {
        {"home.milestone.btn_copy_link", "link", "home.milestone.copy_link"},
        {"about.feedback.btn_affiliate", "gift", "home.milestone.affiliate"},
        {"home.milestone.btn_github_star", "star", "home.milestone.star"},
        {"home.milestone.btn_feedback", "envelope", "home.milestone.feedback"}};
    for (const auto& [key, symbol, identifier] : buttons) {
        auto* b = makeButton(loc(key), symbol, 11.5, KitControlSize::small, milestoneCard_);
        b->setObjectName(QString::fromLatin1(identifier));
        milestoneButtons_.push_back(b);
    }
    connect(milestoneButtons_[0], &QAbstractButton::clicked, this, [this] { copyShareLink(); });
    connect(milestoneButtons_[1], &QAbstractButton::clicked, this, [this] {
        if (env_.openExternalURL) env_.openExternalURL(MakerSitePages::affiliateProgram(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en"));
    });
    connect(milestoneButtons_[2], &QAbstractButton::clicked, this, [this] {
        if (env_.openExternalURL) env_.openExternalURL(std::string(repositoryAddress));
    });
    // Forwards to the quick link, so the feedback sheet is opened from one place only.
    // QAbstractButton::click does nothing on a disabled button, so disabling the quick link would
    // silence this one too.
    connect(milestoneButtons_[3], &QAbstractButton::clicked, quickLinks_.back(), &QAbstractButton::click);
    milestoneDismiss_ = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, milestoneCard_);
    milestoneDismiss_->setControlSize(KitControlSize::small);
    milestoneDismiss_->setLeadingSymbol(QStringLiteral("xmark"), 11);
    milestoneDismiss_->setToolTip(loc("action.close"));
    milestoneDismiss_->setAccessibleName(loc("action.close"));
    milestoneDismiss_->setObjectName(QStringLiteral("home.milestone.dismiss"));
    connect(milestoneDismiss_, &QAbstractButton::clicked, this, [this] { dismissMilestone(); });
    milestoneCard_->hide();
}

// Subscribes the page to the changes it shows. Without a state there is nothing to follow, and the
// method leaves the token list empty.
void HomePage::installObservers() {
    auto s = state_.lock();
    if (!s) return;
    std::weak_ptr<bool> alive = alive_;
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The state's address serves as the sender, so the two listening notifications below are taken
    // only when they are posted for this state.
    const auto object = platform::NotificationObject(static_cast<const void*>(s.get()));
    // Wraps work so that it runs in a later turn of the main loop and not inside the poster's
    // call. The page may be destroyed between the two, so the check is made when the work runs,
    // not when it is posted.
    auto onMain = [alive](std::function<void()> work) {
        return [alive, work](const platform::Notification&) {
            platform::MainLoop::shared().post([alive, work] {
                if (!alive.expired()) work();
            });
        };
    };
    tokens_.push_back(centre.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), object,
                                         onMain([this] { refreshHealthCard(); })));
    tokens_.push_back(centre.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), object,
                                         onMain([this] { refreshHealthCard(); })));
    // No sender is named here, so a usage change is taken from whoever posts it.
    tokens_.push_back(centre.addObserver("FenroGestureUsageDidChange", std::nullopt, onMain([this] { refreshStatistics(); })));
    if (configurationCenter_) {
        // The order counts: refreshSandboxCanvas loads the new rules into the sandbox first, and
        // the stroke still on the canvas is then matched against them, so the readout does not
        // keep naming a rule that was changed.
        configToken_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, onMain([this] {
                                                             refreshSandboxCanvas();
                                                             refreshStatistics();
                                                             matchSandboxStroke(sandboxCanvas_->points);
                                                         }));
    }
}

// Brings all the cards up to date in one go. The statistics come before the milestone card because
// they set lifetimeCount_, which decides whether that card appears and what its title says.
void HomePage::refreshAllData() {
    // One layout pass for the whole sequence, not one per card.
    batchingRefresh_ = true;
    refreshSandboxCanvas();
    refreshHealthCard();
    refreshStatistics();
    refreshWhatsNewCard();
    refreshMilestoneCard();
    batchingRefresh_ = false;
    // Needed here because layOut returns at once while batchingRefresh_ is set, so the calls made
    // inside the refreshes above had no effect.
    layOut();
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Decided once per page and then remembered. On the very first showing the stored flag is
    // missing, so firstOpening_ becomes true and the flag is written; a page created later reads
    // true and gets false.
    if (!firstOpening_) {
        auto& defaults = platform::UserDefaults::standard();
        firstOpening_ = !defaults.boolValue(greetedKey).value_or(false);
        if (*firstOpening_) (void)defaults.setBool(greetedKey, true);
    }
    // Has to follow the decision above, for refreshStatistics picks the page title by
    // firstOpening_.
    refreshAllData();
}

// A page that is hidden while its window stays visible keeps its first greeting. Before any
// showing firstOpening_ is empty and is left so, because showEvent still has to decide it.
void HomePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The window closed: its next opening is not the first.
    if (firstOpening_ && !window()->isVisible()) firstOpening_ = false;
}

// Redraws the health card from a fresh snapshot. The chip and the main button are replaced only
// when their look has to change; the rest is updated in place.
void HomePage::refreshHealthCard() {
    if (!healthCard_) return;
    // The presentation is kept in health_, and the two click handlers act on it. A click thus does
    // what the button showed, even if the state has moved on since.
    health_ = healthCardPresentation(snapshot(), forceShowSecureInputWarningForTooling);
    const auto& p = health_;
    healthTitle_->setText(loc(p.titleKey));
    QString description = loc(p.descriptionKey);
    if (p.showsSecureInputWarning) description += QLatin1Char('\n') + loc("menu.status.secure_input_warning");
    healthDescription_->setText(description);
    healthBadge_->update(loc(p.badgeKey), statusTintColor(p.tint));
    // Read right after the update, before layOut below can give the badge a narrower frame.
    healthBadgeNaturalWidth_ = healthBadge_->width();
    healthInfo_->setVisible(p.showsSecureInputWarning);
    const std::string signature = p.iconSignature();
    // The signature stands for the icon's look. While it is unchanged the existing chip stays, so
    // frequent refreshes do not recreate it.
    if (lastHealthIconSignature_ != signature) {
        lastHealthIconSignature_ = signature;
        delete healthChip_;
        healthChip_ = new ModernIconChipView(qs(p.symbol), statusTintColor(p.tint), 32, 16, healthCard_);
        // Qt leaves a child hidden when it is added to a parent that is already visible, so a
        // replacement has to be shown explicitly.
        healthChip_->show();
    }
    // The kind is given to the button's constructor, so going from secondary to primary or back
    // means making a new button and connecting it again.
    if (lastHealthButtonKind_ != p.primaryKind) {
        // Deleting a focused button loses the keyboard focus. It is remembered and handed to the
        // replacement, so a keyboard user stays in place.
        const bool hadFocus = healthAction_->hasFocus();
        lastHealthButtonKind_ = p.primaryKind;
        delete healthAction_;
        healthAction_ = new ModernGlassButton(QString(), p.primaryKind == HealthButtonKind::primary ? ModernGlassButtonKind::primary
                                                                                                   : ModernGlassButtonKind::secondary,
                                              healthCard_);
        healthAction_->setObjectName(QStringLiteral("home.health.action"));
        connect(healthAction_, &QAbstractButton::clicked, this, [this] { healthActionClicked(); });
        healthAction_->show();
        if (hadFocus) healthAction_->setFocus();
    }
    // Set after the possible replacement, since a new button starts with an empty title. While a
    // restart is under way its own text takes the place of the action's.
    healthAction_->setText(loc(p.primaryShowsRestarting ? std::string_view("permission.relaunch.btn_restarting") : p.primaryTitleKey));
    healthAction_->setEnabled(p.primaryEnabled);
    if (p.secondary == HealthSecondaryActionMode::none) {
        healthSecondary_->hide();
    } else {
        healthSecondary_->setText(loc(p.secondaryTitleKey));
        healthSecondary_->setEnabled(p.secondaryEnabled);
        healthSecondary_->show();
    }
    // Passing no colour takes away a border left by an earlier warning.
    healthCard_->setSemanticBorderColor(p.hasWarningBorder ? std::optional<KitColor>(ModernTheme::accentOrange().withAlpha(0.45)) : std::nullopt);
    healthCard_->refreshSemanticColors();
    // The new texts may wrap differently, and the second button and the help button may have come
    // or gone, so the cards below have to move.
    layOut();
}

// Carries out the action the main button stands for, as recorded by the last refreshHealthCard.
void HomePage::healthActionClicked() {
    auto s = state_.lock();
    if (!s) return;
    switch (health_.mode) {
        case HealthActionMode::pause:
        case HealthActionMode::resume:
            s->toggleEnabled();
            refreshHealthCard();
            break;
        // Permissions are checked before the listening state is applied, and the status is
        // refreshed after both, so the card drawn at the end reflects the outcome of this attempt.
        case HealthActionMode::retry:
            s->checkPermissions();
            s->applyListeningState();
            s->refreshListeningStatus(std::nullopt, false, true, true, s->failureUserInfo());
            refreshHealthCard();
            break;
        // The visit is recorded and polling is started before the settings open. The return flag
        // is cleared so that an earlier visit is not taken for this one. The card is not redrawn
        // here.
        case HealthActionMode::grantAccessibility:
            s->hasOpenedAccessibilitySettings = true;
            s->hasReturnedFromSystemSettings = false;
            s->startPermissionPolling();
            if (env_.openAccessibilitySettings) env_.openAccessibilitySettings();
            break;
        case HealthActionMode::grantInputMonitoring:
            s->hasOpenedInputMonitoringSettings = true;
            s->hasReturnedFromSystemSettings = false;
            s->startPermissionPolling();
            if (env_.openInputMonitoringSettings) env_.openInputMonitoringSettings();
            break;
        case HealthActionMode::relaunchForPermissions: beginPermissionRelaunch(healthAction_); break;
        case HealthActionMode::repairPermissions:
            // A hook set by the owner replaces the state's own repair and is treated as finished
            // when it returns, so the card is refreshed directly.
            if (performPermissionRepair) {
                performPermissionRepair();
                refreshHealthCard();
            } else {
                // This repair reports back through a callback, so the button is disabled to
                // prevent a second start. Success or failure is not looked at: the refresh reads
                // the real state and sets the button's enabled state again.
                healthAction_->setEnabled(false);
                std::weak_ptr<bool> alive = alive_;
                s->performOneClickPermissionRepair({}, {}, [this, alive](bool) {
                    if (!alive.expired()) refreshHealthCard();
                });
            }
            break;
    }
}

// Carries out the smaller second action. It is hidden when the mode is none, and that case does
// nothing.
void HomePage::healthSecondaryActionClicked() {
    auto s = state_.lock();
    if (!s) return;
    switch (health_.secondary) {
        case HealthSecondaryActionMode::none: break;
        case HealthSecondaryActionMode::relaunch: beginPermissionRelaunch(healthSecondary_); break;
        case HealthSecondaryActionMode::openSettings:
            // Opens the settings for one permission at a time: accessibility as long as it is not
            // granted, and input monitoring only after that.
            if (s->isAccessibilityGranted) {
                s->hasOpenedInputMonitoringSettings = true;
                s->hasReturnedFromSystemSettings = false;
                s->startPermissionPolling();
                if (env_.openInputMonitoringSettings) env_.openInputMonitoringSettings();
            } else {
                s->hasOpenedAccessibilitySettings = true;
                s->hasReturnedFromSystemSettings = false;
                s->startPermissionPolling();
                if (env_.openAccessibilitySettings) env_.openAccessibilitySettings();
            }
            break;
    }
}

// Shared by both health buttons, so the one that was pressed is passed in. If the restart begins,
// it stays disabled with the restarting title.
void HomePage::beginPermissionRelaunch(ModernGlassButton* button) {
    button->setEnabled(false);
    button->setText(loc("permission.relaunch.btn_restarting"));
    // The new title may need another width than the old one.
    layOut();
    // A restart that cannot begin gives the button back; the state has told the person why.
    const auto state = state_.lock();
    // A result that tests true means the restart did not begin. An expired state is handled the
    // same way, and refreshHealthCard restores the title and the enabled state of whichever button
    // was pressed.
    if (!state || state->relaunchForPermissions(RelaunchDestination::home(), "home_permission")) refreshHealthCard();
}

// Computes the figures from the profiles and the usage hook, then updates the cards, the page
// title and the milestone count.
void HomePage::refreshStatistics() {
    if (!stats_[0].value) return;
    const auto stats = HomeStatistics::compute(readConfiguration().profiles, env_.usageSummaries);
    stats_[0].value->setText(QString::fromStdString(stats.weeklyValue));
    stats_[0].sub->setText(QString::fromStdString(stats.weeklySub));
    stats_[1].value->setText(QString::fromStdString(stats.savedValue));
    stats_[1].sub->setText(QString::fromStdString(stats.savedSub));
    stats_[2].value->setText(QString::fromStdString(stats.masteryValue));
    stats_[2].sub->setText(QString::fromStdString(stats.masterySub));
    // The sublines come from the computed figures, so their tooltips have to be renewed along with
    // them.
    for (auto& v : stats_) v.sub->setToolTip(v.sub->text());
    // The first opening welcomes, whatever was drawn before it.
    title_->setText(firstOpening_.value_or(false) ? loc("home.header.title_first") : QString::fromStdString(stats.headerTitle));
    // Stored before the next call, which reads it; the other way round, the milestone card would
    // be decided on the previous count.
    lifetimeCount_ = stats.lifetimeCount;
    refreshMilestoneCard();
    layOut();
}

// Brings the canvas and the matching rules in line with the configuration. Points already drawn
// are kept and only repainted.
void HomePage::refreshSandboxCanvas() {
    if (!sandboxCanvas_) return;
    const AppConfig config = readConfiguration();
    sandbox_.applyConfiguration(config);
    const QColor color(QString::fromStdString(config.general.trailColorHex));
    // Text that QColor cannot read as a colour leaves the stroke colour as it was, so a bad entry
    // does not make the trail vanish.
    if (color.isValid()) sandboxCanvas_->strokeColorOverride = color;
    sandboxCanvas_->strokeWidth = config.general.trailWidth;
    sandboxCanvas_->update();
}

QString HomePage::sandboxMatchText() const { return matchLabel_ ? matchLabel_->text() : QString(); }

// Matches a stroke against the current configuration and shows the outcome. It serves drawn
// strokes, demos and configuration changes alike, so the three cannot differ in their readout.
void HomePage::matchSandboxStroke(const std::vector<platform::Point>& points) {
    if (!sandboxCanvas_) return;
    const auto result = sandbox_.match(points, readConfiguration());
    // No result means there is nothing new to show, so the pattern and the label keep their last
    // content.
    if (!result) return;
    sandboxPattern_ = result->pattern;
    switch (result->readout) {
        case HomeSandbox::Readout::matched:
            // The rule is read in this case alone; the other two use fixed texts.
            matchLabel_->setText(QStringLiteral("✓ ") + QString::fromStdString(L10n::tr("home.sandbox.matched_fmt", result->rule->localizedName())));
            matchLabel_->setColor(ModernTheme::accentGreenText());
            break;
        case HomeSandbox::Readout::unmatched:
            matchLabel_->setText(loc("home.sandbox.no_match"));
            matchLabel_->setColor(ModernTheme::accentOrangeText());
            break;
        case HomeSandbox::Readout::waiting:
            matchLabel_->setText(loc("home.sandbox.waiting"));
            matchLabel_->setColor(ModernTheme::secondaryLabel());
            break;
    }
    matchLabel_->setToolTip(matchLabel_->text());
    // Only the readout is placed again and not the whole page, because this runs for stroke
    // updates and the other frames do not depend on it.
    layoutSandboxReadout();
}

// Draws a chip's pattern on the canvas as if by hand and matches it at the end. Starting a demo
// stops the one before it, so two cannot mix their points.
void HomePage::playSandboxDemo(const std::string& pattern) {
    if (!sandboxCanvas_) return;
    demoTimer_.cancel();
    demoTimer_ = {};
    // The path is made for the canvas's present size, so it fits whatever width the page has.
    const auto points = HomeSandbox::demoPath(pattern, sandboxCanvas_->width(), sandboxCanvas_->height());
    // A test process gets the whole path and its match at once, with no timer to wait for.
    if (env_.isTestProcess && env_.isTestProcess()) {
        sandboxCanvas_->points = points;
        sandboxCanvas_->update();
        matchSandboxStroke(points);
        return;
    }
    sandboxCanvas_->points.clear();
    sandboxCanvas_->update();
    // The counter is shared with the timer callback, so the position survives from one tick to the
    // next. Each demo gets its own, starting at 0.
    demoStep_ = std::make_shared<std::size_t>(0);
    std::weak_ptr<bool> alive = alive_;
    auto step = demoStep_;
    // Adds one point every 22 milliseconds, so a path of 50 points takes about 1.1 seconds. The
    // path is copied into the callback and does not depend on this call's local variable.
    demoTimer_ = platform::MainLoop::shared().every(0.022, [this, alive, step, points] {
        if (alive.expired()) return;
        // A person who starts to draw takes precedence: the demo ends without a match, and the
        // readout follows their stroke instead. An empty path also ends here, on the first tick.
        if (!sandboxCanvas_ || sandboxCanvas_->isActivelyDrawing() || *step >= points.size()) {
            demoTimer_.cancel();
            demoTimer_ = {};
            return;
        }
        sandboxCanvas_->points.push_back(points[(*step)++]);
        sandboxCanvas_->update();
        // Matched in the same tick as the last point and not after each one, so the readout does
        // not run through half-drawn patterns.
        if (*step >= points.size()) {
            demoTimer_.cancel();
            demoTimer_ = {};
            matchSandboxStroke(sandboxCanvas_->points);
        }
    });
}

// Returns the sandbox to its waiting state. The demo is cancelled first, or its next tick would
// add a point to the cleared canvas.
void HomePage::clearSandbox() {
    demoTimer_.cancel();
    demoTimer_ = {};
    sandboxCanvas_->points.clear();
    sandboxCanvas_->update();
    // The same placeholder the pill is created with; layoutSandboxReadout below copies it into the
    // pill.
    sandboxPattern_ = "--";
    matchLabel_->setText(loc("home.sandbox.waiting"));
    matchLabel_->setColor(ModernTheme::secondaryLabel());
    matchLabel_->setToolTip(matchLabel_->text());
    sandbox_.reset();
    layoutSandboxReadout();
}

// Decides whether the release highlights are shown and fills the card. It does not lay the page
// out; refreshAllData does that after the last card.
void HomePage::refreshWhatsNewCard() {
    if (!whatsNewCard_) return;
    // In a test process the tracker is not asked. Whatever activeWhatsNew_ holds stays in force,
    // and the card is only hidden when that is empty.
    if (env_.isTestProcess && env_.isTestProcess()) {
        if (!activeWhatsNew_) whatsNewCard_->hide();
        return;
    }
    activeWhatsNew_ = WhatsNewTracker::pendingHighlights(WhatsNewTracker::currentAppVersion(), platform::UserDefaults::standard());
    if (!activeWhatsNew_) {
        whatsNewCard_->hide();
        return;
    }
    whatsNewTitle_->setText(QString::fromStdString(L10n::tr("home.whats_new.title_fmt", activeWhatsNew_->version)));
    whatsNewBody_->setText(QString::fromStdString(activeWhatsNew_->notes));
    // The action buttons belong to one set of highlights, so they are made anew on each refresh.
    // Without this step, showing the page repeatedly would pile up duplicates.
    for (auto* b : whatsNewTryButtons_) delete b;
    whatsNewTryButtons_.clear();
    for (std::size_t i = 0; i < activeWhatsNew_->actions.size(); ++i) {
        const auto& action = activeWhatsNew_->actions[i];
        auto* b = makeButton(loc(action.titleKey), action.symbolName.c_str(), 11.5, KitControlSize::small, whatsNewCard_);
        b->setObjectName(QStringLiteral("home.whats_new.try.") + qs(toString(action.target)));
        // Copied out of the highlights, because dismissWhatsNew resets activeWhatsNew_ while the
        // buttons still exist.
        const WhatsNewActionTarget target = action.target;
        connect(b, &QAbstractButton::clicked, this, [this, target] {
            // An owner that sets this hook takes over all the targets; the switch below is the
            // page's own fallback.
            if (onWhatsNewAction) return onWhatsNewAction(target);
            switch (target) {
                case WhatsNewActionTarget::mousePresets:
                    if (onNavigateToMouseScroll) onNavigateToMouseScroll();
                    break;
                case WhatsNewActionTarget::gesturePacks:
                    if (onNavigateToGestures) onNavigateToGestures();
                    break;
                case WhatsNewActionTarget::windowSnap:
                    if (onNavigateToWindowSnap) onNavigateToWindowSnap();
                    break;
                case WhatsNewActionTarget::efficiencyReport: copyReportImage(); break;
            }
        });
        b->show();
        whatsNewTryButtons_.push_back(b);
    }
    whatsNewCard_->show();
    // The log records whether the notes equal the standard text or were written for the release,
    // which the card itself does not tell.
    FenroLog::info("Update", "what's-new card shown version=" + activeWhatsNew_->version +
                                 (activeWhatsNew_->notes == L10n::tr("home.whats_new.default_highlights") ? " with the standard text" : " with the release notes"));
}

// Records the running version as seen in the same defaults that refreshWhatsNewCard consults. The
// layout pass then closes the gap the card leaves.
void HomePage::dismissWhatsNew() {
    WhatsNewTracker::markSeen(WhatsNewTracker::currentAppVersion(), platform::UserDefaults::standard());
    activeWhatsNew_.reset();
    whatsNewCard_->hide();
    layOut();
}

// Shows the card only outside test processes, and only when the count, the health and the earlier
// dismissal allow it. It leaves the layout to its callers, both of which run one afterwards.
void HomePage::refreshMilestoneCard() {
    if (!milestoneCard_) return;
    const auto s = snapshot();
    // Healthy takes all three: switched on, accessibility granted and a healthy status. A person
    // whose gestures are not working is not asked to recommend the application.
    const bool healthy = s.isEnabled && s.isAccessibilityGranted && s.presentedStatus == ListeningUIStatus::healthy;
    const bool dismissed = platform::UserDefaults::standard().boolValue(milestoneDismissedKey).value_or(false);
    const bool show = !(env_.isTestProcess && env_.isTestProcess()) && shouldShowMilestoneCard(lifetimeCount_, healthy, dismissed);
    if (show) milestoneTitle_->setText(QString::fromStdString(L10n::tr("home.milestone.title_fmt", lifetimeCount_)));
    milestoneCard_->setVisible(show);
}

void HomePage::dismissMilestone() {
    (void)platform::UserDefaults::standard().setBool(milestoneDismissedKey, true);
    milestoneCard_->hide();
    layOut();
}

// Opens the export menu below the share button. The menu deletes itself when it closes, so a new
// one is made for each click.
void HomePage::showReportMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Runs when an entry is chosen and not when the menu opens, so the report has the figures of
    // that moment.
    const auto report = [this] {
        return EfficiencyReport::buildReportData(readConfiguration(), GestureUsageStore::shared());
    };
    menu->addAction(loc("report.menu.copy_image"), this, [this] { copyReportImage(); });
    menu->addAction(loc("report.menu.save_png"), this, [this, report] {
        // The callback holds only the state, weakly, and nothing of the page, so the file can
        // finish saving after the page is gone.
        std::weak_ptr<AppState> weak = state_;
        EfficiencyReportCardExporter::saveToFile(report(), window(), [weak](bool saved) {
            // No message appears when nothing was saved.
            if (const auto s = weak.lock(); s && saved) s->showCompletedToast(L10n::tr("report.toast.saved"));
        });
    });
    // The button's lower left corner in screen coordinates, so the menu hangs from it.
    menu->popup(shareReport_->mapToGlobal(QPoint(0, shareReport_->height())));
}

// Serves both the export menu and the efficiency report action of the release highlights. The
// confirmation appears only if the copy succeeded.
void HomePage::copyReportImage() {
    if (!EfficiencyReportCardExporter::copyToPasteboard(EfficiencyReport::buildReportData(readConfiguration(), GestureUsageStore::shared()))) return;
    if (const auto s = state_.lock()) s->showCompletedToast(L10n::tr("report.toast.copied"));
}

// Copies the referral text with a link for the active language and confirms it on the button for
// two seconds.
void HomePage::copyShareLink() {
    const std::string link = MakerSitePages::shareLink(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en");
    if (env_.copyText) env_.copyText(QString::fromStdString(L10n::tr("share.referral.copy_text_fmt", link)));
    milestoneButtons_[0]->setText(loc("home.milestone.btn_copied"));
    layOut();
    // A second click restarts the two seconds. Clicks at 0 and 1.5 seconds restore the title at
    // 3.5; without the cancel, the first timer would do so at 2.0.
    copyLinkReset_.cancel();
    std::weak_ptr<bool> alive = alive_;
    copyLinkReset_ = platform::MainLoop::shared().after(2.0, [this, alive] {
        if (alive.expired()) return;
        milestoneButtons_[0]->setText(loc("home.milestone.btn_copy_link"));
        layOut();
    });
}

// Copies a diagnostic text built from the state, the configuration and the activation timings.
// Once the state is gone, the click has no effect.
void HomePage::copyDiagnosticSnapshot() {
    auto s = state_.lock();
    if (!s) return;
    const std::string text = DiagnosticSnapshotBuilder::buildSanitizedSnapshot(*s, readConfiguration(), ActivationLatencyTracker::shared());
    if (env_.copyText) env_.copyText(QString::fromStdString(text));
    // No layout pass is needed here or on the way back, because diagnosticWidth_ already covers
    // both titles.
    copyDiagnostic_->setText(loc("menu.diagnostic.copied"));
    diagnosticReset_.cancel();
    std::weak_ptr<bool> alive = alive_;
    diagnosticReset_ = platform::MainLoop::shared().after(2.0, [this, alive] {
        if (!alive.expired()) copyDiagnostic_->setText(loc("menu.diagnostic.copy"));
    });
}

// Maps the layout's names for texts to the labels. The index is used only for the statistics cards
// and has to be 0 to 2 there; elsewhere it is ignored.
KitLabel* HomePage::labelFor(HomeLayout::Text text, int index) const {
    using T = HomeLayout::Text;
    switch (text) {
        case T::title: return title_;
        case T::subtitle: return subtitle_;
        case T::healthTitle: return healthTitle_;
        case T::healthDescription: return healthDescription_;
        case T::whatsNewTitle: return whatsNewTitle_;
        case T::whatsNewBody: return whatsNewBody_;
        case T::statsTitle: return statsTitle_;
        case T::statTitle: return stats_[index].title;
        case T::statSub: return stats_[index].sub;
        case T::sandboxTitle: return sandboxTitle_;
        case T::sandboxSubtitle: return sandboxSubtitle_;
        case T::comfortTitle: return comfortTitle_;
        case T::milestoneTitle: return milestoneTitle_;
        case T::milestoneDescription: return milestoneDescription_;
    }
    // Reached only by a value outside the enumeration; it gives the function a result on that path
    // too.
    return title_;
}

void HomePage::resizeEvent(QResizeEvent*) { layOut(); }

// Measures, computes and then places: HomeLayout sees no widgets, only the measuring functions and
// the input below. It does nothing before the document exists or during a batched refresh.
void HomePage::layOut() {
    if (!document_ || batchingRefresh_) return;
    using B = HomeLayout::Button;
    HomeLayout::Measures m;
    // The text is measured at the width rounded down, and qrect rounds to the nearest pixel, so
    // the label is never narrower than measured. A width of 300.7 is measured at 300 and placed at
    // 301.
    m.wrappedHeight = [this](HomeLayout::Text t, int i, double w) { return std::ceil(double(labelFor(t, i)->heightForWidth(int(std::floor(w))))); };
    m.lineHeight = [this](HomeLayout::Text t, int i) {
        KitLabel* l = labelFor(t, i);
        // Takes the larger of the label's own height and a line height that leaves room for
        // Chinese, Japanese and Korean glyphs, so these are not cut off.
        return std::max(std::ceil(double(l->sizeHint().height())), std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), l->font())));
    };
    m.naturalWidth = [this](HomeLayout::Text t, int i) { return std::ceil(labelFor(t, i)->naturalWidth()); };
    // Gives the width a button needs for its present title, which is why a title has to be set
    // before layOut is called. The index matters only for the kinds that come in rows.
    m.fit = [this](B b, int i, double minWidth, double padding) {
        QAbstractButton* button = nullptr;
        switch (b) {
            case B::replayGuide: button = replayGuide_; break;
            case B::healthAction: button = healthAction_; break;
            case B::healthSecondary: button = healthSecondary_; break;
            case B::whatsNewDismiss: button = whatsNewDismiss_; break;
            case B::whatsNewChangelog: button = whatsNewChangelog_; break;
            case B::whatsNewTry: button = whatsNewTryButtons_[std::size_t(i)]; break;
            case B::shareReport: button = shareReport_; break;
            case B::sandboxClear: button = sandboxClear_; break;
            case B::quickLink: button = quickLinks_[std::size_t(i)]; break;
            case B::milestone: button = milestoneButtons_[std::size_t(i)]; break;
        }
        return fitWidthToTitle(button, minWidth, padding);
    };
    // This measurement also places the save-status line, as its layout method returns the height
    // it took. Without the line the height is 0.
    m.feedbackHeight = [this](double width) { return feedback_ ? feedback_->layout(this, width) : 0.0; };
    m.dockToggleHeight = [this](double width) { return dockToggle_->fittingHeight(width); };
    m.chipWidth = [this](int i) { return hintChips_[std::size_t(i)]->measuredWidth(); };
    m.statValueLineHeight = std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), SafeAttributedText::monospacedFontSpec(22, FontWeight::bold)));

    HomeLayout::Input in;
    in.pageWidth = width();
    in.pageHeight = height();
    // The viewport's width counts only if the scroll view already has the page's width. When the
    // page has just grown from 670 to 800, the scroll view is still 670 wide, so 0 is passed
    // instead of the outdated figure.
    in.scrollContentWidth = scroll_->viewport()->width() > 0 && scroll_->width() == width() ? scroll_->viewport()->width() : 0;
    // These checks use isHidden, the widget's own flag. With isVisible, a layout made before the
    // window is on screen would leave out cards that are meant to be there.
    in.healthSecondaryVisible = !healthSecondary_->isHidden();
    in.healthInfoVisible = !healthInfo_->isHidden();
    in.healthBadgeNaturalWidth = healthBadgeNaturalWidth_;
    in.whatsNewVisible = !whatsNewCard_->isHidden();
    in.whatsNewTryButtons = int(whatsNewTryButtons_.size());
    in.hintChips = int(hintChips_.size());
    in.quickLinks = int(quickLinks_.size());
    // Fixed, because the switch built in buildComfortCard is never shown; otherwise an empty row
    // would be reserved for it.
    in.dockToggleVisible = false;
    in.milestoneVisible = !milestoneCard_->isHidden();
    in.milestoneButtons = int(milestoneButtons_.size());
    in.statsLeadingButtonWidth = diagnosticWidth_;
    // The frames are kept, since layoutSandboxReadout needs the readout's position again between
    // two layout passes.
    frames_ = HomeLayout::layout(in, m);
    const auto& f = frames_;

    // The save-status line sits at the page's bottom edge; the column scrolls above it.
    scroll_->setGeometry(0, 0, width(), std::max(height() - int(f.feedbackHeight), 0));
    // Only the size is set; the position belongs to the scroll area, and changing it would make
    // the page jump.
    document_->resize(qrect(f.documentView).size());
    title_->setGeometry(qrect(f.title));
    subtitle_->setGeometry(qrect(f.subtitle));
    replayGuide_->setGeometry(qrect(f.replayGuide));
    healthCard_->setGeometry(qrect(f.healthCard));
    healthChip_->setGeometry(qrect(f.healthIcon));
    healthTitle_->setGeometry(qrect(f.healthTitle));
    healthBadge_->setGeometry(qrect(f.healthBadge));
    healthInfo_->setGeometry(qrect(f.healthInfo));
    healthDescription_->setGeometry(qrect(f.healthDescription));
    healthAction_->setGeometry(qrect(f.healthAction));
    healthSecondary_->setGeometry(qrect(f.healthSecondary));
    whatsNewCard_->setGeometry(qrect(f.whatsNewCard));
    whatsNewIcon_->setGeometry(qrect(f.whatsNewIcon));
    whatsNewTitle_->setGeometry(qrect(f.whatsNewTitle));
    whatsNewBody_->setGeometry(qrect(f.whatsNewBody));
    whatsNewChangelog_->setGeometry(qrect(f.whatsNewChangelog));
    whatsNewDismiss_->setGeometry(qrect(f.whatsNewDismiss));
    // Bounded by both lists, so a button without a frame keeps its old place and nothing is read
    // past the end.
    for (std::size_t i = 0; i < whatsNewTryButtons_.size() && i < f.whatsNewTryButtons.size(); ++i) whatsNewTryButtons_[i]->setGeometry(qrect(f.whatsNewTryButtons[i]));
    statsTitle_->setGeometry(qrect(f.statsTitle));
    shareReport_->setGeometry(qrect(f.shareReport));
    {
        // Beside the share button.
        const double w = diagnosticWidth_;
        // Placed by its right edge, 8 points from the share button. With that button at 500 and a
        // width of 131, it starts at 361.
        copyDiagnostic_->setGeometry(qrect({{f.shareReport.origin.x - 8 - w, f.shareReport.origin.y}, {w, 26}}));
    }
    const HomeLayout::StatCard* cards[3] = {&f.weekly, &f.saved, &f.mastery};
    for (int i = 0; i < 3; ++i) {
        stats_[i].card->setGeometry(qrect(cards[i]->card));
        stats_[i].icon->setGeometry(qrect(cards[i]->icon));
        stats_[i].title->setGeometry(qrect(cards[i]->title));
        stats_[i].value->setGeometry(qrect(cards[i]->value));
        stats_[i].sub->setGeometry(qrect(cards[i]->sub));
    }
    sandboxCard_->setGeometry(qrect(f.sandboxCard));
    sandboxIcon_->setGeometry(qrect(f.sandboxIcon));
    sandboxTitle_->setGeometry(qrect(f.sandboxTitle));
    sandboxClear_->setGeometry(qrect(f.sandboxClear));
    sandboxSubtitle_->setGeometry(qrect(f.sandboxSubtitle));
    for (std::size_t i = 0; i < hintChips_.size(); ++i) {
        // The layout decides which chips have room; the others are hidden rather than squeezed,
        // and come back when the page is wide enough.
        hintChips_[i]->setVisible(f.hintChipVisible[i]);
        hintChips_[i]->setGeometry(qrect(f.hintChips[i]));
    }
    sandboxCanvas_->setGeometry(qrect(f.sandboxCanvas));
    // Has to come after the sandbox card's geometry is set, because the method reads the card's
    // current width.
    layoutSandboxReadout();
    comfortCard_->setGeometry(qrect(f.comfortCard));
    comfortIcon_->setGeometry(qrect(f.comfortIcon));
    comfortTitle_->setGeometry(qrect(f.comfortTitle));
    for (std::size_t i = 0; i < quickLinks_.size(); ++i) quickLinks_[i]->setGeometry(qrect(f.quickLinks[i]));
    milestoneCard_->setGeometry(qrect(f.milestoneCard));
    milestoneIcon_->setGeometry(qrect(f.milestoneIcon));
    milestoneTitle_->setGeometry(qrect(f.milestoneTitle));
    milestoneDescription_->setGeometry(qrect(f.milestoneDescription));
    milestoneDismiss_->setGeometry(qrect(f.milestoneDismiss));
    for (std::size_t i = 0; i < milestoneButtons_.size() && i < f.milestoneButtons.size(); ++i) milestoneButtons_[i]->setGeometry(qrect(f.milestoneButtons[i]));
    // Comes after the last geometry change, so whatever the cache reads of the widgets is the new
    // layout.
    MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(std::nullopt);
}

// Places the pill and the match label on their own, from the card's width and the row position of
// the last full layout.
void HomePage::layoutSandboxReadout() {
    if (!sandboxCard_ || !patternPill_) return;
    const double w = sandboxCard_->width();
    // The pill takes the new pattern first, up to a maximum that depends on the card's width. Its
    // resulting width is then used to place the label beside it.
    patternPill_->update(QString::fromStdString(sandboxPattern_), HomeLayout::strokePillMaximumWidth(w));
    const double matchHeight = std::ceil(double(matchLabel_->sizeHint().height()));
    // If the layout gives no frames for this width, both widgets stay where they are.
    if (auto r = HomeLayout::sandboxReadout(w, frames_.sandboxReadoutY, patternPill_->width(), matchHeight)) {
        patternPill_->setGeometry(qrect(r->pill));
        matchLabel_->setGeometry(qrect(r->match));
    }
}

} // namespace morvane::app
