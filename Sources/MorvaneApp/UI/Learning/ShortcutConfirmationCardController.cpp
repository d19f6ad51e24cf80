/*
 * Runs the window in which a suggested shortcut is previewed, adjusted and saved as a gesture
 * rule. The constructor builds the widgets once; after that, a change of stroke, scope, name or
 * overwrite permission sets a member and calls refreshCard, which reads the configuration again
 * and derives the preview, the conflict box and the save button from it. Saving goes through
 * ShortcutCardModel::save with the environment's functions, then onSaved, then closeCard, which
 * hides the window at once and posts onDismiss. Widget callbacks check the alive_ token before
 * they touch the controller. The functions at the end keep one active card.
 */
#include "MorvaneApp/UI/Learning/ShortcutConfirmationCardController.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/AppState/ApplicationSelection.hpp"
#include "MorvaneApp/AppState/Editor/StrokeEntry.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/GlassTextField.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Overlays/CloseScopePill.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorSegmentedControl.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/UI/Teaching/GestureDemoView.hpp"
#include "MorvaneApp/UI/Teaching/GesturePracticeCanvasView.hpp"
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"
#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Learning/ShortcutLearningStore.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace morvane::app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string tr(const char* key) { return L10n::tr(key); }

constexpr double contentWidth = 610;

// Places a widget from a frame given with the origin at the bottom left of a window `height` tall.
auto placer(double height) {
    // In a window 636 tall, a frame at y 18 and 32 high gets the top 636 - 18 - 32 = 586.
    // toAlignedRect rounds outwards, so a fractional width never cuts a title.
    return [height](QWidget* w, QRectF frame) { w->setGeometry(flippedToQt(frame, height).toAlignedRect()); };
}

// Takes six or eight hex digits, with or without a leading '#', the last two of eight being the
// alpha: "#3366CC80" gives 51, 102, 204 with alpha 128, and "3366CC" is opaque. Anything else
// gives no colour, and refreshCard then uses the accent blue. The digits are checked before
// std::stoi, which would throw on text it can't read.
std::optional<QColor> colorFromHex(std::string text) {
    text = UnicodeText::trimmed(text);
    if (!text.empty() && text.front() == '#') text.erase(text.begin());
    if ((text.size() != 6 && text.size() != 8) ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const auto byte = [&](std::size_t at) { return std::stoi(text.substr(at, 2), nullptr, 16); };
    return QColor(byte(0), byte(2), byte(4), text.size() == 8 ? byte(6) : 255);
}

KitColor scopeTint(CloseTargetScope scope) {
    switch (scope) {
    case CloseTargetScope::tabOrEditor: return ModernTheme::accentPurple();
    case CloseTargetScope::windowOrWorkspace: return ModernTheme::accentBlue();
    case CloseTargetScope::allWindows: return ModernTheme::accentOrange();
    }
    return ModernTheme::accentBlue();
}

// The card's window: its close button takes the card's one close path; it repaints its
// backdrop in the theme's window colour and recolours the scope text when the look changes.
class CardWindow final : public QWidget {
public:
    // Both hooks are set while the card is built and cleared by closeCard, so each is tested
    // before it is called.
    std::function<void()> onClose;
    std::function<void()> onAppearanceChanged;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (onClose) onClose();
        // Accepting only hides the window, because buildCard turns WA_DeleteOnClose off; the
        // controller still owns it.
        event->accept();
    }
    bool event(QEvent* event) override {
        const bool handled = QWidget::event(event);
        if (event->type() == KitAppearance::changeEventType() && onAppearanceChanged) onAppearanceChanged();
        return handled;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ModernTheme::contentCanvasBackground().resolve(KitAppearance::of(this)));
    }
};

// The weak slot finds the card for activeShortcutGestureCard without keeping it alive; the owner
// below is what keeps a presented card alive until its dismissal runs.
std::weak_ptr<ShortcutConfirmationCardController>& activeCardSlot() {
    static std::weak_ptr<ShortcutConfirmationCardController> slot;
    return slot;
}
std::shared_ptr<ShortcutConfirmationCardController>& activeCardOwner() {
    // The shared pointer is allocated and never deleted, so no static destructor takes down a
    // card's widgets at exit, when the application object may already be gone.
    static auto* const owner = new std::shared_ptr<ShortcutConfirmationCardController>();
    return *owner;
}

} // namespace

// Binds the card to the live application state, which it holds weakly: an open card doesn't keep
// the state alive. Once the state is gone, read gives nothing, so refreshCard and the stroke
// choices leave the card as it is, and a save reports targetRemoved.
ShortcutConfirmationCardController::Environment ShortcutConfirmationCardController::Environment::live(std::weak_ptr<AppState> state) {
    Environment e;
    e.read = [state]() -> std::optional<AppConfig> {
        if (auto s = state.lock()) return s->readCurrentConfiguration();
        return std::nullopt;
    };
    e.compareAndSave = [state](const AppConfig& expected, const AppConfig& candidate) -> std::optional<ConfigurationEditError> {
        auto s = state.lock();
        if (!s) return ConfigurationEditError::targetRemoved;
        // The order of the arguments turns round here: the card's function takes the expected
        // configuration first, commitWholeConfiguration the candidate first.
        return s->commitWholeConfiguration(candidate, expected);
    };
    e.recordAccepted = [](const std::string& key) {
        ShortcutLearningStore::shared().recordSuggestionFeedback(key, SuggestionFeedbackStatus::accepted, 30, platform::clock().wall());
    };
    return e;
}

ShortcutConfirmationCardController::ShortcutConfirmationCardController(std::weak_ptr<AppState> state, ShortcutGestureCandidate candidate)
    : ShortcutConfirmationCardController(Environment::live(std::move(state)), std::move(candidate)) {}

