#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace morvane::app {

// Return and Enter as every dialog of the desktop takes them: they press the push button that has
// the keyboard focus, or the window's default button when no push button has it, and they press it
// once. A focused button that takes Return itself (as some desktop themes let buttons do) keeps the
// key, and nothing else answers it; a window-wide Return shortcut would press a second button.

// The button Return acts on in `window`: its focused push button (shown and enabled; a check box or
// a switch is no push button), else `defaultButton` when it is shown and enabled, else none.
QAbstractButton* buttonForReturn(const QWidget* window, QAbstractButton* defaultButton);

// For a window's own key handler: a Return or Enter (no modifier but the keypad's) presses the
// button `buttonForReturn` names, and a held key's repeats press nothing more. Answers whether the
// key was Return or Enter: such a key is the window's even when there is no button to press.
bool pressButtonForReturn(QWidget* window, const QKeyEvent& event, QAbstractButton* defaultButton);

// The same for a window without a key handler of its own: `defaultButton` becomes its default
// button, for as long as both live.
void installDefaultButton(QWidget* window, QAbstractButton* defaultButton);

} // namespace morvane::app
