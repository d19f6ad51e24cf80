#include "MorvaneApp/OwnWindowChangeRelay.hpp"

#include "MorvaneCore/Windows/AutoWindowFocusManager.hpp"
#include "Platform/Host/NotificationCenter.hpp"
#include "Platform/Host/ProcessMemory.hpp"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <set>
#include <string>
#include <utility>

namespace morvane::app {

namespace {

std::function<void(std::uint32_t)>& vacatedHandler() {
    static auto* handler = new std::function<void(std::uint32_t)>;
    return *handler;
}

void windowVacated(std::uint32_t window) {
    if (const auto& handler = vacatedHandler()) return handler(window);
    // A number outside 1…2^32 − 1 excludes no window.
    AutoWindowFocusManager::shared().scheduleFocusNext(window > 0 ? std::optional(window) : std::nullopt, std::nullopt);
}

// A window a person works in and goes back to, at the normal level and taking clicks.
bool isOrdinaryWindow(const QWindow& window) {
    const Qt::WindowFlags flags = window.flags();
    const Qt::WindowType type = window.type();
    if (type != Qt::Window && type != Qt::Dialog) return false;
    return !(flags & (Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint));
}

class OwnWindowChangeRelay : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A scrolled page moves its document inside the viewport: a practice surface on it moved
        // on the screen, while its window stayed where it was.
        if (event->type() == QEvent::Move) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->isWindow()) {
                QWidget* viewport = widget->parentWidget();
                if (viewport && qobject_cast<QAbstractScrollArea*>(viewport->parentWidget())) schedule(scrolledName);
                return false;
            }
        }
        // The native windows only (a widget's events come to its window as well).
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || window->parent()) return false;
        const char* name = nullptr;
        switch (event->type()) {
        case QEvent::Expose:
            // An expose that only asks for pixels again (the stroke trail's shape growing with
            // each frame of a stroke, another window going from above one of ours) changes
            // nothing the mirror holds; only a window's coming into view or going out of it does.
            // Answering every expose read the window list again on the main thread several times
            // a second while a stroke was drawn.
            if (!exposureChanged(*window)) return false;
            name = "NSWindowDidChangeOcclusionStateNotification";
            break;
        case QEvent::Show:
        case QEvent::Hide:
            // A large window closed (the settings window, the switcher's panel, the walkthrough):
            // what it held is freed, and goes back to the system once this turn is over.
            if (event->type() == QEvent::Hide && window->width() * window->height() >= largeWindowArea) releaseAfterFlush_ = true;
            if (event->type() == QEvent::Hide) noteVacated(*window, true);
            name = "NSWindowDidChangeOcclusionStateNotification";
            break;
        case QEvent::WindowStateChange:
            noteVacated(*window, false);
            name = "NSWindowDidChangeOcclusionStateNotification";
            break;
        case QEvent::Move: name = "NSWindowDidMoveNotification"; break;
        case QEvent::Resize: name = "NSWindowDidResizeNotification"; break;
        case QEvent::FocusIn: name = "NSWindowDidBecomeKeyNotification"; break;
        case QEvent::FocusOut: name = "NSWindowDidResignKeyNotification"; break;
        default: return false;
        }
        schedule(name);
        return false;
    }

private:
    // A window closed (`hidden`) or a change of its state: told once when it goes, by either.
    static void noteVacated(QWindow& window, bool hidden) {
        static constexpr const char* minimizedProperty = "fenroRelayedMinimized";
        const bool told = window.property(minimizedProperty).toBool();
        const bool minimized = !hidden && (window.windowStates() & Qt::WindowMinimized) != 0;
        window.setProperty(minimizedProperty, minimized ? QVariant(true) : QVariant());
        // Restored, minimised again, or a minimised window hidden: nothing new went.
        if (!hidden && !minimized) return;
        if (told || !isOrdinaryWindow(window)) return;
        const auto id = static_cast<std::uint64_t>(window.winId());
        windowVacated(id > 0 && id <= 0xFFFFFFFFull ? static_cast<std::uint32_t>(id) : 0);
    }
    static constexpr const char* scrolledName = "NSScrollViewDidLiveScrollNotification";
    static constexpr const char* exposedProperty = "fenroRelayedExposed";
    // Whether the window's being in view differs from what this relay last told for it (kept
    // on the window itself, so it goes with the window).
    static bool exposureChanged(QWindow& window) {
        const bool exposed = window.isExposed();
        const QVariant told = window.property(exposedProperty);
        if (told.isValid() && told.toBool() == exposed) return false;
        window.setProperty(exposedProperty, exposed);
        return true;
    }
    void schedule(const char* name) {
        pending_.insert(name);
        if (!scheduled_) {
            scheduled_ = true;
            QTimer::singleShot(0, this, [this] { flush(); });
        }
    }
    void flush() {
        scheduled_ = false;
        if (std::exchange(releaseAfterFlush_, false)) platform::ProcessMemory::releaseFreePages();
        auto names = std::move(pending_);
        pending_.clear();
        auto& center = platform::NotificationCenter::defaultCenter();
        // A scroll alone moves practice surfaces only; with a window change the full refresh
        // below reads them too.
        if (names.erase(scrolledName) > 0 && names.empty()) {
            center.post(scrolledName);
            return;
        }
        // A move or a resize alone is the tail of a drag: the mirror takes those as a burst.
        const bool burstOnly = names.size() == 1 && (*names.begin() == "NSWindowDidMoveNotification" ||
                                                     *names.begin() == "NSWindowDidResizeNotification");
        center.post(burstOnly ? *names.begin() : std::string("NSWindowDidChangeOcclusionStateNotification"));
    }

    static constexpr int largeWindowArea = 300 * 200;
    std::set<std::string> pending_;
    bool scheduled_ = false;
    bool releaseAfterFlush_ = false;
};

} // namespace

void setOwnWindowVacatedHandler(std::function<void(std::uint32_t window)> handler) { vacatedHandler() = std::move(handler); }

void installOwnWindowChangeRelay() {
    auto* application = QCoreApplication::instance();
    if (!application) return;
    static auto* relay = new OwnWindowChangeRelay;
    application->installEventFilter(relay);
}

} // namespace morvane::app
