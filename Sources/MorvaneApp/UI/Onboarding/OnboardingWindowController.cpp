/*
 * Runs a step-by-step walkthrough in one fixed-size window. `showStep` sets the current index, and
 * `swapPage` then replaces the page with a newly built one, which may leave a relayout function
 * that `relayoutPage` calls when sizes or texts change. The header and the bottom bar stay and are
 * laid out around the page, in frames whose y counts upwards. Permissions, settings and restarts
 * are reached through the hooks of the environment, which `Environment::live` fills. Status and
 * language changes come in through two observers, installed when the window is shown and removed
 * when it closes.
 */
#include "MorvaneApp/UI/Onboarding/OnboardingWindowController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/AppRelauncher.hpp"
#include "MorvaneApp/AppState/Notices/PersonNotices.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Common/WindowFit.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingSettingsStore.hpp"
#include "MorvaneApp/UI/Onboarding/OnboardingStepSupport.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/AppState/OnboardingDeviceSetup.hpp"
#include "Platform/Evdev/InputNodeDirectory.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace morvane::app {

using namespace onboarding_steps;

namespace {

// The window: its background, and the delegate calls for resizing, activation and closing.
class OnboardingWindow final : public QWidget {
public:
    // Each may be empty; the controller fills them after it has made the window.
    std::function<void()> resized, becameKey, closing;
    OnboardingWindow() : QWidget(nullptr, Qt::Window) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance ap = KitAppearance::of(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(ap));
        // A soft tint at the top, where the header lies.
        QLinearGradient glow(0, 0, 0, height() * 0.45);
        QColor tint = ModernTheme::accentBlue().resolve(ap);
        tint.setAlphaF(ap.dark ? 0.10 : 0.06);
        glow.setColorAt(0, tint);
        // The tint fades to nothing at 45% of the height. Below that the gradient goes on with its
        // last, transparent colour, so filling the whole window adds nothing there.
        tint.setAlphaF(0);
        glow.setColorAt(1, tint);
        p.fillRect(rect(), glow);
    }
    void resizeEvent(QResizeEvent*) override {
        if (resized) resized();
    }
    bool event(QEvent* e) override {
        // Only listened to, not consumed: the event still goes on to QWidget.
        if (e->type() == QEvent::WindowActivate && becameKey) becameKey();
        return QWidget::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // Called while the window is still up, and it cannot refuse the close: the event is
        // accepted whatever the hook does.
        if (closing) closing();
        e->accept();
    }
};

// The header's icon. The image is made for a size of 44 and then drawn into whatever rectangle the
// layout gives the widget, which is why smooth scaling is turned on.
class IconView final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Drawn from the vector file once per scale, not at every repaint of the header.
        if (image_.isNull() || image_.devicePixelRatio() != devicePixelRatioF()) image_ = ModernBrandIcon::appIconImage(44, devicePixelRatioF());
        p.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

} // namespace

// ---- Step pill -------------------------------------------------------------------------------------

OnboardingStepPillButton::Colors OnboardingStepPillButton::colors(StepState state, const Appearance& ap) {
    const bool d = ap.dark;
    // The values are background, border, border width and text colour, in that order. A width of
    // 0, as an upcoming step has, makes paintEvent draw without a pen; a finished step's border
    // goes from 0.5 to 1 when the person asks for more contrast.
    switch (state) {
    case StepState::current:
        return {ModernTheme::accentBlue().withAlpha(d ? 0.22 : 0.13), ModernTheme::accentBlue().withAlpha(d ? 0.55 : 0.42), 1,
                ModernTheme::accentBlueText()};
    case StepState::done:
        return {ModernTheme::accentGreen().withAlpha(d ? 0.14 : 0.09), ModernTheme::accentGreen().withAlpha(d ? 0.34 : 0.24),
                ap.increasedContrast ? 1.0 : 0.5, ModernTheme::accentGreenText()};
    case StepState::upcoming: break;
    }
    return {d ? KitColor::white(0.06) : KitColor::black(0.045), KitColor::of(Qt::transparent), 0, ModernTheme::secondaryLabel()};
}

OnboardingStepPillButton::OnboardingStepPillButton(QWidget* parent) : QAbstractButton(parent) {
    // Tab reaches a pill, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

FontSpec OnboardingStepPillButton::fontSpec() { return SafeAttributedText::systemFontSpec(11.5, FontWeight::semibold); }

void OnboardingStepPillButton::setStepState(StepState state) {
    state_ = state;
    update();
}

bool OnboardingStepPillButton::event(QEvent* e) {
    // Colours are resolved while painting, so a change of appearance needs a repaint and nothing
    // else.
    if (e->type() == KitAppearance::changeEventType()) update();
    return QAbstractButton::event(e);
}

void OnboardingStepPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const Colors c = colors(state_, ap);
    // A pen is centred on its path, so the shape is drawn in by half the border's width. With a
    // border of 1 the inset is 0.5, and the stroke's outer edge meets the widget's edge instead of
    // being cut off.
    const QRectF r = QRectF(rect()).adjusted(c.borderWidth / 2, c.borderWidth / 2, -c.borderWidth / 2, -c.borderWidth / 2);
    p.setBrush(c.background.resolve(ap));
    if (c.borderWidth > 0) p.setPen(QPen(c.border.resolve(ap), c.borderWidth));
    else p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, 8, 8);
    p.setFont(SafeAttributedText::qtFont(fontSpec()));
    p.setPen(c.content.resolve(ap));
    const QRectF textRect = QRectF(rect()).adjusted(textInset, 0, -textInset, 0);
    // A label wider than the space between the insets ends in an ellipsis; the accessible name set
    // by the controller still holds the whole label.
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, p.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        // Drawn last, over the border. The ring is 2 wide and inset by 1, so it too stays within
        // the widget.
        p.setPen(QPen(KitColor::named(KitColor::Name::keyboardFocusIndicator).resolve(ap), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
}

// ---- Status pill -----------------------------------------------------------------------------------

WrappingStatusPillView::WrappingStatusPillView(const QString& text, KitColor tint, QWidget* parent) : QWidget(parent), tint_(tint) {
    label_ = new KitLabel(text, SafeAttributedText::systemFontSpec(11.5, FontWeight::semibold), ModernTheme::label(), Qt::AlignLeft, true, this);
    label_->setToolTip(text);
    setTintColor(tint);
}

void WrappingStatusPillView::setTintColor(KitColor tint) {
    tint_ = tint;
    label_->setColor(ModernTheme::highContrastTextColor(tint_, KitAppearance::of(this).dark));
    update();
}

void WrappingStatusPillView::setText(const QString& text) {
    label_->setText(text);
    label_->setToolTip(text);
    // A new text can leave the pill's size unchanged, and then no resize event comes. Without this
    // call the label would keep the place worked out for the old text.
    relayout();
}

// Places the dot and the label for one line or for wrapped text. A pill of 200 by 24 with text 15
// high and a line height of 18 is a single line: radius 12, dot at y 9, label at y 5 and 168 wide.
// At 200 by 40 with text 30 high it is wrapped: radius 10, dot at y 10 beside the first line,
// label at y 5. The 32 taken off the width is 22 before the label and 10 after it.
WrappingStatusPillView::Layout WrappingStatusPillView::layout(QSizeF bounds, double textHeight, double oneLineHeight) {
    Layout l;
    const double H = bounds.height();
    const double labelWidth = std::max(bounds.width() - 32, 60.0);
    l.cornerRadius = oneLineHeight >= textHeight ? H / 2 : 10;
    double labelY = 5;
    if (textHeight <= oneLineHeight) {
        l.dot = QRectF(10, std::round((H - 6) / 2), 6, 6);
        labelY = std::round((H - textHeight) / 2);
    } else {
        l.dot = QRectF(10, 10, 6, 6);
    }
    l.label = QRectF(22, labelY, labelWidth, std::min(textHeight, H - 6));
    return l;
}

void WrappingStatusPillView::relayout() {
    const auto& m = TextMeasurer::qt();
    const double labelWidth = std::max(width() - 32.0, 60.0);
    const double textHeight = ModernUI::measuredWrappedHeight(m, label_->text(), label_->font(), labelWidth);
    // The 3 added is a tolerance: a single line that measures slightly taller than the font's line
    // height is still laid out as one line, with its dot centred.
    const double oneLine = ModernUI::cjkSafeSingleLineHeight(m, label_->font()) + 3;
    layout_ = layout(size(), textHeight, oneLine);
    label_->setGeometry(layout_.label.toAlignedRect());
    update();
}

void WrappingStatusPillView::resizeEvent(QResizeEvent*) { relayout(); }

void WrappingStatusPillView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance ap = KitAppearance::of(this);
    const double bw = ap.increasedContrast ? 1.0 : 0.5;
    p.setBrush(tint_.withAlpha(ap.dark ? 0.18 : 0.12).resolve(ap));
    p.setPen(QPen(tint_.withAlpha(ap.dark ? 0.34 : 0.24).resolve(ap), bw));
    p.drawRoundedRect(QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), layout_.cornerRadius, layout_.cornerRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(tint_.resolve(ap));
    p.drawEllipse(layout_.dot);
}

