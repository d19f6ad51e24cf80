/*
 * Evaluates a stroke drawn on a pad against the stored configuration and shows its pattern, length
 * and matching rule while it is being drawn. The canvas callback enters strokeUpdated, which
 * replaces evaluation_; showEvaluation then writes the labels and button visibility and ends in
 * layoutCard. The button handlers read that same evaluation_, so they act on what the card shows.
 * A configuration change re-enters this path on the main thread with the points the canvas still
 * holds. The application state is held weakly, and the methods that need it lock it first and
 * return when it is gone.
 */
#include "MorvaneApp/UI/Settings/Editor/GestureStudioPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitGeometry.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Overlays/TrailWindow.hpp"
#include "MorvaneApp/UI/Settings/Editor/EditorMeasure.hpp"
#include "MorvaneApp/UI/Settings/Editor/RuleEditorLauncher.hpp"
#include "MorvaneApp/UI/Settings/Editor/StudioCanvasView.hpp"
#include "MorvaneApp/QtSheetWindows.hpp"

#include "MorvaneCore/Configuration/GestureRuleResolver.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/GesturePattern.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {
QString ltr(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
// The parent owns the new button by Qt's rule, so the members that point to these buttons are
// never deleted by hand.
ModernGlassButton* button(const QString& title, ModernGlassButtonKind kind, const char* symbol, double symbolSize, QWidget* parent) {
    auto* b = new ModernGlassButton(title, kind, parent);
    b->setLeadingSymbol(QString::fromLatin1(symbol), symbolSize);
    return b;
}
} // namespace