// The order matters. The close scope decides the height, and buildCard measures its frames from
// that height; refreshCard comes last because it writes to widgets that buildCard makes. The card
// starts on the application's scope where the candidate allows it, else on the global one.
ShortcutConfirmationCardController::ShortcutConfirmationCardController(Environment environment, ShortcutGestureCandidate candidate)
    : environment_(std::move(environment)), candidate_(std::move(candidate)) {
    selectedPattern_ = GesturePattern::normalized(candidate_.recommendedPattern);
    saveToApp_ = ShortcutCardModel::canSaveToApp(candidate_.appBundleId);
    closeScope_ = ShortcutCardModel::closeScope(candidate_);
    contentHeight_ = closeScope_ ? 658 : 636;
    buildCard();
    refreshCard();
}

ShortcutConfirmationCardController::~ShortcutConfirmationCardController() {
    // The token goes first, so that a callback fired while the demo stops or the widgets are
    // destroyed finds it expired and leaves the half-destroyed controller alone.
    alive_.reset();
    if (demoView_) demoView_->stopAndCleanup();
}

void ShortcutConfirmationCardController::buildCard() {
    const double H = contentHeight_;
    auto* window = new CardWindow();
    // Stored before the parts are built, because buildInfoCard already reads the window's
    // appearance through window_.
    window_.reset(window);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    window->setFixedSize(int(contentWidth), int(H));
    window->setWindowTitle(qs(tr("shortcut_card.title")));
    window->setObjectName(QStringLiteral("shortcutCard.window"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The lambdas capture a bare `this`, which says nothing about whether the controller still
    // exists. Each also holds this weak token, which expires in the destructor, and checks it
    // before using a member.
    const std::weak_ptr<bool> alive = alive_;
    window->onClose = [this, alive] {
        if (!alive.expired()) closeCard();
    };
    buildInfoCard(window);
    buildStrokeStage(window);
    buildConflictAndButtons(window);
}

// The title and the information card: the application with the chord and the scope, the action's
// name, its source, where it is saved, and the ambiguity notice.
void ShortcutConfirmationCardController::buildInfoCard(QWidget* window) {
    // A close scope adds one row of 22 points, the difference between the heights 658 and 636.
    // Frames count from the bottom, so only the title moves up and the information card grows;
    // everything below keeps its place.
    const double e = closeScope_ ? 22 : 0;
    const std::weak_ptr<bool> alive = alive_;
    const auto place = placer(contentHeight_);
    headerTitle_ = createCleanLabel(qs(tr("shortcut_card.title")), 18, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, window);
    place(headerTitle_, {24, 576 + e, 562, 24});

    // The information card; its rows are laid out from its top.
    auto* info = new ModernCardBox(QRectF(0, 0, 562, 170 + e), 12, window);
    place(info, {24, 392, 562, 170 + e});
    // The top of the action row inside the card. The rows under it are placed relative to r, so
    // they all move down by 22 when the scope's detail line is shown above them.
    const double r = closeScope_ ? 62 : 40;
    // The captions' column is 64 points, wider when a caption needs it (this desktop's fonts and
    // the translations): the values start 4 points after it, never left of 82.
    double captionWidth = 64;
    {
        const QFontMetricsF metrics(SafeAttributedText::systemFont(12, FontWeight::semibold));
        for (const char* key : {"shortcut_card.field.app", "shortcut_card.field.action", "shortcut_card.field.source", "shortcut_card.field.scope"})
            captionWidth = std::max(captionWidth, std::ceil(metrics.horizontalAdvance(qs(tr(key)))) + 2);
    }
    // With captions of 64 points the values start at 14 + 64 + 4 = 82; with 91 they start at 109
    // and keep 548 - 109 = 439 points. 548 leaves the same 14 points free at the right of the 562
    // wide card.
    const double vx = std::max(82.0, 14 + captionWidth + 4);
    const double vw = 548 - vx;
    const auto caption = [&](const char* key, double centreY) {
        auto* c = createCleanLabel(qs(tr(key)), 12, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, info);
        c->setGeometry(QRectF(14, centreY - 9, captionWidth, 18).toAlignedRect());
        return c;
    };
    caption("shortcut_card.field.app", 24);
    shortcutBadgesHost_ = new QWidget(info);
    shortcutBadgesHost_->setGeometry(374, 12, 174, 24);
    // One keycap per key, as the desktop writes the chord ("Ctrl", "Shift", "T"), right-aligned.
    std::vector<QString> keys;
    for (const auto& part : QString::fromStdString(candidate_.shortcut.desktopText()).split(QLatin1Char('+')))
        if (!part.isEmpty()) keys.push_back(part);
    // Splitting at '+' loses a plus that is itself the key: "Ctrl++" leaves only "Ctrl" and two
    // empty parts. The doubled plus at the end shows that case, and the key is put back.
    if (QString::fromStdString(candidate_.shortcut.desktopText()).endsWith(QLatin1String("++"))) keys.push_back(QStringLiteral("+"));
    double right = 174;
    // The badges are laid from the last key leftwards, so when the chord is too wide the leading
    // keys are left out and the last key stays. With "T" 26 wide and "Ctrl" 36 wide, T starts at
    // 174 - 26 = 148, the next right edge is 144, and Ctrl starts at 108.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        auto* badge = new ModernKeycapBadge(*it, QRectF(0, 0, 26, 24), shortcutBadgesHost_);
        const double width = std::max(26.0, badge->measuredNaturalWidth(26));
        if (right - width < 0) {
            delete badge;
            break;
        }
        badge->setGeometry(QRectF(right - width, 0, width, 24).toAlignedRect());
        right -= width + 4;
    }
    // Undoes the last 4 point gap to get the left edge of the leftmost badge in the card's
    // coordinates: right is 104 after the example above, so the edge is 374 + 108 = 482. The pill
    // and the name share what lies left of it.
    const double badgesLeft = 374 + std::max(0.0, right + 4);
    scopeBadge_ = new CloseScopePillView(info);
    scopeBadge_->setObjectName(QStringLiteral("shortcutCard.scopeBadge"));
    const double pillWidth = scopeBadge_->configure(closeScope_, 20);
    double nameRight = badgesLeft - 8;
    if (pillWidth > 0) {
        // The pill ends 8 points before the badges but never starts left of 168, which keeps room
        // for the name. With badges from 482 and a pill of 90, x is 384 and the name may run to
        // 376.
        const double x = std::max(168.0, badgesLeft - 8 - pillWidth);
        scopeBadge_->setGeometry(QRectF(x, 14, pillWidth, 20).toAlignedRect());
        nameRight = x - 8;
    } else {
        scopeBadge_->hide();
    }
    const std::string appName = shownApplicationName(candidate_.appBundleId, candidate_.appName);
    appValueLabel_ = createCleanLabel(qs(appName), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, info);
    appValueLabel_->setToolTip(qs(appName));
    appValueLabel_->setGeometry(QRectF(vx, 14, std::max(80.0, nameRight - vx), 20).toAlignedRect());

    scopeDetailLabel_ = createCleanLabel(QString(), 11.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, info);
    scopeDetailLabel_->setObjectName(QStringLiteral("shortcutCard.scopeDetail"));
    scopeDetailLabel_->setGeometry(QRectF(vx, 38, vw, 18).toAlignedRect());
    std::string chosenName = ShortcutCardModel::initialName(candidate_);
    if (closeScope_) {
        const auto display = CloseScopeUI::displayInfo(*closeScope_, candidate_.appBundleId);
        const auto text = qs(display.contextTitle + " · " + display.contextSubtitle);
        scopeDetailLabel_->setText(text);
        scopeDetailLabel_->setToolTip(text);
        // The text colour depends on the light or dark look, so the same function runs once now
        // and again at each appearance change. It may read closeScope_ without a check because it
        // exists only in this branch.
        const auto recolour = [this, alive] {
            if (alive.expired() || !scopeDetailLabel_) return;
            const bool dark = KitAppearance::of(window_.get()).dark;
            scopeDetailLabel_->setColor(ModernTheme::highContrastTextColor(scopeTint(*closeScope_), dark));
        };
        recolour();
        // buildCard passes its CardWindow as the plain QWidget; the cast relies on that.
        static_cast<CardWindow*>(window)->onAppearanceChanged = recolour;
    } else {
        scopeDetailLabel_->hide();
    }

    caption("shortcut_card.field.action", r + 14);
    nameField_ = new GlassTextField(info);
    nameField_->setObjectName(QStringLiteral("shortcutCard.actionName"));
    nameField_->setPlaceholderText(qs(tr("shortcut_card.field.action_placeholder")));
    nameField_->setGeometry(QRectF(vx, r, vw, 28).toAlignedRect());
    // The text is set before the signal is connected. The other way round, it would run setName
    // and so refreshCard, which uses the stroke pill and the canvases, and those don't exist yet.
    nameField_->setText(qs(chosenName));
    QObject::connect(nameField_, &QLineEdit::textChanged, nameField_, [this, alive](const QString& text) {
        if (!alive.expired()) setName(text);
    });

    caption("shortcut_card.field.source", r + 43);
    sourceValueLabel_ = createCleanLabel(qs(ShortcutCardModel::sourceLine(candidate_, chosenName)), 11.5, FontWeight::regular,
                                         ModernTheme::secondaryLabel(), Qt::AlignLeft, info);
    sourceValueLabel_->setObjectName(QStringLiteral("shortcutCard.source"));
    sourceValueLabel_->setToolTip(sourceValueLabel_->text());
    sourceValueLabel_->setGeometry(QRectF(vx, r + 43 - 10, vw, 20).toAlignedRect());

    caption("shortcut_card.field.scope", r + 71);
    scopeControl_ = new EditorSegmentedControl(
        {qs(L10n::tr("shortcut_card.scope.app_format", appName)), qs(tr("click_teach.scope.global"))}, false, info);
    scopeControl_->setObjectName(QStringLiteral("shortcutCard.scope"));
    scopeControl_->setGeometry(QRectF(vx, r + 58, vw, 26).toAlignedRect());
    // An application the model can't save to leaves only the global segment usable. selectScope
    // reads this enabled state again, so a call from code is held to the same limit.
    scopeControl_->segmentButton(0)->setEnabled(ShortcutCardModel::canSaveToApp(candidate_.appBundleId));
    scopeControl_->setSelectedSegment(saveToApp_ ? 0 : 1);
    scopeControl_->onSegmentPressed = [this, alive](int index) {
        if (!alive.expired()) selectScope(index == 0);
    };

    ambiguityBanner_ = createCleanLabel(QString(), 11, FontWeight::medium, ModernTheme::accentOrangeText(), Qt::AlignLeft, info);
    ambiguityBanner_->setGeometry(QRectF(14, r + 90, 534, 16).toAlignedRect());
    if (candidate_.isAmbiguous) ambiguityBanner_->setText(qs(tr("shortcut_card.ambiguity_notice")));
    else ambiguityBanner_->hide();
}

// The stroke row with its alternatives, the stage tabs, the demo, practice and redraw canvases
// over one another, and the stage's status line.
void ShortcutConfirmationCardController::buildStrokeStage(QWidget* window) {
    const std::weak_ptr<bool> alive = alive_;
    const auto place = placer(contentHeight_);
    auto* strokeCaption = createCleanLabel(qs(tr("shortcut_card.field.gesture")), 12, FontWeight::semibold, ModernTheme::secondaryLabel(),
                                           Qt::AlignLeft, window);
    const double strokeCaptionWidth = std::max(56.0, std::ceil(strokeCaption->sizeHint().width()) + 6);
    const double captionHeight = std::max(16, strokeCaption->sizeHint().height());
    // The caption is centred on 369, the middle of the pill beside it (354 plus half of 30),
    // whatever height the font gives it.
    place(strokeCaption, {24, std::floor(369 - captionHeight / 2), strokeCaptionWidth, captionHeight});
    patternPill_ = new ModernStrokePill(qs(selectedPattern_), QRectF(0, 0, 98, 30), window);
    place(patternPill_, {24 + strokeCaptionWidth + 8, 354, 98, 30});
    altPatternButtonsHost_ = new QWidget(window);
    {
        // The chips start 10 points after the pill: with a caption of 56 that is 24 + 56 + 8 + 98
        // + 10 = 196, leaving 390 points up to the card's right edge at 586. refreshCard works
        // this out again from the pill's real width.
        const double x = 24 + strokeCaptionWidth + 8 + 98 + 10;
        place(altPatternButtonsHost_, {x, 355, std::max(180.0, 586 - x), 28});
    }

    stageTabControl_ = new EditorSegmentedControl(
        {qs(tr("shortcut_card.tab.demo")), qs(tr("shortcut_card.tab.practice")), qs(tr("shortcut_card.tab.redraw"))}, false, window);
    stageTabControl_->setObjectName(QStringLiteral("shortcutCard.stageTabs"));
    place(stageTabControl_, {24, 318, 562, 28});
    stageTabControl_->setSelectedSegment(0);
    stageTabControl_->onSegmentPressed = [this, alive](int index) {
        if (!alive.expired()) selectStage(index == 2 ? StageTab::redraw : index == 1 ? StageTab::practice : StageTab::demo);
    };

    // The three stages share one frame, and selectStage shows one of them at a time; the demo is
    // the one visible at first.
    demoView_ = new GestureDemoView(window);
    place(demoView_, {24, 144, 562, 166});
    practiceCanvas_ = new GesturePracticeCanvasView(window);
    place(practiceCanvas_, {24, 144, 562, 166});
    practiceCanvas_->hide();
    redrawCanvas_ = new StudioCanvasView(window);
    redrawCanvas_->customGuidePromptKey = "shortcut_card.stage.redraw_tip";
    place(redrawCanvas_, {24, 144, 562, 166});
    redrawCanvas_->hide();
    // The demo's animation stops as soon as the person starts a stroke of their own.
    practiceCanvas_->onStrokeBegan = [this, alive] {
        if (!alive.expired() && demoView_) demoView_->stopAndCleanup();
    };
    practiceCanvas_->onLiveFeedback = [this, alive](const GesturePracticeLiveFeedback& feedback) {
        if (alive.expired()) return;
        // stageStatusLabel_ is created further down. That is fine because the member is read when
        // a stroke is drawn, not when the callback is set.
        stageStatusLabel_->setText(qs(feedback.hintMessage));
        stageStatusLabel_->setColor(feedback.isReadyToRelease ? ModernTheme::accentGreenText() : ModernTheme::label());
    };
    // Practice only changes the status line: it neither picks another stroke nor saves. An
    // evaluation that is neither a success nor a failure brings back the neutral hint.
    practiceCanvas_->onStrokeEvaluated = [this, alive](const GesturePracticeEvaluation& evaluation) {
        if (alive.expired()) return;
        if (const auto* ok = std::get_if<GesturePracticeEvaluation::Succeeded>(&evaluation.value)) {
            stageStatusLabel_->setText(qs(L10n::tr("teaching.practice.success_format", ok->rule.localizedName())));
            stageStatusLabel_->setColor(ModernTheme::accentGreenText());
        } else if (const auto* failed = std::get_if<GesturePracticeEvaluation::Failed>(&evaluation.value)) {
            stageStatusLabel_->setText(qs(failed->reason.localizedMessage()));
            stageStatusLabel_->setColor(ModernTheme::accentOrangeText());
        } else {
            stageStatusLabel_->setText(qs(tr("teaching.practice.neutral_hint")));
            stageStatusLabel_->setColor(ModernTheme::secondaryLabel());
        }
    };
    // Unlike practice, a redrawn stroke can replace the selected one, through
    // evaluateRedrawStroke.
    redrawCanvas_->onStrokeUpdated = [this, alive](const std::vector<platform::Point>& points) {
        if (!alive.expired()) evaluateRedrawStroke(points);
    };

    stageStatusLabel_ = createCleanLabel(qs(tr("shortcut_card.stage.demo_tip")), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                         Qt::AlignLeft, window);
    stageStatusLabel_->setObjectName(QStringLiteral("shortcutCard.stageStatus"));
    place(stageStatusLabel_, {24, 122, 562, 18});
}

// The conflict card with its switch button and overwrite check, and the cancel and save buttons.
void ShortcutConfirmationCardController::buildConflictAndButtons(QWidget* window) {
    const std::weak_ptr<bool> alive = alive_;
    const auto place = placer(contentHeight_);
    // Makes a button whose action runs only while the controller exists. The actions passed in
    // capture a bare `this`, so the token check here is what protects them.
    const auto button = [&](const QString& title, ModernGlassButtonKind kind, QWidget* parent, std::function<void()> action) {
        auto* b = new ModernGlassButton(title, kind, parent);
        QObject::connect(b, &QAbstractButton::clicked, b, [alive, action = std::move(action)] {
            if (!alive.expired()) action();
        });
        return b;
    };

    conflictCard_ = new ModernCardBox(QRectF(0, 0, 562, 60), 10, window);
    // Children of this card are flipped against its own height of 60, not the window's; changing
    // the height means changing each of those calls and layoutConflictMessage too.
    place(conflictCard_, {24, 58, 562, 60});
    conflictCard_->hide();
    switchPatternBtn_ = button(qs(tr("shortcut_card.conflict.switch_stroke")), ModernGlassButtonKind::secondary, conflictCard_,
                               [this] { pickFreeStroke(); });
    switchPatternBtn_->setObjectName(QStringLiteral("shortcutCard.switchStroke"));
    switchPatternBtn_->setLeadingSymbol(QStringLiteral("shuffle"), 14);
    {
        // The button grows with its translated title from 118 up to 210 points and stays 12 from
        // the right edge: at 150 wide it starts at 562 - 12 - 150 = 400. layoutConflictMessage
        // reads this position to limit the message.
        const double width = std::clamp(fitWidthToTitle(switchPatternBtn_, 0, 22), 118.0, 210.0);
        switchPatternBtn_->setGeometry(flippedToQt({562 - 12 - width, 16, width, 28}, 60).toAlignedRect());
    }
    switchPatternBtn_->hide();
    conflictLabel_ = ModernUI::makeWrappingLabel(QString(), 11.5, FontWeight::medium, ModernTheme::accentOrangeText(), Qt::AlignLeft,
                                                 conflictCard_);
    conflictLabel_->setObjectName(QStringLiteral("shortcutCard.conflict"));
    auto* check = new QCheckBox(qs(tr("shortcut_card.conflict.allow_overwrite")), conflictCard_);
    check->setObjectName(QStringLiteral("shortcutCard.overwriteCheck"));
    QFont checkFont = check->font();
    checkFont.setPointSizeF(11);
    check->setFont(checkFont);
    check->adjustSize();
    check->setGeometry(flippedToQt({12, 4, double(check->sizeHint().width()), 22}, 60).toAlignedRect());
    check->hide();
    // toggled also fires when code changes the box, so the methods that reset it block its signals
    // first.
    QObject::connect(check, &QCheckBox::toggled, check, [this, alive](bool on) {
        if (!alive.expired()) setAllowOverwrite(on);
    });
    overwriteCheck_ = check;

    cancelButton_ = button(qs(tr("gestures.modal.cancel")), ModernGlassButtonKind::secondary, window, [this] { cancelClicked(); });
    cancelButton_->setObjectName(QStringLiteral("shortcutCard.cancel"));
    const double cancelWidth = std::max(96.0, fitWidthToTitle(cancelButton_, 0, 24));
    place(cancelButton_, {24, 18, cancelWidth, 32});
    saveButton_ = button(qs(tr("shortcut_card.btn.save")), ModernGlassButtonKind::primary, window, [this] { saveClicked(); });
    saveButton_->setObjectName(QStringLiteral("shortcutCard.save"));
    const double saveWidth = std::max(124.0, fitWidthToTitle(saveButton_, 0, 26));
    // The right edge stays at 586 and a longer title grows to the left, just as the cancel button
    // grows to the right from 24.
    place(saveButton_, {586 - saveWidth, 18, saveWidth, 32});
    saveButton_->setFocus();
}

// The rule as it would be with the present name and stroke, used for the demo and the practice
// target without saving anything.
GestureRule ShortcutConfirmationCardController::makePreviewRule() const {
    return ShortcutCardModel::previewRule(candidate_, nameField_ ? nameField_->text().toStdString() : std::string(), selectedPattern_);
}

// Brings the widgets in line with the members and a fresh reading of the configuration, so a
// change made elsewhere in the program shows at the next refresh. Without a configuration it
// returns before touching anything, and the card keeps its last look. Methods that change a choice
// must set their members before calling it.
void ShortcutConfirmationCardController::refreshCard() {
    if (!environment_.read) return;
    const auto read = environment_.read();
    if (!read) return;
    const AppConfig& config = *read;
    const auto preview = makePreviewRule();
    const QColor strokeColor =
        colorFromHex(config.general.trailColorHex).value_or(ModernTheme::accentBlue().resolve(KitAppearance::of(window_.get())));

    patternPill_->update(qs(selectedPattern_.empty() ? std::string("--") : selectedPattern_), 102);
    // QRect::right() is the last column inside the rectangle, hence the + 1: a pill at 88 and 98
    // wide has right() 185, so the chips start at 186 + 10 = 196.
    const double hostLeft = patternPill_->geometry().right() + 1 + 10;
    // The pill's width follows its text, and how many chips fit depends on where it ends. The
    // chips are therefore rebuilt when their start moves or when there are none yet, which covers
    // the first refresh; otherwise only the highlight changes.
    if (std::abs(altPatternButtonsHost_->x() - hostLeft) > 0.5 || altPatternButtons_.empty()) {
        const double width = std::max(180.0, 586 - hostLeft);
        altPatternButtonsHost_->setGeometry(flippedToQt({hostLeft, 355, width, 28}, contentHeight_).toAlignedRect());
        rebuildAltPatternButtons();
    } else {
        updateAltPatternSelection();
    }

    demoView_->configure(preview, config.general.triggerButton, config.sideButtons, strokeColor, candidate_.appBundleId);
    // No identifier means the global scope. The view points into candidate_, a member, so it stays
    // valid for the calls below.
    const std::optional<std::string_view> active =
        saveToApp_ ? std::optional<std::string_view>(candidate_.appBundleId) : std::nullopt;
    const auto activeRules = GestureRuleResolver::activeRules(active, config.profiles, &config.ai);
    practiceCanvas_->setTargetRule(preview);
    // A stroke drawn for practice belongs to the earlier rule, so each refresh wipes it, including
    // one caused by typing in the name field.
    practiceCanvas_->clearUserStroke();
    practiceCanvas_->activeRules = activeRules;
    // The configured distance counts only above 10: 4 becomes 10, 18 stays 18.
    // evaluateRedrawStroke applies the same floor, so practising and redrawing measure segments
    // alike.
    practiceCanvas_->minSegmentLength = std::max(config.general.minStrokeDistance, 10.0);
    practiceCanvas_->setStrokeColor(strokeColor);
    practiceCanvas_->setStrokeWidth(config.general.trailWidth);
    practiceCanvas_->triggerButton = config.general.triggerButton;
    practiceCanvas_->update();

    // The conflict is looked up for the scope now chosen, so the same stroke may be taken in the
    // application and free globally, or the reverse.
    const auto inspection = SmartStrokeAllocator::inspectConflict(
        selectedPattern_, ShortcutCardModel::targetIdentifier(candidate_, saveToApp_), config);
    // An error from the last save goes into the same box as the conflicts. It stays there until
    // the stroke, scope or name changes or another save starts, since those clear
    // saveErrorMessage_.
    const auto box = ShortcutCardModel::conflictBox(inspection, saveErrorMessage_, selectedPattern_);
    if (box.tone == ShortcutCardModel::ConflictTone::none) {
        conflictCard_->hide();
        overwriteCheck_->hide();
        switchPatternBtn_->hide();
    } else {
        conflictCard_->show();
        conflictLabel_->setText(qs(box.message));
        conflictLabel_->setToolTip(qs(box.message));
        conflictLabel_->setColor(box.tone == ShortcutCardModel::ConflictTone::error    ? ModernTheme::accentRedText()
                                 : box.tone == ShortcutCardModel::ConflictTone::target ? ModernTheme::accentOrangeText()
                                                                                        : ModernTheme::accentBlueText());
        overwriteCheck_->setVisible(box.showsOverwriteCheck);
        switchPatternBtn_->setVisible(box.showsFreeStrokeButton);
        layoutConflictMessage(box.showsOverwriteCheck, box.showsFreeStrokeButton);
    }
    // Worked out last, from the same inspection the conflict box shows, so the notice and the
    // button can't disagree within one refresh.
    const bool enabled = ShortcutCardModel::saveEnabled(isSaving_, selectedPattern_, nameField_->text().toStdString(), inspection,
                                                        allowOverwriteTargetConflict_);
    saveButton_->setEnabled(enabled);
}

// Fits the message into what the check and the button leave free of the 562 by 60 card. With the
// button at 400 the text is 378 wide and ends 10 points before it; without the button it is 538
// wide.
void ShortcutConfirmationCardController::layoutConflictMessage(bool checkShown, bool buttonShown) {
    const double boxWidth = 562;
    const double width = buttonShown ? std::max(200.0, switchPatternBtn_->x() - 22.0) : boxWidth - 24;
    const QFontMetricsF metrics(SafeAttributedText::qtFont(conflictLabel_->font()));
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width - 4, 60), Qt::TextWordWrap, conflictLabel_->text());
    // Takes the larger of the label's own answer and a separate measurement, so neither one
    // falling short cuts a line. heightForWidth may also give -1, which the floor of 16 covers.
    double height = std::max({std::ceil(double(conflictLabel_->heightForWidth(int(width)))), std::ceil(bounds.height()), 16.0});
    // The check takes the lower part of the card, so the text gets at most 32 points above it, or
    // 48 without it. Longer text stays readable in the tool tip that refreshCard sets.
    height = std::min(height, checkShown ? 32.0 : 48.0);
    // Measured from the bottom: text 30 high sits at 24 + (60 - 26 - 30) / 2 = 26 above the check,
    // or at (60 - 30) / 2 = 15 when it has the card to itself.
    const double y = checkShown ? 24 + std::floor(std::max(0.0, 60 - 26 - height) / 2) : std::floor((60 - height) / 2);
    conflictLabel_->setGeometry(flippedToQt({12, y, width, height}, 60).toAlignedRect());
}

