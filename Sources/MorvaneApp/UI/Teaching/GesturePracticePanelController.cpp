/*
 * Runs the practice window as a small state machine: a recorded state decides which of the
 * demonstration, the canvas and the empty notice is visible and what the buttons say. Handlers
 * record a state with setState and then call applyPanelState to put it on screen and lay it out;
 * verdicts from the canvas and playback changes from the demonstration end there too. The rule's
 * content comes separately from the configuration, through refreshRuleContent. Two globals hold
 * the count of open panels and the current one, and both closePanel and the destructor release
 * them. Layout functions compute frames with y pointing up, flipped for Qt on use.
 */
#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"

#include "MorvaneApp/AppState/SheetPresentationSafety.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationEnvironment.hpp"
#include "MorvaneCore/Foundation/Logging/FenroLog.hpp"
#include "MorvaneCore/Foundation/MainThread/MainActorSafety.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"
#include "MorvaneCore/Recognition/GestureDemoTimeline.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string tr(const char* key) { return L10n::tr(key); }

// Shared by all panels of the process. Each controller keeps didRegisterActivePractice so that it
// adds itself once and takes itself off once, whether closePanel or the destructor gets there
// first.
int gActivePracticeCount = 0;

// Six hex digits (red, green, blue) or eight (with alpha last), an optional leading hash.
std::optional<QColor> colorFromHex(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.erase(text.begin());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // One hash is removed, after the blanks. With two, as in "##336699", seven characters remain
    // and the text is rejected.
    if (!text.empty() && text.front() == '#') text.erase(text.begin());
    if ((text.size() != 6 && text.size() != 8) || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // std::stoi throws on text that is not a number; the digit check above has ruled that out for
    // every pair read here.
    const auto byte = [&](std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16); };
    // Read by hand because Qt's own eight-digit form puts alpha first. "#3366CC80" gives red 51,
    // green 102, blue 204 and alpha 128; six digits give alpha 255.
    return QColor(byte(0), byte(2), byte(4), text.size() == 8 ? byte(6) : 255);
}
// Not owned. closePanel and the destructor clear it when it points to the panel that is going, so
// it does not outlast its controller.
GesturePracticePanelController* gCurrentActivePanel = nullptr;

// The window itself: its keys go to the controller first, its close button closes the panel.
class PracticeWindow final : public QWidget {
public:
    std::function<bool(QKeyEvent*)> onKey;
    std::function<void()> onClose;
    std::function<void()> onMovedOrShown;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // A true result means the controller used the key. Anything else takes Qt's normal path.
        if (onKey && onKey(event)) return;
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // Reached from the title bar's close button, so that way out runs the same closePanel as
        // the Close button and Escape.
        if (onClose) onClose();
    }
    // The practice areas are reported anew when the window moves or appears, since a report made
    // earlier would describe its former place.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (onMovedOrShown) onMovedOrShown();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (onMovedOrShown) onMovedOrShown();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
    }
    bool event(QEvent* e) override {
        if (e->type() == KitAppearance::changeEventType()) update();
        return QWidget::event(e);
    }
};

} // namespace

