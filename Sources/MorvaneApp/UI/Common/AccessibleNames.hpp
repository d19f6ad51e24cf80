#pragma once

#include <QString>

class QWidget;

namespace morvane::app::AccessibleNames {

// Whether a screen reader reaches `widget` as a control of its own (a button, a switch, a field,
// a pop-up, a slider, a list, or any other widget that takes the keyboard focus).
bool isControl(const QWidget* widget);

// The name a screen reader reads for `widget`: its accessible interface's name.
QString readName(QWidget* widget);

// Names each control under `root` that has no name of its own: a button by its own text (an "&"
// in it stays an "&"), a control inside a toggle row by the row's title, any other by the label
// of its row (the nearest text to its left on its line, or just above it), else by its tool tip
// or placeholder. A name given on purpose is kept. Run again after rows are added.
void nameControls(QWidget* root);

} // namespace morvane::app::AccessibleNames
