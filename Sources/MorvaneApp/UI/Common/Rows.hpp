#pragma once

#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"

#include <QSlider>
#include <QWidget>

#include <functional>
#include <optional>

namespace morvane::app {

// One line: a symbol in a square slot and a single-line title.
class ModernIconLabelRow : public QWidget {
    Q_OBJECT
public:
    ModernIconLabelRow(const QString& symbolName, const QString& title, double symbolSize, FontWeight symbolWeight, KitColor iconTint,
                       double fontSize, FontWeight fontWeight, KitColor textColor, double slotSize, double leadingInset, double spacing,
                       QWidget* parent = nullptr);
    struct Change {
        std::optional<QString> symbolName;
        std::optional<QString> title;
        std::optional<double> symbolSize;
        std::optional<FontWeight> symbolWeight;
        std::optional<KitColor> iconTint;
        std::optional<FontWeight> fontWeight;
        std::optional<KitColor> textColor;
    };
    void configure(const Change& change);
    KitLabel* titleLabel() const { return title_; }
    QString shownSymbol() const { return shownSymbol_; }
    double shownSymbolSize() const { return shownSymbolSize_; }
    KitColor iconTint() const { return iconTint_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownSymbol_;
    double shownSymbolSize_;
    double symbolSize_;
    FontWeight symbolWeight_;
    KitColor iconTint_;
    KitLabel* title_;
    double slotSize_, leadingInset_, spacing_;
};

namespace SliderRowLayout {
// The title column a row needs, capped at `maxWidth`.
double requiredTitleColumnWidth(double naturalTitleWidth, std::optional<double> visibleBadgeWidth, double titleLeadingPad,
                                double titleTrailingPad, double maxWidth);
// The column width the row applies for its bounds width.
double columnWidth(double boundsWidth, double containerLeadingInset, double effectiveTrailingInset, double valueSlotWidth, double desired);
} // namespace SliderRowLayout

// A settings row: title column (title, optional badge), a continuous slider, a value text.
class ModernSliderRow : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        double minValue = 0, maxValue = 1, currentValue = 0;
        double leadingInset = 0, trailingInset = 0, valueWidth = 44;
        std::optional<QString> badgeText;
        KitColor badgeTint = ModernTheme::accentBlue();
        std::function<void()> onBadgeClick;
        std::optional<QString> sliderAccessibilityIdentifier;
        std::function<QString(double)> valueFormatter;
        std::function<void(double)> onValueChanged;
        // What one arrow key (and one wheel line) moves the value by, in the value's own units;
        // Page Up and Down move four of them. Without it a key moves a thousandth of the range,
        // which a value kept in whole units rounds straight back.
        std::optional<double> keyStep;
    };
    explicit ModernSliderRow(Options options, QWidget* parent = nullptr);

    double recommendedHeight() const;
    double requiredTitleColumnWidth(double maxWidth) const;
    std::optional<double> titleColumnWidth() const { return titleColumnWidth_; }
    void setTitleColumnWidth(std::optional<double> width);
    double appliedColumnWidth() const { return appliedColumnWidth_; }
    void setTitle(const QString& title);
    void setValue(double value);
    double value() const;
    void setFormattedValueText(const QString& text);
    void setEnabled(bool enabled);
    void setBadge(std::optional<QString> text, KitColor tint, std::function<void()> onClick);
    void setBadgeHidden(bool hidden);
    KitLabel* titleLabel() const { return title_; }
    QSlider* slider() const { return slider_; }
    KitLabel* valueLabel() const { return value_; }
    ModernBadgePill* badgePill() const { return badge_; }
    std::function<QString(double)> valueFormatter;
    std::function<void(double)> onValueChanged;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateTitleColumnWidth();
    void layoutChildren();
    double sliderToValue(int position) const;
    int valueToSlider(double value) const;

    KitLabel* title_;
    QSlider* slider_;
    KitLabel* value_;
    ModernBadgePill* badge_ = nullptr;
    std::optional<double> titleColumnWidth_;
    double appliedColumnWidth_ = 120;
    double minValue_, maxValue_;
    double containerLeadingInset_, effectiveTrailingInset_, valueSlotWidth_;
    static constexpr double titleLeadingPad = 2;
    static constexpr double titleTrailingPad = 2;
};

} // namespace morvane::app
