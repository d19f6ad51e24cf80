#include "MorvaneApp/AppState/Notices/PersonNotices.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

namespace morvane::app::PersonNotices {

platform::DesktopNotifications::Notice walkthroughCompleted(bool tray) {
    platform::DesktopNotifications::Notice notice;
    notice.summary = L10n::tr("onboarding.completed.title");
    notice.body = L10n::tr(tray ? "onboarding.completed.body" : "onboarding.linux.completed.body_window");
    // The theme's sound for a finished task, which the server plays unless it is asked to be quiet.
    notice.soundName = "complete";
    return notice;
}

void postWalkthroughCompleted(platform::DesktopNotifications& notifications, bool tray) {
    if (RuntimeStorage::isTestProcess()) return;
    notifications.post(walkthroughCompleted(tray));
}

} // namespace morvane::app::PersonNotices