// Replaces the chips, placing them from the left in the model's order. Deleting a chip also takes
// it out of its parent, so the list must be emptied straight after, before anything walks it
// again.
void ShortcutConfirmationCardController::rebuildAltPatternButtons() {
    for (auto* chip : altPatternButtons_) delete chip;
    altPatternButtons_.clear();
    const std::weak_ptr<bool> alive = alive_;
    double x = 0;
    for (const auto& stroke : ShortcutCardModel::chipPatterns(candidate_)) {
        const auto arrows = GesturePattern::displayArrows(stroke);
        auto* chip = new ModernGlassButton(qs(arrows), ModernGlassButtonKind::secondary, altPatternButtonsHost_);
        // The title shows only arrows, so the stroke's identifier travels with the button as a
        // property. updateAltPatternSelection, chipIdentifiers and emphasizedChip all read it back
        // from there.
        chip->setProperty("strokeIdentifier", qs(stroke));
        chip->setObjectName(QStringLiteral("shortcutCard.strokeChip"));
        QFont font = chip->font();
        font.setPointSizeF(12);
        font.setWeight(QFont::DemiBold);
        chip->setFont(font);
        const double width = fitWidthToTitle(chip, 48, 20);
        // The first chip that doesn't fit ends the row, even if a later one would be narrower. In
        // 390 points, chips of 60 advance by 66, so the sixth runs from 330 to 390 and still fits;
        // a seventh is dropped.
        if (altPatternButtonsHost_->width() < x + width) {
            delete chip;
            break;
        }
        chip->setGeometry(QRectF(x, 1, width, 26).toAlignedRect());
        chip->setToolTip(qs(arrows + " (" + stroke + ")"));
        QObject::connect(chip, &QAbstractButton::clicked, chip, [this, alive, stroke] {
            if (!alive.expired()) chooseChip(stroke);
        });
        // A widget added to a parent already on screen stays hidden until it is shown, and chips
        // are often rebuilt while the card is open.
        chip->show();
        altPatternButtons_.push_back(chip);
        x += width + 6;
    }
    updateAltPatternSelection();
}

