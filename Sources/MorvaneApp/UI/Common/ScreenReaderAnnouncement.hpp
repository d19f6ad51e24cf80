#pragma once

class QString;
class QWidget;

namespace morvane::app {

// Tells a screen reader a short text while the keyboard focus stays where it is (the hit that a
// search field's arrow keys selected). The AT-SPI bridge of Qt 6.4 passes on no announcement or
// alert event, so the text becomes the accessible description of the focused widget: setting it
// posts a description change of that widget, which a screen reader speaks for the object it is
// on (posted again for the same text, so a repeated selection is said again). An empty text
// clears it.
void announceToScreenReader(QWidget* focused, const QString& text);

} // namespace morvane::app
