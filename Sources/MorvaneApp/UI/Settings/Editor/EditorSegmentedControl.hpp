#pragma once

#include "MorvaneApp/UI/Common/GlassButtons.hpp"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace morvane::app {

// A row of glass segments: select-one (the chosen segment emphasized) or momentary (each press
// reports its segment and nothing stays selected).
class EditorSegmentedControl : public QWidget {
    Q_OBJECT
public:
    EditorSegmentedControl(const QStringList& labels, bool momentary, QWidget* parent = nullptr);
    int segmentCount() const { return int(buttons_.size()); }
    // -1 when none is selected.
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int index);
    ModernGlassButton* segmentButton(int index) const { return buttons_.at(std::size_t(index)); }
    void setSegmentToolTip(int index, const QString& tip);
    // Segments as wide as their titles' share of the width (equal widths otherwise).
    void setProportionalWidths(bool on);
    std::function<void(int)> onSegmentPressed;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<ModernGlassButton*> buttons_;
    bool momentary_;
    int selected_ = -1;
    bool proportional_ = false;
};

} // namespace morvane::app