// A small spinning mark while the preview is prepared (only for an instant at construction, so
// it is drawn still: nothing runs at rest).
class PracticeSpinner final : public QWidget {
public:
    explicit PracticeSpinner(QWidget* parent) : QWidget(parent) { hide(); }
    void start() { show(); }
    void stop() { hide(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ModernTheme::secondaryLabel().resolve(KitAppearance::of(this)), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // starts at the top and runs 270 degrees, leaving the upper right quarter open. The
        // 2-pixel inset keeps the pen inside the widget.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), 90 * 16, 270 * 16);
    }
};

// ---- Layout --------------------------------------------------------------------------------------------

namespace GesturePracticeLayout {

// Places the bottom row in a column from x = 24 to 576. Primary and replay are set from the right
// edge and close from the left; the step buttons share what lies between. Without steps their
// rectangles stay empty, which layoutButtonRow takes as a sign to leave those buttons alone.
ButtonRow buttonRow(const Fit& fit, bool stepsShown) {
    using B = Button;
    ButtonRow row;
    constexpr double y = 22, h = 30, right = 576, left = 24, column = 552;
    double primary = fit(B::primary, 104, 24), replay = fit(B::replay, 92, 24), close = fit(B::close, 78, 24);
    if (!stepsShown) {
        // With fitted widths of 104 and 92, primary starts at 576 - 104 = 472 and replay at 472 -
        // 10 - 92 = 370.
        row.primary = QRectF(right - primary, y, primary, h);
        row.replay = QRectF(row.primary.x() - 10 - replay, y, replay, h);
        row.close = QRectF(left, y, close, h);
        return row;
    }
    double previous = fit(B::previous, 76, 20), next = fit(B::next, 76, 20);
    // The roomy widths are tried first. At 104, 92, 78, 76 and 76 the sum with 32 for gaps is 458
    // and fits in 552. Longer titles cause all five to be fitted again with smaller minimums and
    // padding.
    if (primary + replay + close + previous + next + 32 > column) {
        primary = fit(B::primary, 76, 18);
        replay = fit(B::replay, 72, 18);
        close = fit(B::close, 64, 18);
        previous = fit(B::previous, 64, 16);
        next = fit(B::next, 64, 16);
        const double overflow = close + previous + next + replay + primary + 24 - column;
        // Only the step buttons give way here, each by half of the overflow and not below 56.
        // Tight widths of 130, 120, 90, 110 and 110 overflow by 560 + 24 - 552 = 32, so both step
        // buttons drop from 110 to 94.
        if (overflow > 0) {
            const double half = std::ceil(overflow / 2);
            previous = std::max(56.0, previous - half);
            next = std::max(56.0, next - half);
        }
    }
    row.primary = QRectF(right - primary, y, primary, h);
    row.replay = QRectF(row.primary.x() - 8 - replay, y, replay, h);
    row.close = QRectF(left, y, close, h);
    const double stepLeft = row.close.right() + 8;
    const double available = std::max(110.0, row.replay.x() - 8 - stepLeft);
    // The last correction uses the real gap between close and replay. In the example above it runs
    // from 122 to 310, which is 188, but 94 + 6 + 94 needs 194, so both become 91. At the minimum
    // of 110 they would be 52 each, below the earlier limit of 56.
    if (previous + 6 + next > available) previous = next = std::floor((available - 6) / 2);
    row.previous = QRectF(stepLeft, y, previous, h);
    row.next = QRectF(row.previous.right() + 6, y, next, h);
    return row;
}

// Gives the badge its width first, at most 280, and the title the rest. A natural width of 176
// makes a badge 180 wide at x = 396; the title is then 396 - 36 = 360 wide and ends at 384, 12
// short of the badge. Both are centred on y = 420, so different font heights still line up.
Header header(double badgeNaturalWidth, double badgeHeight, double titleHeight) {
    Header out;
    const double w = std::min(280.0, badgeNaturalWidth + 4);
    out.badge = QRectF(576 - w, std::floor(420 - badgeHeight / 2), w, badgeHeight);
    out.title = QRectF(24, std::floor(420 - titleHeight / 2), std::max(150.0, out.badge.x() - 36), titleHeight);
    out.subtitle = QRectF(24, 386, 552, 18);
    return out;
}

// The text's height depends on its width, and its width on the button, so the button is placed
// first. In a 552 by 62 card a button 118 wide sits at x = 422 and leaves 398 for the text;
// without one the text gets 524.
Feedback feedback(double cardWidth, double ch, std::optional<double> buttonWidth, const std::function<double(double)>& textHeightAt) {
    Feedback out;
    double textWidth = cardWidth - 28;
    if (buttonWidth) {
        out.permissionButton = QRectF(cardWidth - *buttonWidth - 12, std::floor((ch - 28) / 2), *buttonWidth, 28);
        textWidth = std::max(120.0, out.permissionButton->x() - 24);
    }
    // At least 17 high, and 6 clear of the card's edge above and below. A measured 34.2 becomes
    // 35, placed at y = 13 in a card 62 high; a longer text is held to 50.
    const double height = std::min(std::max(std::ceil(textHeightAt(textWidth)), 17.0), ch - 12);
    out.label = QRectF(14, std::floor((ch - height) / 2), textWidth, height);
    return out;
}

// Centres title, subtitle and buttons as one block; the 56 is the gaps of 8 and 18 plus the button
// height of 30. In a 552 by 240 host with a title 20 high and a subtitle of 32, the title lies at
// 154, the subtitle at 114 and the buttons at 66, with 66 free above and below.
EmptyState emptyState(double t, const std::function<double(double)>& subtitleHeightAt, const std::function<double(double, double)>& fitAdd,
                      const std::function<double(double, double)>& fitGlobal, QSizeF host) {
    const double W = host.width(), H = host.height();
    EmptyState out;
    const double s = std::max(200.0, W - 72);
    const double u = std::min(56.0, subtitleHeightAt(s));
    const double titleY = roundHalfAway((H + t + u + 56) / 2) - t;
    out.title = QRectF(36, titleY, s, t);
    out.subtitle = QRectF(36, titleY - 8 - u, s, u);
    double add = fitAdd(112, 24), global = fitGlobal(120, 24);
    // The pair is fitted again with less padding when it would come closer than 16 to either side.
    // Widths of 112 and 120 need 244 of the 520 available, so they stay and start at x = 154.
    if (add + 12 + global > W - 32) add = fitAdd(96, 18), global = fitGlobal(96, 18);
    const double total = add + 12 + global;
    const double x = std::max(16.0, std::floor((W - total) / 2));
    const double y = out.subtitle.y() - 18 - 30;
    out.add = QRectF(x, y, add, 30);
    out.global = QRectF(x + add + 12, y, global, 30);
    return out;
}

} // namespace GesturePracticeLayout

// ---- The controller ------------------------------------------------------------------------------------

GesturePracticePanelController::Environment GesturePracticePanelController::Environment::live(std::function<AppConfig()> read,
                                                                                                platform::NotificationCenter* center) {
    Environment env;
    env.readConfiguration = std::move(read);
    // Kept as a plain pointer and used again when the destructor removes the observers, so the
    // center has to live until then. A null center means that configuration changes are not
    // followed.
    env.configurationCenter = center;
    env.isAccessibilityGranted = [] { return PermissionManager::shared().isAccessibilityGranted(); };
    env.openAccessibilitySettings = [] { PermissionManager::shared().recheckAccessibilityAndOpenSettings(); };
    env.reportActiveCount = [](int count) { MainThreadUISnapshotCache::shared().setPracticePanelActiveCount(count); };
    env.refreshPracticeRects = [](std::optional<std::uint32_t> excluding) {
        MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(excluding);
    };
    return env;
}

int GesturePracticePanelController::activePracticeCount() { return gActivePracticeCount; }
GesturePracticePanelController* GesturePracticePanelController::currentActivePanel() { return gCurrentActivePanel; }

// The base is initialised before the members, so it copies the rule, the active rules and the
// title before they are moved into this class. The widgets must exist before the observers and
// texts that use them, hence buildInterface comes first.
GesturePracticePanelController::GesturePracticePanelController(std::shared_ptr<PresentationLog> log, Environment environment,
                                                               std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                                               std::optional<std::string> scopeTitle)
    : GesturePracticePanel(std::move(log), rule, activeRules, scopeTitle), environment_(std::move(environment)),
      targetRule_(std::move(rule)), activeRules_(std::move(activeRules)), currentScopeTitle_(std::move(scopeTitle)) {
    buildInterface();
    installObservers();
    // Preparing: the content is read, then the first state shows.
    panelState_ = {PanelState::Kind::preparing, {}};
    preparingSpinner_->start();
    primaryButton_->setEnabled(false);
    replayButton_->setEnabled(false);
    feedbackLabel_->setText(qs(tr("teaching.state.preparing")));
    // Called while the state is still preparing, so it fills in the texts and the rule without
    // applying a state. The real state is chosen afterwards, because it depends on whether there
    // is a target rule.
    applyLocalizedTexts();
    preparingSpinner_->stop();
    setState(targetRule_ ? PanelState::Kind::normal : PanelState::Kind::empty);
    applyPanelState();
}

GesturePracticePanelController::~GesturePracticePanelController() {
    *alive_ = false;
    // Stops new notifications first. Work already posted to the main loop is covered by its own
    // check of the alive token.
    removeObservers();
    if (gCurrentActivePanel == this) gCurrentActivePanel = nullptr;
    if (didRegisterActivePractice) {
        didRegisterActivePractice = false;
        // The callback is copied and the work does not capture this, so adjusting the count needs
        // nothing from the controller being destroyed.
        auto report = environment_.reportActiveCount;
        MainActorSafety::perform([report] {
            gActivePracticeCount = std::max(0, gActivePracticeCount - 1);
            if (report) report(gActivePracticeCount);
        });
    }
    if (demoView_) demoView_->stopAndCleanup();
}

std::uint32_t GesturePracticePanelController::windowNumber() const {
    // internalWinId, unlike winId, does not create a native window just because its number was
    // asked for. Before there is one the result is 0.
    return window_ ? static_cast<std::uint32_t>(window_->internalWinId()) : 0;
}

void GesturePracticePanelController::buildInterface() {
    using namespace GesturePracticeLayout;
    auto* window = new PracticeWindow();
    window_.reset(window);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    window->setFixedSize(int(contentWidth), int(contentHeight));
    window->setObjectName(QStringLiteral("gesturePractice.window"));
    // window_ owns the widget, so Qt must not delete it on close as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window itself holds the keyboard until the person tabs to a control, so Space, R and
    // Escape reach the controller and never press the first button of the row.
    window->setFocusPolicy(Qt::StrongFocus);
    // The callbacks below hold this weak token and test it before they use this. Once the
    // controller has released alive_ they find it expired and do nothing.
    const std::weak_ptr<bool> alive = alive_;
    window->onKey = [this, alive](QKeyEvent* e) { return !alive.expired() && keyDown(e); };
    window->onClose = [this, alive] {
        if (!alive.expired()) closePanel();
    };
    window->onMovedOrShown = [this, alive] {
        if (!alive.expired() && isPanelActiveAndOpen()) refreshPracticeRects();
    };
    const auto place = [](QWidget* w, QRectF frame, double containerHeight = contentHeight) {
        // Frames are given with y pointing up from the bottom of the parent, so widgets inside the
        // card or the empty host must pass that parent's height of 62 or 240 in place of the
        // window's. Rounding goes outwards, so a fractional frame is never cut.
        w->setGeometry(flippedToQt(frame, containerHeight).toAlignedRect());
    };
    const auto button = [&](ModernGlassButtonKind kind, QWidget* parent, QRectF frame, std::function<void()> action,
                            double containerHeight = contentHeight) {
        auto* b = new ModernGlassButton(QString(), kind, parent);
        place(b, frame, containerHeight);
        // The button is also the context object, so the connection ends with it.
        QObject::connect(b, &QAbstractButton::clicked, b, [this, alive, action = std::move(action)] {
            if (!alive.expired()) action();
        });
        return b;
    };
    titleLabel_ = createCleanLabel(qs(tr("teaching.panel.title")), 18, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, window);
    place(titleLabel_, {24, 408, 370, 24});
    subtitleLabel_ = createCleanLabel(qs(currentScopeTitle_.value_or("")), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, window);
    place(subtitleLabel_, {24, 386, 370, 18});
    triggerBadgeLabel_ = createCleanLabel(QString(), 11.5, FontWeight::semibold, ModernTheme::accentBlueText(), Qt::AlignRight, window);
    place(triggerBadgeLabel_, {396, 408, 180, 22});
    demoView_ = new GestureDemoView(window);
    place(demoView_, {24, 144, 552, 232});
    // The canvas takes the very frame of the demonstration. applyPanelState shows one of them at
    // most, so switching modes moves nothing else.
    canvas_ = new GesturePracticeCanvasView(window);
    place(canvas_, {24, 144, 552, 232});
    // The canvas keeps the keyboard after a stroke: Escape there still closes the window.
    canvas_->onEscapeWhileIdle = [this, alive] {
        if (!alive.expired()) closePanel();
    };
    canvas_->hide();
    emptyHost_ = new QWidget(window);
    place(emptyHost_, {24, 148, 552, 240});
    emptyHost_->hide();
    emptyTitleLabel_ = createCleanLabel(QString(), 15, FontWeight::semibold, ModernTheme::label(), Qt::AlignHCenter, emptyHost_);
    emptySubtitleLabel_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignHCenter, emptyHost_);
    emptyAddButton_ = button(ModernGlassButtonKind::primary, emptyHost_, {0, 0, 112, 30}, [this] { emptyAddClicked(); }, 240);
    emptyGlobalButton_ = button(ModernGlassButtonKind::secondary, emptyHost_, {0, 0, 120, 30}, [this] { emptyGlobalClicked(); }, 240);
    feedbackCard_ = new ModernCardBox(QRectF(0, 0, 552, 62), 10, window);
    place(feedbackCard_, {24, 74, 552, 62});
    feedbackLabel_ = ModernUI::makeWrappingLabel(QString(), 12.5, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, feedbackCard_);
    feedbackLabel_->setObjectName(QStringLiteral("gesturePractice.feedback"));
    place(feedbackLabel_, {14, 10, 396, 42}, 62);
    permissionButton_ = button(ModernGlassButtonKind::secondary, feedbackCard_, {420, 16, 118, 28}, [this] { openAccessibilityClicked(); }, 62);
    permissionButton_->hide();
    preparingSpinner_ = new PracticeSpinner(feedbackCard_);
    place(preparingSpinner_, {520, 22, 18, 18}, 62);
    closeButton_ = button(ModernGlassButtonKind::secondary, window, {24, 22, 88, 30}, [this] { closeClicked(); });
    stepPrevButton_ = button(ModernGlassButtonKind::secondary, window, {122, 22, 86, 30}, [this] { prevStepClicked(); });
    stepPrevButton_->hide();
    stepNextButton_ = button(ModernGlassButtonKind::secondary, window, {214, 22, 86, 30}, [this] { nextStepClicked(); });
    stepNextButton_->hide();
    replayButton_ = button(ModernGlassButtonKind::secondary, window, {334, 22, 108, 30}, [this] { replayClicked(); });
    primaryButton_ = button(ModernGlassButtonKind::primary, window, {452, 22, 124, 30}, [this] { primaryActionClicked(); });
    primaryButton_->setObjectName(QStringLiteral("gesturePractice.primaryAction"));
    primaryButton_->setText(qs(tr("teaching.btn.try_it")));
    replayButton_->setText(qs(tr("teaching.btn.replay")));
    // Reached with Tab but not focused by a click. The keyboard therefore stays where it was after
    // a button is used, and Space and R go on working as shortcuts.
    for (auto* b : {closeButton_, stepPrevButton_, stepNextButton_, replayButton_, primaryButton_, permissionButton_, emptyAddButton_, emptyGlobalButton_})
        b->setFocusPolicy(Qt::TabFocus);

