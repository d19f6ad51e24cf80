// fenro-overlay-probe: shows one overlay window made with the interface kit's overlay helper on
// the X server that DISPLAY names, for the overlay tests.
//
//   fenro-overlay-probe --geometry WxH+X+Y --paint X,Y,W,H [--panel | --key-panel MS | --ai-answer] [--pointer-notices kept|left-out]
//   fenro-overlay-probe --update-window
//   fenro-overlay-probe --root-notices kept|left-out
//
// --ai-answer: the AI answer window itself, presented at the --geometry place, instead of a painted
// window.
//
// --help-popover: a plain window at the --geometry place holding one help button in its middle,
// whose popover is opened by a click; once shown it prints "ready window=0x... popover=X,Y,W,H
// compositor=0|1" with the popover's frame on the screen.
//
// --practice-surface: a plain window at the --geometry place filled by a practice surface; once
// shown it prints "ready window=0x... rects=N" with the number of practice rectangles the program
// would hand the engine, and "rects=N" again whenever that number changes.
//
// --update-window: the update's progress window instead; once shown (downloading) it prints
// "ready window=0x...", then goes through installing and a failure two seconds apart, printing
// "stage installing" and "stage failed" as each is shown.
// --pointer-notices: counts what reaches Qt's connection of the root window's crossings and of
// XKB's state notices, those of the pointer buttons alone and those that change a modifier, with
// the program's trimming of them left out or not, and prints "notices crossings=N buttons=N
// modifiers=N" whenever a count changes.
// --root-notices kept|left-out: counts the root window's property notices Qt's connection takes,
// those the server sent and those another connection sent on (the work area's, and the ones that
// only carry a time), and prints "root told=N relayed=N times=N" whenever a count changes; with
// left-out the program's trimming leaves them out of Qt's selection and a desktop connection of
// the probe's own sends them on, and the main loop's turn (every 100 ms here) gives Qt the newest
// time. It prints "available X,Y,W,H" when the screen's available area changes, and after each
// notice that only carries a time it shows a new window and prints "shown window=0x...".
// --key-panel: a panel that takes the keyboard; once shown it takes the X input focus, prints
// "focused previous=0x...", and MS milliseconds later gives the focus back and prints "restored".
// The window is click-through (unless --panel) and above other windows; it paints an opaque red
// rectangle at the --paint place (window coordinates) and nothing elsewhere. Once shown it prints
// "ready window=0x... compositor=0|1" and keeps running until it is ended.
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/PracticeCanvasChrome.hpp"
#include "MorvaneApp/UI/Common/ToolkitPointerNotices.hpp"
#include "MorvaneApp/UI/Common/ToolkitRootNotices.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Update/UpdateProgressWindow.hpp"
#include "Platform/X11/X11Connection.hpp"
#include "Platform/X11/X11RootNotices.hpp"
#include "Platform/X11/XcbXkb.hpp"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <thread>

namespace {

class ProbeWindow : public QWidget {
public:
    explicit ProbeWindow(QRect paint) : paint_(paint) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.fillRect(paint_, QColor(255, 0, 0));
    }

private:
    QRect paint_;
};

// Counts the notices named above as Qt's connection takes them.
class NoticeCounter : public QAbstractNativeEventFilter {
public:
    explicit NoticeCounter(xcb_connection_t* c) : root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
        if (const auto* xkb = xcb_get_extension_data(c, &xcb_xkb_id); xkb && xkb->present) xkbEvent_ = xkb->first_event;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7F;
        const int before = crossings_ + buttons_ + modifiers_;
        if ((kind == XCB_ENTER_NOTIFY || kind == XCB_LEAVE_NOTIFY) && reinterpret_cast<const xcb_enter_notify_event_t*>(event)->event == root_)
            ++crossings_;
        if (xkbEvent_ >= 0 && kind == xkbEvent_ && event->pad0 == XCB_XKB_STATE_NOTIFY) {
            const auto changed = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->changed;
            if (changed == XCB_XKB_STATE_PART_POINTER_BUTTONS) ++buttons_;
            if ((changed & (XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_STATE)) != 0) ++modifiers_;
        }
        if (crossings_ + buttons_ + modifiers_ != before) {
            std::printf("notices crossings=%d buttons=%d modifiers=%d\n", crossings_, buttons_, modifiers_);
            std::fflush(stdout);
        }
        return false;
    }

private:
    xcb_window_t root_;
    int xkbEvent_ = -1;
    int crossings_ = 0, buttons_ = 0, modifiers_ = 0;
};

} // namespace

// The root's property notices as Qt's connection takes them (see --root-notices above).
class RootNoticeCounter : public QAbstractNativeEventFilter {
public:
    explicit RootNoticeCounter(xcb_connection_t* c) : root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {}
    std::function<void()> onTime;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window != root_) return false;
        const bool sent = (event->response_type & 0x80) != 0;
        if (!sent) ++told_;
        else if (notify->atom == XCB_ATOM_NONE) ++times_;
        else ++relayed_;
        std::printf("root told=%d relayed=%d times=%d\n", told_, relayed_, times_);
        std::fflush(stdout);
        // Once Qt has taken the notice's time.
        if (sent && notify->atom == XCB_ATOM_NONE && onTime) QTimer::singleShot(0, onTime);
        return false;
    }

