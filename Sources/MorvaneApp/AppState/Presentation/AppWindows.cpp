/*
 * Builds the set of recording windows, all writing to one shared log, so calls to different
 * windows can be read back in the order they were made.
 */
#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"

namespace morvane::app {

AppWindows AppWindows::recording() {
    auto log = std::make_shared<PresentationLog>();
    // Designated initializers must follow the declaration order of the members. The practice panel
    // factory is not set and stays empty.
    return {
        .log = log,
        .trail = std::make_shared<GestureTrailWindow>(log),
        .snapPreview = std::make_shared<SnapPreviewWindow>(log),
        .resizePreview = std::make_shared<ResizePreviewWindow>(log),
        .clickCoach = std::make_shared<ClickCoachHUD>(log),
        .clickTeach = std::make_shared<ClickTeachPanel>(log),
        .toast = std::make_shared<ToastWindow>(log),
        .alerts = std::make_shared<AlertPresenter>(log),
        .settings = std::make_shared<SettingsWindowPresenter>(log),
        .onboarding = std::make_shared<OnboardingPresenter>(log),
        .sounds = std::make_shared<SoundPlayer>(log),
        .aiPanel = std::make_shared<AIResponsePanel>(log),
        .switcher = std::make_shared<WindowSwitcherPanel>(log),
    };
}

} // namespace morvane::app
