#pragma once

#include "MorvaneApp/UI/StatusBar/StatusBarHeaderState.hpp"

#include <QIcon>
#include <QPixmap>

namespace morvane::app {

// The tray mark at 32 px: the program's icon while listening, with an orange dot when something
// needs attention, grey with two pause bars while paused.
QPixmap trayMark(TrayIconTint tint);

// The tray icon of that mark: it looks as an icon made of the mark alone, and the sizes the tray
// draws it at are kept nowhere (see uncachedIcon).
QIcon trayIconFor(TrayIconTint tint);

} // namespace morvane::app