    canvas_->onStrokeBegan = [this, alive] {
        if (!alive.expired()) demoView_->stopAndCleanup();
    };
    // Live hints bypass applyPanelState: they come with every move, change no state and need just
    // the label laid out again.
    canvas_->onLiveFeedback = [this, alive](const GesturePracticeLiveFeedback& feedback) {
        if (!alive.expired()) showFeedback(feedback.hintMessage, feedback.isReadyToRelease);
    };
    canvas_->onStrokeEvaluated = [this, alive](const GesturePracticeEvaluation& evaluation) {
        if (!alive.expired()) handleEvaluation(evaluation);
    };
    // Playback also ends or pauses without a click, so the Pause or Replay title is derived again
    // on each reported change.
    demoView_->onPlaybackStateChanged = [this, alive](GestureDemoView::PlaybackState) {
        if (!alive.expired()) applyPanelState();
    };
}

void GesturePracticePanelController::installObservers() {
    const std::weak_ptr<bool> alive = alive_;
    // Wraps a notification in a task for the main loop. The token is tested when the task runs and
    // not when it is posted, because the controller may go away in between.
    auto run = [this, alive](std::function<void(GesturePracticePanelController&)> work) {
        return [this, alive, work = std::move(work)](const platform::Notification&) {
            platform::MainLoop::shared().post([this, alive, work] {
                if (!alive.expired()) work(*this);
            });
        };
    };
    if (environment_.configurationCenter)
        configTokens_.push_back(environment_.configurationCenter->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                                              run([](auto& c) { c.refreshRuleContent(); })));
    languageTokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(std::string(morvaneLanguageDidChange), std::nullopt,
                                                                                         run([](auto& c) { c.applyLocalizedTexts(); })));
    // The window is the context object, so Qt drops the connection with it even without the
    // explicit disconnect in removeObservers.
    motionConnection_ = QObject::connect(&AppearanceProvider::shared(), &AppearanceProvider::motionPreferenceChanged, window_.get(),
                                         [this, alive] {
                                             MainActorSafety::perform([this, alive] {
                                                 if (!alive.expired()) applyPanelState();
                                             });
                                         });
}

