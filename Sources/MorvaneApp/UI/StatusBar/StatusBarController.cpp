#include "MorvaneApp/AppState/SettingsServices/ExternalLinkRouter.hpp"
#include "MorvaneApp/UI/Learning/ShortcutLearningManagerWindowController.hpp"
#include "MorvaneApp/UI/Settings/Services/EfficiencyReportCardExporter.hpp"
#include "Platform/Host/Clock.hpp"
#include "MorvaneCore/Learning/GestureUsageStore.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarController.hpp"

#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Update/UpdateServices.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/FenroSafeApplication.hpp"
#include "MorvaneApp/AppState/DiagnosticSnapshotBuilder.hpp"
#include "MorvaneApp/UI/Common/DisplayPath.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/StatusBar/MakerSitePages.hpp"
#include "MorvaneApp/UI/StatusBar/PopupAccessibility.hpp"
#include "MorvaneApp/UI/StatusBar/StatusBarCardHost.hpp"
#include "MorvaneApp/UI/StatusBar/TrayIcon.hpp"

#include "MorvaneCore/EventTap/CompatibilityDiagnosticRadar.hpp"
#include "MorvaneCore/EventTap/EventTapManager.hpp"
#include "MorvaneCore/Windows/GestureConflictDetector.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Windows/ActivationLatencyTracker.hpp"
#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Switcher/SwitcherHotkeyConflict.hpp"
#include "MorvaneCore/Windows/EdgeDesktopFlipConflict.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include <fmt/format.h>

#include <cstdlib>
#include <set>
#include <utility>

namespace morvane::app {
namespace {

QString text(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// A menu item's text: a single '&' in a translation is a character, not a mnemonic mark.
QString menuText(const QString& s) {
    QString copy = s;
    return copy.replace(QLatin1Char('&'), QLatin1String("&&"));
}
QString menuText(const char* key) { return menuText(text(key)); }

// The spotlight beside the tray icon after the walkthrough. A plain window, not a pop-up, and
// without the keyboard: an open pop-up is handed every press on the program's other windows, the
// tray icon's among them, and closes on it with the press dropped, so the very click on the icon
// it points to opened nothing. While it shows, a press in any other window of the program ends
// it, and goes on where it was going.
class SpotlightPanel : public QWidget {
public:
    SpotlightPanel() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("status_bar.spotlight"));
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        qApp->installEventFilter(this);
    }
    std::function<void()> pressedElsewhere;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && isVisible() && pressedElsewhere && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget != this && !isAncestorOf(widget)) pressedElsewhere();
        }
        return false;
    }
    void hideEvent(QHideEvent* event) override {
        qApp->removeEventFilter(this);
        QWidget::hideEvent(event);
    }
};

} // namespace

StatusBarController::Environment StatusBarController::Environment::live(std::weak_ptr<AppState> weak) {
    Environment env;
    env.accessibilityGranted = [] { return PermissionManager::shared().isAccessibilityGranted(); };
    env.weeklySuccessTotal = [weak]() -> std::int64_t {
        auto state = weak.lock();
        if (!state) return 0;
        return app::weeklySuccessTotal(state->readCurrentConfiguration(), GestureUsageStore::shared(), platform::clock().wall());
    };
    env.warnings = [weak, held = std::make_shared<HeldHotkeyConflict>()] {
        std::vector<StatusWarning> warnings;
        if (auto state = weak.lock()) {
            const auto configuration = state->readCurrentConfiguration();
            const auto hotkey = held->update(configuration.windowSwitcher, SwitcherHotkeyConflict::live(configuration.windowSwitcher));
            SwitcherHotkeyConflict::logOnce(hotkey);
            if (hotkey) warnings.push_back({StatusWarningKind::switcherShortcut, hotkey->stripText()});
            // The window manager's other habit that defeats a feature: flipping desktops at the edge.
            const auto edge = EdgeDesktopFlipConflict::live(configuration.general);
            EdgeDesktopFlipConflict::logOnce(edge);
            if (edge) warnings.push_back({StatusWarningKind::edgeDesktopFlip, edge->stripText()});
        }
        const auto conflicts = GestureConflictDetector::shared().detectRunningConflicts();
        if (!conflicts.empty()) {
            warnings.push_back({StatusWarningKind::competingTool,
                                L10n::tr("status_bar.conflict_warning", GestureConflictDetector::formattedAppNames(conflicts))});
        }
        return warnings;
    };
    env.isClickTeachArmed = [] { return EventTapManager::shared().isClickTeachArmed(); };
    env.beginClickTeach = [weak] {
        if (auto state = weak.lock()) state->startClickTeach();
    };
    env.exportLogs = [] { return FenroLog::exportToDesktop(CompatibilityDiagnosticRadar::exportEnvironment()); };
    env.logDirectory = [] { return FenroLog::logDirectory(); };
    env.revealFile = [](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    };
    env.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    env.openURL = [](const std::string& url) -> std::optional<std::string> {
        const auto outcome = ExternalLinkRouter::shared().open(url);
        if (const auto* copied = outcome.copied()) return copied->copiedText;
        return std::nullopt;
    };
    env.copyText = [](const std::string& s) {
        if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(s));
    };
    env.copyEfficiencyReport = [weak] {
        auto state = weak.lock();
        if (!state) return false;
        return EfficiencyReportCardExporter::copyToPasteboard(
            EfficiencyReport::buildReportData(state->readCurrentConfiguration(), GestureUsageStore::shared()));
    };
    env.diagnosticSnapshot = [weak] {
        auto state = weak.lock();
        if (!state) return std::string();
        return DiagnosticSnapshotBuilder::buildSanitizedSnapshot(*state, state->config, ActivationLatencyTracker::shared());
    };
    // A check the user asked for: its alert tells what it found, and a new release can be
    // installed from there.
    env.checkForUpdates = [] { UpdateServices::checkNow(); };
    env.isUpdateBusy = [] { return UpdateServices::isBusy(); };
    env.isUpdating = [] { return UpdateServices::isUpdating(); };
    env.lprojName = [] { return LocalizationManager::shared().activeLprojName(); };
    env.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return env;
}

