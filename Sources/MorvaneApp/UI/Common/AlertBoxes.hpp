#pragma once

#include <QString>

class QAbstractButton;
class QMessageBox;

namespace morvane::app::AlertBoxes {

// The width a box's texts wrap at (a sentence or two on a line); a shorter text keeps its own,
// and the screen's width bounds both.
inline constexpr int textWidth = 360;
// What a window manager's title bar takes beside the title: the icon, the buttons, the margins.
inline constexpr int titleBarChrome = 150;

// Sizes a message box to its texts: each text gets the width its longest line needs (up to the
// text width and what the screen leaves), and the box is at least as wide as its window title
// needs in the title bar, so the title is never cut ("Import Con...ration File?").
void fitToTexts(QMessageBox& box);

// A button's title as the translation writes it: a push button reads a single '&' as the mark of
// its access key, so "Overwrite & Switch" would show as "Overwrite  Switch" with the space underlined.
QString buttonTitle(const QString& text);

// A destructive question: Return and Escape answer `cancel`; `confirm` is reached only on purpose.
void makeCancelTheDefault(QMessageBox& box, QAbstractButton* cancel, QAbstractButton* confirm);

} // namespace morvane::app::AlertBoxes