void GesturePracticePanelController::removeObservers() {
    for (const auto& token : configTokens_)
        if (environment_.configurationCenter) environment_.configurationCenter->removeObserver(token);
    for (const auto& token : languageTokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
    configTokens_.clear();
    languageTokens_.clear();
    QObject::disconnect(motionConnection_);
}

// Titles are set before anything is measured, since the button widths and the subtitle height
// follow the text. The titles that depend on the state are left to applyPanelState at the end.
void GesturePracticePanelController::applyLocalizedTexts() {
    window_->setWindowTitle(qs(tr("teaching.panel.title")));
    closeButton_->setText(qs(tr("teaching.btn.close")));
    stepPrevButton_->setText(qs(tr("teaching.btn.prev_step")));
    stepNextButton_->setText(qs(tr("teaching.btn.next_step")));
    permissionButton_->setText(qs(tr("teaching.practice.open_settings")));
    emptyTitleLabel_->setText(qs(tr("teaching.empty.title")));
    emptySubtitleLabel_->setText(qs(tr("teaching.empty.subtitle")));
    emptySubtitleLabel_->setToolTip(emptySubtitleLabel_->text());
    emptyAddButton_->setText(qs(tr("teaching.empty.add_gesture")));
    emptyGlobalButton_->setText(qs(tr("teaching.empty.choose_global")));
    layoutEmptyState();
    refreshRuleContent();
    if (panelState_.kind != PanelState::Kind::preparing) applyPanelState();
}

// Reads the configuration and passes it to the header, the demonstration and the canvas. It runs
// for language changes too, and setting the canvas target clears the stroke, so either kind of
// change ends a stroke being drawn without a verdict. It does not touch panelState_.
void GesturePracticePanelController::refreshRuleContent() {
    const AppConfig config = environment_.readConfiguration ? environment_.readConfiguration() : AppConfig::makeFactoryDefault();
    const QColor strokeColor = colorFromHex(config.general.trailColorHex).value_or(ModernTheme::accentBlue().resolve(KitAppearance::of(window_.get())));
    // Follows edits to the rule by its id. The first match ends the search, and it replaces the
    // held copy only if its action is available; a rule that is no longer found, or whose action
    // is not available, goes on being shown as last held.
    if (targetRule_) {
        for (const auto& profile : config.profiles) {
            const auto it = std::find_if(profile.rules.begin(), profile.rules.end(), [&](const GestureRule& r) { return r.id == targetRule_->id; });
            if (it == profile.rules.end()) continue;
            if (it->action.isAvailable()) targetRule_ = *it;
            break;
        }
    }
    const std::string badge = GestureDemoTimeline::triggerHoldCaption(config.general.triggerButton, config.sideButtons);
    triggerBadgeLabel_->setText(qs(badge));
    triggerBadgeLabel_->setToolTip(qs(badge));
    if (!targetRule_) {
        titleLabel_->setText(qs(tr("teaching.panel.title")));
        subtitleLabel_->setText(qs(currentScopeTitle_.value_or("")));
        titleLabel_->setToolTip(QString());
        subtitleLabel_->setToolTip(QString());
    } else {
        const QString title = qs(targetRule_->localizedName() + "  " + GesturePattern::displayArrows(targetRule_->pattern));
        titleLabel_->setText(title);
        titleLabel_->setToolTip(title);
        subtitleLabel_->setText(qs(targetRule_->action.displayName()));
        subtitleLabel_->setToolTip(subtitleLabel_->text());
    }
    // Follows the texts above, because the badge's natural width decides how much room the title
    // gets.
    layoutHeader();
    demoView_->configure(targetRule_, config.general.triggerButton, config.sideButtons, strokeColor, std::nullopt);
    canvas_->setTargetRule(targetRule_);
    canvas_->activeRules = activeRules_;
    // Very short minimum distances are raised to 10: a setting of 4 becomes 10, while 25 stays 25.
    canvas_->minSegmentLength = std::max(10.0, config.general.minStrokeDistance);
    canvas_->setStrokeColor(strokeColor);
    canvas_->setStrokeWidth(config.general.trailWidth);
    canvas_->triggerButton = config.general.triggerButton;
}

// The demonstration's own override wins, in either direction, over the preference of the program
// and desktop.
bool GesturePracticePanelController::reduceMotionInEffect() const {
    if (const auto o = demoView_->reduceMotionOverride()) return *o;
    return AppearanceProvider::shared().prefersReducedMotion();
}

// Only records. Nothing on screen changes until applyPanelState runs, and leaving out the text
// clears the message of the former state.
void GesturePracticePanelController::setState(PanelState::Kind kind, std::string text) { panelState_ = {kind, std::move(text)}; }

void GesturePracticePanelController::setFeedback(const std::string& text, const KitColor& color) {
    feedbackLabel_->setText(qs(text));
    feedbackLabel_->setColor(color);
}

// The one place where a state becomes visible. It may run at any time and repeatedly, as language,
// motion and playback changes all call it, so each case sets every widget it shares with the
// others and does not rely on the state before.
void GesturePracticePanelController::applyPanelState() {
    using K = PanelState::Kind;
    const bool reduce = reduceMotionInEffect();
    // Without a check supplied, permission counts as granted and the hint stays hidden.
    const bool granted = environment_.isAccessibilityGranted ? environment_.isAccessibilityGranted() : true;
    const bool hasRule = targetRule_.has_value();
    // A canvas that is hidden while it holds the keyboard hands it back to the window, not to the
    // next button in the row.
    const bool canvasHadFocus = canvas_->hasFocus();
    const auto show = [](QWidget* w, bool on) { w->setVisible(on); };
    switch (panelState_.kind) {
        case K::normal:
            show(demoView_, true), show(canvas_, false), show(emptyHost_, false);
            primaryButton_->setEnabled(hasRule);
            primaryButton_->setText(qs(tr("teaching.btn.try_it")));
            replayButton_->setEnabled(hasRule);
            replayButton_->setText(qs(tr(demoView_->playbackState() == GestureDemoView::PlaybackState::playing ? "teaching.btn.pause" : "teaching.btn.replay")));
            show(stepPrevButton_, reduce), show(stepNextButton_, reduce);
            show(permissionButton_, !granted);
            setFeedback(tr(granted ? "teaching.normal.tip" : "teaching.practice.permission_hint"), ModernTheme::label());
            isPracticingMode_ = false;
            break;
        // Practicing and error differ in the feedback alone. Practicing writes none, so that the
        // hint its caller set just before remains; a new way into this state must set its own hint
        // or the old text stays.
        case K::practicing:
        case K::error:
            show(demoView_, false), show(canvas_, true), show(emptyHost_, false);
            primaryButton_->setEnabled(true);
            primaryButton_->setText(qs(tr("teaching.btn.retry")));
            replayButton_->setEnabled(true);
            replayButton_->setText(qs(tr("teaching.btn.watch_again")));
            show(stepPrevButton_, false), show(stepNextButton_, false);
            show(permissionButton_, !granted);
            if (panelState_.kind == K::error) setFeedback(panelState_.text, ModernTheme::accentOrangeText());
            isPracticingMode_ = true;
            break;
        // The canvas stays in use after a success. Another stroke can be drawn without pressing a
        // button, and its verdict replaces this state. The recorded text is here the rule's name,
        // which is put into the message.
        case K::success:
            show(demoView_, false), show(canvas_, true), show(emptyHost_, false);
            primaryButton_->setEnabled(true);
            primaryButton_->setText(qs(tr("teaching.btn.done")));
            replayButton_->setEnabled(true);
            replayButton_->setText(qs(tr("teaching.btn.practice_again")));
            show(stepPrevButton_, false), show(stepNextButton_, false);
            show(permissionButton_, false);
            setFeedback(L10n::tr("teaching.practice.success_format", panelState_.text), ModernTheme::accentGreenText());
            isPracticingMode_ = true;
            break;
        case K::empty:
            show(demoView_, false), show(canvas_, false), show(emptyHost_, true);
            primaryButton_->setEnabled(false);
            replayButton_->setEnabled(false);
            show(stepPrevButton_, false), show(stepNextButton_, false);
            show(permissionButton_, false);
            setFeedback(tr("teaching.empty.subtitle"), ModernTheme::secondaryLabel());
            break;
        case K::preparing:
            show(demoView_, true), show(canvas_, false), show(emptyHost_, false);
            primaryButton_->setEnabled(false);
            replayButton_->setEnabled(false);
            show(stepPrevButton_, false), show(stepNextButton_, false);
            show(permissionButton_, false);
            break;
    }
    // isVisibleTo answers for the canvas within the window, so the test holds even while the
    // window itself is not yet on screen.
    if (canvasHadFocus && !canvas_->isVisibleTo(window_.get())) window_->setFocus(Qt::OtherFocusReason);
    // Layout comes after the switch, because the row is measured from the new titles and depends
    // on which buttons are visible. The practice areas go last, once the canvas has been shown or
    // hidden.
    layoutButtonRow();
    layoutFeedbackCard(true);
    feedbackLabel_->setToolTip(feedbackLabel_->text());
    refreshPracticeRects();
}

void GesturePracticePanelController::showFeedback(const std::string& text, bool highlighted) {
    setFeedback(text, highlighted ? ModernTheme::accentGreenText() : ModernTheme::label());
    feedbackLabel_->setToolTip(qs(text));
    layoutFeedbackCard(false);
}

// Turns a verdict into a state: success carries the rule's name and error the reason. Every
// verdict is recorded in the session first, including the neutral one sent when a stroke is
// cancelled with Escape.
void GesturePracticePanelController::handleEvaluation(const GesturePracticeEvaluation& evaluation) {
    sessionStats_.record(evaluation);
    if (const auto* s = std::get_if<GesturePracticeEvaluation::Succeeded>(&evaluation.value)) {
        FenroLog::info("Teaching", "practice passed pattern=" + s->pattern);
        setState(PanelState::Kind::success, s->rule.localizedName());
    } else if (const auto* f = std::get_if<GesturePracticeEvaluation::Failed>(&evaluation.value)) {
        FenroLog::info("Teaching", "practice not passed observed=" + f->observedPattern);
        setState(PanelState::Kind::error, f->reason.localizedMessage());
    } else {
        FenroLog::info("Teaching", "practice stroke not valid neutral");
        setState(PanelState::Kind::practicing);
        // Set before applyPanelState, which leaves the feedback text alone while practicing.
        setFeedback(tr("teaching.practice.neutral_hint"), ModernTheme::secondaryLabel());
    }
    applyPanelState();
}

// Starts over on a canvas that is already in use, so unlike enterPracticeMode it neither stops the
// demonstration nor moves the focus.
void GesturePracticePanelController::restartAttempt() {
    canvas_->clearUserStroke();
    setState(PanelState::Kind::practicing);
    setFeedback(tr("teaching.practice.ready_hint"), ModernTheme::label());
    applyPanelState();
}

void GesturePracticePanelController::enterPracticeMode() {
    if (!targetRule_) return;
    demoView_->stopAndCleanup();
    canvas_->clearUserStroke();
    setState(PanelState::Kind::practicing);
    setFeedback(tr("teaching.practice.ready_hint"), ModernTheme::label());
    applyPanelState();
    // The canvas can take the focus once applyPanelState has made it visible. From then on Escape
    // goes to the canvas first.
    canvas_->setFocus(Qt::OtherFocusReason);
}

void GesturePracticePanelController::primaryActionClicked() {
    using K = PanelState::Kind;
    switch (panelState_.kind) {
        case K::normal: enterPracticeMode(); break;
        case K::practicing:
        case K::error: restartAttempt(); break;
        case K::success: closePanel(); break;
        case K::preparing:
        case K::empty: break;
    }
}

void GesturePracticePanelController::replayClicked() {
    using K = PanelState::Kind;
    switch (panelState_.kind) {
        case K::normal: demoView_->togglePlayPause(); break;
        case K::practicing:
        case K::error:
            // The state must be normal before playback starts. playOnce can report a change, which
            // calls applyPanelState, and with a practicing state that would hide the demonstration
            // again.
            setState(K::normal);
            canvas_->clearUserStroke();
            applyPanelState();
            demoView_->playOnce();
            break;
        case K::success: restartAttempt(); break;
        case K::preparing:
        case K::empty: break;
    }
}

void GesturePracticePanelController::prevStepClicked() { demoView_->stepBackReduceMotion(); }
void GesturePracticePanelController::nextStepClicked() { demoView_->advanceReduceMotionStep(); }
void GesturePracticePanelController::openAccessibilityClicked() {
    if (environment_.openAccessibilitySettings) environment_.openAccessibilitySettings();
}

void GesturePracticePanelController::emptyAddClicked() {
    // The request is copied out first, so nothing of this object is read after closePanel has
    // handed over onDismiss. The request itself runs once this panel is no longer the current one.
    auto request = onRequestAddGesture;
    closePanel();
    if (request) request();
}

void GesturePracticePanelController::emptyGlobalClicked() {
    auto request = onRequestGlobalGestures;
    closePanel();
    if (request) request();
}

// Returns true when the key is used up. Escape gives up a stroke first and closes the panel when
// there is none, so leaving in mid-stroke takes two presses. Space is claimed only in the normal
// state; in others it falls through to Qt.
bool GesturePracticePanelController::keyDown(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            if (canvas_->isDrawing()) canvas_->cancelCurrentStroke();
            else closePanel();
            return true;
        case Qt::Key_Space:
            if (panelState_.kind != PanelState::Kind::normal) return false;
            demoView_->togglePlayPause();
            return true;
        case Qt::Key_R:
            // The flag covers practicing, error and success alike, so R after a verdict clears the
            // canvas for another try and does not go back to the demonstration.
            if (isPracticingMode_) restartAttempt();
            else demoView_->playOnce();
            return true;
        default: return false;
    }
}