// ---- Environment -----------------------------------------------------------------------------------

namespace {

// Calls `changed` on the main loop on each listening status change, activation of the program and
// stored configuration change of the application state; answers what stops it.
std::function<void()> observeStateChanges(const std::function<std::shared_ptr<AppState>()>& weak, std::function<void()> changed) {
    auto state = weak();
    // The caller still gets a function it can call, one that has nothing to stop.
    if (!state) return [] {};
    auto& centre = platform::NotificationCenter::defaultCenter();
    // Observers are matched by the sender's address. The cast goes to the ListeningSupervisor part
    // first, because the address of a base part can differ from that of the whole object, and the
    // later cast to void keeps whichever address it is given.
    const auto object = platform::NotificationObject(static_cast<const void*>(static_cast<const ListeningSupervisor*>(state.get())));
    // Posted rather than called, so that `changed` runs on a later turn of the main loop and not
    // in the middle of the code that sent the notification.
    const auto relay = [changed](const platform::Notification&) { platform::MainLoop::shared().post(changed); };
    std::vector<platform::NotificationCenter::Token> tokens{
        centre.addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), object, relay),
        centre.addObserver(std::string(ListeningSupervisor::appActivationSettledNotification), object, relay)};
    std::optional<platform::NotificationCenter::Token> configToken;
    // Configuration changes come through a notification centre of their own, which may be null. No
    // sender is given there, so a change from any sender counts.
    if (auto* configuration = state->configuration().notifications)
        configToken = configuration->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, relay);
    return [weak, tokens, configToken] {
        // The default centre's observers are removed whether or not the state still exists. The
        // configuration's centre can be reached only through the state, so its token is handled
        // while the state is there.
        for (const auto& token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
        auto state = weak();
        if (configToken && state && state->configuration().notifications) state->configuration().notifications->removeObserver(*configToken);
    };
}

// What the permission recovery state says: a relaunch needed or likely to help, the input
// step's settings opened before, a return from the desktop's settings since.
void addRecoveryHooks(OnboardingWindowController::Environment& env, const std::function<std::shared_ptr<AppState>()>& weak) {
    // The four hooks here ask for the state again at each call and answer false when there is
    // none.
    env.relaunchNeeded = [weak] {
        auto state = weak();
        return state && state->permissionRecoveryState().needsRelaunch();
    };
    env.relaunchSuggested = [weak] {
        auto state = weak();
        return state && state->permissionRecoveryState().shouldOfferRelaunchAction();
    };
    env.openedInputSettingsBefore = [weak] {
        auto state = weak();
        return state && state->permissionRecoveryContext().hasOpenedInputMonitoringSettings;
    };
    env.returnedFromSettings = [weak] {
        auto state = weak();
        return state && state->permissionRecoveryContext().hasReturnedFromSystemSettings;
    };
}

} // namespace

