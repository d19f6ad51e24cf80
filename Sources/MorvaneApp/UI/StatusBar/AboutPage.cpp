/*
 * Builds the scrolling About page and keeps its texts, button states and geometry in step with the
 * application. The widgets are made once and registered under an AboutElement key, and later code
 * finds them through that key. Notifications about updates, listening and configuration are posted
 * to the main loop, where they refresh the texts and then run the layout again. Clicks mostly go
 * through the functions in Environment, so a different environment changes what the buttons do
 * without touching the page. The widgets must exist before the first refresh, which uses many of
 * them without a null check.
 */
#include "MorvaneApp/UI/StatusBar/AboutPage.hpp"

#include "MorvaneApp/AppState/AppRelauncher.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneApp/UI/Update/UpdateServices.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/DisplayPath.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/StatusBar/UserGuideWindow.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/Logging/LogIdentity.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QClipboard>
#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/UI/Settings/Services/FeedbackSheetController.hpp"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace morvane::app {
namespace {

using E = AboutElement;

QString localized(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// Each value is rounded on its own, halves away from zero, and a negative size becomes zero first.
// For example x 10.4, width 99.5 gives 10 and 100, and a width of -3 gives 0.
QRect rectOf(const CardRect& r) {
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(std::max(0.0, r.width))),
                 int(std::lround(std::max(0.0, r.height))));
}

class IconImage : public QWidget {
public:
    explicit IconImage(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is requested at 60 for the screen's pixel ratio, then drawn into whatever
        // rectangle the layout gave the widget. The smooth transform matters when the two sizes
        // differ.
        p.drawImage(QRectF(rect()), ModernBrandIcon::appIconImage(60, devicePixelRatioF()));
    }
};


} // namespace

// Fills in the functions the page uses when running for real. The state is captured weakly, so
// holding an Environment does not keep the application state alive.
AboutPage::Environment AboutPage::Environment::live(std::weak_ptr<AppState> state) {
    Environment env;
    env.openURL = [](const std::string& url) { (void)ExternalLinkRouter::shared().open(url); };
    // A returned string means the router copied the link instead of opening it, and the caller has
    // to tell the person. Every other outcome gives nullopt.
    env.openLinkOrCopy = [](const std::string& url) -> std::optional<std::string> {
        const auto outcome = ExternalLinkRouter::shared().open(url);
        if (const auto* copied = outcome.copied()) return copied->copiedText;
        return std::nullopt;
    };
    env.copyText = [](const std::string& s) {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(s));
    };
    env.exportDiagnostics = [] { return FenroLog::exportDiagnosticsBundle(CompatibilityDiagnosticRadar::exportEnvironment()); };
    env.logDirectory = [] { return FenroLog::logDirectory(); };
    // Opens the folder that contains the file, not the file itself: /home/u/Desktop/a.zip opens
    // /home/u/Desktop.
    env.revealFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    };
    env.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    env.installedUserGuide = []() -> std::optional<std::filesystem::path> {
        auto guide = MakerSitePages::installedUserGuide(platform::SystemInfo::executablePath());
        // Read where the file really is, so that its links to the documents beside it resolve (a
        // build folder's guide is a link into the checkout).
        std::error_code error;
        // The error_code overload reports failure without throwing, so a guide whose path cannot
        // be resolved is still returned as it was found. Having no guide falls through to the same
        // return.
        if (guide) {
            if (auto real = std::filesystem::canonical(*guide, error); !error) return real;
        }
        return guide;
    };
    // Offline means that there is no default route. A machine with a route but no working
    // connection beyond it counts as online.
    env.isOffline = [] { return !platform::SystemInfo::hasDefaultNetworkRoute(); };
    env.openLinkIfHandled = [](const std::string& url, std::function<void(bool)> answer) {
        ExternalLinkRouter::shared().openIfHandled(url, std::move(answer));
    };
    env.showUserGuide = [](const std::filesystem::path& file) { return UserGuideWindow::present(file); };
    env.lprojName = [] { return LocalizationManager::shared().activeLprojName(); };
    env.version = [] { return LogIdentity::version(); };
    env.architecture = [] { return architectureDescription(); };
    // The state is locked at the click, not when the environment is made. If it has gone by then,
    // the shared relauncher is asked directly with the same destination and reason. The result is
    // false when an error came back, which is how the permission button knows to restore itself.
    env.relaunch = [state] {
        const auto s = state.lock();
        const auto error = s ? s->relaunchForPermissions(RelaunchDestination::about(), "about_permission")
                             : AppRelauncher::shared().relaunch(RelaunchDestination::about(), "about_permission");
        if (error) {
            FenroLog::error("Lifecycle", "the About page's relaunch failed: " + error->description());
            return false;
        }
        return true;
    };
    env.checkForUpdates = [] { UpdateServices::checkNow(); };
    env.isCheckingForUpdates = [] { return UpdateCheckManager::shared().isChecking(); };
    env.isUpdating = [] { return UpdateCheckManager::shared().isUpdating(); };
    // A borrowed pointer: the page registers on this centre and removes its observer in the
    // destructor, so the centre has to outlive the page. Null turns update notifications off.
    env.updateNotifications = &platform::NotificationCenter::defaultCenter();
    return env;
}