void GesturePracticePanelController::refreshPracticeRects(bool excludingThisWindow) {
    if (environment_.refreshPracticeRects)
        environment_.refreshPracticeRects(excludingThisWindow ? std::optional<std::uint32_t>(windowNumber()) : std::nullopt);
}

// Shows the panel and makes it the current one. Once closed, a controller cannot be presented
// again, because didNotifyDismiss stays set.
void GesturePracticePanelController::present(const std::shared_ptr<SheetWindow>& parent) {
    if (didNotifyDismiss || isClosingPanel) return;
    // Closing the other panel clears the global pointer, so this panel must be entered after it
    // and not before.
    if (gCurrentActivePanel && gCurrentActivePanel != this) gCurrentActivePanel->closePanel();
    gCurrentActivePanel = this;
    // Presenting the same panel twice counts it once, which keeps the count in step with the
    // single subtraction at closing.
    if (!didRegisterActivePractice) {
        didRegisterActivePractice = true;
        ++gActivePracticeCount;
        if (environment_.reportActiveCount) environment_.reportActiveCount(gActivePracticeCount);
    }
    record("present", targetRule_ ? targetRule_->pattern : "all");
    window_->setFocus(Qt::OtherFocusReason);
    // A sheet of the window it was opened from when that window can take one now; else a window
    // of its own, centred on the screen under the pointer, in front and key. The application comes
    // forward through this window's own activation: asked of the process, the window manager
    // would bring forward the frontmost window it lists, which may be another of ours until it
    // lists this one.
    const bool sheet = SheetPresentationSafety::presentSheetOrStandaloneWindow(QtSheetWindow::of(window_.get()), parent,
                                                                               QtSheetHost::shared(), false);
    if (sheet) {
        window_->raise();
        window_->activateWindow();
    }
    FenroLog::info("Teaching", "practice window opened rule=" + (targetRule_ ? targetRule_->pattern : std::string("none")) +
                                   (sheet ? " as a sheet" : ""));
    // Playback begins after the window has been presented, so the stroke does not run ahead of
    // what can be seen. An empty panel has nothing to play.
    if (panelState_.kind == PanelState::Kind::normal) demoView_->playOnce();
    refreshPracticeRects();
}