GestureStudioPage::GestureStudioPage(std::shared_ptr<AppState> state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("studio.page"));
    resize(670, 580);
    // A window shorter than the page (a small screen, a large scale) scrolls it; the pad keeps
    // its least height.
    scroll_ = ModernUI::makeOverlayScrollView(this);
    // The keyboard goes to the page's controls, as before it scrolled, never to the frame.
    scroll_->setFocusPolicy(Qt::NoFocus);
    document_ = ModernUI::makeScrolledDocument(scroll_, QStringLiteral("studio.document"), QSize(670, 580));
    // The pad moves with the page: the engine's note of where it is follows.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [] { MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow(); });
    QWidget* doc = document_;
    title_ = createCleanLabel(ltr("studio.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, doc);
    subtitle_ = ModernUI::makeWrappingLabel(ltr("studio.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, doc);
    demoButton_ = button(ltr("teaching.btn.watch_demo"), ModernGlassButtonKind::secondary, "play.circle", 13, doc);
    demoButton_->setObjectName(QStringLiteral("studio.demo"));
    // The translated title is trimmed because headerMetrics fits the button's width to it, and
    // stray spaces would widen the button.
    clearButton_ = button(QString::fromStdString(PatternText::trimmingWhitespaceAndNewlines(L10n::tr("studio.btn.clear"))),
                          ModernGlassButtonKind::secondary, "eraser.fill", 13, doc);
    clearButton_->setObjectName(QStringLiteral("studio.clear"));
    // This rectangle and the pill's below are starting values only; layoutPage and layoutCard
    // place both again.
    card_ = new ModernCardBox(QRectF(24, 84, 622, 86), 12, doc);
    card_->setObjectName(QStringLiteral("studio.inspector"));
    pLabel_ = createCleanLabel(ltr("studio.inspector.extracted"), 12.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card_);
    pill_ = new ModernStrokePill(QStringLiteral("--"), QRectF(90, 9, 64, 28), card_);
    pill_->setObjectName(QStringLiteral("studio.inspector.pattern"));
    statsLabel_ = createCleanLabel(QString::fromStdString(L10n::tr("studio.inspector.length_format", 0)), 12, FontWeight::medium,
                                   ModernTheme::secondaryLabel(), Qt::AlignRight, card_);
    statsLabel_->setObjectName(QStringLiteral("studio.inspector.length"));
    divider_ = new ModernHairlineDivider(card_);
    mLabel_ = createCleanLabel(ltr("studio.inspector.matched"), 12.5, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, card_);
    matchLabel_ = createCleanLabel(ltr("studio.inspector.waiting"), 13.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, card_);
    matchLabel_->setObjectName(QStringLiteral("studio.inspector.match"));
    editButton_ = button(ltr("studio.btn.edit_rule"), ModernGlassButtonKind::secondary, "slider.horizontal.3", 12, card_);
    editButton_->setObjectName(QStringLiteral("studio.inspector.edit_rule"));
    locateButton_ = button(ltr("studio.btn.locate_rule"), ModernGlassButtonKind::primary, "arrow.up.forward.app", 12, card_);
    locateButton_->setObjectName(QStringLiteral("studio.inspector.locate_rule"));
    createButton_ = button(ltr("studio.btn.create_rule"), ModernGlassButtonKind::primary, "plus", 12, card_);
    createButton_->setObjectName(QStringLiteral("studio.inspector.create_rule"));
    // Nothing has been drawn yet, so the rule buttons start hidden; showEvaluation turns each on
    // by its own flag in the evaluation.
    for (auto* b : {editButton_, locateButton_, createButton_}) {
        b->setControlSize(KitControlSize::small);
        b->hide();
    }
    canvas_ = new StudioCanvasView(doc);
    canvas_->setObjectName(QStringLiteral("studio.canvas"));
    // Copied by value into the callbacks so that the flag outlives the page: a callback that runs
    // after the destructor reads false and never touches the page.
    auto alive = alive_;
    canvas_->onStrokeUpdated = [this, alive](const std::vector<platform::Point>& points) {
        if (*alive) strokeUpdated(points);
    };
    connect(demoButton_, &QAbstractButton::clicked, this, [this] { openDemoPracticeClicked(); });
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { clearCanvas(); });
    connect(editButton_, &QAbstractButton::clicked, this, [this] { editMatchedRuleClicked(); });
    connect(locateButton_, &QAbstractButton::clicked, this, [this] { locateMatchedRuleClicked(); });
    connect(createButton_, &QAbstractButton::clicked, this, [this] { createUnmatchedRuleClicked(); });
    // Writes the colour and width into canvas_, so it must come after the pad is made.
    applyGestureSettings();

    if (state && state->configuration().notifications) {
        // Kept as a plain pointer, so the centre must outlive the page: the destructor removes the
        // observer from it without going through the state.
        center_ = state->configuration().notifications;
        // Posted on the committing thread: the page reacts on the main thread.
        observer_ = center_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt, [this, alive](const platform::Notification&) {
            // The flag is tested inside the queued call, not on the posting thread. The page lives
            // on the main thread, so it cannot be destroyed between the test and the use.
            QMetaObject::invokeMethod(
                qApp, [this, alive] {
                    if (*alive) configurationChanged();
                },
                Qt::QueuedConnection);
        });
    }
    layoutPage();
}

// The flag falls first, so a change already queued to the main loop does nothing when it is
// delivered; removing the observer only stops further ones.
GestureStudioPage::~GestureStudioPage() {
    *alive_ = false;
    if (center_ && observer_) center_->removeObserver(observer_);
}

void GestureStudioPage::applyGestureSettings() {
    auto state = state_.lock();
    if (!state) return;
    const auto config = state->readCurrentConfiguration();
    // A colour text that gives no colour leaves the canvas with the one it had, while the width is
    // taken as stored.
    if (auto colour = colorFromHexString(config.general.trailColorHex)) canvas_->strokeColorOverride = *colour;
    canvas_->strokeWidth = config.general.trailWidth;
    canvas_->update();
}

// On an empty pad only the pen changes, because strokeUpdated returns at once when there are no
// points.
void GestureStudioPage::configurationChanged() {
    applyGestureSettings();
    strokeUpdated(canvas_->points);
}

// Runs for every press and drag step, and again after a configuration change or a saved rule. It
// reads the configuration each time, so the result never rests on an older snapshot. An empty list
// returns without resetting the card; clearCanvas does that itself.
void GestureStudioPage::strokeUpdated(const std::vector<platform::Point>& points) {
    auto state = state_.lock();
    if (points.empty() || !state) return;
    evaluation_ = StrokeStudioEvaluation::evaluate(points, state->readCurrentConfiguration());
    showEvaluation();
}

// Unlike strokeUpdated, this needs no state and evaluates an empty list too. The points are
// assigned directly, which fires no canvas callback, so the evaluation is made here.
void GestureStudioPage::showDrawing(const std::vector<platform::Point>& points, const AppConfig& config) {
    canvas_->points = points;
    canvas_->update();
    evaluation_ = StrokeStudioEvaluation::evaluate(points, config);
    showEvaluation();
}

// Visibility has to be set before layoutCard, which places only the buttons that are shown and
// gives the match text the room left over. The pattern is not written here: layoutCard hands it to
// the pill together with the width it may take.
void GestureStudioPage::showEvaluation() {
    statsLabel_->setText(QString::fromStdString(L10n::tr("studio.inspector.length_format", evaluation_.length)));
    matchLabel_->setText(QString::fromStdString(evaluation_.matchText));
    matchLabel_->setColor(evaluation_.match == StrokeStudioEvaluation::Match::matched ? ModernTheme::accentGreenText() : ModernTheme::secondaryLabel());
    editButton_->setVisible(evaluation_.showsEdit);
    locateButton_->setVisible(evaluation_.showsLocate);
    createButton_->setVisible(evaluation_.showsCreate);
    layoutCard();
}

// Clearing the points fires no callback and strokeUpdated ignores an empty list, so the evaluation
// is reset here. The waiting text goes into matchText first because showEvaluation fills the label
// from it.
void GestureStudioPage::clearCanvas() {
    canvas_->points.clear();
    canvas_->update();
    evaluation_ = StrokeStudioEvaluation{};
    evaluation_.matchText = L10n::tr("studio.inspector.waiting");
    showEvaluation();
}

// Does nothing while no rule is matched or the owner has not set onLocateRule.
void GestureStudioPage::locateMatchedRuleClicked() {
    if (evaluation_.rule && onLocateRule) onLocateRule(evaluation_.rule->id, evaluation_.profileID);
}

// The request holds its own copy of the rule, so evaluation_ may be replaced by a configuration
// change while the modal editor is open. A saved rule is already stored when run returns, and
// evaluating the drawing again shows it at once; without a saved rule the card stays as it is.
void GestureStudioPage::editMatchedRuleClicked() {
    auto state = state_.lock();
    if (!state || !evaluation_.rule) return;
    RuleEditorLauncher::Request request;
    request.profileID = evaluation_.profileID;
    request.rule = evaluation_.rule;
    if (RuleEditorLauncher::run(state, request, window())) strokeUpdated(canvas_->points);
}

// The "--" that the pill starts with and any text that is not a valid pattern open no editor. With
// neither profile nor rule in the request, the new rule goes to the global profile.
void GestureStudioPage::createUnmatchedRuleClicked() {
    auto state = state_.lock();
    const auto& pattern = evaluation_.displayedPattern;
    if (!state || pattern == "--" || !GesturePattern::isValid(pattern)) return;
    RuleEditorLauncher::Request request;
    request.initialPattern = pattern;
    if (RuleEditorLauncher::run(state, request, window())) strokeUpdated(canvas_->points);
}

// The practice window gets a demonstration rule picked with the help of the displayed pattern, and
// the rules that are active when no application is given.
void GestureStudioPage::openDemoPracticeClicked() {
    auto state = state_.lock();
    if (!state) return;
    const auto config = state->readCurrentConfiguration();
    const auto active = GestureRuleResolver::activeRules(std::nullopt, config.profiles, &config.ai);
    state->presentGesturePractice(StrokeStudioEvaluation::demonstrationRule(evaluation_.displayedPattern, config), active, L10n::tr("studio.title"),
                                  {}, QtSheetWindow::of(this));
    // Read after presenting, when the state has its panel. The weak pointer lets hideEvent close
    // the panel without keeping it alive.
    openedPanel_ = state->practicePanelController();
}

void GestureStudioPage::hideEvent(QHideEvent* event) {
    // Leaving the page closes the practice window it opened (not one opened elsewhere).
    if (auto panel = openedPanel_.lock()) panel->closePanel();
    // Forgotten once closed, so that hiding the page again does not close a panel that was since
    // opened elsewhere.
    openedPanel_.reset();
    QWidget::hideEvent(event);
}

void GestureStudioPage::resizeEvent(QResizeEvent*) { layoutPage(); }

// Not a pure measurement: it resizes both buttons while fitting them to their titles, so
// layoutPage has to place them afterwards. As an example of the row depth, a title 24 high beside
// the buttons gives (24 - 30) / 2 = -3, so the row is 24 + 3 = 27 deep; with the buttons below it
// is 24 + 6 + 30 = 60.
GestureStudioPage::HeaderMetrics GestureStudioPage::headerMetrics(double width) {
    HeaderMetrics m;
    m.titleHeight = measuredLineHeight(title_);
    clearButton_->resize(10, 30);
    m.clearWidth = fitWidthToTitle(clearButton_, 102, 26);
    demoButton_->resize(10, 30);
    m.demoWidth = fitWidthToTitle(demoButton_, 100, 26);
    // A page 670 wide gives a column of 622. Below 368 the column stays at 320, above 1008 at 960.
    m.column = std::clamp(width - 48, 320.0, 960.0);
    // The buttons stay right of the title while it keeps its natural width; in a narrower column
    // they take their own row under it.
    m.buttonsBesideTitle = std::ceil(title_->naturalWidth()) + 14 + m.demoWidth + 8 + m.clearWidth <= m.column;
    // The title row's depth below the top margin: buttons (30 high) centred on a shorter title
    // reach below it; on their own row they are 6 under it.
    m.titleRowHeight = m.buttonsBesideTitle ? m.titleHeight + std::max(0.0, -roundHalfAway((m.titleHeight - 30) / 2)) : m.titleHeight + 6 + 30;
    // Depends on the column set above, since a narrower column wraps the subtitle onto more lines.
    m.subtitleHeight = std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), subtitle_->text(), subtitle_->font(), m.column));
    return m;
}