AboutPage::AboutPage(std::weak_ptr<AppState> state, Environment environment, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), env_(std::move(environment)) {
    setObjectName(QStringLiteral("about.page"));
    resize(670, 580);
    build();
    // Without checkForUpdates, build() makes no update button, so there would be nothing for this
    // observer to refresh.
    if (env_.updateNotifications && env_.checkForUpdates) {
        QPointer<AboutPage> self(this);
        // The work is posted instead of run inside the notification, so the page may be destroyed
        // in between. The QPointer is therefore tested when the posted function runs, not when it
        // is queued.
        updateObserver_ = env_.updateNotifications->addObserver(std::string(UpdateCheckManager::stateDidChangeNotification), std::nullopt,
                                                                [self](const platform::Notification&) {
                                                                    platform::MainLoop::shared().post([self] {
                                                                        if (self) self->refreshUpdateButton();
                                                                    });
                                                                });
    }
    // Comes after build(), because the refresh below writes straight into the widgets that build()
    // registers.
    installObservers();
    refresh();
}

// Removes each token from the centre it was registered on. The null checks cover a page that
// registered nothing, such as one built after the state had gone.
AboutPage::~AboutPage() {
    if (updateObserver_ && env_.updateNotifications) env_.updateNotifications->removeObserver(updateObserver_);
    if (stateCenter_)
        for (const auto& token : stateObservers_) stateCenter_->removeObserver(token);
    if (configurationCenter_ && configObserver_) configurationCenter_->removeObserver(configObserver_);
}

// With no live state nothing is observed, and the page keeps the defaults that refresh() sets.
void AboutPage::installObservers() {
    const auto state = state_.lock();
    if (!state) return;
    QPointer<AboutPage> self(this);
    // One handler serves all three registrations below. It reads nothing from the notification,
    // because refresh() gathers the current facts again.
    const auto refreshLater = [self](const platform::Notification&) {
        platform::MainLoop::shared().post([self] {
            if (self) self->refresh();
        });
    };
    stateCenter_ = &state->notificationCenter();
    auto& centre = *stateCenter_;
    // The two listening observers are registered for this particular state object, by its address;
    // the configuration observer further down passes nullopt and names no object.
    const auto object = platform::NotificationObject(static_cast<const void*>(state.get()));
    stateObservers_.push_back(centre.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), object, refreshLater));
    stateObservers_.push_back(centre.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), object, refreshLater));
    configurationCenter_ = state->configuration().notifications;
    if (configurationCenter_)
        configObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, refreshLater);
}