bool GesturePracticePanelController::isSheet() const {
    const auto window = QtSheetWindow::of(window_.get());
    return window && window->isSheet();
}

// Gives an open panel another rule in place of opening a second window. The demonstration and the
// stroke of the old rule are stopped before the new content is read, and the state is chosen
// afterwards from whether there is a rule. Practice in progress is left for the demonstration.
void GesturePracticePanelController::reconfigureAndReplay(std::optional<GestureRule> rule, std::vector<GestureRule> activeRules,
                                                          std::optional<std::string> scopeTitle) {
    if (didNotifyDismiss || isClosingPanel) return;
    record("reconfigureAndReplay", rule ? rule->pattern : "all");
    targetRule_ = std::move(rule);
    activeRules_ = std::move(activeRules);
    currentScopeTitle_ = std::move(scopeTitle);
    demoView_->stopAndCleanup();
    canvas_->clearUserStroke();
    refreshRuleContent();
    setState(targetRule_ ? PanelState::Kind::normal : PanelState::Kind::empty);
    applyPanelState();
    if (panelState_.kind == PanelState::Kind::normal) demoView_->playOnce();
    refreshPracticeRects();
}

void GesturePracticePanelController::closePanel() {
    // Several ways lead here: the buttons, Escape, the title bar and another panel being
    // presented. The flag is set before anything else, so a call that comes back during closing
    // ends at once and the owner is notified through one path.
    if (didNotifyDismiss) return;
    didNotifyDismiss = true;
    isClosingPanel = true;
    record("closePanel");
    if (gCurrentActivePanel == this) gCurrentActivePanel = nullptr;
    demoView_->stopAndCleanup();
    // Mirrors the registration in present. Clearing the flag keeps the destructor from subtracting
    // a second time.
    if (didRegisterActivePractice) {
        didRegisterActivePractice = false;
        gActivePracticeCount = std::max(0, gActivePracticeCount - 1);
        if (environment_.reportActiveCount) environment_.reportActiveCount(gActivePracticeCount);
    }
    // Still on screen at this moment: its own surface is left out.
    refreshPracticeRects(true);
    FenroLog::info("Teaching", "practice window closed");
    if (auto* window = static_cast<PracticeWindow*>(window_.get())) window->onClose = nullptr;
    auto dismiss = std::move(onDismiss);
    // A moved-from std::function has no guaranteed content, so the member is emptied explicitly.
    onDismiss = nullptr;
    // Its parent may take a sheet again once this one has rolled up.
    SheetPresentationSafety::endSheetAndOrderOut(QtSheetWindow::of(window_.get()), std::move(dismiss));
}

