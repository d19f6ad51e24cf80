#include "MorvaneApp/AppState/AppState.hpp"

#include "MorvaneCore/Exchange/FenroDeepLink.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "Platform/Host/UserDefaults.hpp"

namespace morvane::app {

void AppState::handleApplicationReopen(platform::UserDefaults& defaults) {
    // A second start that opened a pack or a file asks its question first, and the person answers
    // it: no window is brought over it (the start hands its addresses over before it asks to
    // come forward).
    if (importInProgress_) {
        FenroLog::info("Import", "reopen left alone: an import question is open");
        return;
    }
    const bool completed = defaults.boolValue(completedQuickStartGuideKey).value_or(false);
    if (isOnboardingVisible() || !completed) {
        // A second start is the person asking for the program: the guide comes forward.
        showOnboarding(true, defaults);
    } else if (showStatusCard && statusCardOutOfView && statusCardOutOfView()) {
        // No tray to click and the card put away: starting the program again is how the person
        // finds its card again.
        showStatusCard();
    } else {
        openSettings();
    }
}

void AppState::openSettings() { windows_.settings->open(""); }
void AppState::openHomeSettings() { windows_.settings->open("home"); }
void AppState::openAboutSettings() { openSettingsPage(4, 2); }

void AppState::openSettingsPage(int space, int subIndex) {
    windows_.settings->open(std::to_string(space) + ":" + std::to_string(subIndex));
}

void AppState::presentGesturePractice(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                      std::optional<std::string> scopeTitle, PracticeRequests requests,
                                      std::shared_ptr<SheetWindow> parent) {
    if (practicePanel_) {
        if (practicePanel_->didRegisterActivePractice && !practicePanel_->didNotifyDismiss && !practicePanel_->isClosingPanel) {
            practicePanel_->reconfigureAndReplay(std::move(rule), std::move(activeRules), std::move(scopeTitle));
            return;
        }
        practicePanel_->closePanel();
    }
    auto panel = windows_.makePracticePanel ? windows_.makePracticePanel(rule, activeRules, scopeTitle)
                                            : std::make_shared<GesturePracticePanel>(windows_.log, rule, activeRules, scopeTitle);
    std::weak_ptr<AppState> weak = weak_from_this();
    auto openGestures = [weak] {
        if (auto state = weak.lock()) state->openSettingsPage(1, 0);
    };
    panel->onRequestAddGesture = requests.addGesture ? requests.addGesture : openGestures;
    panel->onRequestGlobalGestures = requests.globalGestures ? requests.globalGestures : openGestures;
    std::weak_ptr<GesturePracticePanel> weakPanel = panel;
    panel->onDismiss = [weak, weakPanel] {
        auto state = weak.lock();
        auto dismissed = weakPanel.lock();
        if (state && dismissed && state->practicePanel_ == dismissed) state->practicePanel_.reset();
    };
    practicePanel_ = panel;
    panel->present(parent);
}

void AppState::showOnboarding(bool force, platform::UserDefaults& defaults) {
    if (!force && defaults.boolValue(completedQuickStartGuideKey).value_or(false)) return;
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
            // Its question is taken in turn now, as a pack's own link is, so that the reopen a
            // second start sends behind its addresses finds it open and brings no window over it;
            // the download starts only once the person agrees, and ends when it ends.
            importRemotePack(*remote);
        } else if (const auto* data = link->inlineData()) {
            presentFenroPackImport(*data);
        }
    }
}

} // namespace morvane::app