// Shows whether an update or a check is running. Returns early on a page built without the button.
void AboutPage::refreshUpdateButton() {
    auto* button = static_cast<ModernGlassButton*>(element(E::checkUpdate));
    if (!button) return;
    const bool updating = env_.isUpdating && env_.isUpdating();
    const bool checking = env_.isCheckingForUpdates && env_.isCheckingForUpdates();
    // Either activity disables the button, and updating wins the text: with both true it reads
    // "update.updating", not "update.checking".
    button->setEnabled(!updating && !checking);
    button->setText(localized(updating ? "update.updating" : checking ? "update.checking" : "about.check_updates"));
    // The new text can need a different button width, which is measured during layout.
    layOut();
}

// Gives null for an element that was not registered. Callers that cast the result without a check
// rely on build() adding that element unconditionally.
QWidget* AboutPage::element(AboutElement e) const {
    auto it = views_.find(e);
    return it == views_.end() ? nullptr : it->second;
}

// Creates every widget with placeholder geometry; layOut() places them later. Runs once, from the
// constructor.
void AboutPage::build() {
    scroll_ = ModernUI::makeOverlayScrollView(this);
    document_ = new QWidget;
    // The document was made without a parent; setWidget hands its ownership to the scroll area.
    scroll_->setWidget(document_);
    // layOut() sizes the document itself from the computed frame, and a resizable scroll area
    // would override that size.
    scroll_->setWidgetResizable(false);
    // The page's own backdrop shows through (the scroll area would fill its document).
    document_->setAutoFillBackground(false);
    // Registering is what makes a widget reachable: element() finds it and layOut() positions it
    // only through views_. The card is null for widgets that sit directly on the document, such as
    // the title.
    auto add = [this](E e, QWidget* view, QWidget* card, const char* identifier = nullptr) {
        views_[e] = view;
        if (card) cardOf_[e] = card;
        if (identifier) view->setObjectName(QString::fromLatin1(identifier));
        return view;
    };
    auto label = [](const char* key, double size, FontWeight weight, KitColor color, QWidget* parent) {
        return createCleanLabel(localized(key), size, weight, color, Qt::AlignLeft, parent);
    };
    auto wrapping = [](const QString& text, double size, FontWeight weight, KitColor color, QWidget* parent) {
        return ModernUI::makeWrappingLabel(text, size, weight, color, Qt::AlignLeft, parent);
    };
    auto icon = [](const char* symbol, double size, QWidget* parent) {
        return ModernUI::makeSymbolImageView(QString::fromLatin1(symbol), size, ModernTheme::secondaryLabel(), 20, parent);
    };
    // The page is the connection's context object, so the action is disconnected when the page is
    // destroyed. A null symbol leaves the button without an icon, and the symbol size is then
    // ignored.
    auto button = [this](const char* key, ModernGlassButtonKind kind, const char* symbol, double symbolSize, QWidget* parent,
                         std::function<void()> action) {
        auto* b = new ModernGlassButton(localized(key), kind, parent);
        b->setControlSize(KitControlSize::small);
        if (symbol) b->setLeadingSymbol(QString::fromLatin1(symbol), symbolSize);
        connect(b, &QAbstractButton::clicked, this, std::move(action));
        return b;
    };
    // Kept apart from add() because callers need the ModernCardBox itself as the parent for the
    // card's contents.
    auto card = [this](E e, const char* identifier) {
        auto* c = new ModernCardBox(QRectF(), 12, document_);
        views_[e] = c;
        c->setObjectName(QString::fromLatin1(identifier));
        return c;
    };
    add(E::title, label("about.title", 20, FontWeight::bold, ModernTheme::label(), document_), nullptr, "about.title");
    add(E::subtitle, wrapping(localized("about.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), document_), nullptr);

    // Hero: the build's own version, never a fixed number.
    auto* hero = card(E::heroCard, "about.hero");
    add(E::heroIcon, new IconImage(hero), hero);
    add(E::heroName, label("app.name", 17, FontWeight::bold, ModernTheme::label(), hero), hero);
    // Stored because layOut() measures the badge from this same text on every pass; the badge and
    // the measurement have to agree.
    versionText_ = QString::fromStdString(env_.version ? env_.version() : LogIdentity::version());
    add(E::heroBadge, new ModernCategoryBadge(QStringLiteral("v") + versionText_, ModernTheme::accentBlue(), QRectF(0, 0, 72, 22), hero),
        hero, "about.version");
    // The button exists only when the environment can check for updates; otherwise element() gives
    // null for it and the layout counts it as not shown.
    if (env_.checkForUpdates) {
        add(E::checkUpdate, button("about.check_updates", ModernGlassButtonKind::secondary, nullptr, 0, hero, [this] {
                if (env_.checkForUpdates) env_.checkForUpdates();
                // Updates the button at once instead of waiting for the state notification to
                // travel through the main loop.
                refreshUpdateButton();
            }),
            hero, "about.update");
    }
    add(E::changelog, button("about.hero.btn_changelog", ModernGlassButtonKind::secondary, "arrow.clockwise", 11.5, hero, [this] {
            const std::string lproj = env_.lprojName ? env_.lprojName() : "en";
            // The address is optional: without one the click does nothing.
            if (auto url = MakerSitePages::changelog(MakerSitePages::baseAddress(), lproj)) openLink(*url);
        }),
        hero, "about.hero.changelog");
    add(E::heroDesc, wrapping(localized("about.hero.desc"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), hero), hero);
    add(E::heroTag, wrapping(localized("about.hero.tag"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), hero), hero);

    auto* guide = card(E::guideCard, "about.guide");
    add(E::guideIcon, icon("book.pages", 15, guide), guide);
    add(E::guideHead, wrapping(localized("about.guide.title"), 13.5, FontWeight::semibold, ModernTheme::label(), guide), guide);
    add(E::guideSub, wrapping(localized("about.guide.desc"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), guide), guide);
    add(E::replayGuide, button("about.guide.btn_replay", ModernGlassButtonKind::secondary, "arrow.clockwise", 14, guide, [this] {
            // The state is locked at the click, so a page that outlives it ignores the button.
            if (auto state = state_.lock()) state->showOnboarding(true, platform::UserDefaults::standard());
        }),
        guide, "about.guide.replay");
    add(E::userManual, button("about.guide.btn_manual", ModernGlassButtonKind::secondary, "book.pages", 12, guide, [this] {
            openUserManual();
        }),
        guide, "about.guide.manual");

    // Permissions: what the desktop grants here. There are no settings panes to open and no grant
    // records to reset on Linux, so only the restart is offered, when it helps.
    auto* perm = card(E::permCard, "about.permissions");
    add(E::permIcon, icon("lock.shield", 15, perm), perm);
    add(E::permTitle, wrapping(localized("about.perm.title"), 13, FontWeight::semibold, ModernTheme::label(), perm), perm, "about.accessibility");
    add(E::permSub, wrapping(localized("about.perm.desc"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), perm), perm);
    // Starts with no text; the constructor's closing refresh() fills in the text and colour.
    add(E::permPill, new ModernCategoryBadge(QString(), ModernTheme::accentGreen(), QRectF(0, 0, 88, 24), perm), perm, "about.perm.pill");
    // The button is disabled before the relaunch is tried, so a second click cannot start another.
    // Its text and enabled state come back only when the relaunch returns false; after a success
    // it stays on the restarting text.
    add(E::relaunchPermission, button("about.perm.btn_relaunch", ModernGlassButtonKind::primary, "arrow.clockwise", 14, perm, [this] {
            if (auto* b = element(E::relaunchPermission)) {
                b->setEnabled(false);
                static_cast<ModernGlassButton*>(b)->setText(localized("permission.relaunch.btn_restarting"));
            }
            if (env_.relaunch && !env_.relaunch()) {
                if (auto* b = element(E::relaunchPermission)) {
                    b->setEnabled(true);
                    static_cast<ModernGlassButton*>(b)->setText(localized("about.perm.btn_relaunch"));
                }
            }
        }),
        perm, "about.perm.relaunch");

    auto* diag = card(E::diagnosticsCard, "about.diagnostics");
    add(E::diagTitle, label("about.diag.title", 13.5, FontWeight::semibold, ModernTheme::label(), diag), diag);
    add(E::rulesIcon, icon("hand.draw", 14.5, diag), diag);
    add(E::rulesHead, label("about.diag.rules_title", 12.5, FontWeight::semibold, ModernTheme::label(), diag), diag);
    add(E::rulesVal, wrapping(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), diag), diag, "about.diag.rules_val");
    add(E::archIcon, icon("cpu", 14.5, diag), diag);
    add(E::archHead, label("about.diag.arch_title", 12.5, FontWeight::semibold, ModernTheme::label(), diag), diag);
    add(E::archVal, wrapping(QString::fromStdString(env_.architecture ? env_.architecture() : architectureDescription()), 11.5,
                             FontWeight::regular, ModernTheme::secondaryLabel(), diag),
        diag, "about.diag.arch_val");

    auto* feedback = card(E::feedbackCard, "about.feedback");
    add(E::feedbackIcon, icon("envelope", 15, feedback), feedback);
    add(E::feedbackTitle, wrapping(localized("about.feedback.title"), 13.5, FontWeight::semibold, ModernTheme::label(), feedback), feedback);
    add(E::feedbackDesc, wrapping(localized("about.feedback.desc"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), feedback), feedback);
    auto* email = label("about.feedback.email", 12, FontWeight::medium, ModernTheme::accentBlueText(), feedback);
    email->setToolTip(email->text());
    add(E::feedbackEmail, email, feedback, "about.feedback.email_label");
    add(E::feedbackDivider, new ModernHairlineDivider(feedback), feedback);
    add(E::feedbackEmailButton, button("about.feedback.btn_email", ModernGlassButtonKind::secondary, nullptr, 14, feedback, [this] {
            FeedbackSheetController::shared().present(window(), state_, "bug");
        }),
        feedback, "about.feedback.email");
    add(E::feedbackSite, button("about.feedback.btn_site", ModernGlassButtonKind::secondary, nullptr, 14, feedback,
                                [this] { openLink(MakerSitePages::baseAddress()); }),
        feedback, "about.feedback.site");
    add(E::feedbackDiscussions, button("about.feedback.btn_discussions", ModernGlassButtonKind::secondary, "bubble.left.and.bubble.right", 11.5,
                                       feedback, [this] {
            if (auto url = MakerSitePages::discussionForum(MakerSitePages::baseAddress())) openLink(*url);
        }),
        feedback, "about.feedback.discussions");
    add(E::feedbackShare, button("about.feedback.btn_share", ModernGlassButtonKind::secondary, "square.and.arrow.up", 11.5, feedback, [this] {
            const std::string link = MakerSitePages::shareLink(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en");
            if (env_.copyText) env_.copyText(L10n::tr("share.referral.copy_text_fmt", link));
            showStatus(localized("about.feedback.share_copied"), true);
        }),
        feedback, "about.feedback.share");
    add(E::feedbackAffiliate, button("about.feedback.btn_affiliate", ModernGlassButtonKind::secondary, "gift", 11.5, feedback, [this] {
            openLink(MakerSitePages::affiliateProgram(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en"));
        }),
        feedback, "about.feedback.affiliate");
    add(E::feedbackExport, button("about.feedback.btn_export", ModernGlassButtonKind::secondary, "doc.text.magnifyingglass", 14, feedback,
                                  [this] { exportDiagnostics(); }),
        feedback, "about.feedback.export");
    auto* status = wrapping(QString(), 11.5, FontWeight::medium, ModernTheme::accentOrangeText(), feedback);
    // Hidden and empty until showStatus() gives it text, so it takes no room in the first layout.
    status->hide();
    add(E::feedbackStatus, status, feedback, "about.feedback.status");
}

// Re-reads the application's state and rewrites everything that depends on it. It first sets the
// result for empty facts and a count of zero, so that a page whose state has gone still shows a
// complete card.
void AboutPage::refresh() {
    permission_ = aboutPermissionPresentation({});
    static_cast<KitLabel*>(element(E::rulesVal))->setText(QString::fromStdString(L10n::tr(L10n::countKey("about.diag.rules_val", 0), 0)));
    if (auto state = state_.lock()) {
        AboutPermissionFacts f;
        f.accessibilityGranted = state->isAccessibilityGranted;
        f.inputMonitoringGranted = state->isInputMonitoringGranted;
        // The sense is inverted here: the state says granted, while the fact records missing.
        f.postEventMissing = !state->isPostEventGranted;
        f.status = state->presentedListeningStatus();
        f.stale = state->isPermissionStale();
        f.enabled = state->isEnabled;
        // Either source is enough: the presented listening status or the recovery state can ask
        // for the relaunch.
        f.relaunchRequested = f.status == ListeningUIStatus::needsRelaunch || state->permissionRecoveryState().needsRelaunch();
        permission_ = aboutPermissionPresentation(f);
        std::size_t rules = 0;
        // Adds up the rules of all profiles without filtering: profiles with 3, 0 and 5 rules give
        // 8. The total then both picks the plural form of the text and fills in its number.
        for (const auto& profile : state->config.profiles) rules += profile.rules.size();
        static_cast<KitLabel*>(element(E::rulesVal))->setText(QString::fromStdString(L10n::tr(L10n::countKey("about.diag.rules_val", rules), rules)));
    }
    KitColor pill = ModernTheme::accentGreen();
    switch (permission_.color) {
    case PillColor::green: pill = ModernTheme::accentGreen(); break;
    case PillColor::orange: pill = ModernTheme::accentOrange(); break;
    case PillColor::red: pill = ModernTheme::accentRed(); break;
    case PillColor::cyan: pill = ModernTheme::accentCyan(); break;
    }
    static_cast<ModernCategoryBadge*>(element(E::permPill))->update(localized(permission_.pillKey), pill);
    static_cast<KitLabel*>(element(E::permSub))->setText(localized(permission_.descriptionKey));
    // Must come before the layout at the end, which leaves out hidden elements.
    element(E::relaunchPermission)->setVisible(permission_.restartShown);
    auto* card = static_cast<ModernCardBox*>(element(E::permCard));
    // The orange border marks a stale permission that does not call for a relaunch. In every other
    // case nullopt is passed, so that a border from an earlier refresh is not left set.
    card->setSemanticBorderColor(permission_.state == AboutPermissionState::stale && !permission_.needsRelaunch
                                     ? std::optional(ModernTheme::accentOrange().withAlpha(0.42))
                                     : std::nullopt);
    refreshUpdateButton();
    // Still needed after refreshUpdateButton(), which returns without a layout when the page has
    // no update button.
    layOut();
}

void AboutPage::resizeEvent(QResizeEvent*) { layOut(); }

// Hands layoutAboutPage() a set of measuring callbacks and applies the frames it returns. Anything
// that changes a text or a visibility has to end here, or the old geometry stays.
void AboutPage::layOut() {
    // There is no scroll area until build() has run, so an earlier call does nothing.
    if (!scroll_) return;
    scroll_->setGeometry(rect());
    AboutMeasures m;
    // Asks isHidden(), not isVisible(): before the page itself is on screen isVisible() is false
    // for every child, and the constructor's layout would come out empty.
    m.shown = [this](E e) {
        QWidget* w = element(e);
        if (!w) return false;
        // The status line must also have text, so an empty one takes no space even if it was not
        // hidden.
        if (e == E::feedbackStatus) return !w->isHidden() && !static_cast<KitLabel*>(w)->text().isEmpty();
        return !w->isHidden();
    };
    // An element that is missing or is not a KitLabel gets a stand-by height of 16; the two label
    // measures below fall back in the same way, to 16 and 60.
    m.singleLineHeight = [this](E e) {
        auto* l = qobject_cast<KitLabel*>(element(e));
        return l ? double(l->sizeHint().height()) : 16.0;
    };
    // The width is raised to at least 1 and then cut to whole pixels, so 299.8 is measured as 299.
    m.wrappedHeight = [this](E e, double width) {
        auto* l = qobject_cast<KitLabel*>(element(e));
        return l ? double(l->heightForWidth(int(std::max(1.0, width)))) : 16.0;
    };
    m.naturalWidth = [this](E e) {
        auto* l = qobject_cast<KitLabel*>(element(e));
        return l ? l->naturalWidth() : 60.0;
    };
    // The pill and the badge grow with their texts (the version and the state in any language).
    m.pillWidth = std::max(88.0, BadgeMetrics::categoryBadgeWidth(TextMeasurer::qt(), localized(permission_.pillKey)));
    // The minimum matches the width the badge was built with, as 88 does for the pill. A text
    // measuring 60 keeps the badge at 72, and one measuring 95 widens it to 95.
    m.badgeWidth = std::max(72.0, BadgeMetrics::categoryBadgeWidth(TextMeasurer::qt(), QStringLiteral("v") + versionText_));
    // An element that is missing or not a button simply gets the minimum width.
    m.fit = [this](E e, double min, double pad) {
        auto* b = qobject_cast<QAbstractButton*>(element(e));
        return b ? fitWidthToTitle(b, min, pad) : min;
    };
    // The scroll bars overlay the page, so the page has the whole width.
    const double W = std::max(1, width());
    // The width is at least 1 even for a page that has no size yet, so the layout is not asked to
    // divide up zero.
    layout_ = layoutAboutPage(W, height(), m);
    document_->setGeometry(rectOf(layout_[E::document]));
    // Frames are applied as they are, so a card's contents need frames relative to that card,
    // their Qt parent, and not to the document.
    for (const auto& [e, view] : views_) {
        // Hidden widgets keep their old geometry until a layout finds them shown again. The status
        // line is exempt and takes a frame whenever the layout has one for it.
        if (view->isHidden() && e != E::feedbackStatus) continue;
        auto it = layout_.frames.find(e);
        if (it != layout_.frames.end()) view->setGeometry(rectOf(it->second));
    }
    // The buttons stand right to left as they were made where they share a header, one below the
    // other where the page is narrow: the keyboard walks them as they stand in either.
    tabInScreenOrder(document_);
}

// Prefers openLinkOrCopy, which can report a fallback, and uses the plain openURL only when that
// is absent.
void AboutPage::openLink(const std::string& url) {
    if (env_.openLinkOrCopy) {
        if (const auto copied = env_.openLinkOrCopy(url)) {
            // The first argument is empty because the link is already on the clipboard. The early
            // return keeps the message from being cleared by the last line.
            sayCopied({}, L10n::tr("about.feedback.link_copied_fallback", *copied));
            return;
        }
    } else if (env_.openURL) {
        env_.openURL(url);
    }
    // An empty text hides the status line, which clears a message left by an earlier link.
    showStatus(QString(), true);
}

// Copies text unless it is empty, then shows said both in the status line and as a toast. Callers
// pass an empty text when the copying has already been done.
void AboutPage::sayCopied(const std::string& text, const std::string& said) {
    if (!text.empty() && env_.copyText) env_.copyText(text);
    showStatus(QString::fromStdString(said), false);
    // The status line sits by the feedback buttons, out of sight of the buttons at the top of the
    // page: the toast says it where the person looks, as the failure it is.
    if (auto state = state_.lock(); state && state->windows().toast) state->windows().toast->showError(said);
}

// Chooses between the installed guide and the web manual. The guide comes first when the machine
// is offline or no openLinkIfHandled is set; without a guide, being offline does not stop the web
// address from being tried.
void AboutPage::openUserManual() {
    const auto guide = env_.installedUserGuide ? env_.installedUserGuide() : std::nullopt;
    const std::string address = MakerSitePages::userManual(MakerSitePages::baseAddress(), env_.lprojName ? env_.lprojName() : "en");
    // The guide that came with this version is shown in Fenro's own window, never handed to a
    // viewer: a viewer's opener can answer success and show nothing.
    if (guide && ((env_.isOffline && env_.isOffline()) || !env_.openLinkIfHandled)) {
        showInstalledGuide(*guide);
        return;
    }
    // Reached without a guide to show, so the address goes through the ordinary link path, which
    // can fall back to copying.
    if (!env_.openLinkIfHandled) {
        openLink(address);
        return;
    }
    // The web manual, where the opener says it took the address. A failure it reports while the
    // person still waits shows the guide, else says where the manual is; one that comes long
    // after (a browser run in the opener's foreground, closed later) is not an answer to the click.
    const auto asked = std::chrono::steady_clock::now();
    QPointer<AboutPage> self(this);
    // The answer may come long after this method has returned, so the guide, address and start
    // time are captured by value and the page is checked before use.
    env_.openLinkIfHandled(address, [self, guide, address, asked](bool opened) {
        if (!self) return;
        if (opened) {
            self->showStatus(QString(), true);
            return;
        }
        // Only failures are subject to the time limit, as success was handled above. A failure
        // after 3 seconds shows the guide or copies the address; one after 12 seconds is dropped.
        // The steady clock keeps a change of the system time from affecting this.
        if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(10)) return;
        if (guide) self->showInstalledGuide(*guide);
        else self->sayCopied(address, L10n::tr("about.feedback.link_copied_fallback", address));
    });
}

// A missing showUserGuide counts the same as one that returns false: both end with the path copied
// and shown.
void AboutPage::showInstalledGuide(const std::filesystem::path& guide) {
    if (env_.showUserGuide && env_.showUserGuide(guide)) {
        showStatus(QString(), true);
        return;
    }
    // The file cannot be read: where it is, copied and said.
    sayCopied(guide.string(), L10n::tr("about.guide.manual_failed", guide.string()));
}

void AboutPage::showStatus(const QString& text, bool success) {
    auto* status = static_cast<KitLabel*>(element(E::feedbackStatus));
    status->setText(text);
    status->setColor(success ? ModernTheme::accentGreenText() : ModernTheme::accentOrangeText());
    // The text and visibility are set before the layout because m.shown reads both to decide
    // whether the line gets room. An empty text hides the line.
    status->setVisible(!text.isEmpty());
    layOut();
}

// Ends in one of two ways: a bundle is revealed and announced in a toast, or a warning offers to
// open the logs folder. An environment without exportDiagnostics is treated as a failed export.
void AboutPage::exportDiagnostics() {
    const auto bundle = env_.exportDiagnostics ? env_.exportDiagnostics() : std::nullopt;
    if (bundle) {
        FenroLog::info("Export", "诊断包已导出到桌面: " + bundle->filename().string());
        if (env_.revealFile) env_.revealFile(*bundle);
        // The folder may open in no file manager at all (a bare window manager): the toast says
        // where the bundle went in any case, as the tray's log export does.
        if (auto state = state_.lock(); state && state->windows().toast)
            state->windows().toast->showCompleted(L10n::tr("about.feedback.export_saved", displayPath(*bundle).toStdString()));
        return;
    }
    auto state = state_.lock();
    if (!state || !state->windows().alerts) return;
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.message = L10n::tr("about.feedback.export_failed");
    alert.informativeText = displayPath(env_.logDirectory ? env_.logDirectory() : FenroLog::logDirectory()).toStdString();
    // The order matters: the handler below compares the response with firstButton, so the folder
    // button has to stay first.
    alert.buttons = {L10n::tr("common.open_logs_folder"), L10n::tr("action.ok")};
    QPointer<AboutPage> self(this);
    // The handler can run after the page has gone, hence the QPointer. Any response other than the
    // first button leaves things as they are.
    state->windows().alerts->present(alert, false, [self](int response) {
        if (!self || response != AlertPresenter::firstButton) return;
        const auto folder = self->env_.logDirectory ? self->env_.logDirectory() : FenroLog::logDirectory();
        std::error_code ignored;
        // The logs folder may not exist yet, so it is created before opening. An error here is
        // ignored and opening is still attempted.
        std::filesystem::create_directories(folder, ignored);
        if (self->env_.openFolder) self->env_.openFolder(folder);
    });
}

} // namespace morvane::app