private:
    xcb_window_t root_;
    int told_ = 0, relayed_ = 0, times_ = 0;
};

int watchRootNotices(QApplication& app, bool leftOut) {
    namespace x11 = morvane::platform::x11;
    if (leftOut) {
        auto desk = x11::X11Connection::open({});
        if (!desk) {
            std::printf("no desktop connection: %s\n", desk.error().c_str());
            return 1;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes((*desk)->get(), (*desk)->root(), XCB_CW_EVENT_MASK, &mask);
        xcb_flush((*desk)->get());
        x11::X11RootNotices::beginNoting((*desk)->root());
        // The desktop connection's reader, as the program's desktop thread; it ends with the probe.
        std::thread([desk = *desk] {
            while (xcb_generic_event_t* event = xcb_wait_for_event(desk->get())) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && notify->window == desk->root()) x11::X11RootNotices::note(*desk, *notify);
                std::free(event);
            }
        }).detach();
        morvane::app::ToolkitRootNotices::leaveOut();
    }
    RootNoticeCounter counter(morvane::app::OverlayWindow::x11Connection());
    std::list<QWidget> shown;
    counter.onTime = [&shown] {
        auto& window = shown.emplace_back();
        window.setGeometry(100 + 10 * int(shown.size()), 100, 120, 80);
        window.show();
        std::printf("shown window=0x%llx\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    };
    app.installNativeEventFilter(&counter);
    QScreen* screen = QGuiApplication::primaryScreen();
    QObject::connect(screen, &QScreen::availableGeometryChanged, [](const QRect& r) {
        std::printf("available %d,%d,%d,%d\n", r.x(), r.y(), r.width(), r.height());
        std::fflush(stdout);
    });
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [] { (void)morvane::app::ToolkitRootNotices::catchUp([] {}); });
    turns.start(100);
    const QRect r = screen->availableGeometry();
    std::printf("ready available %d,%d,%d,%d\n", r.x(), r.y(), r.width(), r.height());
    std::fflush(stdout);
    return app.exec();
}

int showUpdateWindow(QApplication& app) {
    using Stage = morvane::app::AppUpdateInstallStage;
    morvane::app::UpdateProgressWindowController window("2.0.0");
    window.show();
    auto say = [](const char* text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    };
    QTimer::singleShot(300, [&] {
        std::printf("ready window=0x%llx\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
        QTimer::singleShot(2000, [&] {
            window.apply(Stage::of(Stage::Kind::installing));
            say("stage installing");
            QTimer::singleShot(2000, [&] {
                window.apply(Stage::failed(morvane::app::AppUpdateInstallError::of(morvane::app::AppUpdateInstallError::Kind::networkFailed)));
                say("stage failed");
            });
        });
    });
    return app.exec();
}

int showHelpPopover(QApplication& app, QRect geometry) {
    using morvane::app::HelpInfoButton;
    QWidget window;
    window.setGeometry(geometry);
    auto* button = new HelpInfoButton(QStringLiteral("What does this do?"),
                                      QStringLiteral("A body long enough to fill a few lines of the popover beside the button."),
                                      std::nullopt, HelpInfoButton::Edge::maxY, &window);
    button->move(geometry.width() / 2 - 12, geometry.height() / 2 - 12);
    window.show();
    // The popover is read once it is shown (a sanitizer's build takes longer than a person's
    // moment to open it), or after 6 s without it.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* popover = button->popoverWindow();
        const bool shown = popover && popover->isVisible() && popover->frameGeometry().width() > 0;
        if (!shown && ++polls < 120) {
            // A click that opened nothing (the window not yet taking clicks on a slow build) is
            // made again, as a person would, each second.
            if (polls % 20 == 0) button->click();
            return;
        }
        poll.stop();
        const QRect g = popover ? popover->frameGeometry() : QRect();
        std::printf("ready window=0x%llx popover=%d,%d,%d,%d compositor=%d\n", static_cast<unsigned long long>(window.winId()), g.x(), g.y(),
                    g.width(), g.height(), morvane::app::OverlayWindow::compositorActive() ? 1 : 0);
        std::fflush(stdout);
    });
    QTimer::singleShot(300, [&] {
        button->click();
        poll.start(50);
    });
    return app.exec();
}

class PracticeSurfaceView final : public QWidget, public morvane::app::LocalGesturePracticeSurface {
public:
    using QWidget::QWidget;
};