// Builds the hooks that tie the walkthrough to the running program. `weak` is asked for the state
// at each use, so a hook called without one does nothing or gives a fallback answer. In a test
// process the hooks for scroll tools, the wait hint and login failures stay empty, `setLogin`
// refuses and `startsTimers` is false; the controller must therefore test such hooks before it
// calls them.
OnboardingWindowController::Environment OnboardingWindowController::Environment::live(std::function<std::shared_ptr<AppState>()> weak) {
    Environment env;
    env.defaults = &platform::UserDefaults::standard();
    env.now = [] { return platform::clock().wall(); };
    env.inputSide = [weak] {
        OnboardingFlow::InputSide side;
        auto& permissions = PermissionManager::shared();
        side.engineTapRunning = EventTapManager::shared().isRunning();
        side.postEventGranted = permissions.isPostEventGranted();
        side.accessibilityGranted = permissions.isAccessibilityGranted();
        side.inputMonitoringGranted = permissions.isInputMonitoringGranted();
        // The permission answers above come from shared managers and are filled in even without a
        // state. `hasAppState` tells the flow whether the fields set here were read or still hold
        // their defaults.
        if (auto state = weak()) {
            side.hasAppState = true;
            side.presentedNeedsRelaunch = state->presentedListeningStatus() == ListeningUIStatus::needsRelaunch;
            side.recoveryNeedsRelaunch = state->permissionRecoveryState().needsRelaunch();
            side.appStateTapRunning = state->isGestureTapRunning;
        }
        return side;
    };
    addRecoveryHooks(env, weak);
    env.observeStatusChanges = [weak](std::function<void()> changed) { return observeStateChanges(weak, std::move(changed)); };
    env.checkPermissions = [weak] {
        if (auto state = weak()) state->checkPermissions();
    };
    env.windowBecameKey = [weak] {
        if (auto state = weak()) {
            state->markReturnedFromSystemSettingsIfPending();
            state->checkPermissions();
        }
    };
    env.openAccessibilitySettings = [weak] {
        PermissionManager::shared().recheckAccessibilityAndOpenSettings();
        if (auto state = weak()) state->markOpenedAccessibilitySettings();
    };
    env.markOpenedAccessibilitySettings = [weak] {
        if (auto state = weak()) state->markOpenedAccessibilitySettings();
    };
    env.openInputMonitoringSettings = [weak] {
        PermissionManager::shared().recheckInputMonitoringAndOpenSettings();
        if (auto state = weak()) state->markOpenedInputMonitoringSettings();
    };
    env.openSettings = [weak] {
        if (auto state = weak()) state->openSettings();
    };
    env.openGestureSettings = [weak] {
        if (auto state = weak()) state->openGestureSettings();
    };
    // The desktop's notification server tells of the finished walkthrough (its "do not disturb" applies).
    env.postCompletionNotice = [] {
        PersonNotices::postWalkthroughCompleted(platform::DesktopNotifications::shared(), QSystemTrayIcon::isSystemTrayAvailable());
    };
    env.relaunch = [weak](int step) {
        const auto state = weak();
        if (!state) return false;
        // The state answers with an empty optional when the restart is accepted. The hook turns
        // that into true, and relaunchFromStep puts its button back when it gets false.
        return !state->relaunchForPermissions(RelaunchDestination::onboarding(step), "onboarding_permission").has_value();
    };
    env.storeLanguage = [weak](AppLanguage language) { storeOnboardingLanguage(weak(), language); };
    env.touchpadNodesUnreadable = [] {
        const auto touchpads = platform::InputNodeDirectory::system()->touchpads();
        // True only when there is at least one touchpad and none can be read. With two touchpads
        // of which one is readable the answer is false, and with no touchpad there is nothing to
        // tell the person about. `access` checks with the real user's rights.
        if (touchpads.empty()) return false;
        for (const auto& node : touchpads)
            if (::access(node.devnode.c_str(), R_OK) == 0) return false;
        return true;
    };
    env.readConfiguration = [weak]() -> std::optional<AppConfig> {
        if (auto state = weak()) return state->readCurrentConfiguration();
        return std::nullopt;
    };
    env.writeSetting = [weak](const std::function<void(AppConfig&)>& change) {
        storeOnboardingSetting(weak(), change);
    };
    if (!RuntimeStorage::isTestProcess()) {
        env.scrollConflicts = [] { return OnboardingDeviceSetup::runningScrollTools(OnboardingDeviceSetup::liveProcessNames()); };
    }
    env.readinessSnapshot = [weak] {
        auto state = weak();
        if (!state) return OnboardingReadinessSnapshot{};
        return state->onboardingReadinessSnapshot(state->readCurrentConfiguration());
    };
    // Shared by the hooks that read and write the login item, so it lives as long as a copy of
    // either hook does.
    const auto effects = std::make_shared<GeneralSettingsEffects>(GeneralSettingsEffects::live(nullptr));
    env.loginState = [effects] { return effects->loginState(); };
    if (RuntimeStorage::isTestProcess()) {
        // A test process never touches the person's autostart folder.
        env.setLogin = [](bool) -> std::expected<void, std::string> { return std::unexpected(std::string("unsupported in a test process")); };
    } else {
        env.setLogin = [effects](bool enable) { return effects->setLogin(enable); };
        env.showLoginFailure = [weak](const std::string& detail) {
            auto state = weak();
            if (!state || !state->windows().alerts) return;
            AlertPresenter::Alert alert;
            alert.style = AlertPresenter::Style::informational;
            alert.message = L10n::tr("onboarding.step6.login_failed");
            alert.informativeText = detail;
            alert.buttons = {L10n::tr("action.ok")};
            state->windows().alerts->present(alert, false, [](int) {});
        };
    }
    env.resumeListening = [weak] {
        // `toggleEnabled` switches either way, so it is called only when listening is off;
        // otherwise resuming would turn it off.
        if (auto state = weak(); state && !state->isEnabled) state->toggleEnabled();
    };
    env.retryListening = [weak] {
        if (auto state = weak()) {
            state->checkPermissions();
            state->applyListeningState();
            state->refreshListeningStatus(std::nullopt, true, true, false, std::nullopt);
        }
    };
    env.isRelaunching = [] { return AppRelauncher::shared().isRelaunching(); };
    env.startPermissionPolling = [weak] {
        if (auto state = weak()) state->startPermissionPolling();
    };
    if (!RuntimeStorage::isTestProcess()) {
        env.presentWaitHint = [weak](const std::string& message, const std::string& informative, const std::vector<std::string>& buttons,
                                     std::function<void(int)> answered) {
            auto state = weak();
            if (!state || !state->windows().alerts) return;
            AlertPresenter::Alert alert;
            alert.style = AlertPresenter::Style::informational;
            alert.message = message;
            alert.informativeText = informative;
            alert.buttons = buttons;
            state->windows().alerts->present(alert, true, [answered = std::move(answered)](int response) {
                // Button codes start at `firstButton`. Taking it away gives callers the position
                // in their own list: 0 for the first button, 1 for the second.
                if (answered) answered(response - AlertPresenter::firstButton);
            });
        };
    }
    env.hasTray = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    env.edgeSnappingWorks = [weak] {
        auto state = weak();
        // Without a state the default general settings decide.
        const GeneralSettings general = state ? state->readCurrentConfiguration().general : GeneralSettings{};
        return general.enableWindowSnapping && !EdgeDesktopFlipConflict::live(general);
    };
    // Where this is false, a step left by a grant moves on at once instead of after a delay, and
    // no reveal timer is armed.
    env.startsTimers = !RuntimeStorage::isTestProcess();
    return env;
}

// ---- Controller ------------------------------------------------------------------------------------

OnboardingWindowController::OnboardingWindowController(std::shared_ptr<PresentationLog> log, Environment environment)
    : OnboardingPresenter(std::move(log)), env_(std::move(environment)) {
    // These two are filled in here because the rest of the class uses them without a check. The
    // other hooks may stay empty and are tested where they are called.
    if (!env_.defaults) env_.defaults = &platform::UserDefaults::standard();
    if (!env_.now) env_.now = [] { return platform::clock().wall(); };
    auto* window = new OnboardingWindow();
    window_.reset(window);
    window->setObjectName(QStringLiteral("onboarding.window"));
    window->setWindowTitle(t("onboarding.title"));
    QRect area;
    if (env_.availableArea) area = env_.availableArea();
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    // With no usable area from the hook or the primary screen, one of 836 by 640 is assumed, which
    // is the wanted window plus 16 across and 40 down.
    if (area.isEmpty()) area = QRect(0, 0, 820 + 16, 600 + 40);
    // No larger than the screen's area with the window manager's frame, its title bar on the
    // screen; where that is smaller than the pages, they scroll. Not resizable by the person.
    const WindowFit fit = fitWindowToArea(QSize(820, 600), QSize(760, 560), area);
    window->setMinimumSize(fit.minimum);
    window->resize(fit.geometry.size());
    window->setFixedSize(fit.geometry.size());
    window->move(fit.geometry.topLeft());
    // The handlers work on views that buildContent makes. Qt holds back the resize event of a
    // hidden window until it is shown, so they are not reached before those views exist.
    window->resized = [this] { windowDidResize(); };
    window->becameKey = [this] { windowDidBecomeKey(); };
    window->closing = [this] { windowWillClose(); };
    buildContent();
    installLanguageObserver();
}

