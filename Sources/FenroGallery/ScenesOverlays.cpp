// The gallery's scenes: the overlays over the desktop (the trail, the cheat sheet, the snap
// previews, the voice toast, the click coach and the click-teach panel).
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/AppState/OnboardingMissions.hpp"
#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Overlays/AIResponseHUDWindow.hpp"
#include "MorvaneApp/UI/Overlays/ClickCoachToast.hpp"
#include "MorvaneApp/UI/Overlays/ClickTeachPanel.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneApp/UI/Overlays/GestureCanvas.hpp"
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"
#include "MorvaneApp/UI/Overlays/ScreenSelectionPreview.hpp"
#include "MorvaneApp/UI/Overlays/VoiceToast.hpp"
#include "MorvaneApp/UI/Overlays/WindowPreviews.hpp"
#include "MorvaneApp/UI/Settings/Services/LiveSettingsServices.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"

namespace gallery {

GestureCoachSuggestion gallerySuggestion(const char* direction, const char* key) {
    GestureCoachSuggestion s;
    s.direction = direction;
    s.pattern = direction;
    s.actionName = L10n::tr(key);
    return s;
}

namespace {

// What a trail demo is drawn over: a desktop's gradient and a white window.
void paintTrailBackdrop(QPainter& p, const QRect& area) {
    QLinearGradient g(0, 0, area.width(), area.height());
    g.setColorAt(0, QColor(96, 118, 150));
    g.setColorAt(1, QColor(196, 204, 214));
    p.fillRect(area, g);
    p.fillRect(QRect(24, 20, 180, 120), QColor(250, 250, 250));
}

// A desktop-like backdrop under a trail canvas, so the plates and the line read as they do over
// other windows.
struct TrailDemo : QWidget {
    TrailDemo(GestureCanvasData data, QWidget* parent) : QWidget(parent), canvas(new GestureCanvasView(this)) {
        resize(340, 230);
        canvas->resize(size());
        canvas->setData(std::move(data));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTrailBackdrop(p, rect());
    }
    GestureCanvasView* canvas;
};

// The same record drawn as the trail draws it on X11: point by point, each frame into a kept image
// (clearing and drawing only what changed, on top of what is drawn), then shown over the backdrop;
// without a compositor only the window's shape shows of it.
struct KeptTrailDemo : QWidget {
    KeptTrailDemo(const GestureCanvasData& data, bool opaque, QWidget* parent) : QWidget(parent) {
        resize(340, 230);
        GestureCanvasView canvas;
        canvas.resize(size());
        canvas.setOpaque(opaque);
        kept = QImage(size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        canvas.drawInto(&kept, {});
        canvas.drawPending();
        GestureCanvasData step = data;
        for (std::size_t n = 1; n <= data.points.size(); ++n) {
            step.points.assign(data.points.begin(), data.points.begin() + std::ptrdiff_t(n));
            canvas.setData(step);
            canvas.drawPending();
        }
        canvas.setData(data);
        canvas.drawPending();
        canvas.drawInto(nullptr, {});
        if (opaque) shape = canvas.paintedRegion();
        this->opaque = opaque;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintTrailBackdrop(p, rect());
        if (opaque) p.setClipRegion(shape);
        p.drawImage(0, 0, kept);
    }
    QImage kept;
    QRegion shape;
    bool opaque = false;
};


Sheet* trailSheet() {
    auto* s = new Sheet(1780, 1000);
    s->caption(QStringLiteral("Stroke trail: drawing with the coach and the badge, matched, unrecognized with a suggestion, cancelled; the coach after a first stroke and before any"), 16, 10);
    std::vector<QPointF> stroke;
    for (int i = 0; i <= 24; ++i) stroke.emplace_back(70 + i * 6, 150 + 30 * std::sin(i / 5.0));
    GestureCanvasData drawing;
    drawing.points = {stroke.begin(), stroke.begin() + 4};
    drawing.pattern = "R";
    drawing.candidateActionName = L10n::tr("action.semantic.close_tab");
    drawing.coachOrigin = stroke.front();
    drawing.coachVisible = true;
    drawing.coachSuggestions = {gallerySuggestion("L", "action.semantic.navigate_back"), gallerySuggestion("R", "action.semantic.navigate_forward"),
                                gallerySuggestion("U", "action.semantic.close_tab")};
    GestureCanvasData badge = drawing;
    badge.points = stroke;
    badge.coachVisible = false;
    GestureCanvasData matched = badge;
    matched.completionMessage = L10n::tr("hud.matched_format", L10n::tr("action.semantic.close_tab"), std::string("→"));
    matched.completionSucceeded = true;
    GestureCanvasData unrecognized = badge;
    unrecognized.pattern = "RD";
    unrecognized.completionMessage = L10n::tr("hud.unrecognized_suggest_format", std::string("→ ↓"), std::string("↓ →"), L10n::tr("action.semantic.close_tab"));
    GestureCanvasData cancelled = badge;
    cancelled.strokeColor = GestureCanvasData::systemRed();
    cancelled.candidateActionName.reset();
    cancelled.completionMessage = L10n::tr("hud.gesture_cancelled");
    int x = 16;
    for (auto* data : {&drawing, &badge, &matched, &unrecognized, &cancelled}) {
        auto* demo = new TrailDemo(*data, s);
        demo->move(x, 40);
        x += 350;
    }
    // The coach at full size: the ring, its spokes and chips (the next stroke lit), the centre's
    // two lines; and before any direction.
    std::vector<QPointF> start;
    for (int i = 0; i <= 8; ++i) start.emplace_back(300 + i * 5, 210);
    GestureCanvasData coach = drawing;
    coach.points = start;
    coach.coachOrigin = start.front();
    auto down = gallerySuggestion("D", "action.semantic.close_tab");
    down.pattern = "RD";
    coach.coachSuggestions = {gallerySuggestion("L", "action.semantic.navigate_back"), gallerySuggestion("R", "action.semantic.navigate_forward"),
                              gallerySuggestion("U", "action.semantic.close_tab"), gallerySuggestion("LD", "action.window.left_half")};
    coach.coachSuggestions[1].executesOnRelease = true;
    GestureCanvasData first = coach;
    first.points = {start.front()};
    first.pattern.clear();
    first.candidateActionName.reset();
    x = 16;
    for (auto* data : {&coach, &first}) {
        auto* demo = new TrailDemo(*data, s);
        demo->resize(600, 420);
        demo->canvas->resize(600, 420);
        demo->canvas->setData(*data);
        demo->move(x, 290);
        x += 620;
    }
    // As drawn on X11, frame by frame into the window's kept pixels: with a compositor (the badge),
    // without one (shaped to the line: the badge, matched, cancelled).
    s->caption(QStringLiteral("As drawn on X11, point by point into the window's kept pixels: with a compositor; without one, shaped to what is drawn (drawing, matched, cancelled)"), 16, 728);
    x = 16;
    for (const auto& [data, opaque] : std::initializer_list<std::pair<const GestureCanvasData*, bool>>{{&badge, false}, {&badge, true}, {&matched, true}, {&cancelled, true}}) {
        auto* demo = new KeptTrailDemo(*data, opaque, s);
        demo->move(x, 756);
        x += 350;
    }
    return s;
}

// The cheat sheet over a 1440 × 900 screen: two columns, the most used rules marked, close rows
// with their scope; and a low screen whose columns overflow into the footer.
Sheet* cheatSheetSheet() {
    auto* s = new Sheet(1440, 900 + 440);
    const auto make = [](const char* name, const char* pattern, ActionModel action) {
        return GestureRule::make(UUID::random(), name, pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
    };
    std::vector<GestureRule> rules = {
        make("Back", "L", ActionModel::semantic(SemanticActionType::navigateBack)),
        make("Forward", "R", ActionModel::semantic(SemanticActionType::navigateForward)),
        make("Close tab", "DR", ActionModel::semantic(SemanticActionType::closeTab)),
        make("Reopen tab", "UL", ActionModel::shortcut({{KeyModifier::command, KeyModifier::shift}, 17, "T"})),
        make("Search", "CIRCLE", ActionModel::semantic(SemanticActionType::search)),
        make("Maximize", "U", ActionModel::window(WindowActionType::maximize)),
        make("Left half", "DL", ActionModel::window(WindowActionType::leftHalf)),
        make("Close window", "UD", ActionModel::window(WindowActionType::closeWindow)),
        make("Volume up", "UR", ActionModel::system(SystemActionType::volumeUp)),
    };
    UsageSummaries usage;
    for (std::size_t i : {0u, 2u, 5u}) {
        GestureUsageSummary summary;
        summary.ruleID = rules[i].id;
        summary.successCount = 10 - std::int64_t(i);
        usage[rules[i].id] = summary;
    }
    GestureCanvasData data;
    data.cheatSheetVisible = true;
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(GestureCheatSheet::makeSnapshot(
        std::string("Browser"), ApplicationIconImage::load({"org.example.Browser", 0, ""}, "Browser", 30, 2.0), rules, usage, std::string("org.example.Browser")));
    auto* big = new TrailDemo(data, s);
    big->resize(1440, 900);
    big->canvas->resize(1440, 900);
    big->canvas->setData(data);
    for (int i = 0; i < 8; ++i) rules.push_back(make("More", std::string(std::size_t(i + 3), 'U').c_str(), ActionModel::semantic(SemanticActionType::navigateBack)));
    data.cheatSheetSnapshot = std::make_shared<const GestureCheatSheetSnapshot>(GestureCheatSheet::makeSnapshot(std::nullopt, std::nullopt, rules, {}, std::nullopt));
    auto* low = new TrailDemo(data, s);
    low->move(0, 900);
    low->resize(900, 400);
    low->canvas->resize(900, 400);
    low->canvas->setData(data);
    return s;
}

// The snap preview over a desktop and the resize badge at four of its anchors. The windows live
// as long as the gallery; their views are shown inside the sheet.
Sheet* previewsSheet() {
    auto* s = new Sheet(1000, 300);
    s->caption(QStringLiteral("Snap preview (left half) and resize badges: top left, right, bottom, bottom right"), 16, 10);
    // The overlays are windows of their own: their views are drawn into the sheet as pictures.
    struct Picture : QWidget {
        Picture(QImage image, QWidget* parent) : QWidget(parent), image(std::move(image)) { resize(this->image.size() / this->image.devicePixelRatio()); }
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPointF(0, 0), image); }
        QImage image;
    };
    const auto picture = [](QWidget& view) {
        QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view.render(&image);
        return image;
    };
    auto* backdrop = new TrailDemo(GestureCanvasData{}, s);
    backdrop->move(16, 40);
    backdrop->resize(400, 240);
    QtSnapPreviewWindow snap(nullptr);
    snap.show({{0, 0}, {200, 240}});
    new Picture(picture(snap.view()), backdrop);
    int x = 440;
    const std::vector<std::pair<WindowResizeAnchor, platform::Rect>> badges = {
        {WindowResizeAnchor::topLeft, {{100, 100}, {1280.5, 799.4}}},
        {WindowResizeAnchor::right, {{100, 100}, {640, 480}}},
        {WindowResizeAnchor::bottom, {{100, 100}, {1920, 1080}}},
        {WindowResizeAnchor::bottomRight, {{100, 100}, {800, 600}}}};
    for (const auto& [anchor, frame] : badges) {
        QtResizePreviewWindow badge(nullptr);
        badge.screens = {{QRectF(0, 0, 4000, 4000), QRectF(0, 0, 4000, 4000)}};
        badge.show(frame, anchor);
        auto* shown = new Picture(picture(badge.view()), s);
        shown->move(x, 60 + (int(anchor) % 2) * 80);
        badge.hide();
        x += 130;
    }
    snap.hide();
    return s;
}

// A top-level view (a toast) drawn at scale 2 onto a picture in a sheet.
QWidget* pictureOf(QWidget& view, QWidget* parent) {
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image);
    struct Picture : QWidget {
        Picture(QImage i, QWidget* parent) : QWidget(parent), image(std::move(i)) { resize(image.size() / 2); }
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(QPointF(0, 0), image); }
        QImage image;
    };
    return new Picture(image, parent);
}

