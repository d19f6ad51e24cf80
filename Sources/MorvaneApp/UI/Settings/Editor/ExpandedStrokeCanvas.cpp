/*
 * Lays out a drawing dialog of fixed size from measured text heights and holds one draft pattern
 * that drawing, undo and clear all change. Each change is followed by updateHint, which refreshes
 * the pill, the hint text and Apply's enabled state, and redraws the canvas unless the change came
 * from drawing on it. Apply hands the normalized draft to its callback before the dialog goes
 * away. Dismissal from code and the window's own close event meet in runDismissalSteps, where one
 * flag keeps the dismissal callback from running twice.
 */
#include "MorvaneApp/UI/Settings/Editor/ExpandedStrokeCanvas.hpp"

#include "MorvaneApp/AppState/Editor/AdaptiveLayoutMetrics.hpp"
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/AppState/Editor/StrokePreview.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/KeyboardRouting.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorMeasure.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"

#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <cmath>

namespace morvane::app {

namespace {
QString ltr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// Called after this window is shown, hidden, moved or resized, so that the refreshed rects follow
// its present state.
void refreshPracticeRects() { MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(); }
} // namespace

// The rules come as a function, not as a list, so every check of the draft asks for them anew and
// sees changes made while the dialog is open.
ExpandedStrokeCanvas::ExpandedStrokeCanvas(const std::string& pattern, std::function<std::vector<GestureRule>()> existingRules,
                                           std::optional<UUID> excludingRuleID, std::function<void(const std::string&)> onApply,
                                           double availableScreenHeight, std::function<void()> onDismiss, QWidget* parent)
    : QDialog(parent), draft_(GesturePattern::normalized(pattern)), existingRules_(std::move(existingRules)),
      excludingRuleID_(std::move(excludingRuleID)), onApply_(std::move(onApply)), onDismiss_(std::move(onDismiss)) {
    setObjectName(QStringLiteral("gestureEditor.expandedCanvas.panel"));
    setWindowTitle(ltr("gesture_editor.expanded_canvas.title"));
    const double W = 620, H = expandedCanvasPanelHeight(availableScreenHeight);
    setFixedSize(int(W), int(H));
    const auto& m = TextMeasurer::qt();

    auto* title = createCleanLabel(windowTitle(), 15, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    const double titleH = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, title->font()));
    title->setGeometry(18, 14, int(W - 36), int(titleH));
    auto* subtitle = ModernUI::makeWrappingLabel(ltr("gesture_editor.expanded_canvas.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                 Qt::AlignLeft, this);
    const double subH = std::ceil(ModernUI::measuredWrappedHeight(m, subtitle->text(), subtitle->font(), W - 36));
    subtitle->setGeometry(18, int(14 + titleH + 2), int(W - 36), int(subH));
    // Each row starts from the measured height of the one above. With a title 19 high and a
    // subtitle 15 high the pill starts at 14 + 19 + 2 + 15 + 8 = 58 and the canvas at 92.
    const double pillTop = 14 + titleH + 2 + subH + 8;
    pill_ = new ModernStrokePill(QStringLiteral("--"), QRectF(18, pillTop, 84, 26), this);
    pill_->setObjectName(QStringLiteral("gestureEditor.expandedCanvas.livePill"));
    pill_->setGeometry(18, int(pillTop), 84, 26);
    hint_ = createCleanLabel({}, 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    hint_->setObjectName(QStringLiteral("gestureEditor.expandedCanvas.conflictHint"));
    canvas_ = new StudioCanvasView(this);
    canvas_->setObjectName(QStringLiteral("gestureEditor.expandedCanvas.drawCanvas"));
    canvas_->customGuidePromptKey = "gesture_editor.v2.canvas_prompt";
    canvas_->strokeWidth = 4.5;
    const double canvasTop = pillTop + 34;
    // The canvas takes the height the other rows leave, but at least 180. With a panel 520 high
    // and a canvas top of 92 it gets 366; the button row then starts at 472 and its 30-high
    // buttons end 18 above the bottom.
    const double canvasH = std::max(180.0, H - canvasTop - 34 - 28);
    canvas_->setGeometry(18, int(canvasTop), int(W - 36), int(canvasH));
    canvas_->onStrokeUpdated = [this](const std::vector<platform::Point>& points) { strokeUpdated(points); };

    const double rowY = canvasTop + canvasH + 14;
    auto button = [&](const char* key, ModernGlassButtonKind kind, double size, FontWeight weight, const char* id) {
        auto* b = new ModernGlassButton(ltr(key), kind, this);
        b->setFont(SafeAttributedText::systemFont(size, weight));
        b->setObjectName(QString::fromLatin1(id));
        // The width of 10 is provisional; the fitted one is set below, once the button has its
        // font.
        b->resize(10, 30);
        return b;
    };
    undo_ = button("gesture_editor.v2.btn_undo", ModernGlassButtonKind::secondary, 12, FontWeight::semibold, "gestureEditor.expandedCanvas.undo");
    clear_ = button("gesture_editor.v2.btn_clear", ModernGlassButtonKind::secondary, 12, FontWeight::semibold, "gestureEditor.expandedCanvas.clear");
    apply_ = button("gesture_editor.expanded_canvas.apply", ModernGlassButtonKind::primary, 12.5, FontWeight::semibold, "gestureEditor.expandedCanvas.apply");
    cancel_ = button("gestures.modal.cancel", ModernGlassButtonKind::secondary, 12.5, FontWeight::medium, "gestureEditor.expandedCanvas.cancel");
    const double uw = fitWidthToTitle(undo_, 74, 18);
    undo_->setGeometry(18, int(rowY), int(uw), 30);
    const double cw = fitWidthToTitle(clear_, 64, 18);
    clear_->setGeometry(int(18 + uw + 8), int(rowY), int(cw), 30);
    const double aw = fitWidthToTitle(apply_, 108, 24);
    apply_->setGeometry(int(W - 18 - aw), int(rowY), int(aw), 30);
    const double xw = fitWidthToTitle(cancel_, 74, 20);
    // Apply and Cancel are placed from the right edge inward. With widths of 108 and 74 Apply
    // starts at 494 and Cancel at 410, which leaves 10 between them.
    cancel_->setGeometry(int(W - 18 - aw - 10 - xw), int(rowY), int(xw), 30);
    connect(undo_, &QAbstractButton::clicked, this, [this] { undoClicked(); });
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearClicked(); });
    connect(apply_, &QAbstractButton::clicked, this, [this] { applyClicked(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { cancelClicked(); });
    // This comes last because the preview points are computed for the canvas's final size and the
    // hint is placed beside the finished pill.
    updateHint(true);
}

ExpandedStrokeCanvas::~ExpandedStrokeCanvas() = default;

void ExpandedStrokeCanvas::present(QWidget* over) {
    if (over && over->isVisible()) {
        // A sheet: modal to the editor's window only, placed over it.
        setWindowModality(Qt::WindowModal);
        const QPoint centre = over->mapToGlobal(over->rect().center());
        // Centred across the editor's window, with the top edge 24 below that window's own.
        move(centre.x() - width() / 2, over->mapToGlobal(QPoint(0, 0)).y() + 24);
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
    refreshPracticeRects();
}

void ExpandedStrokeCanvas::dismiss() {
    if (dismissed_) return;
    // Hiding a widget sends no close event, so the dismissal steps are run from here. They come
    // after the hide, so the rects are refreshed with the window already gone.
    hide();
    runDismissalSteps();
}

void ExpandedStrokeCanvas::runDismissalSteps() {
    if (dismissed_) return;
    // The flag is set before the callback runs, so a callback that dismisses or closes the dialog
    // again returns at once.
    dismissed_ = true;
    refreshPracticeRects();
    // The callback is called from a local, which keeps it alive for the whole call whatever
    // happens to the member; an empty one is skipped.
    if (auto done = std::move(onDismiss_)) done();
}

void ExpandedStrokeCanvas::updateHint(bool regenerateCanvas) {
    const auto p = GesturePattern::normalized(draft_);
    // Stays false for the waiting and invalid kinds, so Apply is enabled only for a stroke that is
    // available or already taken.
    bool applicable = false;
    pill_->update(p.empty() ? QStringLiteral("--") : QString::fromStdString(p), 160);
    const auto hint = StrokeEntry::hint(p, existingRules_ ? existingRules_() : std::vector<GestureRule>{}, excludingRuleID_);
    hint_->setText(QString::fromStdString(hint.text));
    hint_->setToolTip(hint_->text());
    switch (hint.kind) {
    case StrokeEntry::Hint::Kind::waiting: hint_->setColor(ModernTheme::secondaryLabel()); break;
    case StrokeEntry::Hint::Kind::invalid: hint_->setColor(ModernTheme::accentOrangeText()); break;
    case StrokeEntry::Hint::Kind::conflict:
        // A taken stroke may still be applied: the editor's own check decides.
        hint_->setColor(ModernTheme::accentOrangeText());
        applicable = true;
        break;
    case StrokeEntry::Hint::Kind::available:
        hint_->setColor(ModernTheme::accentGreenText());
        applicable = true;
        break;
    }
    const QRect pill = pill_->geometry();
    // right() is the last pixel inside the pill, so 1 leads to its edge and 10 more is the gap. A
    // pill at 18 that is 84 wide puts the hint at 112 with a width of 490. The pill must be
    // updated first, since its width can follow its text.
    const double hx = pill.right() + 1 + 10;
    const double hw = std::max(width() - 18 - hx, 80.0);
    const double hh = measuredLineHeight(hint_);
    hint_->setGeometry(int(hx), int(roundHalfAway(pill.y() + (pill.height() - hh) / 2)), int(hw), int(hh));
    apply_->setEnabled(applicable);
    // Skipped while the person draws, because the generated preview would replace the line under
    // the pointer.
    if (regenerateCanvas) {
        canvas_->points = StrokePreview::strokePreviewPoints(p, canvas_->width(), canvas_->height());
        canvas_->update();
    }
}

void ExpandedStrokeCanvas::strokeUpdated(const std::vector<platform::Point>& points) {
    if (points.size() < 2) return;
    const auto pattern = StrokeEntry::recognizeRecordingStroke(points, existingRules_ ? existingRules_() : std::vector<GestureRule>{});
    // A stroke that is not recognised leaves the last draft, its pill and its hint as they were.
    if (pattern.empty()) return;
    draft_ = pattern;
    updateHint(false);
}

void ExpandedStrokeCanvas::undoClicked() {
    draft_ = StrokeEntry::undoToken(draft_);
    updateHint(true);
}

void ExpandedStrokeCanvas::clearClicked() {
    draft_.clear();
    updateHint(true);
}

void ExpandedStrokeCanvas::applyClicked() {
    const auto p = GesturePattern::normalized(draft_);
    // Checked here as well as through the button's enabled state, since this method is public and
    // can be called directly. An empty or invalid draft leaves the dialog open.
    if (p.empty() || !GesturePattern::isValid(p)) return;
    // The pattern is handed over before the dismissal, so onDismiss finds it already applied.
    if (onApply_) onApply_(p);
    dismiss();
}

void ExpandedStrokeCanvas::cancelClicked() { dismiss(); }

void ExpandedStrokeCanvas::keyPressEvent(QKeyEvent* event) {
    if (pressButtonForReturn(this, *event, apply_)) return;
    // Plain Escape is taken before QDialog sees it, so that it goes through dismiss() and its
    // steps like the Cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) return cancelClicked();
    QDialog::keyPressEvent(event);
}

void ExpandedStrokeCanvas::closeEvent(QCloseEvent* event) {
    // After dismiss() has run, a later close event finds the flag set and repeats nothing.
    runDismissalSteps();
    QDialog::closeEvent(event);
}

void ExpandedStrokeCanvas::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Moves made before the window shows are ignored; present() refreshes once itself after
    // showing it.
    if (isVisible()) refreshPracticeRects();
}

void ExpandedStrokeCanvas::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (isVisible()) refreshPracticeRects();
}

} // namespace morvane::app