// A window that was never closed still has its observers and timers here. After a close these
// calls find nothing left to remove and do no harm.
OnboardingWindowController::~OnboardingWindowController() {
    stopTimers();
    removeLanguageObserver();
    removeStatusObserver();
}

void OnboardingWindowController::buildContent() {
    // Makes the views that outlast a page, then fills them. The first banner refresh below already
    // runs layoutBottomBar, which places the bar, the divider, the pill container and the scroll
    // view, so each of those has to exist by then. A new permanent view that a layout method
    // touches must be made before that call.
    QWidget* root = window_.get();
    backdrop_ = new GlassAmbientBackdropView(root);
    backdrop_->setGeometry(root->rect());
    icon_ = new IconView(root);
    icon_->setObjectName(QStringLiteral("onboarding.header_icon"));
    title_ = new KitLabel(t("app.name"), SafeAttributedText::systemFontSpec(15, FontWeight::bold), ModernTheme::label(), Qt::AlignLeft | Qt::AlignVCenter, false, root);
    badge_ = new ModernCategoryBadge(t("about.guide.title"), ModernTheme::accentBlue(), QRectF(0, 0, 10, 22), root);
    counter_ = new KitLabel(QString(), SafeAttributedText::systemFontSpec(12, FontWeight::semibold), ModernTheme::secondaryLabel(),
                            Qt::AlignLeft | Qt::AlignVCenter, false, root);
    counter_->setObjectName(QStringLiteral("onboarding.step_counter"));
    popup_ = new GlassPopupButton(root);
    popup_->setObjectName(QStringLiteral("onboarding.language_switcher"));
    popup_->setFont(SafeAttributedText::systemFont(12, FontWeight::medium));
    // `activated` is sent when the person picks an entry, not when code sets the index, so filling
    // the menu does not count as a choice.
    connect(popup_, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { languageChosen(i); });
    pillContainer_ = new QWidget(root);
    pillContainer_->setObjectName(QStringLiteral("onboarding.step_pills"));
    contentScroll_ = new ModernOverlayScrollView(root);
    contentScroll_->setObjectName(QStringLiteral("onboarding.content_scroll"));
    content_ = new QWidget();
    content_->setObjectName(QStringLiteral("onboarding.content"));
    contentScroll_->setWidget(content_);
    // The scroll view turns its page's fill on: the window's backdrop shows through instead.
    content_->setAutoFillBackground(false);
    // The practice stage's place on the screen moves with the page.
    connect(contentScroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (env_.refreshPracticeRects) env_.refreshPracticeRects();
    });
    divider_ = new ModernHairlineDivider(root);
    const auto button = [&](const char* key, ModernGlassButtonKind kind, const char* id, void (OnboardingWindowController::*slot)()) {
        auto* b = new ModernGlassButton(t(key), kind, root);
        b->setObjectName(QString::fromLatin1(id));
        connect(b, &QAbstractButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    back_ = button("onboarding.back", ModernGlassButtonKind::secondary, "onboarding.v2.back", &OnboardingWindowController::backClicked);
    skip_ = button("onboarding.skip", ModernGlassButtonKind::secondary, "onboarding.v2.skip", &OnboardingWindowController::skipClicked);
    directSetup_ = button("onboarding.quick_setup", ModernGlassButtonKind::secondary, "onboarding.v2.direct_setup",
                          &OnboardingWindowController::openGestureSetup);
    primary_ = button("onboarding.v2.s1.btn_start", ModernGlassButtonKind::primary, "onboarding.v2.primary",
                      &OnboardingWindowController::primaryClicked);
    // Return presses the focused button, or the primary one when no button has the focus.
    installDefaultButton(root, primary_);
    banner_ = button("onboarding.perm.banner", ModernGlassButtonKind::secondary, "onboarding.global_permission_banner",
                     &OnboardingWindowController::bannerFixPermissionClicked);
    banner_->setControlSize(KitControlSize::small);
    banner_->setToolTip(t("onboarding.perm.banner"));
    banner_->hide();
    // The banner is read again whenever the window becomes active (the person back from the
    // desktop's settings) and at every step, not on a timer: a walkthrough left waiting wakes nobody.
    refreshGlobalPermissionBanner();
    refreshChromeTexts();
    buildPills();
    showStep(0);
    layoutBottomBar();
}

void OnboardingWindowController::show(bool force) {
    OnboardingPresenter::show(force);
    showWindow();
    // Brings a minimised window back to its normal state, which `show` alone would not do. Raising
    // and activating then put it in front with the keyboard.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

// Closing the window removed both observers, so they are installed again; each install call
// returns at once when its observer is still there. The step to resume at is settled before the
// pills and the page are built, because both are drawn for the current index.
void OnboardingWindowController::showWindow() {
    installLanguageObserver();
    installStatusObserver();
    const auto side = env_.inputSide ? env_.inputSide() : OnboardingFlow::InputSide{};
    currentStepIndex_ = OnboardingFlow::applyResume(*env_.defaults, currentStepIndex_, side.accessibilityGranted, isInputSideReady());
    window_->show();
    refreshChromeTexts();
    buildPills();
    swapPage();
}

// Asks the wider question, whether a restart is worth offering. Without that hook it falls back to
// whether one is needed, and with neither hook the answer is false.
bool OnboardingWindowController::relaunchSuggested() const {
    if (env_.relaunchSuggested) return env_.relaunchSuggested();
    return env_.relaunchNeeded && env_.relaunchNeeded();
}

bool OnboardingWindowController::isInputSideReady() const {
    return OnboardingFlow::isInputSideReady(env_.inputSide ? env_.inputSide() : OnboardingFlow::InputSide{});
}

// Makes `index`, clamped to the valid steps, the current one. The index and the entry time must be
// set before swapPage, because a permission page reads both while it is built: with the time of an
// earlier step, its restart button could show at once instead of after 8 seconds.
void OnboardingWindowController::showStep(int index) {
    currentStepIndex_ = OnboardingFlow::clampedStep(index);
    FenroLog::info("Onboarding", "walkthrough step " + std::to_string(currentStepIndex_ + 1));
    // Cleared on each entry, so that a grant arriving on this step can move it on again.
    autoAdvanceScheduled_ = false;
    stepEntryTimestamp_ = env_.now();
    const QString counter = QString::fromStdString(L10n::tr("onboarding.progress", currentStepIndex_ + 1, OnboardingFlow::stepCount));
    counter_->setText(counter);
    counter_->setToolTip(counter);
    layoutHeader();
    applyPillStates();
    swapPage();
    refreshGlobalPermissionBanner();
}

void OnboardingWindowController::swapPage() {
    // The relayout function goes first and the view pointers next, before the old views are taken
    // out, so that a layout run during the swap does not reach into the page being left.
    // Animations are stopped while their views can still be reached. A view pointer added for a
    // page needs its reset here too.
    activeStepRelayout_ = nullptr;
    livePill_ = nullptr;
    liveToggleGuide_ = nullptr;
    livePermCard_ = nullptr;
    liveOpenSettings_ = nullptr;
    liveRelaunch_ = nullptr;
    liveRelaunchIsPrimary_ = false;
    rescueCard_ = nullptr;
    if (welcomeStage_) welcomeStage_->stopAnimation();
    welcomeStage_ = nullptr;
    if (guidedMissionView_) guidedMissionView_->stageCanvas()->stopAnimations();
    deviceTestView_ = nullptr;
    guidedMissionView_ = nullptr;
    menuBarBanner_ = nullptr;
    loginRow_ = nullptr;
    hudRow_ = nullptr;
    readinessLabels_.clear();
    readinessListed_.clear();
    readinessActionButton_ = nullptr;
    readinessTitle_ = nullptr;
    stepHasNotice_ = false;
    for (QObject* child : content_->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) w->hide(), w->setParent(nullptr), w->deleteLater();
    }
    // The reveal timer belongs to the step being left. armPermissionReveal makes a new one when
    // the next page needs it.
    if (livePermissionTimer_) livePermissionTimer_->deleteLater();
    livePermissionTimer_ = nullptr;
    // A new page starts at its top.
    relayoutPage();
    contentScroll_->verticalScrollBar()->setValue(0);
    // With no relayout function set, the call above has given the content the scroll view's own
    // height, and this is the size the builders receive.
    const int step = currentStepIndex_;
    if (step == 0) buildWelcomeStep(QRectF(QPointF(0, 0), QSizeF(content_->size())));
    if (step == 1 || step == 2) buildPermissionStep(step, QRectF(QPointF(0, 0), QSizeF(content_->size())));
    if (step == 3) buildDeviceSetupStep(QRectF(QPointF(0, 0), QSizeF(content_->size())));
    if (step == 4) buildMissionStep(QRectF(QPointF(0, 0), QSizeF(content_->size())));
    if (step == 5) buildFinishStep(QRectF(QPointF(0, 0), QSizeF(content_->size())));
    const auto bar = OnboardingFlow::bottomBar(currentStepIndex_);
    back_->setVisible(bar.back);
    skip_->setVisible(bar.skip);
    directSetup_->setVisible(bar.directSetup);
    back_->setText(t("onboarding.back"));
    skip_->setText(t("onboarding.skip"));
    directSetup_->setText(t("onboarding.quick_setup"));
    primary_->setText(bar.primaryArrow ? t(bar.primaryTitleKey) + QStringLiteral(" \u279C") : t(bar.primaryTitleKey));
    // Comes after the visibility and the titles are set, since button widths are fitted to their
    // titles. The Tab order follows, because it sorts the bar's buttons by where they now stand.
    layoutBottomBar();
    orderTabStops();
    if (env_.refreshPracticeRects) env_.refreshPracticeRects();
}

// Builds one Tab chain through the window: language menu, step pills, page, then bottom bar. It
// has to run again after views are replaced or moved, as Qt otherwise goes by the order in which
// widgets were made.
void OnboardingWindowController::orderTabStops() {
    if (!content_ || !popup_ || !primary_) return;
    tabInScreenOrder(content_);
    std::vector<QWidget*> chain{popup_};
    chain.insert(chain.end(), navButtons_.begin(), navButtons_.end());
    // The scroll view standing around the page comes before the page (it takes the keyboard to
    // scroll it).
    if (contentScroll_->focusPolicy() & Qt::TabFocus) chain.push_back(contentScroll_);
    // Qt's focus chain is a ring, so the walk starts after the content and ends when it comes
    // round to it. Only views inside the page that accept Tab are taken, and the search leaves out
    // those already in the chain.
    for (QWidget* w = content_->nextInFocusChain(); w && w != content_; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && content_->isAncestorOf(w) && std::ranges::find(chain, w) == chain.end()) chain.push_back(w);
    }
    std::vector<QWidget*> bar{back_, skip_, directSetup_, banner_, primary_};
    std::erase(bar, nullptr);
    // Ordered by top edge, then by left edge: a button at x 28 comes before one at x 700 in the
    // same row. Hidden buttons may stay in the list, since Qt passes over them when Tab is
    // pressed.
    std::ranges::stable_sort(bar, [](const QWidget* a, const QWidget* b) { return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x()); });
    chain.insert(chain.end(), bar.begin(), bar.end());
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void OnboardingWindowController::layoutBottomBar() {
    const double W = window_->width(), H = window_->height();
    const auto bar = OnboardingFlow::bottomBar(currentStepIndex_);
    // A banner already on view counts as wanted, and so does one the flow asks for at this step.
    const bool bannerWanted = !banner_->isHidden() || OnboardingFlow::bannerShown(currentStepIndex_, isInputSideReady(), env_.relaunchNeeded && env_.relaunchNeeded());
    // The flow decides the places but cannot measure titles, so it asks back for each button's
    // width, giving the least width and the padding it wants.
    const auto frames = OnboardingFlow::layoutBottomBar(W, bar, bannerWanted, [this](OnboardingFlow::BarButton b, double minWidth, double padding) {
        switch (b) {
        case OnboardingFlow::BarButton::back: return fitWidthToTitle(back_, minWidth, padding);
        case OnboardingFlow::BarButton::skip: return fitWidthToTitle(skip_, minWidth, padding);
        case OnboardingFlow::BarButton::directSetup: return fitWidthToTitle(directSetup_, minWidth, padding);
        case OnboardingFlow::BarButton::primary: return fitWidthToTitle(primary_, minWidth, padding);
        case OnboardingFlow::BarButton::banner: return fitWidthToTitle(banner_, minWidth, padding);
        }
        return minWidth;
    });
    if (frames.back) place(back_, *frames.back, H);
    if (frames.skip) place(skip_, *frames.skip, H);
    if (frames.directSetup) place(directSetup_, *frames.directSetup, H);
    place(primary_, frames.primary, H);
    // No frame means that the flow gave the banner no place; it is then hidden rather than left
    // where it last stood.
    if (frames.banner) place(banner_, *frames.banner, H);
    else banner_->hide();
    const QRect pillArea = qtRect(platform::Rect{{28, H - 94}, {W - 56, 34}}, H).toAlignedRect();
    // Pills and page are laid out again only when their rectangle changes, as this method also
    // runs on each banner refresh. In a window of 820 by 600 the pill row is 764 wide and lies 60
    // to 94 below the top; the page area starts at 104 and ends at 530.
    if (pillContainer_->geometry() != pillArea) {
        pillContainer_->setGeometry(pillArea);
        layoutPills();
    }
    // The scroll view reaches 8 into the right margin, so that its bar lies beside the page.
    const QRect pageArea = qtRect(platform::Rect{{28, 70}, {W - 56 + 8, H - 174}}, H).toAlignedRect();
    if (contentScroll_->geometry() != pageArea) {
        contentScroll_->setGeometry(pageArea);
        relayoutPage();
    }
    place(divider_, platform::Rect{{28, 62}, {W - 56, 1}}, H);
    backdrop_->setGeometry(window_->rect());
}