StatusBarController::StatusBarController(std::weak_ptr<AppState> state, Actions actions)
    : state_(std::move(state)), env_(Environment::live(state_)) {
    env_.relaunch = std::move(actions.relaunch);
    env_.quit = std::move(actions.quit);
    // The warnings read the window manager's settings and every running process: with a tray,
    // whose menu and card nobody sees yet, the item is built without them while the launch runs,
    // and they follow on the main loop's first turn after it. The card's window (without a
    // tray) is shown at once, so it is built with them.
    deferredWarnings_ = std::exchange(env_.warnings, nullptr);
    setUp();
    if (deferredWarnings_) {
        env_.warnings = std::exchange(deferredWarnings_, nullptr);
        QPointer<StatusBarController> self(this);
        platform::MainLoop::shared().post([self] {
            if (self && self->env_.warnings && !self->env_.warnings().empty()) self->updateMenu();
        });
    }
    // The server answers the first grabs a moment after start: a switcher chord another client
    // holds then shows on the card's warning strip (and is logged) without waiting for a change.
    // Only a conflict rebuilds the menu, and the look comes while start-up still runs, so an idle
    // program is not woken for it later.
    QTimer::singleShot(startConflictLookDelay, this, [this] {
        const auto state = state_.lock();
        if (!state) return;
        const auto configuration = state->readCurrentConfiguration();
        if (SwitcherHotkeyConflict::live(configuration.windowSwitcher) || EdgeDesktopFlipConflict::live(configuration.general)) updateMenu();
    });
}

StatusBarController::StatusBarController(std::weak_ptr<AppState> state, Environment environment)
    : state_(std::move(state)), env_(std::move(environment)) {
    setUp();
}

void StatusBarController::setUp() {
    // The tray menu and the card are pop-ups: listed for assistive tools while they are open.
    PopupAccessibility::install();
    QPointer<StatusBarController> self(this);
    auto& centre = platform::NotificationCenter::defaultCenter();
    listeningToken_ = centre
                          .addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), std::nullopt,
                                       [self](const platform::Notification& n) {
                                           std::optional<ListeningFailureReason> reason;
                                           if (const auto* raw = n.value<std::string>("reason"); raw && *raw == "tap_start_failed")
                                               reason = ListeningFailureReason::tapStartFailed;
                                           platform::MainLoop::shared().post([self, reason] {
                                               if (!self) return;
                                               self->lastListeningFailure_ = reason;
                                               self->updateMenu();
                                           });
                                       })
                          .id;
    languageToken_ = centre
                         .addObserver(std::string(morvaneLanguageDidChange), std::nullopt,
                                      [self](const platform::Notification&) {
                                          platform::MainLoop::shared().post([self] {
                                              if (self) self->updateMenu();
                                          });
                                      })
                         .id;
    const bool tray = env_.trayAvailable && env_.trayAvailable();
    if (!tray && deferredWarnings_) env_.warnings = std::exchange(deferredWarnings_, nullptr);
    host_ = std::make_unique<StatusBarCardHost>(tray, text("app.name"));
    host_->installEventFilter(this);
    static_cast<StatusBarCardHost*>(host_.get())->quitChord = [this] {
        closeStatusMenu();
        quitApp();
    };
    static_cast<StatusBarCardHost*>(host_.get())->settingsChord = [this] {
        closeStatusMenu();
        openSettings();
    };
    static_cast<StatusBarCardHost*>(host_.get())->pressOutside = [this](const QMouseEvent& press) { return iconPressedWhileCardOpen(press); };
    // Without a tray the small window is where the tray's menu opens: Restart, the help menu and
    // the rest have no control on the card.
    static_cast<StatusBarCardHost*>(host_.get())->contextMenuAt = [this](const QPoint& at) {
        if (menu_) menu_->popup(at);
    };
    if (!tray) {
        // The card's window stays beside the person's work, which it is not: a settings window
        // closed over it leaves the program with no window of its own to keep the focus.
        AutoWindowFocusManager::setWindowsHoldingNoFocus([card = QPointer<QWidget>(host_.get())] {
            const auto id = card ? static_cast<std::uint64_t>(card->internalWinId()) : 0;
            return id > 0 && id <= 0xFFFFFFFFull ? std::set{static_cast<std::uint32_t>(id)} : std::set<std::uint32_t>{};
        });
    }
    if (tray) {
        tray_ = std::make_unique<QSystemTrayIcon>(trayIconFor(TrayIconTint::normal));
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The spotlight points at the icon: any click on it is the one it asked for.
            dismissOnboardingSpotlight();
            if (reason == QSystemTrayIcon::Trigger) statusItemClicked();
        });
    }
    updateMenu();
    if (!tray) {
        // A card in the tray's pop-up is built afresh each time it opens; this one stays on screen.
        auto posted = weeklyRefreshPosted_;
        usageToken_ = centre
                          .addObserver(std::string(GestureUsageStore::didChangeNotification), std::nullopt,
                                       [self, posted](const platform::Notification&) {
                                           // Posted on the store's queue a moment after each stroke
                                           // that recorded a use: one read serves those that came
                                           // before the main thread took the first.
                                           if (posted->exchange(true)) return;
                                           platform::MainLoop::shared().post([self, posted] {
                                               posted->store(false);
                                               if (self) self->refreshWeeklyFigures();
                                           });
                                       })
                          .id;
    }
    if (tray_) {
        tray_->show();
    } else {
        // No tray on this desktop: the card stays reachable in a window of its own.
        host_->show();
        FenroLog::info("StatusBar", "no system tray; the control centre shows as a window");
    }
}

