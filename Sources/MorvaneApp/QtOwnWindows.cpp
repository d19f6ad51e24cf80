/*
 * Builds the set of callbacks through which OwnWindowOperations lists, reads, moves, closes and
 * hit-tests the program's own Qt windows. Callers hold only window numbers, so each callback looks
 * its widget up again among the current top-level widgets, and a number that no longer matches
 * gives no result or does nothing. Closing is observed apart from the rest, by an event filter on
 * the application that pairs a close event with the hide that follows it.
 */
#include "MorvaneApp/QtOwnWindows.hpp"

#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowServer.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace morvane::app {
namespace {

using platform::WindowID;

// Zero stands for no window: the widget has no native window yet, or its id does not fit in 32
// bits. Callers test for it before using the number.
WindowID numberOf(const QWidget* widget) {
    // The native window, when the widget has one (asking winId() would create one).
    const auto id = widget->internalWinId();
    return id > 0 && id <= 0xFFFFFFFFu ? static_cast<WindowID>(id) : 0;
}

// Lists hidden windows too, as long as they have a native window; callers that need visible ones
// check for themselves. Without a QApplication the list is empty, so every lookup built on it
// finds nothing.
std::vector<QWidget*> topLevels() {
    std::vector<QWidget*> out;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->windowType() != Qt::Desktop && numberOf(widget) != 0) out.push_back(widget);
    }
    return out;
}

QWidget* widgetOf(WindowID window) {
    for (QWidget* widget : topLevels()) {
        if (numberOf(widget) == window) return widget;
    }
    return nullptr;
}

// A window flagged to stay on top counts as a panel whatever its type, so an ordinary window given
// that flag stops being standard and is no longer a target.
bool isPanel(const QWidget* widget) {
    const auto type = widget->windowType();
    return type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Drawer ||
           widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool ignoresMouse(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_TransparentForMouseEvents) || widget->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

platform::Rect frameOf(const QWidget* widget) {
    const QRect f = widget->frameGeometry();
    return {{double(f.x()), double(f.y())}, {double(f.width()), double(f.height())}};
}

OwnWindowState stateOf(const QWidget* widget) {
    const auto flags = widget->windowFlags();
    const bool customized = flags.testFlag(Qt::CustomizeWindowHint);
    const bool window = widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog;
    OwnWindowState state;
    state.pid = static_cast<platform::ProcessID>(::getpid());
    state.frame = frameOf(widget);
    // Qt still calls a minimised window visible, so that state is ruled out separately.
    state.visible = widget->isVisible() && !widget->isMinimized();
    state.interactive = !ignoresMouse(widget);
    state.standard = window && !isPanel(widget) && state.interactive;
    state.minimized = widget->isMinimized();
    state.fullscreen = widget->isFullScreen();
    // Without the customize hint the window has the default title bar buttons; with it, only the
    // buttons whose own hints are set.
    state.canClose = window && (!customized || flags.testFlag(Qt::WindowCloseButtonHint));
    state.canMinimize = widget->windowType() == Qt::Window && (!customized || flags.testFlag(Qt::WindowMinimizeButtonHint));
    // QWIDGETSIZE_MAX is Qt's default maximum, so a window given a smaller maximum in either
    // direction is reported as unable to go full screen.
    state.canFullscreen = widget->windowType() == Qt::Window && widget->maximumSize() == QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return state;
}

// Announces the top-level widgets that really close: a close event the widget accepts hides it
// at once, one it ignores (to ask to save first) leaves it shown.
class CloseWatcher final : public QObject {
public:
    // Made on first use and kept from then on. The application object must exist by then, since
    // the filter is installed on it; observeWillClose checks this first.
    static CloseWatcher& shared() {
        static auto* watcher = [] {
            auto* w = new CloseWatcher();
            QCoreApplication::instance()->installEventFilter(w);
            return w;
        }();
        return *watcher;
    }

    // The returned function removes the handler. Ids are not reused, so calling it twice is
    // harmless, and the guarded pointer makes it do nothing once the watcher is gone.
    std::function<void()> add(std::function<void(WindowID)> handler) {
        const auto id = nextID_++;
        handlers_.emplace(id, std::move(handler));
        QPointer<CloseWatcher> self(this);
        return [self, id] {
            if (self) self->handlers_.erase(id);
        };
    }

    // Returns false in every case, so the events go on to their widgets untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !widget->isWindow()) return false;
        switch (event->type()) {
        case QEvent::Close: closing_.insert(widget); break;
        case QEvent::Show: closing_.erase(widget); break;
        case QEvent::Hide:
            // A hide with no close before it is not announced. Erasing the mark before the
            // handlers run means one close is announced once.
            if (closing_.erase(widget) > 0) {
                if (const auto number = numberOf(widget)) {
                    // A copy: a handler may remove itself.
                    const auto handlers = handlers_;
                    for (const auto& [_, handler] : handlers) handler(number);
                }
            }
            break;
        case QEvent::Destroy: closing_.erase(widget); break;
        default: break;
        }
        return false;
    }

private:
    std::map<std::uint64_t, std::function<void(WindowID)>> handlers_;
    std::set<QWidget*> closing_;
    std::uint64_t nextID_ = 1;
};

