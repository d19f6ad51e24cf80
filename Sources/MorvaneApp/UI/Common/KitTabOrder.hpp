#pragma once

class QWidget;

namespace morvane::app {

// Puts `first` right before `then` in their window's Tab order, whatever order they were made
// in: the keyboard then walks them as they stand on the screen. Qt orders only widgets that take
// the focus, so `first` goes after the last such widget before `then`; where `then` is the
// window's first, `then` goes after `first` instead (made one after the other, the two swap).
void tabBefore(QWidget* first, QWidget* then);

// Orders the Tab stops among `container`'s shown descendants as they stand in it: row by row from
// the top (a row is what overlaps the first stop's height), left to right within a row. For a
// form laid out from the bottom up, or one whose fields show and hide with a choice; call it again
// after such a change.
void tabInScreenOrder(QWidget* container);

} // namespace morvane::app