// ---- Fitting -------------------------------------------------------------------------------------------

void GesturePracticePanelController::layoutHeader() {
    using namespace GesturePracticeLayout;
    const auto& m = TextMeasurer::qt();
    // Heights come from the fonts and not from the texts, so the header keeps its lines when
    // another rule is shown.
    const double badgeHeight = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, triggerBadgeLabel_->font()));
    const double titleHeight = std::ceil(ModernUI::cjkSafeSingleLineHeight(m, titleLabel_->font()));
    const auto h = header(triggerBadgeLabel_->naturalWidth(), badgeHeight, titleHeight);
    triggerBadgeLabel_->setGeometry(flippedToQt(h.badge, contentHeight).toAlignedRect());
    titleLabel_->setGeometry(flippedToQt(h.title, contentHeight).toAlignedRect());
    subtitleLabel_->setGeometry(flippedToQt(h.subtitle, contentHeight).toAlignedRect());
}

void GesturePracticePanelController::layoutButtonRow() {
    using namespace GesturePracticeLayout;
    const auto buttonOf = [this](Button b) -> ModernGlassButton* {
        switch (b) {
            case Button::primary: return primaryButton_;
            case Button::replay: return replayButton_;
            case Button::close: return closeButton_;
            case Button::previous: return stepPrevButton_;
            case Button::next: return stepNextButton_;
        }
        return primaryButton_;
    };
    // The two step buttons are shown and hidden together, so the visibility of one decides for
    // both.
    const auto row = buttonRow([&](Button b, double m, double p) { return fitWidthToTitle(buttonOf(b), m, p); }, stepPrevButton_->isVisibleTo(window_.get()));
    // Empty rectangles are passed over, so hidden step buttons keep their last geometry and do not
    // collapse to nothing.
    for (auto [b, r] : {std::pair{primaryButton_, row.primary}, {replayButton_, row.replay}, {closeButton_, row.close},
                        {stepPrevButton_, row.previous}, {stepNextButton_, row.next}})
        if (!r.isEmpty()) b->setGeometry(flippedToQt(r, contentHeight).toAlignedRect());
}

