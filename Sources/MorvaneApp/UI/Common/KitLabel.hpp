#pragma once

#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include <QWidget>

namespace morvane::app {

// The kit's text label: one line (truncated at the tail, or clipped) or word-wrapped, with a font
// spec and a theme colour resolved for its own appearance at each paint, so it follows light,
// dark and increased contrast without a colour pass of its own.
class KitLabel : public QWidget {
    Q_OBJECT
public:
    enum class Overflow { truncateTail, clip };
    KitLabel(const QString& text, FontSpec font, KitColor color, Qt::Alignment alignment, bool wraps, QWidget* parent = nullptr);

    // A text is drawn as it is (never as markup), and cut at this length: more than any window
    // shows, and measuring a text from outside of a megabyte would hold the main loop.
    static constexpr qsizetype longestText = 20'000;
    QString text() const { return text_; }
    void setText(const QString& text);
    FontSpec font() const { return font_; }
    void setFontSpec(FontSpec font);
    KitColor color() const { return color_; }
    void setColor(KitColor color);
    void setOverflow(Overflow overflow) { overflow_ = overflow; update(); }
    bool wraps() const { return wraps_; }
    void setWraps(bool wraps) { wraps_ = wraps; updateGeometry(); update(); }
    // A wrapped label whose frame holds fewer lines than its text needs ends its last whole line
    // with an ellipsis instead of showing a line cut through (off unless asked for).
    void setElidesLastWrappedLine(bool elides) { elidesLastWrappedLine_ = elides; update(); }
    bool elidesLastWrappedLine() const { return elidesLastWrappedLine_; }
    // Drawn at this opacity (0.45 for a disabled row's texts).
    void setContentAlpha(double alpha) { alpha_ = alpha; update(); }
    double contentAlpha() const { return alpha_; }
    void setLineSpacing(double spacing) { lineSpacing_ = spacing; updateGeometry(); update(); }
    // Assistive technology reads the label as its text; a heading (a page's or a step's title) as
    // a heading.
    static constexpr const char* headingProperty = "fenroAccessibleHeading";
    void setAccessibleHeading(bool heading);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;
    // The natural one-line width of the current text.
    double naturalWidth(double extraPadding = 0) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    FontSpec font_;
    KitColor color_;
    Qt::Alignment alignment_;
    bool wraps_;
    bool elidesLastWrappedLine_ = false;
    Overflow overflow_ = Overflow::truncateTail;
    double alpha_ = 1.0;
    double lineSpacing_ = 0;
};

// A one-line, truncating label (never below 11 points).
KitLabel* createCleanLabel(const QString& text, double size, FontWeight weight, KitColor color, Qt::Alignment alignment = Qt::AlignLeft,
                           QWidget* parent = nullptr);
namespace ModernUI {
// The same label made multi-line and word-wrapping.
KitLabel* makeWrappingLabel(const QString& text, double size, FontWeight weight, KitColor color, Qt::Alignment alignment = Qt::AlignLeft,
                            QWidget* parent = nullptr);
} // namespace ModernUI

} // namespace morvane::app