StatusBarController::~StatusBarController() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    if (listeningToken_) centre.removeObserver({listeningToken_});
    if (languageToken_) centre.removeObserver({languageToken_});
    if (usageToken_) centre.removeObserver({usageToken_});
    if (spotlight_) delete spotlight_.data();
}

StatusBarFacts StatusBarController::currentFacts() const {
    StatusBarFacts f;
    auto state = state_.lock();
    if (!state) return f;
    const bool provider = !env_.accessibilityGranted || env_.accessibilityGranted();
    f.accessibilityGranted = provider && state->isAccessibilityGranted;
    f.listeningOn = state->isEnabled;
    f.status = state->presentedListeningStatus();
    const auto recovery = state->permissionRecoveryState();
    f.needsRelaunch = f.status == ListeningUIStatus::needsRelaunch || recovery.needsRelaunch();
    f.stale = state->isPermissionStale();
    f.inputMonitoringProblem = !state->isInputMonitoringGranted || lastListeningFailure_ || state->lastListeningFailure;
    if (const auto* ax = std::get_if<PermissionRecoveryState::MissingAccessibility>(&recovery.value)) f.relaunchSuggested = ax->relaunchSuggested;
    if (const auto* im = std::get_if<PermissionRecoveryState::MissingInputMonitoring>(&recovery.value)) f.relaunchSuggested = im->relaunchSuggested;
    if (recovery.needsRelaunch() || std::holds_alternative<PermissionRecoveryState::StalePermissions>(recovery.value)) f.relaunchSuggested = true;
    f.systemSuspended = state->isSystemSuspended;
    f.voiceOn = state->config.voice.isEnabled;
    return f;
}

void StatusBarController::refreshWeeklyFigures() {
    if (!card_ || !host_ || !host_->isVisible()) return;
    // Not in the middle of the next stroke: its own record, once it ends, brings this one's too.
    if (const auto state = state_.lock(); state && state->engine().isGestureTracking && state->engine().isGestureTracking()) return;
    const WeeklyMetrics metrics = makeWeeklyMetrics(env_.weeklySuccessTotal ? env_.weeklySuccessTotal() : 0);
    if (metrics == card_->input().weeklyMetrics) return;
    // The figures' texts in place; the whole card (a few milliseconds) only when the first use
    // turns its hint into figures.
    if (!card_->showWeeklyMetrics(metrics)) updateMenu();
}

void StatusBarController::updateMenu() { rebuild(!tray_ || (host_ && host_->isVisible())); }

void StatusBarController::rebuild(bool withCard) {
    const StatusBarFacts facts = currentFacts();
    const HeaderPresentation header = headerPresentation(facts);
    route_ = header.route;

    ControlCenterCardInput input;
    input.brandTitle = text("app.name");
    input.headerTitle = text(header.titleKey);
    switch (header.dot) {
    case HeaderDotColor::secondaryLabel: input.statusDotColor = ModernTheme::secondaryLabel(); break;
    case HeaderDotColor::green: input.statusDotColor = ModernTheme::accentGreen(); break;
    case HeaderDotColor::cyan: input.statusDotColor = ModernTheme::accentCyan(); break;
    case HeaderDotColor::orange: input.statusDotColor = ModernTheme::accentOrange(); break;
    }
    input.isWarning = header.isWarning;
    input.showsActionPill = header.isWarning;
    input.isListeningEnabled = facts.listeningOn;
    input.isVoiceOn = facts.voiceOn;
    input.actionTitle = text(header.actionTitleKey);
    input.actionKind = header.primaryAction ? ModernGlassButtonKind::primary : ModernGlassButtonKind::secondary;
    input.weeklyMetrics = makeWeeklyMetrics(env_.weeklySuccessTotal ? env_.weeklySuccessTotal() : 0);
    warnings_ = env_.warnings ? env_.warnings() : std::vector<StatusWarning>{};
    std::erase_if(warnings_, [](const StatusWarning& w) { return w.text.empty(); });
    // The menu lists each warning as an item of its own; the card's strip wraps them as one text.
    for (const auto& warning : warnings_) {
        const QString line = QString::fromStdString(warning.text);
        input.conflictText = input.conflictText ? *input.conflictText + QStringLiteral(" · ") + line : line;
    }
    input.isTeachArmed = env_.isClickTeachArmed && env_.isClickTeachArmed();
    const UpdateLine update = currentUpdateLine();
    input.isUpdateBusy = update.busy;
    input.updateTitle = text(update.titleKey);

    if (withCard) {
        auto* card = new StatusBarControlCenterView(std::move(input), cardActions());
        KitAppearance::setOverride(card, std::nullopt);
        static_cast<StatusBarCardHost*>(host_.get())->setCard(card, cardArea());
        card_ = card;
    }
    rebuildMenu(facts, header);
    refreshStatusItemButton(facts);
}