void OnboardingWindowController::refreshGlobalPermissionBanner() {
    const bool relaunch = env_.relaunchNeeded && env_.relaunchNeeded();
    const bool shown = OnboardingFlow::bannerShown(currentStepIndex_, isInputSideReady(), relaunch);
    // Visibility and title are set before the bar is laid out, because the layout reads whether
    // the banner is hidden and fits its width to the title.
    banner_->setVisible(shown);
    if (shown) {
        const QString title = relaunch ? t("permission.relaunch.btn") : t("onboarding.perm.banner");
        banner_->setText(title);
        banner_->setToolTip(title);
    }
    layoutBottomBar();
}

void OnboardingWindowController::bannerFixPermissionClicked() {
    // The banner's action follows the same question as its title: restart when one is needed, else
    // open the settings of the missing grant.
    if (env_.relaunchNeeded && env_.relaunchNeeded()) relaunchFromStep(currentStepIndex_);
    else openMissingPermissionSettings();
}

void OnboardingWindowController::layoutHeader() {
    const double W = window_->width(), H = window_->height();
    // Measures the texts here, lets OnboardingFlow work out the frames from plain numbers, then
    // places the views. Any change to a header text needs this run again.
    const auto& m = TextMeasurer::qt();
    std::vector<double> widths;
    const FontSpec popupFont = SafeAttributedText::systemFontSpec(12, FontWeight::medium);
    // Every entry is measured, not just the chosen one, so the menu's width can suit the whole
    // list.
    for (int i = 0; i < popup_->count(); ++i) widths.push_back(m.lineSize(popup_->itemText(i), popupFont).width());
    OnboardingFlow::HeaderInput in;
    in.width = W;
    in.height = H;
    in.popupWidth = OnboardingFlow::languagePopupWidth(widths);
    in.titleNaturalWidth = title_->naturalWidth(4);
    in.titleHeight = ModernUI::cjkSafeSingleLineHeight(m, title_->font());
    in.badgeWidth = badge_->width();
    in.counterNaturalWidth = counter_->naturalWidth(6);
    in.counterHeight = ModernUI::cjkSafeSingleLineHeight(m, counter_->font());
    const auto f = OnboardingFlow::layoutHeader(in);
    place(popup_, f.popup, H);
    place(icon_, f.icon, H);
    place(title_, f.title, H);
    // The badge is the one optional part of the header: without a frame for it, it is hidden.
    badge_->setVisible(f.badge.has_value());
    if (f.badge) place(badge_, *f.badge, H);
    place(counter_, f.counter, H);
    headerBadgeMaxX_ = f.headerBadgeMaxX;
}

