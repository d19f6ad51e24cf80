// fenro-editor-probe: shows the rule editor for a new rule on the X server that DISPLAY names, for
// the editor's X11 test, which drives it through XTest as a person would.
//
//   fenro-editor-probe [--busy-after-press MS | --busy-on-enter MS]
//
// Once the editor is shown and active it prints one line "ready canvas=X,Y,W,H recorder=X,Y,W,H
// save=X,Y,W,H" (screen coordinates) and then, for a save, "saved pattern=P key=K modifiers=M"
// (the stored key code and the number of modifiers) followed by "rule JSON" (the rule as stored),
// or "cancelled" when the editor closes without one, and exits. With a busy option the main thread
// is held up for MS milliseconds (as a loaded machine holds it up): right after each press on the
// canvas, or from the first time the pointer comes over the canvas, after a line "busy"; and every
// stroke ends with a line "stroke at=X,Y X,Y ..." (the points the canvas kept, in its own
// coordinates, rounded) and a line "stroke points=N" (their number).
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {
QString rect(const QWidget* w) {
    const QPoint g = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(w->width()).arg(w->height());
}

// Holds the main thread up after each press on the canvas, or once when the pointer first comes
// over it, and reports each stroke's points.
class BusyCanvas : public QObject {
public:
    enum class When { afterPress, onEnter };

    BusyCanvas(morvane::app::StudioCanvasView* canvas, When when, int milliseconds)
        : QObject(canvas), canvas_(canvas), when_(when), busy_(milliseconds) {
        canvas->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool pressed = event->type() == QEvent::MouseButtonPress && when_ == When::afterPress;
        if (pressed || (event->type() == QEvent::Enter && when_ == When::onEnter && !entered_)) {
            entered_ = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("busy\n");
                std::fflush(stdout);
                std::this_thread::sleep_for(std::chrono::milliseconds(busy_));
            });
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
    When when_;
    int busy_;
    bool entered_ = false;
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
    if (argc == 3 && (std::strcmp(argv[1], "--busy-after-press") == 0 || std::strcmp(argv[1], "--busy-on-enter") == 0)) {
        const auto when = std::strcmp(argv[1], "--busy-on-enter") == 0 ? BusyCanvas::When::onEnter : BusyCanvas::When::afterPress;
        new BusyCanvas(editor.drawCanvas(), when, std::atoi(argv[2]));
    }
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