int showPracticeSurface(QApplication& app, const QRect& geometry) {
    QWidget window;
    window.setGeometry(geometry);
    auto* surface = new PracticeSurfaceView(&window);
    surface->setGeometry(0, 0, geometry.width(), geometry.height());
    window.show();
    const auto count = [] { return morvane::app::LocalPracticeHitTester::collectVisibleQuartzRects(nullptr).size(); };
    std::size_t last = 0;
    QTimer poll;
    QTimer::singleShot(300, [&] {
        last = count();
        std::printf("ready window=0x%llx rects=%zu\n", static_cast<unsigned long long>(window.winId()), last);
        std::fflush(stdout);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (const std::size_t now = count(); now != last) {
                last = now;
                std::printf("rects=%zu\n", now);
                std::fflush(stdout);
            }
        });
        poll.start(50);
    });
    return app.exec();
}

int main(int argc, char** argv) {
    QRect geometry(100, 100, 400, 300);
    QRect paint(10, 10, 40, 40);
    bool panel = false;
    bool aiAnswer = false;
    int keyPanelMs = -1;
    const char* notices = nullptr;
    const char* rootNotices = nullptr;
    bool updateWindow = false;
    bool helpPopover = false;
    bool practiceSurface = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--geometry") && i + 1 < argc) {
            int w, h, x, y;
            if (std::sscanf(argv[++i], "%dx%d+%d+%d", &w, &h, &x, &y) == 4) geometry = QRect(x, y, w, h);
        } else if (!std::strcmp(argv[i], "--paint") && i + 1 < argc) {
            int x, y, w, h;
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) == 4) paint = QRect(x, y, w, h);
        } else if (!std::strcmp(argv[i], "--panel")) {
            panel = true;
        } else if (!std::strcmp(argv[i], "--ai-answer")) {
            aiAnswer = true;
        } else if (!std::strcmp(argv[i], "--key-panel") && i + 1 < argc) {
            keyPanelMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--pointer-notices") && i + 1 < argc) {
            notices = argv[++i];
        } else if (!std::strcmp(argv[i], "--root-notices") && i + 1 < argc) {
            rootNotices = argv[++i];
        } else if (!std::strcmp(argv[i], "--update-window")) {
            updateWindow = true;
        } else if (!std::strcmp(argv[i], "--help-popover")) {
            helpPopover = true;
        } else if (!std::strcmp(argv[i], "--practice-surface")) {
            practiceSurface = true;
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (updateWindow) return showUpdateWindow(app);
    if (helpPopover) return showHelpPopover(app, geometry);
    if (practiceSurface) return showPracticeSurface(app, geometry);
    if (rootNotices) return watchRootNotices(app, !std::strcmp(rootNotices, "left-out"));
    std::unique_ptr<NoticeCounter> counter;
    if (notices) {
        if (!std::strcmp(notices, "left-out")) morvane::app::ToolkitPointerNotices::leaveOut();
        counter = std::make_unique<NoticeCounter>(morvane::app::OverlayWindow::x11Connection());
        app.installNativeEventFilter(counter.get());
    }
    using morvane::app::OverlayWindowPolicy;
    namespace Overlay = morvane::app::OverlayWindow;
    if (aiAnswer) {
        morvane::app::QtAIResponseHUDWindow hud;
        hud.placement = [geometry](QSizeF, QRectF) { return QRectF(geometry); };
        hud.present({{0, 0}, {1, 1}});
        QTimer::singleShot(300, [&] {
            std::printf("ready window=0x%llx compositor=%d\n", static_cast<unsigned long long>(hud.panel().winId()),
                        Overlay::compositorActive() ? 1 : 0);
            std::fflush(stdout);
        });
        return app.exec();
    }
    ProbeWindow window(paint);
    window.setGeometry(geometry);
    const auto policy = keyPanelMs >= 0 ? OverlayWindowPolicy::keyPanel(morvane::app::HUDWindowLevel::interactive)
                        : panel         ? OverlayWindowPolicy::panel(morvane::app::HUDWindowLevel::interactive)
                                        : OverlayWindowPolicy::overlay(morvane::app::HUDWindowLevel::trail);
    // Who has the keyboard, asked before the window manager may focus the new window.
    const auto previous = keyPanelMs >= 0 ? Overlay::inputFocusWindow() : 0;
    Overlay::show(&window, policy);
    // Without a compositor only the painted part belongs to the window.
    Overlay::setVisibleRegion(&window, QRegion(paint));
    QTimer::singleShot(300, [&, previous] {
        std::printf("ready window=0x%llx compositor=%d\n", static_cast<unsigned long long>(window.winId()), Overlay::compositorActive() ? 1 : 0);
        std::fflush(stdout);
        if (keyPanelMs < 0) return;
        Overlay::takeInputFocus(&window);
        std::printf("focused previous=0x%x\n", previous);
        std::fflush(stdout);
        QTimer::singleShot(keyPanelMs, [previous] {
            Overlay::restoreInputFocus(previous);
            std::printf("restored\n");
            std::fflush(stdout);
        });
    });
    return app.exec();
}