void OnboardingWindowController::fillLanguagePopup() {
    // Clearing and refilling changes the current index several times; the blocker keeps those
    // changes from going out as signals.
    const QSignalBlocker block(popup_);
    popup_->clear();
    const AppLanguage current = LocalizationManager::shared().currentLanguage();
    for (AppLanguage language : app_language::allCases) {
        // The entry shows the language's display name and carries its code as data. languageChosen
        // reads the code back, so it does not depend on what the entry shows.
        popup_->addItem(QStringLiteral("\U0001F310 ") + QString::fromStdString(app_language::displayName(language)),
                        QString::fromLatin1(app_language::toString(language).data(), int(app_language::toString(language).size())));
        // The entry was just added at the end, so its index is the count less one.
        if (language == current) popup_->setCurrentIndex(popup_->count() - 1);
    }
    popup_->setToolTip(t("onboarding.v2.lang.accessibility"));
}

// Renews the texts of the title bar, the header and the language menu, and lays the header out
// last because it measures them. Pills and page are not touched: after a language change the
// callers follow with buildPills and swapPage.
void OnboardingWindowController::refreshChromeTexts() {
    window_->setWindowTitle(t("onboarding.title"));
    title_->setText(t("app.name"));
    title_->setToolTip(t("app.name"));
    badge_->update(t("about.guide.title"), ModernTheme::accentBlue());
    const QString counter = QString::fromStdString(L10n::tr("onboarding.progress", currentStepIndex_ + 1, OnboardingFlow::stepCount));
    counter_->setText(counter);
    counter_->setToolTip(counter);
    fillLanguagePopup();
    layoutHeader();
}

void OnboardingWindowController::languageChosen(int popupIndex) {
    if (popupIndex < 0) return;
    const auto language = app_language::fromString(popup_->itemData(popupIndex).toString().toStdString());
    // Data that names no known language changes nothing.
    if (!language) return;
    if (env_.storeLanguage) env_.storeLanguage(*language);
    applyingLanguage_ = true;
    LocalizationManager::shared().setLanguage(*language);
    applyingLanguage_ = false;
    // Views take their texts when they are made or filled, so once the language is set the header,
    // the pills and the page are all done again. The current step stays the same.
    refreshChromeTexts();
    buildPills();
    swapPage();
}

void OnboardingWindowController::buildPills() {
    // Taken out of the container now and deleted once control is back in the event loop, so that
    // an old pill does not stand beside its replacement.
    for (auto* pill : navButtons_) pill->deleteLater(), pill->setParent(nullptr);
    navButtons_.clear();
    for (int i = 0; i < OnboardingFlow::stepCount; ++i) {
        auto* pill = new OnboardingStepPillButton(pillContainer_);
        const QString label = t(OnboardingFlow::pillLabelKey(i));
        // For index 2 the pill reads "3." and the step's name. layoutPills may later cut the text
        // to the number, while the tooltip set below keeps the position, the count and the name.
        pill->setText(QStringLiteral("%1. %2").arg(i + 1).arg(label));
        pill->setAccessibleName(pill->text());
        pill->setToolTip(QStringLiteral("%1/%2 \u00B7 %3").arg(i + 1).arg(OnboardingFlow::stepCount).arg(label));
        pill->setObjectName(QStringLiteral("onboarding.step_pill.%1").arg(i));
        connect(pill, &QAbstractButton::clicked, this, [this, i] { navButtonClicked(i); });
        // Needed when the container is already on screen, where Qt leaves new children hidden.
        pill->show();
        navButtons_.push_back(pill);
    }
    // Made after the pages below them: the keyboard comes to them right after the language menu.
    QWidget* previous = popup_;
    for (QWidget* pill : navButtons_) {
        if (previous) QWidget::setTabOrder(previous, pill);
        previous = pill;
    }
    layoutPills();
    applyPillStates();
}

