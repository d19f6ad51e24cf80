#pragma once

#include <QScrollArea>

#include <functional>
#include <vector>

namespace morvane::app {

// A vertical list of fixed-height rows that creates only the row views that are visible and
// reuses them while scrolling, so a catalog of a thousand commands costs a screenful of widgets.
// Rows are placed by hand; the list has no selection of its own.
class RecycledRowList : public QScrollArea {
    Q_OBJECT
public:
    RecycledRowList(double rowHeight, double topInset, double bottomInset, QWidget* parent = nullptr);

    std::function<QWidget*(QWidget* parent)> makeRow;
    // Fills a row view for the index at the given width.
    std::function<void(QWidget* row, int index, double width)> configureRow;
    std::function<void(int index)> onRowClicked;

    void setRowCount(int count);
    int rowCount() const { return count_; }
    // Refills every visible row (after any change of what they show).
    void reloadData();
    void scrollRowToVisible(int index);
    // The row view showing `index` now, or null when it is not visible.
    QWidget* viewForRow(int index) const;
    double rowWidth() const;
    double rowHeight() const { return rowHeight_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutRows();
    double rowHeight_;
    double topInset_;
    double bottomInset_;
    int count_ = 0;
    QWidget* document_ = nullptr;
    std::vector<QWidget*> pool_;
    std::vector<int> shown_;
};

} // namespace morvane::app
