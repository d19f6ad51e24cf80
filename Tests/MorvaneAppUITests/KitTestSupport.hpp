#pragma once

#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QImage>
#include <QWidget>

#include <cmath>

namespace morvane::app::testing {

// Fixed text figures: every character is half the font size wide (a CJK one the full size), a
// line is 1.2 × the size, so layout tests never depend on the fonts installed.
class FixedTextMeasurer final : public TextMeasurer {
public:
    static double charWidth(QChar c, double size) { return c.unicode() >= 0x2E80 ? size : size * 0.5; }
    QSizeF lineSize(const QString& text, const FontSpec& font) const override {
        double w = 0;
        for (QChar c : text) w += charWidth(c, font.size);
        bool cjk = false;
        for (QChar c : text) cjk |= c.unicode() >= 0x2E80;
        return QSizeF(w, font.size * (cjk ? 1.4 : 1.2));
    }
    double wrappedHeight(const QString& text, const FontSpec& font, double width, double lineSpacing) const override {
        const double total = lineSize(text, font).width();
        const double lines = std::max(1.0, std::ceil(total / std::max(width, 1.0)));
        return lines * font.size * 1.2 + (lines - 1) * lineSpacing;
    }
    LineMetrics lineMetrics(const FontSpec& font) const override { return LineMetrics{font.size * 0.8, -font.size * 0.2, 0}; }
};

// The widget rendered at a scale (device pixels per point) on an opaque backdrop.
QImage renderWidget(QWidget* widget, double scale, QColor backdrop = Qt::white);
// The colour at a point given in the widget's own coordinates (points).
QColor pixelAt(const QImage& image, QPointF point);
// A left click at the middle of `control` as a real pointer gives it: to the window under it at
// that point, which hands it to whatever it finds there (a parent transparent to the mouse hides
// its children). The control's window must be shown. Answers whether the click reached the control.
bool clickAsThePointer(QWidget* control);
// Colours close enough (8 bits per channel, tolerance per channel).
bool near(const QColor& a, const QColor& b, int tolerance = 12);
// The colour `over` composited over an opaque `under`.
QColor over(const QColor& top, const QColor& under);
// Takes the program's General pages out of the settings window's process-wide page registry
// again (rows that plug them in, or make the launch presenter that does, leave them there for
// every later row of the process otherwise).
void unplugGeneralSettingsPages();
// Lets go of the mouse buttons the test library (and so the application) still counts as held.
// Its double click on a widget sends the second press without a release, so the button stays
// down in every later row's mouse events: their presses carry it too, and their releases never
// leave the mouse with no button down.
void releaseTestMouseButtons();

} // namespace morvane::app::testing