void StatusBarController::rebuildMenu(const StatusBarFacts& facts, const HeaderPresentation&) {
    // The menu on screen is not replaced under the pointer: what changed meanwhile is shown once it
    // closes.
    if (menu_ && menu_->isVisible()) {
        menuStale_ = true;
        return;
    }
    menuStale_ = false;
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("status_bar.menu"));
    // Named for assistive tools, which list it under the application while it is open.
    menu->setAccessibleName(text("app.name"));
    auto add = [&](QMenu* into, const QString& title, void (StatusBarController::*command)(), const char* name) {
        QAction* action = into->addAction(menuText(title));
        action->setObjectName(QString::fromLatin1(name));
        // Queued: a command rebuilds the menu, and the menu must not be deleted while it is still
        // delivering the click (or the key) that picked the item; Qt goes on writing to it after
        // the signal returns. The command runs once the menu has closed and let go of the event.
        connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); }, Qt::QueuedConnection);
        return action;
    };
    const StatusLine status = statusLine(facts);
    add(menu.get(), text(status.titleKey), facts.accessibilityGranted ? &StatusBarController::toggleEnabled : &StatusBarController::requestPermission,
        "status_bar.menu.status");
    if (const auto attention = attentionLine(facts)) {
        void (StatusBarController::*command)() = &StatusBarController::openSettings;
        switch (attention->command) {
        case AttentionCommand::requestPermission: command = &StatusBarController::requestPermission; break;
        case AttentionCommand::relaunchApp: command = &StatusBarController::relaunchApp; break;
        case AttentionCommand::resetStalePermissions: command = &StatusBarController::resetStalePermissions; break;
        case AttentionCommand::fixInputMonitoring: command = &StatusBarController::fixInputMonitoring; break;
        case AttentionCommand::openSettings: command = &StatusBarController::openSettings; break;
        }
        add(menu.get(), text(attention->titleKey), command, "status_bar.menu.attention");
    }
    menu->addSeparator();
    // No shortcuts are shown: the menu belongs to no window, so Ctrl+, and Ctrl+Q would work only
    // in the settings window, whose own menu has them.
    add(menu.get(), text("status_bar.preferences"), &StatusBarController::openSettings, "status_bar.menu.preferences");
    add(menu.get(), text("status_bar.open_gestures"), &StatusBarController::openGestureRules, "status_bar.menu.gestures");
    const bool armed = env_.isClickTeachArmed && env_.isClickTeachArmed();
    QAction* teach = add(menu.get(), text(armed ? "status_bar.teach_waiting" : "status_bar.teach_from_click"),
                         &StatusBarController::teachFromClick, "status_bar.menu.teach");
    teach->setEnabled(facts.listeningOn);
    // An action, not a toggle: only while a capture waits does it carry the check mark (a
    // checkable item would show an empty box the rest of the time).
    teach->setCheckable(armed);
    teach->setChecked(armed);
    add(menu.get(), text("shortcut_learning.manager.title"), &StatusBarController::openShortcutLearningManager, "status_bar.menu.learned_shortcuts");
    // One item per warning (joined into one line they made the menu as wide as all of them), each
    // opening the explanation of the warning it names.
    for (std::size_t i = 0; i < warnings_.size(); ++i) {
        const std::string name = i == 0 ? std::string("status_bar.menu.conflict") : "status_bar.menu.conflict." + std::to_string(i + 1);
        QAction* item = menu->addAction(menuText(QString::fromStdString(warnings_[i].text)));
        item->setObjectName(QString::fromStdString(name));
        // Queued, as every command of the menu (see `add`).
        connect(item, &QAction::triggered, this, [this, kind = warnings_[i].kind] { showWarningAlert(kind); }, Qt::QueuedConnection);
    }
    const UpdateLine update = currentUpdateLine();
    add(menu.get(), text(update.titleKey), &StatusBarController::checkForUpdates, "status_bar.menu.update")->setEnabled(!update.busy);
    QMenu* help = menu->addMenu(menuText("status_bar.help_menu"));
    help->setObjectName(QStringLiteral("status_bar.menu.help"));
    add(help, text("status_bar.quick_start"), &StatusBarController::openQuickStart, "status_bar.menu.quick_start");
    add(help, text("status_bar.export_logs"), &StatusBarController::exportLogs, "status_bar.menu.export_logs");
    add(help, text("menu.diagnostic.copy"), &StatusBarController::copyDiagnosticSnapshot, "status_bar.menu.copy_diagnostics");
    add(help, text("status_bar.relaunch"), &StatusBarController::relaunchApp, "status_bar.menu.relaunch");
    // Resetting the desktop's privacy grants has no counterpart here (the README says so).
    add(help, text("about.feedback.btn_share"), &StatusBarController::copyShareReferralLink, "status_bar.menu.share");
    add(help, text("about.feedback.btn_affiliate"), &StatusBarController::openPartnerProgram, "status_bar.menu.affiliate");
    menu->addSeparator();
    add(menu.get(), text("status_bar.quit"), &StatusBarController::quitApp, "status_bar.menu.quit");
    watchMenu(menu.get());
    watchMenu(help);
    QPointer<StatusBarController> self(this);
    connect(menu.get(), &QMenu::aboutToHide, this, [self] {
        if (self) self->iconClickEcho_.reset();
        // Once the hide has run its course.
        QTimer::singleShot(0, self.data(), [self] {
            if (self && self->menuStale_) self->updateMenu();
        });
    });
    if (tray_) tray_->setContextMenu(menu.get());
    // The old menu may be the one whose pop-up is still closing: deleted once control is back in
    // the event loop.
    if (menu_) menu_.release()->deleteLater();
    menu_ = std::move(menu);
}

void StatusBarController::watchMenu(QMenu* menu) {
    // Where each item was drawn when the menu opened: what a report of a wrong pick (or a test that
    // picks as a person does) needs to know.
    menu->installEventFilter(this);
}