// The voice toast's kinds of notice, and one whose long title wraps.
Sheet* voiceToastSheet() {
    auto* s = new Sheet(1000, 260);
    s->caption(QStringLiteral("Voice toast: listening, executed, ignored, error (wrapping), sound server lost"), 16, 10);
    const std::vector<std::function<void(QtVoiceFeedbackToast&)>> notices = {
        [](auto& t) { t.showListening(""); },
        [](auto& t) { t.showResult(L10n::tr("action.semantic.close_tab"), true); },
        [](auto& t) { t.showIgnored(L10n::tr("hud.emergency.paused")); },
        [](auto& t) { t.showError(L10n::tr("hud.action_execution_failed", L10n::tr("action.semantic.close_tab")) + " " + L10n::tr("config.startup.recovery_detail")); },
        [](auto& t) { t.showError(L10n::tr("voice.error.audio_lost")); },
    };
    int x = 16, y = 40;
    for (const auto& notice : notices) {
        QtVoiceFeedbackToast toast(nullptr);
        toast.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        toast.pointer = [] { return QPointF(700, 400); };
        notice(toast);
        auto* shown = pictureOf(toast.view(), s);
        if (x + shown->width() > 990) x = 16, y += 70;
        shown->move(x, y);
        x += shown->width() + 16;
        toast.dismiss();
    }
    return s;
}

