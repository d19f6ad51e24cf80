#pragma once

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"

#include <functional>
#include <optional>

namespace morvane::app {

// The toggle row's frames, in the row's own coordinates (origin bottom left, y up).
namespace ToggleRowLayout {
struct Input {
    double width = 0;
    double height = 0;
    bool hasSubtitle = false;
    std::optional<double> visibleBadgeWidth;
    bool hasHelpButton = false;
    double titleNaturalWidth = 0;
    // The measured label heights for a width (measuredLabelHeight).
    std::function<double(double)> titleHeight;
    std::function<double(double)> subtitleHeight;
    // The height of the title's drawn text at a width (for the help button's centre).
    std::function<double(double)> titleTextHeight;
};
struct Frames {
    QRectF switchFrame;
    std::optional<QRectF> badge;
    QRectF title;
    std::optional<QRectF> subtitle;
    std::optional<QRectF> help;
};
double textWidth(const Input& in);
double titleWidth(const Input& in, bool limitToNatural);
// None while the width is not positive.
std::optional<Frames> layout(const Input& in);
double fittingHeight(const Input& in);
} // namespace ToggleRowLayout

// The standard settings row with a switch: title and optional subtitle that wrap, the accent
// switch at the right, an optional badge left of it and an optional help button after the title.
class ModernToggleRow : public QWidget {
    Q_OBJECT
public:
    ModernToggleRow(QRectF frame, const QString& iconName, const QString& title, const std::optional<QString>& subtitle, bool isOn,
                    bool wrapsText, QWidget* parent = nullptr);
    double fittingHeight(double width) const;
    void setInfoPopover(const QString& title, const QString& body, const std::optional<QString>& accessibilityLabel = std::nullopt,
                        const std::optional<QString>& identifier = std::nullopt);
    void setTrailingBadge(const std::optional<QString>& text, KitColor tint, std::function<void()> onClick = {});
    void setOn(bool on);
    void setEnabled(bool enabled);
    bool isTrailingBadgeHidden() const;
    void setTrailingBadgeHidden(bool hidden);
    std::function<void(bool)> onToggle;
    ModernAccentSwitch* toggleSwitch() const { return switch_; }
    ModernBadgePill* trailingBadge() const { return badge_; }
    HelpInfoButton* infoButton() const { return help_; }
    KitLabel* titleLabel() const { return title_; }
    KitLabel* subtitleLabel() const { return subtitle_; }
    double contentAlpha() const { return alpha_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ToggleRowLayout::Input layoutInput() const;
    void relayout();
    ModernAccentSwitch* switch_;
    KitLabel* title_;
    KitLabel* subtitle_ = nullptr;
    ModernBadgePill* badge_ = nullptr;
    HelpInfoButton* help_ = nullptr;
    double alpha_ = 1.0;
};

// measuredLabelHeight: a wrapping label's height at a width.
double measuredLabelHeight(const KitLabel* label, double width);

} // namespace morvane::app