// With true, the permission button is fitted to its title and placed as well. With false, its
// present width is taken as it is and just the label moves, which spares a new measurement on each
// live hint and keeps the button still while a stroke is drawn.
void GesturePracticePanelController::layoutFeedbackCard(bool fitPermissionButton) {
    using namespace GesturePracticeLayout;
    const double cw = feedbackCard_->width(), ch = feedbackCard_->height();
    std::optional<double> buttonWidth;
    if (permissionButton_->isVisibleTo(window_.get()))
        buttonWidth = fitPermissionButton ? fitWidthToTitle(permissionButton_, 108, 24) : double(permissionButton_->width());
    const auto& m = TextMeasurer::qt();
    const auto f = feedback(cw, ch, buttonWidth, [&](double width) {
        return ModernUI::measuredWrappedHeight(m, feedbackLabel_->text(), feedbackLabel_->font(), width);
    });
    feedbackLabel_->setGeometry(flippedToQt(f.label, ch).toAlignedRect());
    if (f.permissionButton && fitPermissionButton) permissionButton_->setGeometry(flippedToQt(*f.permissionButton, ch).toAlignedRect());
}

// Measures in callbacks, because emptyState settles the subtitle's width before its height can be
// known and may ask for each button's width twice. The results are flipped by the host's height
// and not the window's, since these widgets are its children.
void GesturePracticePanelController::layoutEmptyState() {
    using namespace GesturePracticeLayout;
    const auto& m = TextMeasurer::qt();
    const double host = emptyHost_->height();
    const auto e = emptyState(
        std::ceil(ModernUI::cjkSafeSingleLineHeight(m, emptyTitleLabel_->font())),
        [&](double width) { return ModernUI::measuredWrappedHeight(m, emptySubtitleLabel_->text(), emptySubtitleLabel_->font(), width); },
        [&](double mw, double p) { return fitWidthToTitle(emptyAddButton_, mw, p); },
        [&](double mw, double p) { return fitWidthToTitle(emptyGlobalButton_, mw, p); }, QSizeF(emptyHost_->width(), host));
    emptyTitleLabel_->setGeometry(flippedToQt(e.title, host).toAlignedRect());
    emptySubtitleLabel_->setGeometry(flippedToQt(e.subtitle, host).toAlignedRect());
    emptyAddButton_->setGeometry(flippedToQt(e.add, host).toAlignedRect());
    emptyGlobalButton_->setGeometry(flippedToQt(e.global, host).toAlignedRect());
}

} // namespace morvane::app
