#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace morvane::app::MockWindowChrome {

// The title-bar buttons of this desktop's windows as the walkthrough and the demonstrations draw
// them in a mock window: minimise, maximise and close, in that order at the right end of the bar,
// as plain glyphs in the bar's text colour (no coloured lights).
struct Buttons {
    QRectF minimise;
    QRectF maximise;
    QRectF close;
};

// Square buttons of side `size`, `gap` apart, the last `gap` from the bar's right edge and centred
// on it vertically.
Buttons layout(const QRectF& bar, double size, double gap);

void drawButtons(QPainter& p, const QRectF& bar, double size, double gap, const QColor& glyph);

} // namespace morvane::app::MockWindowChrome
