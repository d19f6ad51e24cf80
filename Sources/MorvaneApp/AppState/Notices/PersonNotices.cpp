#include "MorvaneApp/AppState/Notices/PersonNotices.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Support/RuntimeStorage.hpp"

namespace morvane::app::PersonNotices {

platform::DesktopNotifications::Notice walkthroughCompleted() {
    platform::DesktopNotifications::Notice notice;
    notice.summary = L10n::tr("onboarding.completed.title");
    notice.body = L10n::tr("onboarding.completed.body");
    // The theme's sound for a finished task, which the server plays unless it is asked to be quiet.
    notice.soundName = "complete";
    return notice;
}

void postWalkthroughCompleted(platform::DesktopNotifications& notifications) {
    if (RuntimeStorage::isTestProcess()) return;
    notifications.post(walkthroughCompleted());
}

} // namespace morvane::app::PersonNotices
