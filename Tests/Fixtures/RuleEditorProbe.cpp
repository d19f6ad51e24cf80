// fenro-editor-probe: shows the rule editor for a new rule on the X server that DISPLAY names, for
// the editor's X11 test, which drives it through XTest as a person would.
//
//   fenro-editor-probe [--busy-after-press MS | --busy-on-press MS]
//
// Once the editor is shown and active it prints one line "ready canvas=X,Y,W,H recorder=X,Y,W,H
// save=X,Y,W,H" (screen coordinates) and then, for a save, "saved pattern=P key=K modifiers=M"
// (the stored key code and the number of modifiers) followed by "rule JSON" (the rule as stored),
// or "cancelled" when the editor closes without one, and exits. With a busy option the main thread
// is held up for MS milliseconds (as a loaded machine holds it up), after a line "busy": right
// after each press has reached the canvas, or as each press is taken off the X connection, before
// the toolkit (or the canvas) has done anything with it, so that the moves that follow wait behind
// it in one queue. Every stroke ends with a line "stroke at=X,Y X,Y ..." (the points the canvas
// kept, in its own coordinates, rounded) and a line "stroke points=N" (their number).
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include <nlohmann/json.hpp>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QApplication>
#include <QGuiApplication>
#include <QFont>
#include <QMouseEvent>
#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {
QString rect(const QWidget* w) {
    const QPoint g = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(w->width()).arg(w->height());
}

void holdUp(int milliseconds) {
    std::printf("busy\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Holds the main thread up after each press on the canvas (--busy-after-press) and reports each
// stroke's points.
class BusyCanvas : public QObject {
public:
    BusyCanvas(morvane::app::StudioCanvasView* canvas, int afterPress) : QObject(canvas), canvas_(canvas), busy_(afterPress) {
        canvas->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && busy_ > 0) {
            QTimer::singleShot(0, this, [this] { holdUp(busy_); });
        } else if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            std::string at;
            for (const auto& p : canvas_->points) at += " " + std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
            std::printf("stroke at=%s\nstroke points=%zu\n", at.c_str() + (at.empty() ? 0 : 1), canvas_->points.size());
            std::fflush(stdout);
        }
        return false;
    }

private:
    morvane::app::StudioCanvasView* canvas_;
    int busy_;
};

// Holds the main thread up as the pointer's press is taken off the X connection (--busy-on-press).
// Installed after every other reader of the connection, it runs before them. The press that counts
// is the master pointer's, which the window manager's click grab may hold back a moment: the one
// the toolkit acts on (the device's own copy comes first and is ignored).
class BusyOnConnectionPress : public QAbstractNativeEventFilter {
public:
    explicit BusyOnConnectionPress(int milliseconds) : busy_(milliseconds) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        const auto* xinput = x11 ? xcb_get_extension_data(x11->connection(), &xcb_input_id) : nullptr;
        if (xinput && xinput->present) xinput_ = xinput->major_opcode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_ge_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC || event->extension != xinput_) return false;
        const auto* press = static_cast<const xcb_input_button_press_event_t*>(message);
        if (press->event_type == XCB_INPUT_BUTTON_PRESS && press->deviceid != press->sourceid) holdUp(busy_);
        return false;
    }

private:
    int busy_;
    unsigned xinput_ = 0;
};
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    using namespace morvane;
    using namespace morvane::app;
    GestureActionEditor::Options options;
    options.availableScreenHeight = 800;
    options.commit = [](const GestureRule& rule, RuleEditorCommit::Completion done) {
        const auto* s = rule.action.as<ActionModel::Shortcut>();
        std::printf("saved pattern=%s key=%d modifiers=%d\n", rule.pattern.c_str(), s ? int(s->shortcut.keyCode) : -1,
                    s ? int(s->shortcut.modifiers.size()) : -1);
        std::printf("rule %s\n", rule.encode().dump().c_str());
        std::fflush(stdout);
        done(ConfigurationCommitResult::saved());
    };
    GestureActionEditor editor(options);
    editor.setWindowModality(Qt::NonModal);
    const bool busy = argc == 3 && (std::strcmp(argv[1], "--busy-after-press") == 0 || std::strcmp(argv[1], "--busy-on-press") == 0);
    const bool onConnection = busy && std::strcmp(argv[1], "--busy-on-press") == 0;
    if (busy) new BusyCanvas(editor.drawCanvas(), onConnection ? 0 : std::atoi(argv[2]));
    std::unique_ptr<BusyOnConnectionPress> busyOnPress;
    if (onConnection) busyOnPress = std::make_unique<BusyOnConnectionPress>(std::atoi(argv[2]));
    QTimer::singleShot(0, &editor, [&editor] {
        editor.activateWindow();
        // Ready once the window is shown where the pointer can reach it.
        auto* poll = new QTimer(&editor);
        QObject::connect(poll, &QTimer::timeout, &editor, [&editor, poll] {
            if (!editor.isActiveWindow()) return;
            poll->stop();
            std::printf("ready canvas=%s recorder=%s save=%s\n", qPrintable(rect(editor.drawCanvas())), qPrintable(rect(editor.shortcutRecorder())),
                        qPrintable(rect(editor.saveButton())));
            std::fflush(stdout);
        });
        poll->start(50);
    });
    const auto saved = editor.runModal();
    if (!saved) std::printf("cancelled\n");
    return 0;
}
