#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

void AppState::handleApplicationReopen(platform::UserDefaults& defaults) {
    const bool completed = defaults.boolValue(completedQuickStartGuideKey).value_or(false);
    if (onboardingVisible_ || !completed) {
        showOnboarding(onboardingVisible_, defaults);
    } else {
        openSettings();
    }
}

void AppState::openSettings() { windows_.settings->open(""); }
void AppState::openHomeSettings() { windows_.settings->open("home"); }
void AppState::openAboutSettings() { windows_.settings->open("about"); }

void AppState::showOnboarding(bool force, platform::UserDefaults& defaults) {
    if (!force && defaults.boolValue(completedQuickStartGuideKey).value_or(false)) return;
    onboardingVisible_ = true;
    windows_.onboarding->show(force);
}

void AppState::handleIncomingURLs(const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        const auto link = FenroDeepLink::parse(url);
        if (!link) {
            if (auto path = FenroDeepLink::fileURLPath(url)) importConfigurationFile(*path);
            continue;
        }
        if (const auto* remote = link->remoteURL()) {
            std::weak_ptr<AppState> weak = weak_from_this();
            platform::MainLoop::shared().post([weak, address = *remote] {
                if (auto state = weak.lock()) state->importRemotePack(address);
            });
        } else if (const auto* data = link->inlineData()) {
            presentFenroPackImport(*data);
        }
    }
}

} // namespace morvane::app
