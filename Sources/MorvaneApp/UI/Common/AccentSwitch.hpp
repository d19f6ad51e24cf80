#pragma once

#include "MorvaneApp/UI/Common/ModernTheme.hpp"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace morvane::app {

// Where the switch draws its track and knob for its bounds and state.
struct SwitchGeometry {
    QRectF track;
    QRectF knob;
    double cornerRadius = 0;
};
SwitchGeometry switchGeometry(QSizeF bounds, bool on);
KitColor switchTrackColor(bool on, bool enabled, bool dark);

// The kit's on/off switch: an accent-coloured rounded track with a white knob. Clicks, Space,
// focus and the toggled signal are the platform button's.
class ModernAccentSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ModernAccentSwitch(QWidget* parent = nullptr);
    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setChecked(on); }
    QColor resolvedTrackColor() const;
    QSize sizeHint() const override { return QSize(44, 22); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row of segments that reports the chosen one.
class ModernFilterSegmentBar : public QWidget {
    Q_OBJECT
public:
    ModernFilterSegmentBar(const QStringList& items, QWidget* parent = nullptr);
    int selectedIndex() const { return selected_; }
    // Out of range: ignored. Never calls the callback.
    void select(int index);
    std::function<void(int)> onSelectionChanged;
    int count() const { return int(items_.size()); }
    // The control's frame in the bar, and each segment's frame in the bar.
    QRectF controlFrame() const;
    QRectF segmentFrame(int index) const;
    static constexpr double controlHeight = 24;
    const QStringList& items() const { return items_; }
    // A segment chosen through assistive technology: as a click on it.
    void activateSegment(int index) { segmentChanged(index); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void segmentChanged(int index);
    QStringList items_;
    int selected_ = 0;
};

} // namespace morvane::app
