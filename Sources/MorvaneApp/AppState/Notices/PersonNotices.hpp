#pragma once

#include "Platform/Host/DesktopNotifications.hpp"

namespace morvane::app::PersonNotices {

// The notice posted when the walkthrough is finished, in the interface language; it points to the
// tray icon, or where the desktop has no tray (`tray` false) to the program's small window.
platform::DesktopNotifications::Notice walkthroughCompleted(bool tray);

// Posts it through `notifications`; a test process posts nothing.
void postWalkthroughCompleted(platform::DesktopNotifications& notifications, bool tray);

} // namespace morvane::app::PersonNotices
