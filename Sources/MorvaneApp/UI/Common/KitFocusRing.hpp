#pragma once

#include <QRect>

class QWidget;

namespace morvane::app::KitFocusRing {

// One ring, drawn around whichever control of the program has the keyboard focus, so every
// control that takes the focus shows it — the kit's painted ones, whose paint has no focus look,
// and the stock ones alike — in the theme's focus colour, light and dark. It follows the control
// as it moves, resizes, hides or scrolls with its container. Installed once for the application.
void install();

// A control that paints its own focus look asks for no second ring.
void drawsOwnRing(QWidget* control);

// Whether the ring is drawn for the control while it has the focus.
bool wantsRing(const QWidget* control);

// The ring's frame in the control's parent's coordinates: the control's frame grown by the ring,
// kept inside the parent (`room`, its rectangle), so a control that fills its container — a tile's
// invisible button — shows the ring just inside its edge rather than clipped away.
QRect ringFrame(const QRect& controlFrame, const QRect& room);

// The ring now on screen (none while no control qualifies); for tests.
QWidget* currentRing();

} // namespace morvane::app::KitFocusRing
