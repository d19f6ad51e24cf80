#pragma once

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace morvane::app {

// Return and Enter as every dialog of the desktop takes them: they press the push button that has
// the keyboard focus, or the window's default button when no push button has it, and they press it
// once. A window-wide Return shortcut would press a second button.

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

// Once per process: in every window, Return and Enter press the focused button (shown, enabled,
// not a check box or switch) once, whatever the desktop's theme says of the key; the toolkit lets
// a button take Return only under some desktops. In a dialog a push button that is not one of its
// default answers leaves the key to the dialog's default button, as a destructive question wants
// (its Cancel). A held key's repeats press nothing more. Keys with other modifiers, and a Return
// with no focused button, go on as before (to the window's own default button, if it has one).
void installReturnPressesFocusedButton();

} // namespace morvane::app