void OnboardingWindowController::layoutPills() {
    // The first bar layout runs before buildPills has made the row, and the frames below are only
    // meaningful for a full set.
    if (navButtons_.size() != std::size_t(OnboardingFlow::stepCount)) return;
    const auto& m = TextMeasurer::qt();
    const FontSpec font = OnboardingStepPillButton::fontSpec();
    const auto label = [](int i) { return QStringLiteral("%1. %2").arg(i + 1).arg(t(OnboardingFlow::pillLabelKey(i))); };
    // Widths are measured from the full labels and not from what the pills show now. A pill cut to
    // its number would otherwise measure narrow, and the row could not tell when the full names
    // fit again.
    std::array<double, OnboardingFlow::stepCount> widths{};
    for (int i = 0; i < OnboardingFlow::stepCount; ++i)
        widths[std::size_t(i)] = std::ceil(ModernUI::naturalSingleLineWidth(m, label(i), font)) + 2 * OnboardingStepPillButton::textInset;
    // One digit serves as the sample width for every pill that shows its number alone.
    const double numberWidth = std::ceil(ModernUI::naturalSingleLineWidth(m, QStringLiteral("6"), font)) + 2 * OnboardingStepPillButton::textInset;
    const auto row = OnboardingFlow::pillRow(pillContainer_->width(), widths, numberWidth, currentStepIndex_);
    for (std::size_t i = 0; i < navButtons_.size(); ++i) {
        // In a row too narrow for all names, only the current step keeps its own: with index 2
        // current the pills read "1", "2", "3." with its name, then "4" and so on.
        const bool numbered = row.othersNumbered && int(i) != currentStepIndex_;
        navButtons_[i]->setText(numbered ? QString::number(i + 1) : label(int(i)));
        // A pill showing its number alone still reads its step's name to assistive technology.
        navButtons_[i]->setAccessibleName(label(int(i)));
        place(navButtons_[i], row.frames[i], pillContainer_->height());
    }
}

void OnboardingWindowController::relayoutPage() {
    if (!contentScroll_ || !content_) return;
    // The page leaves the scroll view's last 8 points to its bar.
    const int w = std::max(contentScroll_->width() - 8, 1), h = std::max(contentScroll_->height(), 1);
    // The page is at least as high as the scroll view and grows when the step asks for more. At a
    // view height of 426, a step asking for 300 stays at 426, while one asking for 500.2 gets 501
    // and scrolls.
    int height = h;
    if (activeStepRelayout_) {
        height = std::max(h, int(std::ceil(activeStepRelayout_(QRectF(0, 0, w, h)))));
        // Frames are measured from the bottom, so a taller page moves everything: the views placed
        // for the first height are placed again for the final one.
        if (height != h) activeStepRelayout_(QRectF(0, 0, w, height));
    }
    // Resized once, to its final height: a page relaid out while scrolled keeps its place.
    if (content_->size() != QSize(w, height)) content_->resize(w, height);
    orderTabStops();
}

void OnboardingWindowController::applyPillStates() {
    // Which pill keeps its label when the row is narrow follows the current step.
    layoutPills();
    for (std::size_t i = 0; i < navButtons_.size(); ++i) navButtons_[i]->setStepState(OnboardingFlow::pillState(int(i), currentStepIndex_));
}

void OnboardingWindowController::backClicked() {
    if (currentStepIndex_ > 0) showStep(currentStepIndex_ - 1);
}

// Goes on to the next step, or finishes on the last one, except on the two permission steps. There
// it goes on only if the grants are found; otherwise it saves the step to resume at, opens the
// desktop's settings where that can help, and shows the waiting hint. The grants are read once at
// the start, so a single click is judged on one reading of them.
void OnboardingWindowController::primaryClicked() {
    const auto side = env_.inputSide ? env_.inputSide() : OnboardingFlow::InputSide{};
    auto& defaults = *env_.defaults;
    const auto key = OnboardingFlow::resumeStepDefaultsKey;
    if (currentStepIndex_ == 1 && !side.accessibilityGranted) {
        (void)defaults.setInteger(key, 1);
        // Where a restart is the likely fix, the settings already hold the switch: they are not
        // opened again, the visit is noted and the hint offers the restart first.
        if (!relaunchSuggested()) {
            if (env_.openAccessibilitySettings) env_.openAccessibilitySettings();
        } else if (env_.markOpenedAccessibilitySettings) {
            env_.markOpenedAccessibilitySettings();
        }
        showWaitForAuthorizationHint();
        return;
    }
    if (currentStepIndex_ == 1) {
        if (env_.checkPermissions) env_.checkPermissions();
        // The next pill in line, ready or not: a step that Next passed over would be seen only
        // through Back (here both grants show at once, so the input step is always green).
        showStep(2);
        return;
    }
    if (currentStepIndex_ == 2) {
        // Accessibility is asked for again here, because a pill click can bring the person to this
        // step without it.
        if (side.accessibilityGranted && isInputSideReady()) {
            showStep(3);
            return;
        }
        (void)defaults.setInteger(key, 2);
        if (env_.relaunchNeeded && env_.relaunchNeeded() && side.accessibilityGranted) {
            // Nothing to open: the grant is there and waits for a restart.
            if (env_.startPermissionPolling) env_.startPermissionPolling();
            showWaitForAuthorizationHint();
            return;
        }
        if (side.accessibilityGranted && env_.openedInputSettingsBefore && env_.openedInputSettingsBefore() && env_.returnedFromSettings &&
            env_.returnedFromSettings()) {
            // Back from settings opened before: the grant is waited for, not asked for again.
            if (env_.startPermissionPolling) env_.startPermissionPolling();
            showWaitForAuthorizationHint();
            return;
        }
        // Without accessibility its settings come first, though the step saved for resuming stays
        // 2.
        if (side.accessibilityGranted) {
            if (env_.openInputMonitoringSettings) env_.openInputMonitoringSettings();
        } else if (env_.openAccessibilitySettings) {
            env_.openAccessibilitySettings();
        }
        showWaitForAuthorizationHint();
        return;
    }
    if (currentStepIndex_ < OnboardingFlow::lastStep) showStep(currentStepIndex_ + 1);
    else finishWalkthrough(true);
}

void OnboardingWindowController::showWaitForAuthorizationHint() {
    if (!env_.presentWaitHint || !window_->isVisible()) return;
    // Kept by value: the person may answer after the walkthrough has moved on, and the answer
    // belongs to the step the hint was shown for.
    const int step = currentStepIndex_;
    // Where a restart is the likely fix (the input step, or a grant that waits for one), the hint
    // offers it first.
    const bool relaunchVariant = step == 2 || relaunchSuggested();
    // The hint can outlive the controller, so the answer checks this guard before it does
    // anything.
    QPointer<OnboardingWindowController> self(this);
    if (relaunchVariant) {
        env_.presentWaitHint(L10n::tr("onboarding.step1.wait_hint_title"), L10n::tr("onboarding.v2.wait_hint.relaunch_message"),
                             {L10n::tr("permission.relaunch.btn"), L10n::tr("onboarding.v2.wait_hint.btn_open_settings"),
                              L10n::tr("onboarding.v2.wait_hint.btn_later")},
                             [self, step](int answer) {
                                 if (!self) return;
                                 // Answers are positions in the button list above: 0 restarts, 1
                                 // opens the settings of the hint's step, and 2 does nothing.
                                 if (answer == 0) self->relaunchFromStep(step);
                                 else if (answer == 1 && step == 1) self->openAccessibilityStepSettings();
                                 else if (answer == 1) self->openInputMonitoringStepSettings();
                             });
        return;
    }
    // In this form the first button only confirms; the second, answer 1, restarts.
    env_.presentWaitHint(L10n::tr("onboarding.step1.wait_hint_title"), L10n::tr("onboarding.step1.wait_auth_hint"),
                         {L10n::tr("common.confirm"), L10n::tr("permission.relaunch.btn_already_granted")}, [self, step](int answer) {
                             if (self && answer == 1) self->relaunchFromStep(step);
                         });
}

