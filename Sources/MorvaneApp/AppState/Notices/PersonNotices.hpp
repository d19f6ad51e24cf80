#pragma once

#include "Platform/Host/DesktopNotifications.hpp"

namespace morvane::app::PersonNotices {

// The notice posted when the walkthrough is finished, in the interface language.
platform::DesktopNotifications::Notice walkthroughCompleted();

// Posts it through `notifications`; a test process posts nothing.
void postWalkthroughCompleted(platform::DesktopNotifications& notifications);

} // namespace morvane::app::PersonNotices
