#pragma once

#include "MorvaneApp/UI/Common/Appearance.hpp"

#include <QPalette>

class QWidget;

namespace morvane::app::KitPalette {

// The palette the stock widgets (message boxes, menus, fields, dialogs) are drawn with for an
// appearance: the theme's canvas and label colours with opaque button and field fills, so a dark
// look is dark everywhere and not only in the kit's own painted views. The running program sets it
// as the application's palette while the look is dark; the gallery sets it on its dark sheets.
QPalette standard(const Appearance& appearance);
// Sets standard(KitAppearance::of(widget)) on the widget, filling its background.
void apply(QWidget* widget);

} // namespace morvane::app::KitPalette