double GestureStudioPage::minimumContentHeight(double width) {
    // From the top: 20, the title row, 6, the subtitle, 14, the card (86), 16, the pad (at least
    // 120), 24 — the same figures the layout places them with.
    const HeaderMetrics m = headerMetrics(width);
    // The fixed parts add up to 286, so a title row of 27 and a subtitle of 15 need 328. A spacing
    // changed here must change in layoutPage too, or the pad's least height no longer fits the
    // document.
    return 20 + m.titleRowHeight + 6 + m.subtitleHeight + 14 + 86 + 16 + 120 + 24;
}

// The page's frames are given with y upward from the bottom; Qt places them from the top.
void GestureStudioPage::layoutPage() {
    scroll_->setGeometry(rect());
    // The column above the pad and the pad's least height: taller than the page, the document
    // grows and the page scrolls, narrower by the bar.
    const double wanted = std::max(minimumContentHeight(width()), double(height()));
    // When the content is too tall, the scroll bar's width comes off first. The narrower column
    // may need more lines or move the buttons to their own row, so the height is measured again
    // for this width.
    const double W = wanted > height() ? std::max(width() - scroll_->verticalScrollBar()->sizeHint().width(), 0) : width();
    const double H = std::max(minimumContentHeight(W), double(height()));
    document_->resize(int(W), int(H));
    // Turns a bottom-up frame into Qt's top-down one: in a document 580 high, y = 24 with a height
    // of 300 becomes a top of 580 - 24 - 300 = 256.
    auto up = [H](QWidget* w, double x, double y, double width, double h) {
        w->setGeometry(QRect(int(std::round(x)), int(std::round(H - y - h)), int(std::round(width)), int(std::round(h))));
    };
    const HeaderMetrics m = headerMetrics(W);
    const double h = m.titleHeight, C = m.column;
    const double titleY = H - 20 - h;
    // Centres the column: 670 wide with a column of 622 leaves 24 on each side.
    const double L = roundHalfAway((W - C) / 2);
    // Beside the title the buttons share its centre line; otherwise the row's lower edge lies 36
    // below the title's, which is the gap of 6 and the button height of 30.
    const double rowY = m.buttonsBesideTitle ? roundHalfAway(titleY + (h - 30) / 2) : titleY - 6 - 30;
    const double clearX = L + C - m.clearWidth;
    const double demoX = clearX - 8 - m.demoWidth;
    up(clearButton_, clearX, rowY, m.clearWidth, 30);
    up(demoButton_, demoX, rowY, m.demoWidth, 30);
    up(title_, L, titleY, m.buttonsBesideTitle ? demoX - L - 14 : C, h);
    // With y upward the smaller value is the lower edge, so the subtitle clears whichever of title
    // and buttons reaches further down.
    const double subY = std::min(rowY, titleY) - 6 - m.subtitleHeight;
    up(subtitle_, L, subY, C, m.subtitleHeight);
    const double cardY = subY - 14 - 86;
    up(card_, L, cardY, C, 86);
    // Reads the card's width, so it must follow the card's placement.
    layoutCard();
    // The pad fills the space from 24 above the bottom to 16 below the card. Its floor of 120 is
    // the one minimumContentHeight counts.
    up(canvas_, L, 24, C, std::max(cardY - 16 - 24, 120.0));
    MainThreadUISnapshotCache::shared().refreshLocalPracticeRectsNow();
}

