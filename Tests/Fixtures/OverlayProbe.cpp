// fenro-overlay-probe: shows one overlay window made with the interface kit's overlay helper on
// the X server that DISPLAY names, for the overlay tests.
//
//   fenro-overlay-probe --geometry WxH+X+Y --paint X,Y,W,H [--panel | --key-panel MS]
//
// --key-panel: a panel that takes the keyboard; once shown it takes the X input focus, prints
// "focused previous=0x...", and MS milliseconds later gives the focus back and prints "restored".
// The window is click-through (unless --panel) and above other windows; it paints an opaque red
// rectangle at the --paint place (window coordinates) and nothing elsewhere. Once shown it prints
// "ready window=0x... compositor=0|1" and keeps running until it is ended.
#include "MorvaneApp/UI/Common/HUDChrome.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"

#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv) {
    QRect geometry(100, 100, 400, 300);
    QRect paint(10, 10, 40, 40);
    bool panel = false;
    int keyPanelMs = -1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--geometry") && i + 1 < argc) {
            int w, h, x, y;
            if (std::sscanf(argv[++i], "%dx%d+%d+%d", &w, &h, &x, &y) == 4) geometry = QRect(x, y, w, h);
        } else if (!std::strcmp(argv[i], "--paint") && i + 1 < argc) {
            int x, y, w, h;
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &x, &y, &w, &h) == 4) paint = QRect(x, y, w, h);
        } else if (!std::strcmp(argv[i], "--panel")) {
            panel = true;
        } else if (!std::strcmp(argv[i], "--key-panel") && i + 1 < argc) {
            keyPanelMs = std::atoi(argv[++i]);
        }
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    using morvane::app::OverlayWindowPolicy;
    namespace Overlay = morvane::app::OverlayWindow;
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