void StatusBarController::publishUnlistedFrames() {
    // A press on the icon or on the card's pop-up is the program's own (teaching by click never
    // takes it), though no window list says so.
    std::vector<platform::Rect> frames;
    const auto add = [&](const QRect& r) {
        if (r.isValid()) frames.push_back({{double(r.x()), double(r.y())}, {double(r.width()), double(r.height())}});
    };
    if (tray_) add(tray_->geometry());
    if (tray_ && host_ && host_->isVisible()) add(host_->frameGeometry());
    // And the tray's menu where it shows: the window list that names it as ours is read again
    // only a while after it maps, and a pick made at once (stopping teaching) is the menu's.
    if (menu_) {
        if (menu_->isVisible()) add(menu_->geometry());
        for (const QMenu* sub : menu_->findChildren<QMenu*>()) {
            if (sub->isVisible()) add(sub->geometry());
        }
    }
    MainThreadUISnapshotCache::shared().setOwnUnlistedWindowFrames(std::move(frames));
}

bool StatusBarController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_.get() && takeIconClickEcho(*event)) return true;
    const auto type = event->type();
    const bool framesMove = type == QEvent::Show || type == QEvent::Hide || type == QEvent::Move || type == QEvent::Resize;
    if (watched == host_.get()) {
        if (framesMove) publishUnlistedFrames();
        return false;
    }
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return false;
    if (framesMove) publishUnlistedFrames();
    if (type != QEvent::Show) return false;
    const QRect frame = menu->geometry();
    std::string items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || (action->objectName().isEmpty() && !action->menu())) continue;
        const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
        const QRect r = menu->actionGeometry(action);
        items += fmt::format(" {}={}+{}{}", name.toStdString(), r.y(), r.height(), action->isEnabled() ? "" : ":off");
    }
    FenroLog::info("StatusBar",
                   fmt::format("menu shown {} x={} y={} w={} h={}{}", menu->objectName().toStdString(), frame.x(), frame.y(), frame.width(),
                               frame.height(), items));
    return false;
}

void StatusBarController::refreshStatusItemButton(const StatusBarFacts& facts) {
    if (!tray_) return;
    publishUnlistedFrames();
    const TrayIconTint tint = trayIconTint(facts);
    QString description = text("app.name");
    if (tint == TrayIconTint::attention) description += QStringLiteral(" — ") + text("status_bar.listening_paused_error");
    if (tint == TrayIconTint::paused)
        description += QStringLiteral(" — ") + text(facts.voiceOn ? "status_bar.listening_paused" : "status_bar.listening_paused_gestures");
    tray_->setToolTip(description);
    if (shownTint_ != tint) {
        shownTint_ = tint;
        tray_->setIcon(trayIconFor(tint));
    }
}

UpdateLine StatusBarController::currentUpdateLine() const {
    const bool updating = env_.isUpdating && env_.isUpdating();
    const bool busy = env_.isUpdateBusy && env_.isUpdateBusy();
    return updateLine(busy && !updating, updating);
}

ControlCenterActions StatusBarController::cardActions() {
    ControlCenterActions a;
    a.headerStatusButtonClicked = fromCard(&StatusBarController::headerStatusButtonClicked);
    a.masterSwitchToggled = fromCard(&StatusBarController::masterSwitchToggled);
    a.shareReportFromCard = fromCard(&StatusBarController::shareReport);
    a.conflictStripClicked = fromCard(&StatusBarController::showConflictAlert);
    a.openGesturesFromCard = fromCard(&StatusBarController::openGestureRules);
    a.teachFromCard = fromCard(&StatusBarController::teachFromClick);
    a.openPanelFromCard = fromCard(&StatusBarController::openSettings);
    a.openGuideFromCard = fromCard(&StatusBarController::openQuickStart);
    a.exportLogsFromCard = fromCard(&StatusBarController::exportLogs);
    a.checkUpdatesFromCard = fromCard(&StatusBarController::checkForUpdates);
    a.quitFromCard = fromCard(&StatusBarController::quitApp);
    return a;
}

std::function<void()> StatusBarController::fromCard(void (StatusBarController::*command)()) {
    QPointer<StatusBarController> self(this);
    // Deferred to the main loop: the command rebuilds the card whose control is still sending.
    return [self, command] {
        if (!self) return;
        self->closeStatusMenu();
        QTimer::singleShot(0, self.data(), [self, command] {
            if (self) (self.data()->*command)();
        });
    };
}

QRect StatusBarController::cardAnchor() const {
    const QRect icon = tray_ ? tray_->geometry() : QRect();
    if (!icon.isValid() || icon.isEmpty()) return QRect(QCursor::pos(), QSize(1, 1));
    return icon;
}