// Lays out two bands, each 30 high, starting at 8 and at 48, with the divider at 42 between them;
// labels are centred in their band by measured line height. A card no wider than 120 keeps its
// previous layout.
void GestureStudioPage::layoutCard() {
    const double w = card_->width();
    if (w <= 120) return;
    const double ph = measuredLineHeight(pLabel_);
    const double pw = std::ceil(pLabel_->naturalWidth(2));
    pLabel_->setGeometry(16, int(roundHalfAway(8 + (30 - ph) / 2)), int(pw), int(ph));
    const double sw = std::max(std::ceil(statsLabel_->naturalWidth(4)), 72.0);
    const double sh = measuredLineHeight(statsLabel_);
    statsLabel_->setGeometry(int(w - 16 - sw), int(roundHalfAway(8 + (30 - sh) / 2)), int(sw), int(sh));
    const double pillX = 16 + pw + 8;
    // The pill takes what the two labels leave, between 64 and 280. On a card 622 wide with label
    // widths of 60 and 80, it starts at 84 and has 430 free, so it is held at 280.
    pill_->update(QString::fromStdString(evaluation_.displayedPattern), std::clamp(w - 16 - sw - 12 - pillX, 64.0, 280.0));
    pill_->setGeometry(int(pillX), 9, pill_->width(), 28);
    divider_->setGeometry(16, 42, int(std::max(w - 32, 0.0)), 1);
    double right = w - 16;
    double leftmost = -1;
    // Places buttons from the right edge leftward and skips hidden ones; leftmost is -1 until one
    // is placed, so the first ignores its gap. On a card 622 wide, an 80 wide button lands at 526
    // and a 70 wide one after it at 448. The isVisibleTo test matters while the page is off
    // screen, when isVisible is false even for a button meant to be shown.
    auto place = [&](ModernGlassButton* b, double minW, double pad, double gap) {
        if (!b->isVisible() && !b->isVisibleTo(card_)) return;
        b->resize(10, 26);
        const double bw = fitWidthToTitle(b, minW, pad);
        const double x = (leftmost < 0 ? right : leftmost - gap) - bw;
        b->setGeometry(int(x), 50, int(bw), 26);
        leftmost = x;
    };
    place(locateButton_, 80, 22, 0);
    place(editButton_, 70, 20, 8);
    place(createButton_, 86, 22, 8);
    const double mh = measuredLineHeight(mLabel_);
    const double mw = std::ceil(mLabel_->naturalWidth(2));
    mLabel_->setGeometry(16, int(roundHalfAway(48 + (30 - mh) / 2)), int(mw), int(mh));
    const double tx = 16 + mw + 8;
    // The match text ends 10 before the leftmost button, or at the right margin when none is
    // shown.
    const double tr = (leftmost < 0 ? w - 16 : leftmost - 10);
    const double th = measuredLineHeight(matchLabel_);
    matchLabel_->setGeometry(int(tx), int(roundHalfAway(48 + (30 - th) / 2)), int(std::max(tr - tx, 80.0)), int(th));
    // The label's width is bounded by the buttons, so the tooltip carries the full text.
    matchLabel_->setToolTip(matchLabel_->text());
}

} // namespace morvane::app
