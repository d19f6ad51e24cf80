// The gallery's scenes: demonstration and practice.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

#include <QMouseEvent>

namespace gallery {

// The practice windows the pictures draw; they go before the application does.
std::vector<std::shared_ptr<GesturePracticePanelController>>& galleryPracticePanels() {
    // Created on the first call and returned by reference, so the scenes all add to one list. A
    // static lives on past the end of main, while Qt widgets must be destroyed before the
    // QApplication, so the list has to be emptied through this reference in time.
    static std::vector<std::shared_ptr<GesturePracticePanelController>> panels;
    return panels;
}

namespace {

// ---- Demonstration and practice ---------------------------------------------------------------------

GestureRule demoRule(const char* name, const char* pattern, ActionModel action) {
    // The same pattern serves as the rule's pattern and as its mouse-stroke trigger, so the two
    // cannot differ. Each call draws a new random ID; a scene that needs the same rule in several
    // places has to reuse one object.
    return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
}

// One rule's demonstration at three moments: drawing the stroke, released, the result played.
Sheet* demoSheet(const QString& title, GestureRule rule, std::optional<std::string> bundle = std::nullopt) {
    // The width holds three views of 552 with gaps of 20: they start at 16, 588 and 1160, and the
    // last ends at 1712.
    auto* s = new Sheet(1730, 300);
    s->caption(title + QStringLiteral(" — at 0.9 s (stroke), 1.6 s (release), 2.4 s (result)"), 16, 10);
    int x = 16;
    for (double at : {0.9, 1.6, 2.4}) {
        auto* view = new GestureDemoView(s);
        view->setGeometry(x, 36, 552, 232);
        // Forces full motion, so the three moments do not depend on the desktop's own
        // reduced-motion setting.
        view->setReduceMotionOverride(false);
        view->configure(rule, TriggerButtonType::rightMouse, {}, QColor(0x0A, 0x84, 0xFF), bundle);
        // Needs the rule from configure first. It shows one fixed moment, so the picture is the
        // same on each run.
        view->showStill(at);
        x += 552 + 20;
    }
    return s;
}

// The still steps of reduced motion: the button to hold, the second stroke segment, the result.
Sheet* demoStepsSheet() {
    auto* s = new Sheet(1730, 300);
    s->caption(QStringLiteral("Reduced motion: step 1 (hold), step 3 (second segment), the last step (result)"), 16, 10);
    const GestureRule rule = demoRule("Volume up", "RU", ActionModel::system(SystemActionType::volumeUp));
    int x = 16;
    // These are counts of advances from the first step, so 0, 2 and 4 give steps 1, 3 and 5. They
    // fit a pattern of two strokes such as RU; another length would move the second segment or the
    // result.
    for (int step : {0, 2, 4}) {
        auto* view = new GestureDemoView(s);
        view->setGeometry(x, 36, 552, 232);
        view->setReduceMotionOverride(true);
        view->configure(rule, TriggerButtonType::leftMouseWithOption, {}, QColor(0x0A, 0x84, 0xFF), std::nullopt);
        // Playback starts at the first step, and the loop below then moves on by hand. The
        // override and the rule must be set before this.
        view->playOnce();
        for (int i = 0; i < step; ++i) view->advanceReduceMotionStep();
        x += 552 + 20;
    }
    return s;
}

// The practice window, drawn in the look of the sheet it lies on.
struct PracticePicture : QWidget {
    // Shares ownership, so the controller and its window stay alive as long as this picture may be
    // painted.
    std::shared_ptr<GesturePracticePanelController> panel;
    PracticePicture(std::shared_ptr<GesturePracticePanelController> p, QWidget* parent) : QWidget(parent), panel(std::move(p)) {
        // Reads the member, because p is empty after the move. The size is taken once, so a later
        // resize of the practice window is not followed.
        resize(panel->window()->size());
    }
    void paintEvent(QPaintEvent*) override {
        // Set on each paint from this widget's own appearance, so the window follows the sheet
        // when the same scene is drawn in another look.
        KitAppearance::setOverride(panel->window(), KitAppearance::of(this));
        // The buffer is sized in device pixels and then told its ratio, so drawing still uses
        // logical coordinates. At a ratio of 2, a 300 × 200 window gets a 600 × 400 image that is
        // painted as 300 × 200 and stays sharp.
        QImage image(panel->window()->size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        // A new QImage holds uninitialised memory; clearing it keeps areas the window does not
        // paint transparent.
        image.fill(Qt::transparent);
        panel->window()->render(&image);
        QPainter(this).drawImage(QPointF(0, 0), image);
    }
};

// The soft shadow a window casts on the one beneath it.
struct SheetShadow : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The inset leaves room for the blur: the largest ring below grows by 12 at the sides, 8
        // at the top and 16 at the bottom, all within these margins, so nothing is clipped.
        const QRectF inner = QRectF(rect()).adjusted(14, 10, -14, -18);
        // Twelve nearly transparent shapes are stacked from large to small. The outer edge gets
        // one layer of about 2 % black, while the middle, under all twelve, adds up to about 21 %.
        // The constant 4 shifts the shadow downwards.
        for (int i = 12; i > 0; --i) {
            p.setBrush(QColor(0, 0, 0, 5));
            p.drawRoundedRect(inner.adjusted(-i, -i + 4, i, i + 4), 8 + i, 8 + i);
        }
    }
};

// Plays a whole drag into the widget: press at the first point, a move to each later one, release
// at the last. The points are in the widget's coordinates and must not be empty. sendEvent
// delivers directly, so the stroke has been handled when this returns.
void galleryDrag(QWidget* w, Qt::MouseButton button, std::vector<QPointF> points) {
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, {});
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, points.front(), button);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Moves are built separately because Qt reports them with no changed button, only the held
        // ones, whereas the lambda always names the button.
        QMouseEvent e(QEvent::MouseMove, points[i], w->mapToGlobal(points[i]), Qt::NoButton, button, {});
        QApplication::sendEvent(w, &e);
    }
    send(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
}