// The click coach toast: a plain hint, a hint with its buttons and scope, a shortcut discovery
// (a bare "close" in a browser shows the tab scope and the browser's title), the side-button prompt.
Sheet* clickCoachSheet() {
    auto* s = new Sheet(900, 300);
    s->caption(QStringLiteral("Click coach: hint, hint with buttons and scope, discovery, prompt; scope pills"), 16, 10);
    ClickDiscoverySuggestion discovery;
    discovery.title = "close";
    discovery.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    discovery.appName = "Firefox";
    discovery.recommendedPattern = "DR";
    const std::vector<std::function<void(QtClickCoachToast&)>> notices = {
        [](auto& t) { t.present("L", L10n::tr("action.semantic.navigate_back"), {300, 300}, std::nullopt, {}, {}); },
        [](auto& t) { t.present("DR", L10n::tr("action.semantic.close_tab"), {300, 300}, CloseTargetScope::tabOrEditor, [] {}, [] {}); },
        [discovery](auto& t) { t.presentDiscovery(discovery, {300, 300}, std::nullopt, [] {}, [] {}); },
        [](auto& t) {
            t.presentActionPrompt(L10n::tr("side_button.discovery.hud_message"), L10n::tr("side_button.discovery.btn_setup"),
                                  L10n::tr("side_button.discovery.btn_dismiss"), {300, 300}, 6, [] {}, {});
        },
    };
    int y = 40;
    for (const auto& notice : notices) {
        QtClickCoachToast toast(nullptr);
        toast.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        notice(toast);
        auto* shown = pictureOf(toast.view(), s);
        shown->move(16, y);
        y += shown->height() + 12;
        toast.hide();
    }
    int x = 16;
    for (auto scope : {CloseTargetScope::tabOrEditor, CloseTargetScope::windowOrWorkspace, CloseTargetScope::allWindows}) {
        auto* pill = new CloseScopePillView(s);
        const double width = pill->configure(scope, 22);
        pill->move(x, y + 6);
        x += static_cast<int>(width) + 12;
    }
    return s;
}
// The click-teach panel: the waiting banner, then the bind card fresh (an element press), with a
// stroke already taken, with a turned-off profile to enable, for a browser's bare "Close" (scope
// pill and detail) with a free stroke drawn, refused by the store, for a click that gave no
// title (the save waits for a shortcut), and for a menu's title that nothing but a click opens
// (the save waits for the menu's keys).
Sheet* clickTeachSheet() {
    auto* s = new Sheet(1400, 1800);
    s->caption(QStringLiteral("Click teaching: waiting banner; bind card fresh, stroke taken, profile off, close scope with a free stroke, store refused, untitled click waiting for a shortcut, menu title waiting for its keys"), 16, 10);
    const ShortcutAction cmdK{{KeyModifier::command}, 40, "K"};
    const auto stroke = [](std::initializer_list<std::pair<double, double>> moves) {
        std::vector<platform::Point> points{{150, 60}};
        for (auto [dx, dy] : moves) {
            for (int i = 0; i < 10; ++i) points.push_back({points.back().x + dx / 10, points.back().y + dy / 10});
        }
        return points;
    };
    AppConfig config = AppConfig::defaultConfig();
    config.profiles.clear();
    config.profiles.push_back(AppProfile{UUID::random(), "Global", "*",
                                         {GestureRule::make(UUID::random(), "", "L", GestureType::mouseStroke("L"), ActionModel::shortcut(cmdK), true)}, true});
    config.profiles.push_back(AppProfile{UUID::random(), "Mail", "com.example.mail",
                                         {GestureRule::make(UUID::random(), "", "U", GestureType::mouseStroke("U"), ActionModel::shortcut(cmdK), true)}, false});
    CapturedClickAction save;
    save.title = "Save";
    save.role = "AXButton";
    save.bundleIdentifier = "com.example.editor";
    save.appName = "Editor";
    save.menuPath = {"File", "Save"};
    CapturedClickAction mail = save;
    mail.title = "Send";
    mail.bundleIdentifier = "com.example.mail";
    mail.appName = "Mail";
    mail.menuPath = {};
    CapturedClickAction close = save;
    close.title = "Close";
    close.bundleIdentifier = "com.google.chrome";
    close.appName = "Chrome";
    close.shortcut = ShortcutAction{{KeyModifier::command}, 13, "W"};
    close.menuPath = {"File", "Close"};
    CapturedClickAction untitled = save;
    untitled.title = "";
    untitled.appName = "";
    untitled.bundleIdentifier = "org.xfce.mousepad";
    untitled.menuPath = {};
    CapturedClickAction menuTitle = untitled;
    menuTitle.title = "View";
    menuTitle.role = "AXMenuBarItem";
    menuTitle.appName = "Mousepad";
    menuTitle.menuPath = {"View"};
    menuTitle.opensMenu = true;
    menuTitle.pressRefused = true;
    using Step = std::function<void(QtClickTeachHUDWindow&)>;
    struct Card {
        CapturedClickAction capture;
        Step then;
    };
    const std::vector<Card> cards = {
        {save, [](auto&) {}},
        {save, [stroke](auto& p) {
             p.scopeChanged(1);
             p.strokeDidUpdate(stroke({{-120, 0}}));
         }},
        {mail, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}, {120, 0}})); }},
        {close, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}, {120, 0}})); }},
        {save, [stroke](auto& p) {
             p.onSave = [](const TeachingRequest&) { return ConfigurationCommitResult::rejected(ConfigurationEditError::persistenceFailed); };
             p.strokeDidUpdate(stroke({{100, 0}, {0, 80}}));
             p.saveClicked();
         }},
        {untitled, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}})); }},
        {menuTitle, [stroke](auto& p) { p.strokeDidUpdate(stroke({{0, 90}, {120, 0}})); }},
    };
    {
        QtClickTeachHUDWindow panel(nullptr);
        panel.configure([config] { return config; }, nullptr);
        panel.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        panel.showWaiting();
        pictureOf(panel.view(), s)->move(16, 36);
        panel.dismiss(false);
    }
    int x = 16, y = 104, rowHeight = 0;
    for (const auto& card : cards) {
        QtClickTeachHUDWindow panel(nullptr);
        panel.configure([config] { return config; }, nullptr);
        panel.screens = {{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        panel.presentBind(card.capture, {200, 200});
        card.then(panel);
        auto* shown = pictureOf(panel.view(), s);
        if (x + shown->width() > 1390) x = 16, y += rowHeight + 16, rowHeight = 0;
        shown->move(x, y);
        x += shown->width() + 16;
        rowHeight = std::max(rowHeight, shown->height());
        panel.dismiss(false);
    }
    return s;
}

} // namespace

void addOverlaysScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"trail", trailSheet},
        {"cheatsheet", cheatSheetSheet},
        {"previews", previewsSheet},
        {"voicetoast", voiceToastSheet},
        {"clickcoach", clickCoachSheet},
        {"clickteach", clickTeachSheet}
    });
}

} // namespace gallery
