#include "MorvaneApp/UI/Common/WindowFit.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace morvane::app {

WindowFit fitWindowToArea(QSize preferred, QSize minimum, const QRect& available, QSize frame) {
    const int roomWidth = std::max(1, available.width() - frame.width());
    const int roomHeight = std::max(1, available.height() - frame.height());
    const QSize size(std::min(preferred.width(), roomWidth), std::min(preferred.height(), roomHeight));
    const QSize least(std::min(minimum.width(), size.width()), std::min(minimum.height(), size.height()));
    // The frame (client and decorations) centred in the area. A window's position is that of its
    // frame, so the title bar is inside the area too.
    const int x = available.left() + (available.width() - size.width() - frame.width()) / 2;
    const int y = available.top() + (available.height() - size.height() - frame.height()) / 2;
    return {QRect(QPoint(x, y), size), least};
}

namespace {

// The frame the window manager gave the last window of ours it framed.
QMargins& lastSeenFrame() {
    static QMargins margins;
    return margins;
}

bool isDecorated(const QWidget* window) {
    const auto flags = window->windowFlags();
    const auto type = window->windowType();
    return !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::X11BypassWindowManagerHint) && type != Qt::Popup &&
           type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

QRect availableAreaOf(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Watches a window until the window manager has framed it, then moves it once so the frame is on
// the screen. A window manager frames a window some events after it is shown: Qt learns the frame
// from the reparenting, and reports it with the next move.
class FrameKeeper final : public QObject {
public:
    explicit FrameKeeper(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || !window_) return QObject::eventFilter(watched, event);
        const auto type = event->type();
        if (type == QEvent::Hide) {
            // Not framed before it went: the next showing is watched again.
            return false;
        }
        if (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Expose && type != QEvent::Show) return false;
        if (!window_->isVisible()) return false;
        const QMargins frame = window_->windowHandle() ? window_->windowHandle()->frameMargins() : QMargins();
        if (frame.isNull()) return false;
        lastSeenFrame() = frame;
        const QRect available = availableAreaOf(window_);
        const QRect placed = clientInsideArea(window_->geometry(), frame, available);
        window_->removeEventFilter(this);
        deleteLater();
        if (!available.isEmpty() && placed != window_->geometry()) window_->setGeometry(placed);
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

QMargins windowFrameMargins(const QWidget* window) {
    if (!window || !isDecorated(window)) return {};
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        if (const QMargins own = handle->frameMargins(); !own.isNull()) return own;
    }
    if (!lastSeenFrame().isNull()) return lastSeenFrame();
    // A title bar and thin borders, as most window managers draw them.
    return QMargins(8, 32, 8, 8);
}

QRect clientInsideArea(const QRect& client, const QMargins& frame, const QRect& available) {
    if (available.isEmpty()) return client;
    const QRect room = available.marginsRemoved(frame);
    const int width = std::max(1, std::min(client.width(), room.width()));
    const int height = std::max(1, std::min(client.height(), room.height()));
    const int x = std::clamp(client.x(), room.left(), std::max(room.left(), room.right() + 1 - width));
    const int y = std::clamp(client.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

void keepFrameOnScreen(QWidget* window) {
    if (!window || !window->isWindow() || !isDecorated(window)) return;
    for (QObject* child : window->children()) {
        if (dynamic_cast<FrameKeeper*>(child)) return;
    }
    window->installEventFilter(new FrameKeeper(window));
}

void fitWindowToScreen(QWidget* window, QSize preferred, QSize minimum) {
    if (!window) return;
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const WindowFit fit = fitWindowToArea(preferred, minimum, screen->availableGeometry());
    window->setMinimumSize(fit.minimum);
    window->resize(fit.geometry.size());
    window->move(fit.geometry.topLeft());
    keepFrameOnScreen(window);
}

} // namespace morvane::app