// The windows the window server has at the point, front to back.
std::vector<WindowID> windowsAt(platform::Point point) {
    // Empty also when there is no window server or its list cannot be parsed, so an empty result
    // does not prove that nothing lies at the point.
    std::vector<WindowID> out;
    const auto services = platform::services();
    if (!services->windowServer) return out;
    const auto surfaces = WindowFocusSnapshot::parseSurfaces(services->windowServer->windowList(platform::WindowListOption::onScreenOnly));
    if (!surfaces) return out;
    for (const auto& surface : *surfaces) {
        if (surface.frame.contains(point)) out.push_back(surface.id);
    }
    return out;
}

} // namespace

OwnWindowPlatform qtOwnWindowPlatform() {
    OwnWindowPlatform p;
    p.windows = [] {
        std::vector<WindowID> out;
        for (QWidget* widget : topLevels()) out.push_back(numberOf(widget));
        return out;
    };
    p.read = [](WindowID window) -> std::optional<OwnWindowState> {
        if (const QWidget* widget = widgetOf(window)) return stateOf(widget);
        return std::nullopt;
    };
    p.setFrame = [](WindowID window, const platform::Rect& frame) {
        QWidget* widget = widgetOf(window);
        if (!widget) return;
        // The frame holds the decorations; the widget's geometry is its inside.
        const QRect outer = widget->frameGeometry();
        const QRect inner = widget->geometry();
        // Measures the decorations as the difference between the two rectangles. With an outer
        // frame of 800 by 630 at (100, 100) and an inside of 796 by 600 at (102, 128), left is 2,
        // top 28, extraWidth 4 and extraHeight 30; asking for a 400 by 330 frame at (0, 0) then
        // sets the inside to 396 by 300 at (2, 28).
        const int left = inner.x() - outer.x();
        const int top = inner.y() - outer.y();
        const int extraWidth = outer.width() - inner.width();
        const int extraHeight = outer.height() - inner.height();
        widget->setGeometry(qRound(frame.origin.x) + left, qRound(frame.origin.y) + top, qRound(frame.size.width) - extraWidth,
                            qRound(frame.size.height) - extraHeight);
    };
    p.performClose = [](WindowID window) {
        // Goes through the widget's close event, so the widget can refuse and stay open.
        if (QWidget* widget = widgetOf(window)) widget->close();
    };
    p.miniaturize = [](WindowID window) {
        if (QWidget* widget = widgetOf(window)) widget->showMinimized();
    };
    p.toggleFullScreen = [](WindowID window) {
        QWidget* widget = widgetOf(window);
        if (!widget) return;
        if (widget->isFullScreen()) {
            widget->showNormal();
        } else {
            widget->showFullScreen();
        }
    };
    p.observeWillClose = [](std::function<void(WindowID)> handler) -> std::function<void()> {
        // With no application there is nothing to filter; the caller still gets a function it can
        // call.
        if (!QCoreApplication::instance()) return [] {};
        return CloseWatcher::shared().add(std::move(handler));
    };
    p.targetAt = [](std::optional<platform::Point> point) -> std::optional<WindowID> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
        if (!point) {
            // The key window of the active application.
            if (QGuiApplication::applicationState() != Qt::ApplicationActive) return std::nullopt;
            QWidget* key = QApplication::activeWindow();
            if (!key || !key->isVisible() || isPanel(key) || ignoresMouse(key)) return std::nullopt;
            const auto number = numberOf(key);
            return number ? std::optional(number) : std::nullopt;
        }
        std::vector<WindowID> candidates;
        std::set<WindowID> overlays;
        for (QWidget* widget : topLevels()) {
            if (!widget->isVisible()) continue;
            // Windows that let the mouse through are gathered wherever they are, not just at the
            // point, and passed on separately so that they are told apart from the windows that
            // can take the press.
            if (ignoresMouse(widget)) {
                overlays.insert(numberOf(widget));
                continue;
            }
            if (!isPanel(widget) && frameOf(widget).contains(*point)) candidates.push_back(numberOf(widget));
        }
        // Asks the window server only when one of the program's windows contains the point; its
        // front-to-back list is needed because Qt's list of widgets does not give the stacking
        // order.
        if (candidates.empty()) return std::nullopt;
        return OwnWindowOperations::ownWindowAtPoint(candidates, windowsAt(*point), overlays);
    };
    return p;
}

void installQtOwnWindows() { OwnWindowOperations::installLive(qtOwnWindowPlatform()); }

} // namespace morvane::app