void ShortcutConfirmationCardController::updateAltPatternSelection() {
    const auto selected = GesturePattern::normalized(selectedPattern_);
    // Each chip is set, not just the matching one, so the earlier highlight goes away. A redrawn
    // stroke that has no chip leaves none highlighted, and emphasizedChip then gives nothing.
    for (auto* chip : altPatternButtons_) chip->setEmphasizedSelection(chip->property("strokeIdentifier").toString().toStdString() == selected);
}

std::vector<std::string> ShortcutConfirmationCardController::chipIdentifiers() const {
    std::vector<std::string> out;
    for (auto* chip : altPatternButtons_) out.push_back(chip->property("strokeIdentifier").toString().toStdString());
    return out;
}

std::optional<std::string> ShortcutConfirmationCardController::emphasizedChip() const {
    for (auto* chip : altPatternButtons_)
        if (chip->isEmphasizedSelection()) return chip->property("strokeIdentifier").toString().toStdString();
    return std::nullopt;
}

// The common way in for a new stroke, from a chip, the free-stroke button or a redraw. The last
// error and the permission to overwrite belonged to the old stroke, so both are dropped: agreeing
// to replace one rule must not carry over to another.
void ShortcutConfirmationCardController::adoptPattern(const std::string& pattern) {
    saveErrorMessage_.reset();
    allowOverwriteTargetConflict_ = false;
    if (auto* check = qobject_cast<QCheckBox*>(overwriteCheck_)) {
        // Unblocked, clearing the box would run setAllowOverwrite and refresh the whole card while
        // selectedPattern_ still holds the old stroke.
        const QSignalBlocker block(check);
        check->setChecked(false);
    }
    selectedPattern_ = pattern;
    refreshCard();
}