std::vector<QPointF> galleryLine(QPointF from, QPointF to) {
    std::vector<QPointF> out;
    // Gives 17 points, both ends included. Dividing by 16.0 keeps the fraction from being cut to
    // zero.
    for (int i = 0; i <= 16; ++i) out.push_back(from + (to - from) * (i / 16.0));
    return out;
}


Sheet* practiceWindowSheet() {
    auto* s = new Sheet(1280, 1540);
    s->caption(QStringLiteral("Practice window: the demonstration; a near miss; a match; no gesture yet; reduced motion with its step buttons"), 16, 10);
    auto& keep = galleryPracticePanels();
    const GestureRule rule = demoRule("Close tab", "DR", ActionModel::shortcut({{KeyModifier::command}, 13, "W"}));
    AppConfig config = AppConfig::defaultConfig();
    config.profiles.front().rules.push_back(rule);
    // Builds one practice window for a rule, or for none with nullopt, and stores it in the shared
    // list. The configuration is captured by value, since the callback outlives this function.
    const auto make = [&](std::optional<GestureRule> r) {
        GesturePracticePanelController::Environment env;
        env.readConfiguration = [config] { return config; };
        env.isAccessibilityGranted = [] { return true; };
        auto panel = std::make_shared<GesturePracticePanelController>(nullptr, env, std::move(r), std::vector{rule}, "Global");
        keep.push_back(panel);
        return panel;
    };
    auto normal = make(rule);
    normal->demoView()->setReduceMotionOverride(false);
    normal->demoView()->showStill(1.0);
    auto error = make(rule);
    error->enterPracticeMode();
    // The rule wants down, then right; this stroke only goes down 140 pixels, which makes the near
    // miss. Practice mode must be entered before the canvas is drawn on.
    galleryDrag(error->practiceCanvas(), Qt::RightButton, galleryLine({150, 50}, {150, 190}));
    auto success = make(rule);
    success->enterPracticeMode();
    auto path = galleryLine({140, 50}, {140, 180});
    const auto second = galleryLine({140, 180}, {400, 180});
    // The second line starts where the first ends, so its first point is skipped to avoid a
    // repeated corner: 17 + 16 = 33 points.
    path.insert(path.end(), second.begin() + 1, second.end());
    galleryDrag(success->practiceCanvas(), Qt::RightButton, path);
    auto empty = make(std::nullopt);
    auto steps = make(rule);
    steps->demoView()->setReduceMotionOverride(true);
    // Replays after the override is set, so the demonstration starts again in steps; the advance
    // below then shows the second one.
    steps->reconfigureAndReplay(rule, {rule}, std::string("Global"));
    steps->demoView()->advanceReduceMotionStep();
    int i = 0;
    for (const auto& panel : {normal, error, success, empty, steps}) {
        auto* picture = new PracticePicture(panel, s);
        // Two columns 640 apart and rows 500 apart: the fifth picture (i = 4) lands at 16, 1036.
        picture->move(16 + (i % 2) * 640, 36 + (i / 2) * 500);
        ++i;
    }
    return s;
}

