/*
 * Builds the tray icon and its context menu when the desktop has a tray, and keeps the listening
 * title and the icon in step with the application state. A click on the switch and a change
 * notification both end in updateMenu, which reads the state anew instead of relying on what
 * triggered it. The state is held weakly and locked at each use, so a click after it is gone
 * changes nothing there.
 */
#include "MorvaneApp/StatusBarController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/NotificationCenter.hpp"

#include <QApplication>
#include <QPointer>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace morvane::app {
namespace {

QString text(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// A menu item's text: a single '&' in a translation is a character, not a mnemonic mark.
QString menuText(const char* key) { return text(key).replace(QLatin1Char('&'), QLatin1String("&&")); }

// The stroke mark; while listening is paused it is grey with two pause bars over it.
QIcon trayIcon(bool paused) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor stroke = paused ? QColor(0x8e, 0x8e, 0x93) : QColor(0x2f, 0x9e, 0xe6);
    painter.setPen(QPen(stroke, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygon({QPoint(6, 24), QPoint(14, 8), QPoint(20, 20), QPoint(26, 6)}));
    // The bars span x 17 to 22 and 25 to 30, y 17 to 30, which keeps them inside the 32 by 32
    // pixmap; drawn last, they cover the stroke.
    if (paused) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1c, 0x1c, 0x1e));
        painter.drawRoundedRect(QRectF(17, 17, 5, 13), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(25, 17, 5, 13), 1.5, 1.5);
    }
    return QIcon(pixmap);
}

} // namespace

StatusBarController::StatusBarController(std::weak_ptr<AppState> state, Actions actions)
    : state_(std::move(state)), actions_(std::move(actions)) {
    // The menu follows every change of the listening switch (the emergency chord, the tap).
    QPointer<StatusBarController> self(this);
    listeningToken_ = platform::NotificationCenter::defaultCenter()
                          .addObserver(std::string(ListeningSupervisor::listeningStateDidChangeNotification), std::nullopt,
                                       [self](const platform::Notification&) {
                                           // The update is posted to the main loop, where widgets
                                           // must be touched. The controller may be destroyed
                                           // before the posted call runs, hence the test of the
                                           // QPointer inside it.
                                           platform::MainLoop::shared().post([self] {
                                               if (self) self->updateMenu();
                                           });
                                       })
                          .id;
    // Without a tray, listeningAction_ stays null and updateMenu returns at once, so the observer
    // registered above does no harm.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = std::make_unique<QSystemTrayIcon>(trayIcon(false));
    rebuildMenu();
    tray_->setToolTip(text("status_bar.title"));
    tray_->show();
}

// The members then go in reverse order of declaration: the tray before the menu, which it uses
// without owning.
StatusBarController::~StatusBarController() {
    if (listeningToken_) platform::NotificationCenter::defaultCenter().removeObserver({listeningToken_});
}

void StatusBarController::rebuildMenu() {
    menu_ = std::make_unique<QMenu>();
    listeningAction_ = menu_->addAction(QString());
    QObject::connect(listeningAction_, &QAction::triggered, this, [this] {
        if (auto state = state_.lock()) state->setListeningEnabled(!state->isEnabled);
        // Runs whatever the switch did, so the title shows the state actually reached.
        updateMenu();
    });
    menu_->addSeparator();
    QObject::connect(menu_->addAction(menuText("status_bar.preferences")), &QAction::triggered, this, [this] {
        if (auto state = state_.lock()) state->openSettings();
    });
    QObject::connect(menu_->addAction(menuText("status_bar.relaunch")), &QAction::triggered, this, [this] {
        if (actions_.relaunch) actions_.relaunch();
    });
    menu_->addSeparator();
    QObject::connect(menu_->addAction(menuText("status_bar.quit")), &QAction::triggered, this, [this] {
        if (actions_.quit) actions_.quit();
    });
    // Needs tray_ to exist, so the constructor creates it before calling this method.
    tray_->setContextMenu(menu_.get());
    updateMenu();
}

void StatusBarController::updateMenu() {
    if (!listeningAction_) return;
    auto state = state_.lock();
    // A state that is gone counts as paused.
    const bool enabled = state && state->isEnabled;
    listeningAction_->setText(menuText(enabled ? "status_bar.listening_active" : "status_bar.listening_paused"));
    // An empty paused_ differs from both true and false, so the first update sets the icon. After
    // that, a second call with listening still on compares false with false and skips the redraw.
    if (tray_ && paused_ != !enabled) {
        paused_ = !enabled;
        tray_->setIcon(trayIcon(*paused_));
    }
}

} // namespace morvane::app
