#include "MorvaneApp/UI/Common/EveryMoveWhileDrawing.hpp"

#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvane::app {

namespace {
// Strokes in progress over all watched canvases, and whether the toolkit merged moves before the first.
int strokesHeld = 0;
bool mergingBefore = true;
// Every watcher alive, for the connection's presses to find their canvas.
std::vector<EveryMoveWhileDrawing*> watchers;

// A pointer button going down or up, as the X connection reports it: the X window it happened in,
// the place in it (the server's pixels) and whether another button was held as well.
struct ConnectionButton {
    bool press = false;
    std::uint32_t button = 0;
    std::uint32_t window = 0;
    double x = 0, y = 0;
    bool othersHeld = false;
};

std::optional<ConnectionButton> connectionButton(const xcb_generic_event_t* event, unsigned xinputOpcode) {
    const unsigned type = event->response_type & 0x7F;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
        // The state is the one before the event: this button's own bit leaves it for the others.
        const std::uint16_t buttons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
        const std::uint16_t own = e->detail >= 1 && e->detail <= 5 ? std::uint16_t(XCB_BUTTON_MASK_1 << (e->detail - 1)) : 0;
        return ConnectionButton{type == XCB_BUTTON_PRESS, e->detail, e->event, double(e->event_x), double(e->event_y),
                                (e->state & buttons & ~own) != 0};
    }
    if (type != XCB_GE_GENERIC || xinputOpcode == 0) return std::nullopt;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinputOpcode || (generic->event_type != XCB_INPUT_BUTTON_PRESS && generic->event_type != XCB_INPUT_BUTTON_RELEASE))
        return std::nullopt;
    const auto* e = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
    // Each device's own copy (the device is its own source) comes ahead of the master pointer's,
    // which the toolkit follows and which a window manager's click grab can hold back: a release
    // read from the copy would end the stroke before the master's moves are taken.
    if (e->deviceid == e->sourceid) return std::nullopt;
    // The buttons held before the event, one bit each, this one's among them.
    bool othersHeld = false;
    const std::uint32_t* held = xcb_input_button_press_button_mask(e);
    for (int i = 0; i < e->buttons_len; ++i) {
        std::uint32_t word = held[i];
        if (e->detail / 32 == std::uint32_t(i)) word &= ~(std::uint32_t(1) << (e->detail % 32));
        othersHeld = othersHeld || word != 0;
    }
    return ConnectionButton{generic->event_type == XCB_INPUT_BUTTON_PRESS, e->detail, e->event, e->event_x / 65536.0, e->event_y / 65536.0,
                            othersHeld};
}

// Reads the presses and releases off the X connection for the watchers, as long as one is alive.
class ConnectionReader final : public QAbstractNativeEventFilter {
public:
    ConnectionReader() {
        if (xcb_connection_t* c = OverlayWindow::x11Connection()) {
            const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
            if (xinput && xinput->present) xinputOpcode_ = xinput->major_opcode;
        }
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ConnectionReader() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") EveryMoveWhileDrawing::noteConnectionEvent(message, xinputOpcode_);
        return false;
    }

private:
    unsigned xinputOpcode_ = 0;
};

ConnectionReader* reader = nullptr;
} // namespace

void EveryMoveWhileDrawing::watch(QWidget* canvas) { canvas->installEventFilter(new EveryMoveWhileDrawing(canvas)); }

EveryMoveWhileDrawing::EveryMoveWhileDrawing(QWidget* canvas) : QObject(canvas), canvas_(canvas) {
    watchers.push_back(this);
    if (!reader && OverlayWindow::isX11()) reader = new ConnectionReader;
}

EveryMoveWhileDrawing::~EveryMoveWhileDrawing() {
    release();
    std::erase(watchers, this);
    if (watchers.empty()) {
        delete reader;
        reader = nullptr;
    }
}

bool EveryMoveWhileDrawing::isHolding() { return strokesHeld > 0; }

void EveryMoveWhileDrawing::noteConnectionEvent(const void* xcbEvent, unsigned xinputOpcode) {
    const auto button = connectionButton(static_cast<const xcb_generic_event_t*>(xcbEvent), xinputOpcode);
    if (!button) return;
    if (!button->press) {
        // Moves after the last button is up belong to no stroke; a canvas that never heard of the
        // press (another window took it) is not left holding.
        if (!button->othersHeld)
            for (auto* watcher : std::vector(watchers)) watcher->release();
        return;
    }
    // Buttons 4 to 7 are the wheel's notches: no stroke.
    if (button->button >= 4 && button->button <= 7) return;
    QWidget* top = QWidget::find(WId(button->window));
    if (!top || !top->isVisible()) return;
    const QWindow* handle = top->windowHandle();
    const double scale = handle ? handle->devicePixelRatio() : 1.0;
    const QPoint at(int(std::floor(button->x / scale)), int(std::floor(button->y / scale)));
    // The widget the press is for, and the canvas it lies on, when it lies on one.
    QWidget* under = top->childAt(at);
    for (QWidget* w = under ? under : top; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const auto found = std::ranges::find(watchers, w, &EveryMoveWhileDrawing::canvas_);
        if (found == watchers.end()) continue;
        if (w->isVisible() && w->isEnabled()) (*found)->hold();
        return;
    }
}

bool EveryMoveWhileDrawing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: hold(); break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) release();
        break;
    case QEvent::Hide: release(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void EveryMoveWhileDrawing::hold() {
    if (holding_) return;
    holding_ = true;
    if (strokesHeld++ == 0) {
        mergingBefore = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    }
}

void EveryMoveWhileDrawing::release() {
    if (!holding_) return;
    holding_ = false;
    if (--strokesHeld == 0) QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, mergingBefore);
}

} // namespace morvane::app
