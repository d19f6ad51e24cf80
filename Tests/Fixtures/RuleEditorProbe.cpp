// fenro-editor-probe: shows the rule editor for a new rule on the X server that DISPLAY names, for
// the editor's X11 test, which drives it through XTest as a person would.
//
//   fenro-editor-probe [--busy-after-press MS]
//
// Once the editor is shown and active it prints one line "ready canvas=X,Y,W,H recorder=X,Y,W,H
// save=X,Y,W,H" (screen coordinates) and then, for a save, "saved pattern=P key=K modifiers=M"
// (the stored key code and the number of modifiers) followed by "rule JSON" (the rule as stored),
// or "cancelled" when the editor closes without one, and exits. With --busy-after-press, the main
// thread is held up for MS milliseconds right after each press on the canvas (as a loaded machine
// holds it up), and every stroke ends with a line "stroke points=N" (the points the canvas kept).
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QFont>
#include <QMouseEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {
QString rect(const QWidget* w) {
    const QPoint g = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(w->width()).arg(w->height());
}

// Holds the main thread up after each press on the canvas and reports each stroke's points.
class BusyAfterPress : public QObject {
public:
    BusyAfterPress(morvane::app::StudioCanvasView* canvas, int milliseconds) : QObject(canvas), canvas_(canvas), busy_(milliseconds) {
        canvas->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            QTimer::singleShot(0, this, [this] { std::this_thread::sleep_for(std::chrono::milliseconds(busy_)); });
        } else if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
            std::printf("stroke points=%zu\n", canvas_->points.size());
            std::fflush(stdout);
        }
        return false;
    }

private:
    morvane::app::StudioCanvasView* canvas_;
    int busy_;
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
    if (argc == 3 && std::strcmp(argv[1], "--busy-after-press") == 0) new BusyAfterPress(editor.drawCanvas(), std::atoi(argv[2]));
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