QRect StatusBarController::cardArea() const {
    if (env_.availableArea) return env_.availableArea();
    // The popup opens on the screen of the tray icon (else of the pointer), the window on its own.
    QScreen* screen = tray_ || !host_ ? QGuiApplication::screenAt(cardAnchor().center()) : host_->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

QPoint StatusBarController::cardPosition(QSize size) const {
    const QRect icon = cardAnchor();
    const QRect area = cardArea();
    // Below the icon when it sits in the upper half of the screen, else above it.
    int x = icon.center().x() - size.width() / 2;
    int y = icon.center().y() < area.center().y() ? icon.bottom() + 4 : icon.top() - 4 - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    return {x, y};
}

QPoint StatusBarController::spotlightBesideWindow(QSize size) const {
    const QRect window = host_->frameGeometry();
    const QRect area = cardArea();
    // Left of the window (it starts in the top right corner), else below it; inside the area.
    int x = window.left() - 8 - size.width();
    int y = window.top();
    if (x < area.left()) {
        x = window.left();
        y = window.bottom() + 8;
    }
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void StatusBarController::popUpStatusMenu() {
    rebuild(true);
    if (!host_) return;
    if (tray_) host_->move(cardPosition(host_->size()));
    // The small window brought back from the panel's task list, where the person minimised it.
    if (!tray_ && host_->isMinimized()) host_->setWindowState(host_->windowState() & ~Qt::WindowMinimized);
    host_->show();
    host_->raise();
    host_->activateWindow();
    // The open card takes the keyboard: its first control has the focus, Tab walks the rest and
    // Escape closes it.
    for (QWidget* w = host_->nextInFocusChain(); w && w != host_.get(); w = w->nextInFocusChain()) {
        if (w->isVisibleTo(host_.get()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && host_->isAncestorOf(w)) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
    const QRect frame = host_->geometry();
    FenroLog::info("StatusBar", fmt::format("control centre opened x={} y={} w={} h={}", frame.x(), frame.y(), frame.width(), frame.height()));
}

bool StatusBarController::iconPressedWhileCardOpen(const QMouseEvent& press) {
    const QPoint at = press.globalPosition().toPoint();
    if (!tray_ || !tray_->geometry().contains(at)) return false;
    // The icon never sees this press, so it is answered here as the icon would: the left button
    // closes the card (the click that opened it closes it), the right one swaps it for the menu,
    // which opens on the press as it does from the icon.
    closeStatusMenu();
    if (press.button() == Qt::RightButton && menu_) {
        iconClickEcho_ = IconClickEcho{at, press.button(), std::nullopt};
        menu_->popup(at);
    }
    return true;
}

bool StatusBarController::takeIconClickEcho(const QEvent& event) {
    if (!iconClickEcho_) return false;
    const auto type = event.type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto& echo = *iconClickEcho_;
    const auto& mouse = static_cast<const QMouseEvent&>(event);
    const bool there = (mouse.globalPosition().toPoint() - echo.at).manhattanLength() <= 2 && (type == QEvent::MouseMove || mouse.button() == echo.button);
    const auto now = std::chrono::steady_clock::now();
    if (type == QEvent::MouseButtonRelease && there && !echo.releasedAt) {
        echo.releasedAt = now;
        return false;
    }
    // The click on the icon over the card reached both the card's pop-up, which held the pointer,
    // and the stroke watch, which could not take it from the pop-up: a short press of the trigger
    // button that drew nothing is handed on again as a click of its own, at once. Its press, on
    // the spot where the menu opened and within a double click's time of the release, reaches
    // the menu, which would take its release for a pick of the item under the pointer. A press of
    // another button there, or any after the pointer moved off, is the person's.
    const bool echoed = (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && there &&
                        (!echo.releasedAt || now - *echo.releasedAt <= std::chrono::milliseconds(QApplication::doubleClickInterval()));
    if (type != QEvent::MouseMove || !there) iconClickEcho_.reset();
    return echoed;
}

bool StatusBarController::cardWindowOutOfView() const {
    return !tray_ && (!host_ || !host_->isVisible() || host_->isMinimized());
}

void StatusBarController::closeStatusMenu() {
    if (tray_ && host_) host_->hide();
}

// ---- Commands --------------------------------------------------------------------------------------

void StatusBarController::statusItemClicked() {
    if (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) {
        openSettings();
        return;
    }
    if (host_ && host_->isVisible() && tray_) {
        closeStatusMenu();
        return;
    }
    popUpStatusMenu();
}

void StatusBarController::headerStatusButtonClicked() {
    switch (route_) {
    case HeaderActionRoute::toggleListening: toggleEnabled(); break;
    case HeaderActionRoute::grantAccessibility: requestPermission(); break;
    case HeaderActionRoute::grantInputMonitoring: fixInputMonitoring(); break;
    case HeaderActionRoute::relaunchApp: relaunchApp(); break;
    case HeaderActionRoute::resetStalePermissions: resetStalePermissions(); break;
    case HeaderActionRoute::openPreferences: openSettings(); break;
    }
}

void StatusBarController::masterSwitchToggled() { toggleEnabled(); }

void StatusBarController::toggleEnabled() {
    if (auto state = state_.lock()) state->toggleEnabled();
    updateMenu();
}

// The grant is asked for, the desktop's panel for it opened (or its steps shown where no panel holds
// it), and the grants are watched from then on, so the card turns ready once the person has given it.
void StatusBarController::requestPermission() {
    if (auto state = state_.lock()) state->markOpenedAccessibilitySettings();
    PermissionManager::shared().recheckAccessibilityAndOpenSettings();
    updateMenu();
}

void StatusBarController::fixInputMonitoring() {
    if (auto state = state_.lock()) state->markOpenedInputMonitoringSettings();
    PermissionManager::shared().recheckInputMonitoringAndOpenSettings();
    updateMenu();
}

void StatusBarController::openSettings() {
    if (auto state = state_.lock()) state->openSettings();
}

void StatusBarController::openGestureRules() {
    if (auto state = state_.lock()) state->openGestureSettings();
}

void StatusBarController::openShortcutLearningManager() {
    if (state_.lock()) ShortcutLearningWindows::presentShortcutLearningManager(state_);
}

void StatusBarController::teachFromClick() {
    if (env_.beginClickTeach) env_.beginClickTeach();
    updateMenu();
}

namespace {

// A warning's explanation on screen, logged by its title.
void explain(AppState& state, const AlertPresenter::Alert& alert, AlertPresenter::Completion completion) {
    FenroLog::info("StatusBar", "warning explained: " + alert.message);
    state.windows().alerts->present(alert, false, std::move(completion));
}

void explainEdgeDesktopFlip(AppState& state, const EdgeDesktopFlipConflict& edge) {
    explain(state, {AlertPresenter::Style::warning, edge.titleText(), edge.detailText(), {L10n::tr("common.confirm")}}, nullptr);
}

// The competing tools running now; nothing when none is left.
void explainCompetingTools(AppState& state) {
    const auto conflicts = GestureConflictDetector::shared().detectRunningConflicts();
    if (conflicts.empty()) return;
    AlertPresenter::Alert alert;
    alert.message = L10n::tr("gestures.conflict.details.title");
    alert.informativeText = L10n::tr("gestures.conflict.details.message", GestureConflictDetector::formattedAppNames(conflicts));
    alert.buttons = {L10n::tr("common.confirm")};
    explain(state, alert, {});
}

} // namespace

void StatusBarController::showConflictAlert() {
    auto state = state_.lock();
    if (!state || !state->windows().alerts) return;
    const auto configuration = state->readCurrentConfiguration();
    // The switcher's chord held by the window manager first, with its edge that flips desktops
    // told in the same alert (stock openbox does both); else the edge; else the competing tools.
    if (SwitcherHotkeyConflict::live(configuration.windowSwitcher)) return explainSwitcherShortcut(true);
    if (const auto edge = EdgeDesktopFlipConflict::live(configuration.general)) return explainEdgeDesktopFlip(*state, *edge);
    explainCompetingTools(*state);
}

void StatusBarController::showWarningAlert(StatusWarningKind kind) {
    auto state = state_.lock();
    if (!state || !state->windows().alerts) return;
    const auto configuration = state->readCurrentConfiguration();
    switch (kind) {
    case StatusWarningKind::switcherShortcut: return explainSwitcherShortcut(false);
    case StatusWarningKind::edgeDesktopFlip:
        if (const auto edge = EdgeDesktopFlipConflict::live(configuration.general)) explainEdgeDesktopFlip(*state, *edge);
        return;
    case StatusWarningKind::competingTool: return explainCompetingTools(*state);
    }
}

void StatusBarController::explainSwitcherShortcut(bool withEdge) {
    auto state = state_.lock();
    if (!state || !state->windows().alerts) return;
    const auto configuration = state->readCurrentConfiguration();
    const auto hotkey = SwitcherHotkeyConflict::live(configuration.windowSwitcher);
    if (!hotkey) return;
    const auto edge = withEdge ? EdgeDesktopFlipConflict::live(configuration.general) : std::nullopt;
    // Say so and offer the free chord.
    AlertPresenter::Alert alert;
    alert.message = hotkey->titleText();
    alert.informativeText = hotkey->bannerText() + (edge ? "\n\n" + edge->detailText() : std::string());
    if (hotkey->offersSwitch()) {
        alert.buttons = {L10n::tr("switcher.conflict.use_format", SwitcherHotkeyConflict::chord(*hotkey->suggested)), L10n::tr("action.cancel")};
    } else {
        alert.buttons = {L10n::tr("common.confirm")};
    }
    QPointer<StatusBarController> self(this);
    const auto suggested = hotkey->offersSwitch() ? hotkey->suggested : std::nullopt;
    explain(*state, alert, [self, suggested](int response) {
        if (!self || !suggested || response != AlertPresenter::firstButton) return;
        self->useSwitcherModifier(*suggested);
    });
}

void StatusBarController::useSwitcherModifier(WindowSwitcherPrimaryModifier modifier) {
    auto state = state_.lock();
    if (!state) return;
    QPointer<StatusBarController> self(this);
    state->commitConfigurationUpdate(
        [modifier](AppConfig& config) -> std::optional<ConfigurationEditError> {
            config.windowSwitcher.primaryModifier = modifier;
            return std::nullopt;
        },
        [self](const AppState::DeferredConfigurationCommit&) {
            // The new chord's grab is answered a moment later.
            QTimer::singleShot(500, self.data(), [self] {
                if (self) self->updateMenu();
            });
        });
}

void StatusBarController::checkForUpdates() {
    if (env_.checkForUpdates) env_.checkForUpdates();
    updateMenu();
}

void StatusBarController::shareReport() {
    if (!env_.copyEfficiencyReport || !env_.copyEfficiencyReport()) return;
    confirm(L10n::tr("report.toast.copied"));
}

void StatusBarController::openQuickStart() {
    if (auto state = state_.lock()) state->showOnboarding(true, platform::UserDefaults::standard());
}

void StatusBarController::exportLogs() {
    const auto file = env_.exportLogs ? env_.exportLogs() : std::nullopt;
    if (file) {
        FenroLog::info("Export", "运行日志已导出到桌面: " + file->filename().string());
        if (env_.revealFile) env_.revealFile(*file);
        // The folder may open in no file manager at all (a bare window manager): the toast says
        // where the file went in any case, for as long as the path takes to read.
        confirm(L10n::tr("status_bar.export_logs.saved", displayPath(*file).toStdString()));
        return;
    }
    FenroLog::error("Export", "日志导出失败：未找到当天日志文件");
    auto state = state_.lock();
    if (!state || !state->windows().alerts) return;
    AlertPresenter::Alert alert;
    alert.style = AlertPresenter::Style::warning;
    alert.message = L10n::tr("status_bar.export_logs.failed");
    // The real log folder here, with the home folder written as "~".
    alert.informativeText = displayPath(env_.logDirectory ? env_.logDirectory() : FenroLog::logDirectory()).toStdString();
    alert.buttons = {L10n::tr("common.open_logs_folder"), L10n::tr("action.ok")};
    QPointer<StatusBarController> self(this);
    state->windows().alerts->present(alert, false, [self](int response) {
        if (self && response == AlertPresenter::firstButton) self->openLogsFolder();
    });
}

void StatusBarController::openLogsFolder() {
    const auto folder = env_.logDirectory ? env_.logDirectory() : FenroLog::logDirectory();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (env_.openFolder) env_.openFolder(folder);
}

void StatusBarController::copyDiagnosticSnapshot() {
    if (!env_.diagnosticSnapshot || !env_.copyText) return;
    env_.copyText(env_.diagnosticSnapshot());
    confirm(L10n::tr("menu.diagnostic.copied"));
}

void StatusBarController::confirm(const std::string& text) {
    auto state = state_.lock();
    if (state && state->windows().toast) state->windows().toast->showCompleted(text);
}

void StatusBarController::relaunchApp() {
    if (env_.relaunch) env_.relaunch();
}

void StatusBarController::resetStalePermissions() {
    auto state = state_.lock();
    if (!state || state->isRepairingPermissions()) return;
    QPointer<StatusBarController> self(this);
    state->performOneClickPermissionRepair({}, {}, [self](bool) {
        if (self) self->updateMenu();
    });
}

void StatusBarController::copyShareReferralLink() {
    const std::string lproj = env_.lprojName ? env_.lprojName() : std::string("en");
    const std::string link = MakerSitePages::shareLink(MakerSitePages::baseAddress(), lproj);
    if (env_.copyText) env_.copyText(L10n::tr("share.referral.copy_text_fmt", link));
    confirm(L10n::tr("about.feedback.share_copied"));
}

void StatusBarController::openPartnerProgram() {
    const std::string lproj = env_.lprojName ? env_.lprojName() : std::string("en");
    if (!env_.openURL) return;
    // No browser here: the address went to the clipboard, and the person is told that the link
    // did not open (a warning, not a check mark).
    if (const auto copied = env_.openURL(MakerSitePages::affiliateProgram(MakerSitePages::baseAddress(), lproj))) {
        if (auto state = state_.lock(); state && state->windows().toast) state->windows().toast->showError(L10n::tr("about.feedback.link_copied_fallback", *copied));
    }
}

void StatusBarController::quitApp() {
    FenroSafeApplication::noteQuitCause("the tray menu's Quit");
    if (env_.quit) env_.quit();
}

// ---- Onboarding spotlight ------------------------------------------------------------------------

void StatusBarController::showOnboardingSpotlight() {
    if (!host_) return;
    dismissOnboardingSpotlight();
    // Without a tray the pointer is to the card's window, brought back when the person closed it.
    if (!tray_ && cardWindowOutOfView()) popUpStatusMenu();
    auto* panel = new SpotlightPanel();
    // The frames below are in the panel's own coordinates (y down): 132 − (y + height) of the
    // bottom-up layout. The body grows to its text, and the panel and its button with it.
    auto* chip = new ModernIconChipView(QStringLiteral("hand.draw.fill"), ModernTheme::accentBlue(), 30, 16, panel);
    chip->setGeometry(16, 132 - 118, 30, 30);
    auto* title = createCleanLabel(text("status_bar.spotlight.title"), 14, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, panel);
    title->setGeometry(54, 132 - 113, 222, 20);
    auto* body = ModernUI::makeWrappingLabel(text(tray_ ? "status_bar.spotlight.body" : "status_bar.spotlight.body_window"), 12,
                                             FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, panel);
    const int bodyHeight = std::max(42, body->heightForWidth(260));
    body->setGeometry(16, 132 - 84, 260, bodyHeight);
    const int buttonY = 132 - 84 + bodyHeight + 6;
    panel->setFixedSize(292, buttonY + 26 + 10);
    auto* button = new ModernGlassButton(text("status_bar.spotlight.got_it"), ModernGlassButtonKind::primary, panel);
    button->setObjectName(QStringLiteral("status_bar.spotlight.got_it"));
    const int w = int(std::min(136.0, fitWidthToTitle(button, 78, 20)));
    button->setGeometry(276 - w, buttonY, w, 26);
    QPointer<StatusBarController> self(this);
    connect(button, &QAbstractButton::clicked, this, [self] {
        if (self) self->dismissOnboardingSpotlight();
    });
    panel->pressedElsewhere = [self] {
        if (self) self->dismissOnboardingSpotlight();
    };
    panel->move(tray_ ? cardPosition(panel->size()) : spotlightBesideWindow(panel->size()));
    panel->setAutoFillBackground(true);
    panel->show();
    spotlight_ = panel;
    const QRect frame = panel->geometry();
    FenroLog::info("StatusBar", fmt::format("spotlight shown x={} y={} w={} h={}", frame.x(), frame.y(), frame.width(), frame.height()));
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [self] {
        if (self) self->dismissOnboardingSpotlight();
    });
    timer->start(5000);
    spotlightTimer_ = timer;
}

void StatusBarController::dismissOnboardingSpotlight() {
    if (spotlightTimer_) {
        spotlightTimer_->stop();
        spotlightTimer_->deleteLater();
        spotlightTimer_ = nullptr;
    }
    if (spotlight_) {
        spotlight_->close();
        spotlight_ = nullptr;
        FenroLog::info("StatusBar", "spotlight dismissed");
    }
}

} // namespace morvane::app
