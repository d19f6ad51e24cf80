/*
 * Declares small display widgets together with the text-width rules they are sized by. The rules
 * take the measurer as an argument, so widths can be computed without creating a widget, while the
 * widgets pass in the Qt measurer. Badge, stroke, category and keycap widgets derive their width
 * from their content; the status pill keeps the frame it was given. Their update methods replace
 * content and hide QWidget::update, so a plain repaint has to be requested as QWidget::update().
 */
#pragma once

#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QWidget>

#include <functional>

namespace morvane::app {

// ---- The width rules, over a measurer ---------------------------------------------------------
namespace BadgeMetrics {
// These fonts are used for measuring as well as painting, so a change here moves both together.
inline const FontSpec strokeArrowFont{13.5, FontWeight::bold, false};
inline const FontSpec strokeTextFont{11.5, FontWeight::bold, false};
inline const FontSpec categoryFont{11.5, FontWeight::semibold, false};
inline const FontSpec keycapFont{12, FontWeight::bold, false};
inline const FontSpec statusFont{11.5, FontWeight::regular, false};
// The ceiling of max(minimum width, natural text width + padding).
double badgePillWidth(const TextMeasurer& m, const QString& text, double fontSize, double minWidth, double horizontalPadding);
// "--" for an empty pattern or "--", else the pattern's arrows.
QString strokeArrowText(const QString& pattern);
// Room for arrows, divider, letters and end margins, never below 58.
double strokePillNaturalWidth(const TextMeasurer& m, const QString& pattern);
// The text the pill shows within `maxWidth` ("…" at the end when shortened).
QString strokePillFittedText(const TextMeasurer& m, const QString& pattern, double maxWidth);
// Room for the dot, the label and the margins, never below 48.
double categoryBadgeWidth(const TextMeasurer& m, const QString& category);
// The symbol's width plus 16, or `minWidth` if that is larger.
double keycapBadgeWidth(const TextMeasurer& m, const QString& symbol, double minWidth);
} // namespace BadgeMetrics

// A short text in a tinted capsule that can act as a button.
class ModernBadgePill : public QWidget {
    Q_OBJECT
public:
    ModernBadgePill(const QString& text, KitColor tint, double fontSize, double height, double minWidth, double horizontalPadding,
                    std::function<void()> onClick = {}, QWidget* parent = nullptr);
    QString text() const { return text_; }
    KitColor tintColor() const { return tint_; }
    void setTintColor(KitColor tint);
    void setOnClick(std::function<void()> onClick);
    bool hasOnClick() const { return bool(onClick_); }
    double pillHeight() const { return pillHeight_; }
    double labelFontSize() const { return fontSize_; }
    // The width the current text needs, which can differ from the widget's actual width after a
    // layout has sized it.
    double measuredWidth(std::optional<double> minWidth = std::nullopt, std::optional<double> horizontalPadding = std::nullopt) const;
    void update(const QString& text, std::optional<KitColor> tint = std::nullopt);
    QSize sizeHint() const override;
    QColor fillColor() const;
    QColor borderColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    KitColor tint_;
    // Held at 11 or more by the constructor, as the height below is at 18 or more.
    double fontSize_;
    double pillHeight_;
    double minPillWidth_;
    double horizontalPadding_;
    // Empty means the pill is only a label and leaves mouse presses to its parent.
    std::function<void()> onClick_;
};

// A gesture pattern as arrows, a thin divider and its letters.
class ModernStrokePill : public QWidget {
    Q_OBJECT
public:
    ModernStrokePill(const QString& pattern, QRectF frame, QWidget* parent = nullptr);
    double measuredNaturalWidth(const QString& pattern) const;
    // Shortens the pattern until its arrows and letters fit `maxWidth`; the height stays.
    void update(const QString& pattern, double maxWidth);
    QString arrowText() const { return BadgeMetrics::strokeArrowText(shown_); }
    QString letterText() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text as displayed, possibly ending in an ellipsis; the arrows are derived from it on
    // request, so the two cannot drift apart.
    QString shown_;
};

// A category name behind a coloured dot, on a faint capsule of the same colour.
class ModernCategoryBadge : public QWidget {
    Q_OBJECT
public:
    ModernCategoryBadge(const QString& category, KitColor color, QRectF frame, QWidget* parent = nullptr);
    void update(const QString& category, KitColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString category_;
    KitColor color_;
};

// A symbol drawn as a raised key with a shadow along its lower edge.
class ModernKeycapBadge : public QWidget {
    Q_OBJECT
public:
    ModernKeycapBadge(const QString& symbol, QRectF frame, QWidget* parent = nullptr);
    double measuredNaturalWidth(double minWidth) const;
    void update(const QString& symbol, double minWidth);
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// A status text with a coloured dot; text too long for the fixed width is elided and stays
// readable in the tooltip.
class ModernStatusPill : public QWidget {
    Q_OBJECT
public:
    ModernStatusPill(const QString& text, QRectF frame, QWidget* parent = nullptr);
    void update(const QString& text, KitColor dotColor);
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    // Applies until the first update, since the constructor takes no colour.
    KitColor dot_ = ModernTheme::accentGreen();
};

} // namespace morvane::app
