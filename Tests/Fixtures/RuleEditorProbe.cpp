// fenro-editor-probe: shows the rule editor for a new rule on the X server that DISPLAY names, for
// the editor's X11 test, which drives it through XTest as a person would.
//
//   fenro-editor-probe
//
// Once the editor is shown and active it prints one line "ready canvas=X,Y,W,H recorder=X,Y,W,H
// save=X,Y,W,H" (screen coordinates) and then, for a save, "saved pattern=P key=K modifiers=M"
// (the stored key code and the number of modifiers) followed by "rule JSON" (the rule as stored),
// or "cancelled" when the editor closes without one, and exits.
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ShortcutRecorderField.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QFont>
#include <QTimer>

#include <cstdio>

namespace {
QString rect(const QWidget* w) {
    const QPoint g = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(w->width()).arg(w->height());
}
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
