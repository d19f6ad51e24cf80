/*
 * Rearranges Qt's focus chain, either for one pair of widgets or for all the outer tab stops of a
 * container, which are grouped into rows by position and then linked in reading order.
 */
#include "MorvaneApp/UI/Common/KitTabOrder.hpp"

#include <QWidget>

#include <algorithm>
#include <vector>

namespace morvane::app {

void tabBefore(QWidget* first, QWidget* then) {
    if (!first || !then || first == then) return;
    QWidget* before = then->previousInFocusChain();
    while (before != then->window() && before != first && before->focusPolicy() == Qt::NoFocus) before = before->previousInFocusChain();
    if (before == first) return;
    // With nothing focusable ahead of `then`, it is moved behind `first`. Otherwise `first` is
    // moved: A, then, B, first becomes A, first, then, B.
    if (before == then->window()) QWidget::setTabOrder(first, then);
    else QWidget::setTabOrder(before, first);
}

void tabInScreenOrder(QWidget* container) {
    if (!container) return;
    struct Stop {
        QWidget* widget;
        QRect frame;
    };
    std::vector<Stop> stops;
    for (QWidget* w : container->findChildren<QWidget*>()) {
        // Visibility is asked relative to the container, so this also works before the window is
        // shown.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(container) || w->window() != container->window()) continue;
        // A compound control's inner parts follow their control.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != container && !inner; p = p->parentWidget()) inner = (p->focusPolicy() & Qt::TabFocus) != 0;
        if (!inner) stops.push_back({w, QRect(w->mapTo(container, QPoint()), w->size())});
    }
    std::ranges::stable_sort(stops, [](const Stop& a, const Stop& b) { return a.frame.top() < b.frame.top(); });
    std::vector<Stop> ordered;
    for (std::size_t start = 0; start < stops.size();) {
        // The topmost remaining stop sets the row. With a top of 10 and a height of 30 its
        // bottom() is 39, so stops with tops up to 38 join it and one at 39 starts the next row.
        const QRect head = stops[start].frame;
        std::size_t end = start + 1;
        while (end < stops.size() && stops[end].frame.top() < head.bottom()) ++end;
        std::ranges::stable_sort(stops.begin() + std::ptrdiff_t(start), stops.begin() + std::ptrdiff_t(end),
                                 [](const Stop& a, const Stop& b) { return a.frame.left() < b.frame.left(); });
        ordered.insert(ordered.end(), stops.begin() + std::ptrdiff_t(start), stops.begin() + std::ptrdiff_t(end));
        start = end;
    }
    // Linked front to back, so each call extends the chain the previous one built.
    for (std::size_t i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1].widget, ordered[i].widget);
}

} // namespace morvane::app