void ShortcutConfirmationCardController::selectStage(StageTab tab) {
    currentTab_ = tab;
    // Uses the enum's value as the segment's index, which ties StageTab's numbering to the order
    // of the tabs: demo 0, practice 1, redraw 2. The press handler in buildStrokeStage maps them
    // the same way.
    if (stageTabControl_->selectedSegment() != int(tab)) stageTabControl_->setSelectedSegment(int(tab));
    demoView_->setVisible(tab == StageTab::demo);
    practiceCanvas_->setVisible(tab == StageTab::practice);
    redrawCanvas_->setVisible(tab == StageTab::redraw);
    switch (tab) {
    case StageTab::demo:
        stageStatusLabel_->setText(qs(tr("shortcut_card.stage.demo_tip")));
        // The demo plays again each time its tab is chosen; the other two stages stop it, so no
        // animation runs on while hidden.
        demoView_->playOnce();
        break;
    case StageTab::practice:
        demoView_->stopAndCleanup();
        practiceCanvas_->clearUserStroke();
        practiceCanvas_->update();
        stageStatusLabel_->setText(qs(tr("teaching.practice.ready_hint")));
        break;
    case StageTab::redraw:
        demoView_->stopAndCleanup();
        redrawCanvas_->points.clear();
        redrawCanvas_->update();
        stageStatusLabel_->setText(qs(tr("shortcut_card.stage.redraw_tip")));
        break;
    }
    // A practice result may have left the line green or orange, and the tip of a newly chosen
    // stage must not take that colour over.
    stageStatusLabel_->setColor(ModernTheme::secondaryLabel());
    // The tap must know which practice surfaces are on screen now.
    MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(std::nullopt);
}

