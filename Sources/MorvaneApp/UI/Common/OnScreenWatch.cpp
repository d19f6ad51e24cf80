#include "MorvaneApp/UI/Common/OnScreenWatch.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <memory>
#include <utility>

namespace morvane::app {

namespace {
xcb_connection_t* x11Connection() {
    if (!OverlayWindow::isX11()) return nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) return x11->connection();
    return nullptr;
}
} // namespace

OnScreenWatch::OnScreenWatch(QWidget* view, std::function<void()> changed) : QObject(view), view_(view), changed_(std::move(changed)) {
    view_->installEventFilter(this);
    attach();
}

OnScreenWatch::~OnScreenWatch() {
    if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool OnScreenWatch::onScreen() const {
    if (!view_->isVisible()) return false;
    const QWidget* top = view_->window();
    if (top->isMinimized()) return false;
    if (const QWindow* handle = top->windowHandle(); handle && !handle->isExposed()) return false;
    return !covered_;
}

void OnScreenWatch::noteVisibility(std::uint32_t window, bool fullyCovered) {
    if (window != xWindow_ || fullyCovered == covered_) return;
    covered_ = fullyCovered;
    if (changed_) changed_();
}

void OnScreenWatch::attach() {
    QWidget* top = view_->window();
    if (top != top_) {
        if (top_) top_->removeEventFilter(this);
        top_ = top;
        top_->installEventFilter(this);
    }
    QWindow* handle = top->windowHandle();
    if (handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    covered_ = false;
    xWindow_ = 0;
    if (!handle_) return;
    handle_->installEventFilter(this);
    xWindow_ = static_cast<std::uint32_t>(handle_->winId());
    // Qt asks the server for no visibility notices: they are added to what the window hears.
    xcb_connection_t* c = x11Connection();
    if (!c) return;
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xWindow_), nullptr), &std::free);
    if (!attributes) return;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    if (mask != attributes->your_event_mask) xcb_change_window_attributes(c, xWindow_, XCB_CW_EVENT_MASK, &mask);
    if (!filtering_) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        filtering_ = true;
    }
}

bool OnScreenWatch::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
        attach();
        if (changed_) changed_();
        break;
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Hide:
        if (changed_) changed_();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

bool OnScreenWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* visibility = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
    noteVisibility(visibility->window, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
    return false;
}

OnScreenClock::OnScreenClock(QWidget* view, std::function<void()> tick, std::function<void()> schedule)
    : QObject(view), watch_(new OnScreenWatch(view, [this] { onScreenChanged(); })), schedule_(std::move(schedule)) {
    timer_.setSingleShot(true);
    // Precise: a long pause ends on its beat, not up to a twentieth of it later.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, std::move(tick));
    // The pointer coming over the view is a look at it.
    view->installEventFilter(this);
}

void OnScreenClock::begin() {
    // A window built ahead of its showing (or hidden) wakes nobody.
    wanted_ = true;
    played_ = 0;
    resting_ = false;
    wasOnScreen_ = onScreen();
    if (wasOnScreen_) schedule_();
}

bool OnScreenClock::roundCompleted() {
    ++played_;
    if (rounds_ <= 0 || played_ < rounds_) return true;
    resting_ = true;
    timer_.stop();
    return false;
}

void OnScreenClock::replay() {
    played_ = 0;
    const bool wasResting = std::exchange(resting_, false);
    if (wasResting) resume();
}

bool OnScreenClock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter && resting_) replay();
    return QObject::eventFilter(watched, event);
}

void OnScreenClock::end() {
    wanted_ = false;
    timer_.stop();
}

void OnScreenClock::resume() {
    if (wanted_ && !timer_.isActive() && onScreen()) schedule_();
}

void OnScreenClock::onScreenChanged() {
    const bool seen = onScreen();
    const bool seenAnew = seen && !wasOnScreen_;
    wasOnScreen_ = seen;
    if (!wanted_) return;
    if (!seen) {
        timer_.stop();
        return;
    }
    // Shown again or uncovered: its rounds start again.
    if (seenAnew) {
        played_ = 0;
        resting_ = false;
    }
    if (!timer_.isActive()) schedule_();
}

} // namespace morvane::app
