#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"

#include <QEvent>

#include <cmath>

namespace morvane::app {

EditorSegmentedControl::EditorSegmentedControl(const QStringList& labels, bool momentary, QWidget* parent)
    : QWidget(parent), momentary_(momentary) {
    for (int i = 0; i < labels.size(); ++i) {
        auto* b = new ModernGlassButton(labels[i], ModernGlassButtonKind::secondary, this);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QAbstractButton::clicked, this, [this, i] {
            if (!momentary_) setSelectedSegment(i);
            if (onSegmentPressed) onSegmentPressed(i);
        });
        buttons_.push_back(b);
    }
}

void EditorSegmentedControl::setSelectedSegment(int index) {
    selected_ = index >= 0 && index < segmentCount() ? index : -1;
    for (int i = 0; i < segmentCount(); ++i) buttons_[std::size_t(i)]->setEmphasizedSelection(i == selected_);
}

void EditorSegmentedControl::setSegmentToolTip(int index, const QString& tip) { segmentButton(index)->setToolTip(tip); }

void EditorSegmentedControl::resizeEvent(QResizeEvent*) {
    const int n = segmentCount();
    if (n == 0) return;
    const double gap = 4;
    const double w = (width() - gap * (n - 1)) / n;
    for (int i = 0; i < n; ++i) buttons_[std::size_t(i)]->setGeometry(int(std::round(i * (w + gap))), 0, int(std::round(w)), height());
}

void EditorSegmentedControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        for (auto* b : buttons_) b->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}

} // namespace morvane::app
