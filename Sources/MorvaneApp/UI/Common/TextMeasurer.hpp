#pragma once

#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace morvane::app {

// Font metrics as the layouts read them; the descender is negative (below the baseline).
struct LineMetrics {
    double ascender = 0;
    double descender = 0;
    double leading = 0;
};

// Text sizes for the layout rules: Qt's font metrics in the program, fixed figures in tests, so
// layout tests do not depend on the fonts installed.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // The size of the text on one line.
    virtual QSizeF lineSize(const QString& text, const FontSpec& font) const = 0;
    // The height of the text word-wrapped at `width`, with `lineSpacing` extra between lines.
    virtual double wrappedHeight(const QString& text, const FontSpec& font, double width, double lineSpacing = 0) const = 0;
    virtual LineMetrics lineMetrics(const FontSpec& font) const = 0;

    // The measurer over Qt's font metrics.
    static const TextMeasurer& qt();
};

// The measuring rules every hand-laid-out view uses.
namespace ModernUI {
// The CJK sample whose line height every one-line text must have room for.
inline const QString cjkSample = QStringLiteral("汉字(Ag)");
// One line of text with room for Chinese and Japanese glyphs.
double cjkSafeSingleLineHeight(const TextMeasurer& m, const std::optional<FontSpec>& font);
// The width a one-line label needs for its whole text, plus `extraPadding`.
double naturalSingleLineWidth(const TextMeasurer& m, const QString& text, const std::optional<FontSpec>& font, double extraPadding = 0);
// The height a wrapping label needs at `width`.
double measuredWrappedHeight(const TextMeasurer& m, const QString& text, const std::optional<FontSpec>& font, double width);
// A control of `intrinsicHeight` centred vertically in a row.
QRectF verticallyCenteredFrame(double x, double width, double intrinsicHeight, double rowMinY, double rowHeight);
} // namespace ModernUI

} // namespace morvane::app
