#pragma once

#include <QTimer>
#include <QWidget>

namespace morvane::app {

// A small turning wheel of ticks in the secondary label colour, for work under way. It turns only
// while it is shown.
class ActivitySpinner : public QWidget {
public:
    explicit ActivitySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace morvane::app