void ShortcutConfirmationCardController::selectScope(bool onlyInApp) {
    saveErrorMessage_.reset();
    // The permission was given for a conflict in the old scope. In the new one the stroke may
    // clash with a different rule, so the person has to agree again.
    allowOverwriteTargetConflict_ = false;
    if (auto* check = qobject_cast<QCheckBox*>(overwriteCheck_)) {
        const QSignalBlocker block(check);
        check->setChecked(false);
    }
    // Asking for the application while its segment is disabled gives the global scope. The next
    // line then sets the control to the scope really in use, whatever was pressed.
    saveToApp_ = onlyInApp && scopeControl_->segmentButton(0)->isEnabled();
    scopeControl_->setSelectedSegment(saveToApp_ ? 0 : 1);
    refreshCard();
}

void ShortcutConfirmationCardController::chooseChip(const std::string& identifier) {
    if (identifier.empty() || !GesturePattern::isValid(identifier)) return;
    adoptPattern(identifier);
    // The new stroke is played only when the demo is on screen; on the other tabs the refreshed
    // rule waits until the demo is chosen.
    if (currentTab_ == StageTab::demo) demoView_->playOnce();
}

void ShortcutConfirmationCardController::pickFreeStroke() {
    if (!environment_.read) return;
    const auto config = environment_.read();
    if (!config) return;
    const auto result = SmartStrokeAllocator::allocate(ShortcutCardModel::targetIdentifier(candidate_, saveToApp_), *config,
                                                       {selectedPattern_});
    // When the allocator finds nothing, the card keeps its stroke and its conflict notice.
    if (!result) return;
    adoptPattern(result->primaryPattern);
    if (currentTab_ == StageTab::demo) demoView_->playOnce();
}

