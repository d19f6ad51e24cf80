/*
 * Lays out a scrolling list by hand over a small pool of row widgets. Resizing or a new row count
 * goes through reloadData, which sizes the document and forgets what the rows show; scrolling goes
 * straight to layoutRows, which places the pool over the visible range. pool_ and shown_ run in
 * parallel: shown_[i] is the index held by pool_[i], or -1 when it holds none.
 */
#include "MorvaneApp/UI/Menus/RecycledRowList.hpp"

#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace morvane::app {

RecycledRowList::RecycledRowList(double rowHeight, double topInset, double bottomInset, QWidget* parent)
    : QScrollArea(parent), rowHeight_(rowHeight), topInset_(topInset), bottomInset_(bottomInset) {
    ModernUI::configureOverlayScrollView(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    document_ = new QWidget;
    setWidget(document_);
    // The scroll area fills its document with the palette's window colour: the card shows through.
    document_->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

double RecycledRowList::rowWidth() const { return std::max(double(viewport()->width()), 1.0); }

void RecycledRowList::setRowCount(int count) {
    count_ = std::max(count, 0);
    reloadData();
}

void RecycledRowList::reloadData() {
    document_->resize(int(rowWidth()), int(std::ceil(topInset_ + count_ * rowHeight_ + bottomInset_)));
    // With the indices forgotten, layoutRows calls configureRow again for rows whose index has not
    // changed.
    std::fill(shown_.begin(), shown_.end(), -1);
    layoutRows();
}

void RecycledRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    reloadData();
}

void RecycledRowList::layoutRows() {
    const double top = verticalScrollBar()->value();
    const double visibleHeight = viewport()->height();
    // With an inset of 4, rows of 24, a scroll offset of 100 and 240 visible, first is 4, last is
    // 14 and 11 row views are needed.
    const int first = std::max(0, int(std::floor((top - topInset_) / rowHeight_)));
    const int last = std::min(count_ - 1, int(std::floor((top + visibleHeight - topInset_) / rowHeight_)));
    const int needed = std::max(last - first + 1, 0);
    // The pool only grows; surplus rows are hidden below and kept for a taller viewport. Without
    // makeRow nothing is created.
    while (int(pool_.size()) < needed && makeRow) {
        QWidget* row = makeRow(document_);
        row->installEventFilter(this);
        pool_.push_back(row);
        shown_.push_back(-1);
    }
    const double width = rowWidth();
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        const int index = first + int(i);
        QWidget* row = pool_[i];
        if (int(i) >= needed || index > last) {
            row->hide();
            shown_[i] = -1;
            continue;
        }
        row->setGeometry(0, int(topInset_ + index * rowHeight_), int(width), int(rowHeight_));
        if (shown_[i] != index && configureRow) configureRow(row, index, width);
        shown_[i] = index;
        row->show();
    }
}

void RecycledRowList::scrollRowToVisible(int index) {
    if (index < 0 || index >= count_) return;
    const int y = int(topInset_ + index * rowHeight_);
    // Aiming at the row's middle with half a row as margin brings its whole height into view.
    ensureVisible(0, y + int(rowHeight_ / 2), 0, int(rowHeight_ / 2));
    layoutRows();
}

QWidget* RecycledRowList::viewForRow(int index) const {
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        if (shown_[i] == index && pool_[i]->isVisibleTo(document_)) return pool_[i];
    }
    return nullptr;
}

bool RecycledRowList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        for (std::size_t i = 0; i < pool_.size(); ++i) {
            // A release outside the row is no click, so dragging off a row cancels it.
            if (pool_[i] == watched && shown_[i] >= 0 && mouse->button() == Qt::LeftButton && pool_[i]->rect().contains(mouse->position().toPoint())) {
                if (onRowClicked) onRowClicked(shown_[i]);
                return false;
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

} // namespace morvane::app
