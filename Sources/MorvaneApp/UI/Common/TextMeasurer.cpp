/*
 * Measures text with Qt and turns the figures into label sizes. The Qt class answers three basic
 * questions (one line, wrapped text, font metrics), and the ModernUI functions add padding and
 * minimum sizes on top of whichever measurer they are given. Those that take a font use the system
 * font when it is absent or not valid.
 */
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include "MorvaneApp/UI/Common/KitGeometry.hpp"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

class QtTextMeasurer final : public TextMeasurer {
public:
    QSizeF lineSize(const QString& text, const FontSpec& font) const override {
        QFontMetricsF fm(SafeAttributedText::qtFont(font));
        // The height of a line that holds every glyph the text uses (CJK fallback fonts included).
        double height = fm.height();
        if (!text.isEmpty()) {
            QTextLayout layout(text, SafeAttributedText::qtFont(font));
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Wide enough that ordinary text stays on this one line; only its height is read, the
            // width comes from the font metrics.
            line.setLineWidth(1e6);
            layout.endLayout();
            height = std::max(height, line.height());
        }
        return QSizeF(fm.horizontalAdvance(text) + overhang(fm, text), height);
    }
    // A last glyph that reaches past its advance (an italic or a hooked letter) counts when a line
    // is broken: a frame as wide as the advances alone puts the last word on a line of its own.
    static double overhang(const QFontMetricsF& fm, const QString& text) {
        // Trailing spaces draw nothing, so the last visible character decides.
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1).isSpace()) --end;
        // `rightBearing` takes a single QChar, and half of a surrogate pair is no character to
        // measure.
        if (end == 0 || text.at(end - 1).isSurrogate()) return 0;
        // The right bearing is negative when a glyph reaches past its advance: -1.5 adds 1.5,
        // while a positive one adds nothing.
        return std::max(0.0, -fm.rightBearing(text.at(end - 1)));
    }
    double wrappedHeight(const QString& text, const FontSpec& font, double width, double lineSpacing) const override {
        QString wrapped = text;
        // QTextLayout does not break a line at "\n", only at the Unicode line separator.
        wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(wrapped, SafeAttributedText::qtFont(font));
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        int lines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(width, 1.0));
            // Spacing goes between lines, not after the last: three lines of 16 with a spacing of
            // 2 make 52.
            if (lines > 0) y += lineSpacing;
            y += line.height();
            ++lines;
        }
        layout.endLayout();
        if (lines == 0) return QFontMetricsF(SafeAttributedText::qtFont(font)).height();
        return y;
    }
    LineMetrics lineMetrics(const FontSpec& font) const override {
        QFontMetricsF fm(SafeAttributedText::qtFont(font));
        // Qt gives the descent as a positive distance, while LineMetrics wants it negative.
        return LineMetrics{fm.ascent(), -fm.descent(), fm.leading()};
    }
};

} // namespace

const TextMeasurer& TextMeasurer::qt() {
    // Never freed, so the returned reference holds until the process ends.
    static auto* const measurer = new QtTextMeasurer();
    return *measurer;
}

namespace ModernUI {

double cjkSafeSingleLineHeight(const TextMeasurer& m, const std::optional<FontSpec>& font) {
    const FontSpec f = SafeAttributedText::isValidFont(font) ? *font : SafeAttributedText::systemFontSpec(SafeAttributedText::systemFontSize);
    const LineMetrics lm = m.lineMetrics(f);
    const double lineMetric = lm.ascender - lm.descender + std::max(lm.leading, 0.0);
    const double sample = m.lineSize(cjkSample, f).height();
    // The largest of three minimums wins. With ascender 12, descender -3, no leading, a sample
    // height of 18.2 and size 13 they are 17, 21 and 19, so the line gets 21.
    return std::max({std::ceil(lineMetric) + 2, std::ceil(sample) + 2, std::ceil(f.size) + 6});
}

double naturalSingleLineWidth(const TextMeasurer& m, const QString& text, const std::optional<FontSpec>& font, double extraPadding) {
    const FontSpec f = SafeAttributedText::isValidFont(font) ? *font : SafeAttributedText::systemFontSpec(SafeAttributedText::systemFontSize);
    // A text 40.3 wide is rounded up to 41 and gets 6 of room, so 47 before the extra padding.
    const double measured = std::ceil(m.lineSize(text, f).width()) + 6;
    return std::ceil(measured) + extraPadding;
}

double measuredWrappedHeight(const TextMeasurer& m, const QString& text, const std::optional<FontSpec>& font, double width) {
    const FontSpec f = SafeAttributedText::isValidFont(font) ? *font : SafeAttributedText::systemFontSpec(SafeAttributedText::systemFontSize);
    const double working = std::max(width, 60.0);
    // The text is wrapped 4 narrower than the label, so a label of 200 is measured at 196.
    const double textWidth = std::max(working - 4, 40.0);
    const double textHeight = std::ceil(m.wrappedHeight(text, f, textWidth));
    // Empty or very short text still gets the full one-line height.
    return std::max(textHeight + 2, cjkSafeSingleLineHeight(m, f));
}

QRectF verticallyCenteredFrame(double x, double width, double intrinsicHeight, double rowMinY, double rowHeight) {
    const double height = std::max(std::ceil(intrinsicHeight), 1.0);
    // An intrinsic height of 17.2 becomes 18; in a row of 30 that starts at 0 the frame starts at
    // 6.
    const double y = roundHalfAway(rowMinY + (rowHeight - height) / 2);
    return QRectF(x, y, std::max(width, 0.0), height);
}

} // namespace ModernUI

} // namespace morvane::app