void ShortcutConfirmationCardController::setAllowOverwrite(bool allowed) {
    allowOverwriteTargetConflict_ = allowed;
    // Called by the box itself, the two already agree and nothing is set. Called from code, the
    // box follows with its signals blocked, so this method isn't entered a second time.
    if (auto* check = qobject_cast<QCheckBox*>(overwriteCheck_); check && check->isChecked() != allowed) {
        const QSignalBlocker block(check);
        check->setChecked(allowed);
    }
    refreshCard();
}

void ShortcutConfirmationCardController::setName(const QString& name) {
    // While the person types, the field already holds this text. Setting it again would move the
    // cursor to the end, so only a different name from code is written.
    if (nameField_->text() != name) {
        const QSignalBlocker block(nameField_);
        nameField_->setText(name);
    }
    saveErrorMessage_.reset();
    refreshCard();
}

void ShortcutConfirmationCardController::evaluateRedrawStroke(const std::vector<platform::Point>& points) {
    if (!environment_.read || points.empty()) return;
    const auto config = environment_.read();
    if (!config) return;
    // The same floor and the same scope's rules as in refreshCard, so a stroke is read here as the
    // practice canvas would judge it.
    const double minimum = std::max(config->general.minStrokeDistance, 10.0);
    const std::optional<std::string_view> active =
        saveToApp_ ? std::optional<std::string_view>(candidate_.appBundleId) : std::nullopt;
    const auto rules = GestureRuleResolver::activeRules(active, config->profiles, &config->ai);
    const auto stroke = GesturePattern::normalized(StrokeEntry::recognizeRecordingStroke(points, rules, minimum));
    // An unreadable stroke changes nothing: the earlier choice, its error and its overwrite
    // permission all stay.
    if (!GesturePattern::isValid(stroke)) return;
    adoptPattern(stroke);
}