// The practice window as a rule card's Demo & Practice opens it: a sheet of the settings window,
// centred over it, with a soft edge to show it lies above.
Sheet* practiceSheetOverSettings() {
    constexpr int W = 1020, H = 680;
    auto* s = new Sheet(16 + W + 16, 34 + H + 16);
    s->caption(QStringLiteral("Practice window as a sheet of the settings window (a rule card's Demo & Practice)"), 16, 10);
    auto store = std::make_shared<GalleryRulesStore>();
    store->stored = AppConfig::makeFactoryDefault();
    // Has to run before the window is made, which is handed store->state.
    startGalleryState(store, galleryStateOptions(*store));
    auto* settings = new SettingsWindow(store->state, s);
    // As a plain Qt::Widget the settings window is drawn inside the sheet and does not open as a
    // top-level window.
    settings->setWindowFlags(Qt::Widget);
    settings->setGeometry(16, 34, W, H);
    settings->switchTo(NavSpace::gestures, 0, false);
    // The sheet holds the keyboard: nothing of the window beneath shows the focus.
    if (QWidget* focused = settings->focusWidget()) focused->clearFocus();
    const auto& profile = store->stored.profiles.front();
    // A profile without rules gives the practice window no gesture, where front() on an empty list
    // would be undefined.
    const std::optional<GestureRule> rule =
        profile.rules.empty() ? std::nullopt : std::optional<GestureRule>(profile.rules.front());
    GesturePracticePanelController::Environment env;
    env.readConfiguration = [config = store->stored] { return config; };
    env.isAccessibilityGranted = [] { return true; };
    auto panel = std::make_shared<GesturePracticePanelController>(nullptr, env, rule, profile.rules, profile.appName);
    galleryPracticePanels().push_back(panel);
    panel->demoView()->setReduceMotionOverride(false);
    panel->demoView()->showStill(1.0);
    // Centres the practice window over the settings window: a width of 620 would give x = 16 + 200
    // = 216.
    const QRect at(16 + (W - panel->window()->width()) / 2, 34 + (H - panel->window()->height()) / 2, panel->window()->width(),
                   panel->window()->height());
    // Among siblings Qt puts the later one on top, so the order of creation matters: settings
    // window, shadow, then the practice picture.
    auto* shadow = new SheetShadow(s);
    // Grows the rectangle by exactly the margins that SheetShadow takes off again, so its inner
    // shape coincides with the practice window.
    shadow->setGeometry(at.adjusted(-14, -10, 14, 18));
    (new PracticePicture(panel, s))->move(at.topLeft());
    return s;
}

} // namespace

void addTeachingScenes(Scenes& scenes) {
    // A scene function takes no arguments, so the demonstrations wrap demoSheet in lambdas; their
    // rules are made only when the scene is called.
    scenes.insert(scenes.end(), {
        {"demo-shortcut", [] { return demoSheet(QStringLiteral("Demonstration of a shortcut (Ctrl+Shift+T)"),
                                                demoRule("Reopen tab", "UR", ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 17, "T"}))); }},
        {"demo-window", [] { return demoSheet(QStringLiteral("Demonstration of a window action (left half)"),
                                              demoRule("Left half", "L", ActionModel::window(WindowActionType::leftHalf))); }},
        {"demo-closetab", [] { return demoSheet(QStringLiteral("Demonstration of closing a tab (Ctrl+W)"),
                                                demoRule("Close tab", "DR", ActionModel::shortcut({{KeyModifier::command}, 13, "W"}))); }},
        {"demo-steps", demoStepsSheet},
        {"practice-window", practiceWindowSheet},
        {"practice-sheet", practiceSheetOverSettings}
    });
}

} // namespace gallery
