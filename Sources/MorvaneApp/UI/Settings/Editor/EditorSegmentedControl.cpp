/*
 * Keeps a row of glass buttons, the index of the selected one, their emphasis and their geometry
 * in step. A click first updates the selection, unless the control is momentary, and then calls
 * onSegmentPressed; a selection set from code changes the emphasis alone and calls nothing back.
 * The buttons are placed by hand on each resize, with equal widths or in proportion to their
 * titles.
 */
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"

#include <vector>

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
    // An index out of range clears the selection: with four segments, 4 or -3 is stored as -1 and
    // no button keeps its emphasis.
    selected_ = index >= 0 && index < segmentCount() ? index : -1;
    for (int i = 0; i < segmentCount(); ++i) buttons_[std::size_t(i)]->setEmphasizedSelection(i == selected_);
}

void EditorSegmentedControl::setProportionalWidths(bool on) {
    proportional_ = on;
    // The handler never reads its event, so a null one serves to lay the segments out again at the
    // current size.
    resizeEvent(nullptr);
}

void EditorSegmentedControl::setSegmentToolTip(int index, const QString& tip) { segmentButton(index)->setToolTip(tip); }

void EditorSegmentedControl::resizeEvent(QResizeEvent*) {
    const int n = segmentCount();
    if (n == 0) return;
    const double gap = 4;
    const double room = width() - gap * (n - 1);
    if (proportional_) {
        // Each segment gets its title's share of the room, so no title is cut while the room holds them all.
        std::vector<double> natural;
        double total = 0;
        for (auto* b : buttons_) {
            // With titles that come to 40 and 60 in a width of 204, the room is 200, the segments
            // get 80 and 120, and the second starts at 84.
            natural.push_back(b->measuredContentWidth() + 20);
            total += natural.back();
        }
        double x = 0;
        for (int i = 0; i < n; ++i) {
            const double w = total > 0 ? room * natural[std::size_t(i)] / total : room / n;
            const int left = int(std::round(x));
            // The last segment ends at the control's own edge, so rounding leaves no gap there.
            const int right = i == n - 1 ? width() : int(std::round(x + w));
            buttons_[std::size_t(i)]->setGeometry(left, 0, right - left, height());
            x += w + gap;
        }
        return;
    }
    const double w = room / n;
    for (int i = 0; i < n; ++i) buttons_[std::size_t(i)]->setGeometry(int(std::round(i * (w + gap))), 0, int(std::round(w)), height());
}

void EditorSegmentedControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        for (auto* b : buttons_) b->setEnabled(isEnabled());
    }
    QWidget::changeEvent(event);
}

} // namespace morvane::app