// The step is saved before the settings open, so that if the program is restarted while the person
// is there, applyResume has it to go by.
void OnboardingWindowController::openAccessibilityStepSettings() {
    (void)env_.defaults->setInteger(OnboardingFlow::resumeStepDefaultsKey, 1);
    if (env_.openAccessibilitySettings) env_.openAccessibilitySettings();
}

// Works as its accessibility counterpart does, with 2 as the step to resume at.
void OnboardingWindowController::openInputMonitoringStepSettings() {
    (void)env_.defaults->setInteger(OnboardingFlow::resumeStepDefaultsKey, 2);
    if (env_.openInputMonitoringSettings) env_.openInputMonitoringSettings();
}

void OnboardingWindowController::openMissingPermissionSettings() {
    const auto side = env_.inputSide ? env_.inputSide() : OnboardingFlow::InputSide{};
    // The input settings open only when input monitoring is the one grant missing. If
    // accessibility is missing, alone or together with it, the accessibility settings come first.
    if (side.accessibilityGranted && !side.inputMonitoringGranted) {
        openInputMonitoringStepSettings();
        return;
    }
    if (env_.openAccessibilitySettings) env_.openAccessibilitySettings();
}

// Asks for a restart that comes back to `step`. The button is disabled and renamed before the
// request, so a second click cannot send another while the first is being handled. The banner can
// call this on a page that has no such button, hence the check.
void OnboardingWindowController::relaunchFromStep(int step) {
    if (!env_.relaunch) return;
    if (liveRelaunch_) {
        liveRelaunch_->setEnabled(false);
        liveRelaunch_->setText(t("permission.relaunch.btn_restarting"));
        relayoutPage();
    }
    // Only a refused restart is undone here. On a permission step the status update sets the
    // button's title, kind and visibility again from the present state; after an accepted restart
    // the button stays disabled.
    if (!env_.relaunch(step)) {
        if (liveRelaunch_) liveRelaunch_->setEnabled(true);
        if (currentStepIndex_ == 1 || currentStepIndex_ == 2) updateLivePermissionStatus(currentStepIndex_);
        refreshGlobalPermissionBanner();
    }
}


// Counts as completing the walkthrough: completion is recorded and the window closed before the
// gesture settings open. The spotlight is left out because the person goes straight on to another
// window.
void OnboardingWindowController::openGestureSetup() {
    finishWalkthrough(false);
    if (env_.openGestureSettings) env_.openGestureSettings();
}

void OnboardingWindowController::openFullSettings() {
    finishWalkthrough(false);
    if (env_.openSettings) env_.openSettings();
}

// Stops what runs by itself but leaves the views in place. It may be called repeatedly, as
// finishing does: once directly and once more through the closing window.
void OnboardingWindowController::stopTimers() {
    if (welcomeStage_) welcomeStage_->stopAnimation();
    if (liveToggleGuide_) liveToggleGuide_->stopAnimation();
    if (guidedMissionView_) guidedMissionView_->stageCanvas()->stopAnimations();
    if (livePermissionTimer_) livePermissionTimer_->stop();
}

// Ends the walkthrough from whatever step it is at. swapPage clears the login row's pointer, so a
// finish from a page without that row does not touch the login item.
void OnboardingWindowController::finishWalkthrough(bool showSpotlight) {
    // Finished with launch at login on: the entry starts this program (not one another copy wrote
    // since the step was shown).
    if (loginRow_ && loginRow_->toggleSwitch()->isOn() && env_.loginState && env_.loginState() != LoginItemState::enabled && env_.setLogin) {
        // A failed write is only logged; the walkthrough still finishes.
        if (const auto done = env_.setLogin(true); !done) FenroLog::warning("Onboarding", "autostart entry not written at finish: " + done.error());
    }
    // Recorded before the window closes, so code called on closing already finds the walkthrough
    // completed.
    OnboardingFlow::recordCompletion(*env_.defaults, env_.now());
    stopTimers();
    FenroLog::info("onboarding", "walkthrough completed at step " + std::to_string(currentStepIndex_ + 1));
    if (env_.postCompletionNotice) env_.postCompletionNotice();
    // Runs windowWillClose before it returns, so timers and observers are gone by the time the
    // spotlight shows.
    window_->close();
    if (showSpotlight && env_.showSpotlight) env_.showSpotlight();
}

void OnboardingWindowController::windowDidResize() {
    // The pills and the page take their widths from containers that layoutBottomBar resizes; it
    // lays both out again when a container's rectangle changes.
    layoutHeader();
    layoutPills();
    relayoutPage();
    layoutBottomBar();
    if (env_.refreshPracticeRects) env_.refreshPracticeRects();
}

void OnboardingWindowController::windowDidBecomeKey() {
    // Comes first because the live hook checks the permissions again; the banner, the step's
    // status and the readiness list below then show the result of that check.
    if (env_.windowBecameKey) env_.windowBecameKey();
    refreshGlobalPermissionBanner();
    if (currentStepIndex_ == 1 || currentStepIndex_ == 2) updateLivePermissionStatus(currentStepIndex_);
    if (currentStepIndex_ == 5) updateReadiness();
}

void OnboardingWindowController::windowWillClose() {
    // Leaves a closed window with nothing running or listening, while the controller and its views
    // remain, so showWindow can open it again. The closing hook is called last, after all of that
    // has stopped.
    stopTimers();
    removeLanguageObserver();
    removeStatusObserver();
    if (env_.windowClosed) env_.windowClosed(window_.get());
}

void OnboardingWindowController::installLanguageObserver() {
    // The constructor and showWindow both call this; a second observer would rebuild everything
    // twice for one change.
    if (languageObserver_) return;
    QPointer<OnboardingWindowController> self(this);
    languageObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(morvaneLanguageDidChange), std::nullopt, [self](const platform::Notification&) {
            // The rebuild waits for the main loop, so it does not replace views while the
            // notification is still being delivered. The controller may be gone by then, so the
            // guard is tested inside the posted call.
            platform::MainLoop::shared().post([self] {
                if (!self || self->applyingLanguage_) return;
                self->refreshChromeTexts();
                self->buildPills();
                self->swapPage();
            });
        });
}

void OnboardingWindowController::installStatusObserver() {
    // The function received here is the only handle on the observation, so a second install must
    // not overwrite it.
    if (stopStatusObserver_ || !env_.observeStatusChanges) return;
    QPointer<OnboardingWindowController> self(this);
    stopStatusObserver_ = env_.observeStatusChanges([self] {
        if (self) self->statusMayHaveChanged();
    });
}

void OnboardingWindowController::removeStatusObserver() {
    // The member is emptied before the stop function runs, so a further call finds nothing to stop
    // and a later install can start afresh.
    if (auto stop = std::exchange(stopStatusObserver_, nullptr)) stop();
}

void OnboardingWindowController::removeLanguageObserver() {
    if (!languageObserver_) return;
    platform::NotificationCenter::defaultCenter().removeObserver(*languageObserver_);
    // Without this reset, installLanguageObserver would take the observer as still present and a
    // window shown again would miss language changes.
    languageObserver_.reset();
}

} // namespace morvane::app
