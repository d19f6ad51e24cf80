// The gallery's scenes: the walkthrough.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/OnboardingMissions.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Onboarding/InteractiveGesturePracticeCanvas.hpp"
#include "MorvaneApp/UI/Onboarding/SystemToggleGuideAnimationView.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "Platform/Host/UserDefaults.hpp"

#include <QScrollBar>
#include <QTemporaryDir>

namespace gallery {

// The walkthrough windows the pictures draw; they go before the application does.
std::vector<std::shared_ptr<OnboardingWindowController>>& galleryOnboardingWindows() {
    // Each builder below that makes a walkthrough controller adds it here, because its pictures
    // hold only the window pointer and the local shared pointer ends with the builder.
    static std::vector<std::shared_ptr<OnboardingWindowController>> windows;
    return windows;
}

namespace {

// The walkthrough's chrome: the welcome step; the device step with input not reaching the
// program (the banner); the finish step with a relaunch due; and the permission status pill.
Sheet* onboardingSheet() {
    // Three windows take three quarters of the sheet; the free lower right quarter, from x = 852,
    // holds the pills and the toggle guides.
    auto* s = new Sheet(1688, 1290);
    s->caption(QStringLiteral("Walkthrough: welcome step; device step, input not reaching the program (banner); finish step, relaunch due; status pills"), 16, 10);
    // Created once and kept for later calls. The folder is static too, since a local QTemporaryDir
    // would delete its directory on return while the stored controllers still hold these defaults.
    static platform::UserDefaults* defaults = nullptr;
    static QTemporaryDir folder;
    if (!defaults) defaults = new platform::UserDefaults("fenro-gallery-onboarding", folder.path().toStdString());
    // Makes a walkthrough window at the given step, with the two conditions the pictures vary.
    const auto make = [&](int step, bool inputReady, bool relaunch) {
        OnboardingWindowController::Environment env;
        env.defaults = defaults;
        // A constant time, so that what depends on the clock comes out the same on each run.
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [inputReady] {
            OnboardingFlow::InputSide side;
            side.hasAppState = true;
            side.accessibilityGranted = side.postEventGranted = true;
            // The other permissions are granted, which leaves input monitoring as the one cause of
            // the banner.
            side.inputMonitoringGranted = inputReady;
            return side;
        };
        env.relaunchNeeded = [relaunch] { return relaunch; };
        // Without timers the window does not move on by itself between being built and being
        // drawn.
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->showStep(step);
        controller->windowDidResize();
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    // Step index, input ready, relaunch due. Only the device step (3) lacks input, and only the
    // finish step (5) has a relaunch due.
    const std::array<std::tuple<int, bool, bool>, 3> steps{{{0, true, false}, {3, false, false}, {5, true, true}}};
    for (int i = 0; i < 3; ++i) {
        auto* picture = new WindowPicture(make(std::get<0>(steps[i]), std::get<1>(steps[i]), std::get<2>(steps[i])), s);
        // The third window, i = 2, goes to x = 16 and y = 34 + 646 = 680, leaving the place to its
        // right free.
        picture->move(16 + (i % 2) * (820 + 16), 34 + (i / 2) * (600 + 46));
    }
    s->caption(QStringLiteral("Status pills: granted (one line), waiting (wrapping), needs relaunch"), 852, 34 + 600 + 30);
    // Text key, tint and width. The widths differ on purpose: 200 is narrow enough to make the
    // waiting text wrap.
    const std::array<std::tuple<const char*, KitColor, int>, 3> pills{{{"onboarding.v2.s2.status_granted", ModernTheme::accentGreen(), 360},
                                                                        {"onboarding.v2.s2.status_waiting", ModernTheme::accentOrange(), 200},
                                                                        {"onboarding.v2.s2.status_needs_relaunch", ModernTheme::accentRed(), 300}}};
    // Pills stack from y = 690 and the guide caption stands at 870, so all three with their gaps
    // have 180 pixels. Longer texts or narrower pills could run into the caption.
    int y = 34 + 600 + 56;
    s->caption(QStringLiteral("Toggle guide: off, sliding on with the glow, on (waiting); granted"), 852, 34 + 600 + 236);
    // Animation time and whether the permission is granted. The first three are moments of one
    // waiting animation: off, sliding, on.
    const std::array<std::pair<double, bool>, 4> guides{{{0.2, false}, {1.2, false}, {1.8, false}, {0.2, true}}};
    for (int i = 0; i < 4; ++i) {
        auto* guide = new SystemToggleGuideAnimationView(t("onboarding.linux.s2.guide_path"), guides[i].second, s);
        guide->setGeometry(852 + (i % 2) * 410, 34 + 600 + 262 + (i / 2) * 180, 396, 168);
        guide->setAnimProgress(guides[i].first);
    }
    for (const auto& [key, tint, width] : pills) {
        auto* pill = new WrappingStatusPillView(t(key), tint, s);
        // Text is measured at the pill's width less 32, so the 200 wide pill wraps at 168. The
        // height adds 10 and is at least 28: a text 16 high gives 26 and becomes 28, one 40 high
        // gives 50. Rounding up keeps a fraction of a pixel from cutting the last line.
        const double textHeight = ModernUI::measuredWrappedHeight(TextMeasurer::qt(), pill->label()->text(), pill->label()->font(), width - 32);
        const int height = int(std::ceil(std::max(textHeight + 10, 28.0)));
        pill->setGeometry(852, y, width, height);
        // Moves on by the measured height, so a wrapped pill pushes down the ones after it.
        y += height + 14;
    }
    return s;
}

// The walkthrough as a gallery shows it: a fixed clock and the permissions it is given.
OnboardingWindowController::Environment galleryWalkthroughEnvironment(platform::UserDefaults* defaults, bool accessibility, bool input) {
    // Leaves startsTimers alone; both callers switch it off themselves before they create the
    // controller. The defaults pointer is only borrowed and must outlive the controller.
    OnboardingWindowController::Environment env;
    env.defaults = defaults;
    env.now = [] { return 1'800'000'000.0; };
    env.inputSide = [accessibility, input] {
        OnboardingFlow::InputSide side;
        side.hasAppState = true;
        side.accessibilityGranted = accessibility;
        // Granted in every case, so that a missing Accessibility permission shows up on its own.
        side.postEventGranted = true;
        side.inputMonitoringGranted = input;
        return side;
    };
    env.relaunchNeeded = [] { return false; };
    return env;
}

// The permission steps: Accessibility missing (waiting, the fix card); the input step waiting with
// the relaunch offered; both granted, as on an X11 desktop.
Sheet* onboardingPermissionsSheet() {
    auto* s = new Sheet(1688, 1290);
    s->caption(QStringLiteral("Walkthrough permission steps: Accessibility missing; input step not ready; Accessibility granted; input step ready (X11)"), 16, 10);
    static QTemporaryDir folder;
    // The folder is declared first because its path is read here. This initialiser runs once, so
    // repeated calls share one store.
    static auto* defaults = new platform::UserDefaults("fenro-gallery-permissions", folder.path().toStdString());
    const auto make = [&](int step, bool accessibility, bool input) {
        auto env = galleryWalkthroughEnvironment(defaults, accessibility, input);
        // Tied to the input flag as its opposite: the touchpad nodes count as unreadable exactly
        // when input is not granted.
        env.touchpadNodesUnreadable = [input] { return !input; };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->windowDidResize();
        controller->showStep(step);
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    // Step index, Accessibility, input. The top row shows steps 1 and 2 waiting, the bottom row
    // the same steps with both granted.
    const std::array<std::tuple<int, bool, bool>, 4> pages{{{1, false, false}, {2, true, false}, {1, true, true}, {2, true, true}}};
    for (int i = 0; i < 4; ++i) {
        auto* picture = new WindowPicture(make(std::get<0>(pages[i]), std::get<1>(pages[i]), std::get<2>(pages[i])), s);
        picture->move(16 + (i % 2) * (820 + 16), 34 + (i / 2) * (600 + 24));
    }
    return s;
}

// The welcome stage through its loop: before the swipe, the stroke with the snap preview, the
// window maximised, the right click's context menu.
Sheet* welcomeStageSheet() {
    // Two rows of two stages with a step of 642 by 342, and a third row for the practised one: it
    // starts at 34 + 684 = 718 and ends at 1048, within the 1060.
    auto* s = new Sheet(1300, 1060);
    s->caption(QStringLiteral("Welcome stage: 0.2 s, 1.2 s (stroke, snap preview), 2.0 s (maximised), 4.2 s (context menu); practice: a stroke up drawn on it, named"), 16, 10);
    const double times[] = {0.2, 1.2, 2.0, 4.2};
    for (int i = 0; i < 4; ++i) {
        auto* stage = new WelcomeGestureStageView(s);
        stage->setGeometry(16 + (i % 2) * 642, 34 + (i / 2) * 342, 626, 330);
        // The loop is not started on these four; each is set to one moment by hand and stays
        // there.
        stage->setPhaseTime(times[i]);
    }
    // The person's own stroke up on the stage: the loop holds, the trail shows, the caption names
    // the rule that stroke would run (and runs nothing).
    auto* practiced = new WelcomeGestureStageView(s);
    practiced->setGeometry(16, 34 + 2 * 342, 626, 330);
    practiced->setPhaseTime(0.2);
    // Set before the stroke, because the caption takes the rule's name from this configuration.
    practiced->readConfiguration = [] { return AppConfig::makeFactoryDefault(); };
    practiced->startAnimation(true);
    practiced->beginStroke(QPointF(300, 250));
    // Twelve steps of 13 up and 0.5 to the right: the trail runs from (300, 250) to (306, 94). The
    // slight drift still leaves a stroke that is clearly upward.
    for (int i = 1; i <= 12; ++i) practiced->continueStroke(QPointF(300 + i * 0.5, 250 - i * 13));
    practiced->endStroke();
    return s;
}

// The walkthrough's later steps: the device step in its mouse and touchpad modes, the missions
// (the first one waiting, the second after a wrong stroke, the third done), and the finish step
// with everything running under a tray and with a relaunch due on a desktop without one.
Sheet* onboardingLaterStepsSheet() {
    // Seven pages in two columns need four rows of 616, which end at 34 + 2464 = 2498.
    auto* s = new Sheet(1688, 2510);
    s->caption(QStringLiteral("Walkthrough: device step (mouse; touchpad after a touchpad scroll); missions (first; a wrong stroke on the second; the third done); finish (tray, all running; no tray, AI on, relaunch due)"), 16, 10);
    static QTemporaryDir folder;
    static auto* defaults = new platform::UserDefaults("fenro-gallery-later-steps", folder.path().toStdString());
    // Here relaunch selects the whole contrasting finish page: it also switches AI on and the
    // login item off.
    const auto make = [&](int step, bool tray, bool relaunch) {
        OnboardingWindowController::Environment env;
        env.defaults = defaults;
        env.now = [] { return 1'800'000'000.0; };
        env.inputSide = [] {
            OnboardingFlow::InputSide side;
            side.hasAppState = true;
            side.accessibilityGranted = side.postEventGranted = side.inputMonitoringGranted = true;
            return side;
        };
        // Stays false even on the relaunch page, where the due relaunch comes from the readiness
        // snapshot below.
        env.relaunchNeeded = [] { return false; };
        AppConfig config = AppConfig::makeFactoryDefault();
        config.general.enableSmoothMouseScrolling = true;
        config.general.enableTrackpadGestures = true;
        config.general.enableWindowSnapping = true;
        if (relaunch) config.ai.isEnabled = true;
        env.readConfiguration = [config]() -> std::optional<AppConfig> { return config; };
        // Drops each setting the walkthrough would write, so the configuration read above stays as
        // built.
        env.writeSetting = [](const std::function<void(AppConfig&)>&) {};
        // The configuration is captured by value, the same copy of settings that readConfiguration
        // returns, so the page's two sources agree.
        env.readinessSnapshot = [config, relaunch] {
            OnboardingReadinessSnapshot snapshot;
            snapshot.config = config;
            snapshot.enabled = snapshot.accessibility = snapshot.inputMonitoring = snapshot.gesturesRunning = snapshot.trackpadRunning = true;
            snapshot.needsRelaunch = relaunch;
            return snapshot;
        };
        env.loginState = [relaunch] { return relaunch ? LoginItemState::disabled : LoginItemState::enabled; };
        env.hasTray = [tray] { return tray; };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        controller->window()->setFixedSize(820, 600);
        controller->windowDidResize();
        controller->showStep(step);
        galleryOnboardingWindows().push_back(controller);
        return controller;
    };
    std::vector<std::shared_ptr<OnboardingWindowController>> pages;
    pages.push_back(make(3, true, false));
    // A second, separate device page, so the scroll sent to it leaves the first one in its mouse
    // mode.
    pages.push_back(make(3, true, false));
    // The event carries a pixel delta beside the angle delta, and this page is then drawn in its
    // touchpad mode.
    pages.back()->deviceTestView()->handleScroll({.angleY = -18, .pixelY = -9, .time = 1});
    // One page per mission: page 0 is left at the first mission, page 1 skips one, and page 2
    // skips two in all.
    for (int i = 0; i < 3; ++i) {
        auto page = make(4, true, false);
        auto* missions = page->guidedMissionView();
        // With timers off the pulse would not advance, so a phase is set by hand.
        missions->stageCanvas()->setPulsePhase(1.4);
        if (i >= 1) missions->skipCurrentMission();
        if (i == 1) {
            // A stroke up where the mission wants one to the left.
            auto* stage = missions->stageCanvas();
            // Starts 50 below the middle. Ten steps of 10 then carry the stroke to 50 above it, so
            // it stays centred whatever the stage's height.
            const QPointF start(stage->width() / 2.0, stage->height() / 2.0 + 50);
            stage->beginStroke(start);
            for (int k = 1; k <= 10; ++k) stage->continueStroke(start - QPointF(0, 10 * k));
            stage->endStroke();
        }
        if (i == 2) {
            // The second skip for this page, after the one above, which brings it to the third
            // mission, index 2.
            missions->skipCurrentMission();
            // Reports a correct stroke directly, so the done state does not depend on how the
            // trail drawn below is recognised.
            missions->handleStrokeEvaluated(true, "RD");
            missions->stageCanvas()->configure(2, "RD");
            auto* stage = missions->stageCanvas();
            // Computed from the stage's present size, so the window must have its size and step
            // before this. The stroke then follows the same path as the demonstration.
            const auto anchors = OnboardingMissions::demoAnchorPoints("RD", stage->width(), stage->height());
            stage->beginStroke(QPointF(anchors[0].x, anchors[0].y));
            for (const auto& p : OnboardingMissions::demoPath(anchors)) stage->continueStroke(QPointF(p.x, p.y));
            stage->endStroke();
        }
        pages.push_back(page);
    }
    pages.push_back(make(5, true, false));
    pages.push_back(make(5, false, true));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto* picture = new WindowPicture(pages[i]->window(), s);
        // Left to right, then down: the seventh page, i = 6, stands alone in column 0 of row 3, at
        // y = 34 + 3 * 616 = 1882.
        const int column = int(i % 2), row = int(i / 2);
        picture->move(16 + column * (820 + 16), 34 + row * (600 + 16));
    }
    return s;
}

// The walkthrough in the window a 1366 × 768 screen at scale 2 leaves it (667 × 344): each step at
// its top and scrolled to its end (the permission steps waiting).
Sheet* onboardingSmallWindowSheet() {
    // Six rows, one for each step, and two columns: top and end.
    auto* s = new Sheet(16 + 2 * (667 + 16), 34 + 6 * (344 + 16));
    s->caption(QStringLiteral("Walkthrough at 667 x 344 (1366 x 768 at scale 2): each step at its top (left) and scrolled to its end (right)"), 16, 10);
    static QTemporaryDir folder;
    static auto* defaults = new platform::UserDefaults("fenro-gallery-onboarding-small", folder.path().toStdString());
    const auto make = [&](int step, bool accessibility, bool input, bool scrolledToEnd) {
        auto env = galleryWalkthroughEnvironment(defaults, accessibility, input);
        // The screen in logical pixels: 1366 / 2 = 683 and 768 / 2 = 384. No size is set on the
        // window here, unlike in the other walkthrough scenes; it follows from this area, and the
        // 667 by 344 cells are 16 and 40 less.
        env.availableArea = [] { return QRect(0, 0, 683, 384); };
        env.startsTimers = false;
        auto controller = std::make_shared<OnboardingWindowController>(nullptr, env);
        // Shown (offscreen), so that the scroll view has taken its page's height.
        controller->window()->show();
        controller->showStep(step);
        // Must come after show and showStep, as the scroll bar's maximum depends on the height of
        // the page now in place. If the page fits, the maximum equals the minimum and both
        // pictures look alike.
        if (scrolledToEnd) controller->contentScrollView()->verticalScrollBar()->setValue(controller->contentScrollView()->verticalScrollBar()->maximum());
        galleryOnboardingWindows().push_back(controller);
        return controller->window();
    };
    std::vector<std::tuple<int, bool, bool, bool>> pages;
    for (const auto& [step, accessibility, input] : std::array<std::tuple<int, bool, bool>, 6>{
             {{0, true, true}, {1, false, false}, {2, true, false}, {3, true, false}, {4, true, true}, {5, true, true}}}) {
        // Each step is entered twice in a row, so even positions fall in the left column
        // unscrolled and odd ones in the right column scrolled.
        pages.emplace_back(step, accessibility, input, false);
        pages.emplace_back(step, accessibility, input, true);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [step, accessibility, input, end] = pages[i];
        auto* picture = new WindowPicture(make(step, accessibility, input, end), s);
        // The last of the twelve, i = 11, lands in column 1 of row 5, at x = 699 and y = 1834.
        picture->move(16 + int(i % 2) * (667 + 16), 34 + int(i / 2) * (344 + 16));
    }
    return s;
}

// The free practice canvas: empty, a stroke being drawn with its live label, the feedback after
// the release, and a circle demonstration half drawn.
Sheet* onboardingPracticeCanvasSheet() {
    // Two by two canvases with a step of 524 by 342; the lower row ends at 34 + 342 + 326 = 702.
    auto* s = new Sheet(1064, 720);
    s->caption(QStringLiteral("Practice canvas: empty; drawing (live label); released (feedback); circle demonstration"), 16, 10);
    AppConfig config = AppConfig::makeFactoryDefault();
    for (int i = 0; i < 4; ++i) {
        auto* canvas = new InteractiveGesturePracticeCanvas(s);
        // Switched off before any stroke or demonstration begins, so the canvas changes only
        // through the calls made here.
        canvas->animates = false;
        canvas->readConfiguration = [config] { return config; };
        canvas->setGeometry(16 + (i % 2) * 524, 34 + (i / 2) * 342, 508, 326);
        // The middle of the 508 by 326 canvas; the stroke points are offsets from it.
        const QPointF c(254, 163);
        if (i == 1 || i == 2) {
            canvas->beginStroke(c + QPointF(-20, 80));
            // Sixteen steps of 10 straight up, from 80 below the middle to 80 above it, at a fixed
            // x 20 to the left.
            for (int k = 1; k <= 16; ++k) canvas->extendStroke(c + QPointF(-20, 80 - 10 * k));
            // Canvases 1 and 2 get the same stroke. Leaving the first unreleased keeps its live
            // label, while the release on the second brings the feedback.
            if (i == 2) canvas->endStroke();
        }
        if (i == 3) {
            canvas->playDemoCircleAnimation(QStringLiteral("Circle"));
            // Advances the demonstration by hand, as no timer drives it. The number of ticks
            // decides how much of the circle is drawn: 22 stops about halfway.
            for (int k = 0; k < 22; ++k) canvas->demoTick();
        }
    }
    return s;
}

} // namespace

// Appends to the list the caller passes in, so these scenes follow those already there. The names
// are how the scenes are listed, while the builders run only when called.
void addOnboardingScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"onboarding", onboardingSheet},
        {"onboarding-permissions", onboardingPermissionsSheet},
        {"onboarding-welcome-stage", welcomeStageSheet},
        {"onboarding-later-steps", onboardingLaterStepsSheet},
        {"onboarding-small-window", onboardingSmallWindowSheet},
        {"onboarding-practice-canvas", onboardingPracticeCanvasSheet}
    });
}

} // namespace gallery