void ShortcutConfirmationCardController::saveClicked() {
    if (!environment_.read || isSaving_) return;
    // access.read below must return a configuration and falls back to the factory one, so a
    // missing configuration stops the save here. If the live state went away later, compareAndSave
    // would answer targetRemoved, so the fallback wouldn't be written.
    if (!environment_.read()) return;
    const auto name = UnicodeText::trimmed(nameField_->text().toStdString());
    if (name.empty() || !GesturePattern::isValid(selectedPattern_)) return;
    // Stops a second click from saving twice, and saveEnabled takes it into account if a refresh
    // happens meanwhile. It must be false again before refreshCard runs below, or the button would
    // be worked out as if the save were still going on.
    isSaving_ = true;
    saveButton_->setEnabled(false);
    saveErrorMessage_.reset();
    ShortcutCardModel::ConfigurationAccess access;
    access.read = [this] { return environment_.read().value_or(AppConfig::makeFactoryDefault()); };
    access.compareAndSave = environment_.compareAndSave;
    access.recordAccepted = environment_.recordAccepted;
    const auto outcome = ShortcutCardModel::save(candidate_, {name, selectedPattern_, saveToApp_, allowOverwriteTargetConflict_}, access);
    isSaving_ = false;
    // Without an outcome the card stays open with the person's choices, and the refresh shows the
    // conflict as the configuration stands now and sets the button again.
    if (!outcome) {
        refreshCard();
        return;
    }
    if (const auto* error = std::get_if<ConfigurationEditError>(&*outcome)) {
        // A failed prerequisite brings its own text in the payload; other kinds use their general
        // message. The refresh puts the text into the conflict box.
        saveErrorMessage_ = error->kind == ConfigurationEditError::Kind::prerequisiteFailed ? error->payload : error->localizedMessage();
        refreshCard();
        return;
    }
    const auto receipt = std::get<SavedShortcutGestureReceipt>(*outcome);
    // onSaved runs before the card closes, so the receiver has the receipt by the time the posted
    // onDismiss arrives.
    if (onSaved) onSaved(receipt);
    closeCard();
}

// Shows the card over its owner when that window can be seen, else in the middle of the primary
// screen. A card that has been closed isn't shown again: its hooks and onDismiss are spent.
void ShortcutConfirmationCardController::present(QWidget* parent) {
    if (!window_ || didNotifyDismiss_) return;
    QWidget* host = parent ? parent->window() : nullptr;
    if (host && host->isVisible() && !host->isMinimized()) {
        // A sheet: modal to its owner's window, centred over it.
        // Over its owner and modal to it, without becoming its child: the owner's window may go
        // away first, and the controller keeps its own window.
        window_->setWindowModality(Qt::WindowModal);
        // A dialog for the window manager, so that the owner is named as its transient.
        if (window_->windowType() != Qt::Dialog) window_->setWindowFlags((window_->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        // Asking for the id makes the native window now; before that windowHandle() is null and
        // there would be nothing to give the transient parent to. It comes after setWindowFlags,
        // which may make the native window anew, and before show, so the window manager knows the
        // owner from the start.
        window_->winId();
        if (window_->windowHandle() && host->windowHandle()) window_->windowHandle()->setTransientParent(host->windowHandle());
        const QRect over = host->geometry();
        // Centred across, but never above the owner's top: over an owner at (100, 80) of 1000 by
        // 500, a card of 610 by 636 goes to x 100 + 195 = 295 and y 80, since (500 - 636) / 2 is
        // negative.
        window_->move(over.x() + (over.width() - window_->width()) / 2, over.y() + std::max(0, (over.height() - window_->height()) / 2));
    } else if (auto* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.x() + (area.width() - window_->width()) / 2, area.y() + (area.height() - window_->height()) / 2);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus();
    demoView_->playOnce();
}

void ShortcutConfirmationCardController::closeCard() {
    // Several ways lead here (the close button, a finished save, a newer card), sometimes one
    // after another. The flag is set before anything else, so onDismiss is posted once.
    if (didNotifyDismiss_) return;
    didNotifyDismiss_ = true;
    if (auto* window = static_cast<CardWindow*>(window_.get())) {
        // The window lives on after this call, until the controller goes; without its hooks, a
        // later close or change of look no longer reaches the controller.
        window->onClose = nullptr;
        window->onAppearanceChanged = nullptr;
    }
    if (demoView_) demoView_->stopAndCleanup();
    auto dismiss = std::move(onDismiss);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    onDismiss = nullptr;
    if (window_) window_->hide();
    // onDismiss usually drops the reference that keeps the card alive. Posting it lets the click
    // or close event now running on the card's widgets return first. The closure carries only the
    // callback, not `this`, so it may run even after the card is gone.
    platform::MainLoop::shared().post([dismiss = std::move(dismiss)] {
        if (dismiss) dismiss();
    });
}

namespace ShortcutLearningWindows {

std::shared_ptr<ShortcutConfirmationCardController> presentShortcutGestureCard(
    std::weak_ptr<AppState> state, const ShortcutGestureCandidate& candidate, QWidget* parent,
    std::function<void(const SavedShortcutGestureReceipt&)> onSaved) {
    // The local shared pointer keeps the earlier card alive through its own closeCard, whatever
    // happens to the owner's reference meanwhile.
    if (auto previous = activeCardOwner()) previous->closeCard();
    auto card = std::make_shared<ShortcutConfirmationCardController>(std::move(state), candidate);
    card->onSaved = std::move(onSaved);
    std::weak_ptr<ShortcutConfirmationCardController> weak = card;
    // The callback is stored in the card, so a shared pointer here would make the card own itself
    // and never go. The comparison matters when a second card replaces the first: the first one's
    // dismissal is posted and runs when the owner already holds the second, which must not be
    // released.
    card->onDismiss = [weak] {
        if (auto& owner = activeCardOwner(); owner && owner == weak.lock()) owner.reset();
    };
    // Ownership is taken before the card is shown, so it stays alive even when the caller ignores
    // the returned pointer.
    activeCardOwner() = card;
    activeCardSlot() = card;
    card->present(parent);
    return card;
}

std::shared_ptr<ShortcutConfirmationCardController> activeShortcutGestureCard() {
    auto card = activeCardSlot().lock();
    // A closed card can live on for a while, held by its caller or waiting for its posted
    // dismissal; it no longer counts as active.
    return card && !card->isClosed() ? card : nullptr;
}

} // namespace ShortcutLearningWindows

} // namespace morvane::app
