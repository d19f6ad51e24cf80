/*
 * Builds the status bar's control-centre card out of child widgets and hands clicks on to the
 * callbacks it was given. The constructor works in a fixed order: header row, statistics card,
 * conflict strip, tiles and footer are created first, then placeParts() measures their texts, runs
 * layoutControlCenter() and sets the frames. The widgets are shared through the Parts record,
 * which showWeeklyMetrics() uses later to change the week's texts without a new layout. Colours
 * travel as light and dark pairs into CardPlate, which picks one of them when it paints.
 */
#include "MorvaneApp/UI/StatusBar/ControlCenterCard.hpp"

#include "MorvaneApp/FenroSafeApplication.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/KitOpacityEffect.hpp"
#include "MorvaneApp/UI/Common/ModernBrandIcon.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace morvane::app {
namespace {

QString localized(const char* key) { return QString::fromStdString(L10n::tr(key)); }

// Rounds position and size separately, halves away from zero, so a width of 82.5 becomes 83. A
// negative size becomes 0 instead of an inverted rectangle.
QRect rectOf(const CardRect& r) {
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(std::max(0.0, r.width))),
                 int(std::lround(std::max(0.0, r.height))));
}

// An action left unset is skipped; calling an empty std::function would throw
// std::bad_function_call out of a Qt slot.
void call(const std::function<void()>& f) {
    if (f) f();
}

// The application icon, scaled into its frame.
class BrandIconView : public QWidget {
public:
    explicit BrandIconView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is asked for at 72 with the screen's pixel ratio and then scaled to the
        // widget, which the card makes 42 by 42, hence the smooth transform.
        const QImage image = ModernBrandIcon::appIconImage(72, devicePixelRatioF());
        p.drawImage(QRectF(rect()), image);
    }
};

// The 8-point status dot with a soft glow of its own colour.
class StatusDotView : public QWidget {
public:
    StatusDotView(KitColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Resolved at each paint, so the dot follows a change between light and dark without being
        // told.
        const QColor c = color_.resolve(KitAppearance::of(this));
        // The widget is 3 points larger than the dot on every side, since placeParts() widens the
        // frame by the same 3: an 8 by 8 dot sits in a 14 by 14 widget. The two numbers must
        // change together, or the glow is cut off or the dot changes size.
        const QRectF dot = QRectF(rect()).adjusted(3, 3, -3, -3);
        // The widest and faintest ring goes first and the narrower ones are painted over it. The
        // alphas are 0.117, 0.234 and 0.351 for rings 3, 2 and 1, so the glow thickens towards the
        // dot.
        for (int ring = 3; ring >= 1; --ring) {
            QColor glow = c;
            glow.setAlphaF(float(0.65 * 0.18 * (4 - ring)));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(dot.adjusted(-ring, -ring, ring, ring));
        }
        p.setBrush(c);
        p.drawEllipse(dot);
    }

private:
    KitColor color_;
};

// A glass button showing only a symbol; its description is its tooltip and accessibility label.
ModernGlassButton* iconButton(const QString& symbol, double symbolSize, const QString& description, const QString& identifier,
                              std::optional<KitColor> tint, QWidget* parent) {
    auto* button = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, parent);
    button->setObjectName(identifier);
    button->setToolTip(description);
    button->setAccessibleName(description);
    button->setControlSize(KitControlSize::small);
    if (tint) button->setCustomTintColor(tint);
    // The symbol is a child widget, so nothing here centres it: centreSymbol() has to run once the
    // button has its final size. Without a tint the symbol takes the label colour and the button
    // keeps its own.
    auto* image = ModernUI::makeSymbolImageView(symbol, symbolSize, tint.value_or(ModernTheme::label()), symbolSize + 2, button);
    // Lets a press on the symbol reach the button beneath it.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setObjectName(identifier + QStringLiteral(".symbol"));
    return button;
}

// Reads the current sizes, so it must follow setGeometry() on the button and be called again if
// that size changes. A 16-wide symbol in a 30-wide button lands at x = 7.
void centreSymbol(QWidget* button) {
    for (auto* child : button->findChildren<SymbolImageView*>(Qt::FindDirectChildrenOnly)) {
        child->move((button->width() - child->width()) / 2, (button->height() - child->height()) / 2);
    }
}

// The caption under the week's count: the metrics' own (singular for one use), else the plural one.
QString weeklyCaption(const WeeklyMetrics& metrics) {
    return metrics.weeklyCaptionText.empty() ? localized("status_bar.bento.weekly_label") : QString::fromStdString(metrics.weeklyCaptionText);
}

} // namespace

// ---- Plate --------------------------------------------------------------------------------------

CardPlate::CardPlate(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    // Plates are plain backgrounds by default; buildStatsCard() and buildConflictStrip() switch
    // this off for the two that hold buttons.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Takes both pairs at once, so a later change of appearance needs no second call; until the first
// call the plate paints with default colours.
void CardPlate::setColors(Colors light, Colors dark) {
    light_ = std::move(light);
    dark_ = std::move(dark);
    update();
}

CardPlate::Colors CardPlate::current() const { return ModernTheme::isDark(this) ? dark_ : light_; }

void CardPlate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colors c = current();
    const Appearance appearance = KitAppearance::of(this);
    // A stroke is centred on its path, so the outline moves in by half its width: a 1-point border
    // is inset by 0.5 and stays whole inside the widget.
    const double half = c.borderWidth / 2;
    const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(QPen(c.border.resolve(appearance), c.borderWidth));
    p.setBrush(c.fill.resolve(appearance));
    p.drawRoundedRect(r, radius_, radius_);
}

// ---- Tile ---------------------------------------------------------------------------------------

BentoActionTileView::BentoActionTileView(const QString& iconName, KitColor tint, const QString& title, const QString& subtitle,
                                         const QString& identifier, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    setObjectName(identifier);
    // Siblings stack in the order they are created: the surface has to come first to lie under the
    // chip and labels, and the hit button last so that it lies over them and takes the click
    // anywhere on the tile.
    surface_ = new CardPlate(13, this);
    chip_ = new ModernIconChipView(iconName, tint, 28, 14, this);
    title_ = createCleanLabel(title, 12.5, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft, this);
    title_->setToolTip(title);
    subtitle_ = createCleanLabel(subtitle, 11, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    subtitle_->setToolTip(subtitle);
    subtitle_->setObjectName(identifier + QStringLiteral(".subtitle"));
    hit_ = new HitButton(this);
    hit_->setObjectName(identifier + QStringLiteral(".hit"));
    hit_->setToolTip(title + QStringLiteral(" — ") + subtitle);
    hit_->setAccessibleName(title);
    // The callback moves into the connection and lives as long as the tile; an empty one makes the
    // click do nothing.
    connect(hit_, &QAbstractButton::clicked, this, [action = std::move(action)] { call(action); });
    // A starting size only: placeParts() sets the real frame. 150 by 66 is what the narrowest card
    // gives the gestures tile.
    resize(150, 66);
    // The surface has no colours of its own yet, so the resting ones are set here before the first
    // paint.
    refreshColors();
}

// Feeds the card's width: placeParts() takes the wider of the two tiles' titles.
double BentoActionTileView::titleNaturalWidth() const { return title_->naturalWidth(); }

// Only the width drives the inner frames; layoutTile() places them at fixed heights made for a
// tile 66 high. The surface and the hit button cover the whole tile.
void BentoActionTileView::resizeEvent(QResizeEvent*) {
    const TileLayout l = layoutTile(width());
    surface_->setGeometry(rect());
    hit_->setGeometry(rect());
    chip_->setGeometry(rectOf(l.chip));
    title_->setGeometry(rectOf(l.title));
    subtitle_->setGeometry(rectOf(l.subtitle));
}

void BentoActionTileView::enterEvent(QEnterEvent*) {
    // A disabled tile does not record the pointer at all, so enabling it while the pointer rests
    // on it shows no hover until the pointer enters again.
    if (!enabled_) return;
    hovered_ = true;
    refreshColors();
}

// Needs no check for a disabled tile, since clearing the hover is right in either state.
void BentoActionTileView::leaveEvent(QEvent*) {
    hovered_ = false;
    refreshColors();
}

void BentoActionTileView::setArmedHighlight(bool armed) {
    armed_ = armed;
    refreshColors();
}

void BentoActionTileView::setTileEnabled(bool enabled) {
    enabled_ = enabled;
    // Dropped here because enterEvent() ignores a disabled tile, and a hover left over from before
    // would otherwise light up again on enabling.
    if (!enabled) hovered_ = false;
    hit_->setEnabled(enabled);
    // The whole tile is drawn at 0.48 while disabled.
    if (enabled) {
        // Qt deletes the effect installed on the widget when it is replaced by null, so nothing
        // has to be kept to undo the dimming.
        setGraphicsEffect(nullptr);
    } else {
        new KitOpacityEffect(this, 0.48);
    }
    refreshColors();
}

// The one place that turns the three flags into colours; whatever changes a flag has to call it.
// The armed look wins over hover and does not depend on the tile being enabled, so an armed tile
// that is disabled stays cyan, only dimmed.
void BentoActionTileView::refreshColors() {
    if (armed_) {
        surface_->setColors({ModernTheme::accentCyan().withAlpha(0.12), ModernTheme::accentCyan().withAlpha(0.55)},
                            {ModernTheme::accentCyan().withAlpha(0.2), ModernTheme::accentCyan().withAlpha(0.55)});
    } else if (hovered_ && enabled_) {
        surface_->setColors({ModernTheme::accentBlue().withAlpha(0.1), ModernTheme::accentBlue().withAlpha(0.45)},
                            {ModernTheme::accentBlue().withAlpha(0.18), ModernTheme::accentBlue().withAlpha(0.45)});
    } else {
        surface_->setColors({KitColor::black(0.038), KitColor::black(0.08)}, {KitColor::white(0.072), KitColor::white(0.12)});
    }
}

// ---- Card ---------------------------------------------------------------------------------------

// The card's widgets while it is built: made part by part, then measured and placed together.
struct StatusBarControlCenterView::Parts {
    // Plain pointers that own nothing: each widget is deleted by its Qt parent, which is the card,
    // the statistics plate or the strip.
    CardPlate* platter = nullptr;
    BrandIconView* icon = nullptr;
    KitLabel* brand = nullptr;
    StatusDotView* dot = nullptr;
    KitLabel* title = nullptr;
    ModernAccentSwitch* masterSwitch = nullptr;
    ModernGlassButton* action = nullptr;
    CardPlate* stats = nullptr;
    CardPlate* divider = nullptr;
    KitLabel* weeklyValue = nullptr;
    KitLabel* weeklyCaption = nullptr;
    KitLabel* savedValue = nullptr;
    KitLabel* savedCaption = nullptr;
    ModernGlassButton* share = nullptr;
    SymbolImageView* coach = nullptr;
    KitLabel* hint = nullptr;
    CardPlate* strip = nullptr;
    SymbolImageView* conflictIcon = nullptr;
    KitLabel* conflictLabel = nullptr;
    HitButton* conflictHit = nullptr;
    BentoActionTileView* gestures = nullptr;
    BentoActionTileView* teach = nullptr;
    ModernGlassButton* openPanel = nullptr;
    ModernGlassButton* guide = nullptr;
    ModernGlassButton* logs = nullptr;
    ModernGlassButton* updateButton = nullptr;
    ModernGlassButton* quit = nullptr;
    // Whether the week's figures or the hint are on show, fixed when the card is built.
    bool activity = false;
};

StatusBarControlCenterView::StatusBarControlCenterView(ControlCenterCardInput input, ControlCenterActions actions, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("status_bar.header.card"));
    // A text that is present but empty counts as no conflict, so the strip is neither shown nor
    // given room.
    hasConflict_ = input_.conflictText && !input_.conflictText->isEmpty();

    // Must exist before the build steps, as nameFigures() reads it through parts_ while the
    // statistics card is being built.
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    p.activity = input_.weeklyMetrics.hasActivity;
    // Comes first because it creates the platter, the card's background: widgets made later stack
    // above it.
    buildHeaderRow(p);
    buildStatsCard(p);
    buildConflictStrip(p);
    buildTiles(p);
    buildFooter(p);
    // Comes last, since it measures the texts of labels, buttons and tiles from every step before
    // it.
    placeParts(p);
}

// Defined here, where Parts is complete; in the header the unique_ptr could not delete it.
StatusBarControlCenterView::~StatusBarControlCenterView() = default;

// The platter, the brand icon and title, the status dot and line, the switch and the action pill.
void StatusBarControlCenterView::buildHeaderRow(Parts& p) {
    p.platter = new CardPlate(16, this);
    p.platter->setObjectName(QStringLiteral("status_bar.bento.platter"));
    p.platter->setColors({KitColor::of(QColor::fromRgbF(0.973f, 0.976f, 0.984f, 0.84f)), KitColor::black(0.06)},
                         {KitColor::of(QColor::fromRgbF(0.11f, 0.114f, 0.128f, 0.94f)), KitColor::white(0.09)});

    p.icon = new BrandIconView(this);
    p.icon->setObjectName(QStringLiteral("status_bar.header.icon"));
    p.brand = createCleanLabel(input_.brandTitle, 14, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, this);
    p.brand->setObjectName(QStringLiteral("status_bar.header.brand"));
    p.dot = new StatusDotView(input_.statusDotColor, this);
    p.dot->setObjectName(QStringLiteral("status_bar.header.dot"));
    p.title = createCleanLabel(input_.headerTitle, 12, FontWeight::medium,
                               input_.isWarning ? ModernTheme::accentOrange() : ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    p.title->setObjectName(QStringLiteral("status_bar.header.title"));
    // Gives the full status line on hover, as its label has only the room left beside the switch
    // or the pill.
    p.title->setToolTip(input_.headerTitle);

    p.masterSwitch = new ModernAccentSwitch(this);
    p.masterSwitch->setObjectName(QStringLiteral("status_bar.header.switch"));
    p.masterSwitch->setOn(input_.isListeningEnabled);
    // Four texts from two flags: with listening on and voice off, for example, the tip is
    // "status_bar.listening_active_gestures".
    const char* switchTip = input_.isListeningEnabled ? (input_.isVoiceOn ? "status_bar.listening_active" : "status_bar.listening_active_gestures")
                                                      : (input_.isVoiceOn ? "status_bar.listening_paused" : "status_bar.listening_paused_gestures");
    p.masterSwitch->setToolTip(localized(switchTip));
    // Read by what it does now, as its tool tip says.
    p.masterSwitch->setAccessibleName(p.masterSwitch->toolTip());
    // The switch and the action pill share the right end of the row. Both are built every time and
    // exactly one is shown; the layout uses the same flag to decide where the titles must end.
    p.masterSwitch->setVisible(!input_.showsActionPill);
    // The callback is looked up at the click, and the card changes none of its own input: showing
    // a new state is left to whoever handles the action.
    connect(p.masterSwitch, &QAbstractButton::clicked, this, [this] { call(actions_.masterSwitchToggled); });

    p.action = new ModernGlassButton(input_.actionTitle, input_.actionKind, this);
    p.action->setObjectName(QStringLiteral("status_bar.header.action"));
    p.action->setControlSize(KitControlSize::small);
    p.action->setVisible(input_.showsActionPill);
    connect(p.action, &QAbstractButton::clicked, this, [this] { call(actions_.headerStatusButtonClicked); });
}

// The week's statistics card, or the coach's hint while there is no activity yet.
void StatusBarControlCenterView::buildStatsCard(Parts& p) {
    p.stats = new CardPlate(14, this);
    p.stats->setObjectName(QStringLiteral("status_bar.bento.stats_card"));
    // The plate holds the share button: a plate transparent to the mouse hides its children from it too.
    p.stats->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // A warning changes only the border, and uses the same orange in light and dark; the fills
    // stay as they are.
    const KitColor warnBorder = ModernTheme::accentOrange().withAlpha(0.38);
    p.stats->setColors({KitColor::black(0.038), input_.isWarning ? warnBorder : KitColor::black(0.08)},
                       {KitColor::white(0.072), input_.isWarning ? warnBorder : KitColor::white(0.12)});
    // Child of the statistics plate, as are the labels and the share button, so their frames count
    // from that plate's corner and not from the card's.
    p.divider = new CardPlate(0, p.stats);
    // The border takes the fill's colour because Qt draws a pen of width 0 as a one-pixel line,
    // not as no line.
    p.divider->setColors({KitColor::black(0.07), KitColor::black(0.07), 0}, {KitColor::white(0.1), KitColor::white(0.1), 0});
    p.weeklyValue = createCleanLabel(QString::fromStdString(input_.weeklyMetrics.weeklyCountText), 20, FontWeight::bold,
                                     ModernTheme::label(), Qt::AlignLeft, p.stats);
    p.weeklyValue->setObjectName(QStringLiteral("status_bar.bento.weekly_value"));
    p.weeklyCaption = createCleanLabel(weeklyCaption(input_.weeklyMetrics), 11, FontWeight::medium, ModernTheme::secondaryLabel(), Qt::AlignLeft, p.stats);
    p.savedValue = createCleanLabel(QString::fromStdString(input_.weeklyMetrics.savedTimeText), 20, FontWeight::bold,
                                    ModernTheme::accentBlue(), Qt::AlignLeft, p.stats);
    p.savedValue->setObjectName(QStringLiteral("status_bar.bento.saved_value"));
    p.savedCaption = createCleanLabel(localized("status_bar.bento.saved_label"), 11, FontWeight::medium, ModernTheme::secondaryLabel(),
                                      Qt::AlignLeft, p.stats);
    p.share = iconButton(QStringLiteral("square.and.arrow.up"), 11.5, localized("home.stats.btn_share_report"),
                         QStringLiteral("status_bar.bento.share_report"), ModernTheme::secondaryLabel(), p.stats);
    // Replaces the tooltip that iconButton() took from the description; the accessibility label
    // keeps the shorter description.
    p.share->setToolTip(localized("status_bar.bento.share_report_tooltip"));
    connect(p.share, &QAbstractButton::clicked, this, [this] { call(actions_.shareReportFromCard); });
    // The symbol and the hint are built even when there are figures to show, so
    // showWeeklyMetrics() can set every text without asking which set is visible.
    p.coach = ModernUI::makeSymbolImageView(QStringLiteral("sparkles"), 16, ModernTheme::accentBlue(), 18, p.stats);
    p.hint = ModernUI::makeWrappingLabel(QString::fromStdString(input_.weeklyMetrics.legacySummaryText), 12, FontWeight::medium,
                                         ModernTheme::secondaryLabel(), Qt::AlignLeft, p.stats);
    p.hint->setObjectName(QStringLiteral("status_bar.header.stats"));
    // Has to wait until both values and both captions exist, since it joins their texts.
    nameFigures();
    // Either these six or the coach with its hint are visible, never both: they occupy the same
    // plate.
    for (QWidget* w : std::initializer_list<QWidget*>{p.weeklyValue, p.weeklyCaption, p.savedValue, p.savedCaption, p.share, p.divider}) w->setVisible(p.activity);
    p.coach->setVisible(!p.activity);
    p.hint->setVisible(!p.activity);
}

// Each figure is read with its caption ("4 Gestures (7d)"), not as a bare number.
void StatusBarControlCenterView::nameFigures() {
    const Parts& t = *parts_;
    t.weeklyValue->setAccessibleName(t.weeklyValue->text() + QLatin1Char(' ') + t.weeklyCaption->text());
    t.savedValue->setAccessibleName(t.savedValue->text() + QLatin1Char(' ') + t.savedCaption->text());
}

bool StatusBarControlCenterView::showWeeklyMetrics(const WeeklyMetrics& metrics) {
    // Refuses before anything is touched, so after false the card still shows its old figures in
    // full. A change of activity would swap which widgets are visible, and that is settled only
    // while building.
    if (metrics.hasActivity != input_.weeklyMetrics.hasActivity) return false;
    const Parts& t = *parts_;
    t.weeklyValue->setText(QString::fromStdString(metrics.weeklyCountText));
    t.weeklyCaption->setText(weeklyCaption(metrics));
    t.savedValue->setText(QString::fromStdString(metrics.savedTimeText));
    t.hint->setText(QString::fromStdString(metrics.legacySummaryText));
    nameFigures();
    // Keeps input() and the next call's comparison in step with what is shown.
    input_.weeklyMetrics = metrics;
    return true;
}

// The conflict strip, shown while a conflict has something to say.
void StatusBarControlCenterView::buildConflictStrip(Parts& p) {
    p.strip = new CardPlate(10, this);
    p.strip->setObjectName(QStringLiteral("status_bar.bento.conflict_strip"));
    // As with the statistics plate, the strip must let the mouse through to the hit button it
    // holds.
    p.strip->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    p.strip->setColors({ModernTheme::accentOrange().withAlpha(0.11), ModernTheme::accentOrange().withAlpha(0.42)},
                       {ModernTheme::accentOrange().withAlpha(0.18), ModernTheme::accentOrange().withAlpha(0.42)});
    // Built even without a conflict, so placeParts() can measure the label in any case; hiding the
    // strip hides its children too.
    p.strip->setVisible(hasConflict_);
    const QString conflict = input_.conflictText.value_or(QString());
    p.conflictIcon = ModernUI::makeSymbolImageView(QStringLiteral("exclamationmark.triangle.fill"), 14, ModernTheme::accentOrange(), 16, p.strip);
    p.conflictLabel = ModernUI::makeWrappingLabel(conflict, 11.5, FontWeight::medium, ModernTheme::accentOrange(), Qt::AlignLeft, p.strip);
    p.conflictLabel->setObjectName(QStringLiteral("status_bar.bento.conflict_label"));
    p.conflictLabel->setToolTip(conflict);
    // Created after the symbol and the label so that it lies over them; a click on the text then
    // counts as a click on the strip.
    p.conflictHit = new HitButton(p.strip);
    p.conflictHit->setObjectName(QStringLiteral("status_bar.bento.conflict_hit"));
    p.conflictHit->setToolTip(conflict);
    p.conflictHit->setAccessibleName(conflict);
    connect(p.conflictHit, &QAbstractButton::clicked, this, [this] { call(actions_.conflictStripClicked); });
}

// The gestures and teach tiles.
void StatusBarControlCenterView::buildTiles(Parts& p) {
    p.gestures = new BentoActionTileView(QStringLiteral("hand.draw.fill"), ModernTheme::accentBlue(), localized("status_bar.bento.tile_gestures_title"),
                                         localized("status_bar.bento.tile_gestures_sub"), QStringLiteral("status_bar.tile.gestures"),
                                         [this] { call(actions_.openGesturesFromCard); }, this);
    p.teach = new BentoActionTileView(QStringLiteral("hand.tap.fill"), ModernTheme::accentBlue(), localized("status_bar.bento.tile_teach_title"),
                                      localized(input_.isTeachArmed ? "status_bar.bento.tile_teach_armed" : "status_bar.bento.tile_teach_sub"),
                                      QStringLiteral("status_bar.tile.teach"), [this] { call(actions_.teachFromCard); }, this);
    p.teach->setArmedHighlight(input_.isTeachArmed);
    // Only the teach tile depends on listening; the gestures tile stays usable while it is off.
    p.teach->setTileEnabled(input_.isListeningEnabled);
}

// The footer's open-panel button and its symbol buttons.
void StatusBarControlCenterView::buildFooter(Parts& p) {
    // The shortcut is shown the way it is posted here.
    p.openPanel = new ModernGlassButton(localized("status_bar.bento.open_panel") + QStringLiteral("  Ctrl+,"), ModernGlassButtonKind::secondary, this);
    p.openPanel->setObjectName(QStringLiteral("status_bar.footer.open_panel"));
    p.openPanel->setControlSize(KitControlSize::small);
    p.openPanel->setLeadingSymbol(QStringLiteral("slider.horizontal.3"), 12);
    p.openPanel->setToolTip(localized("status_bar.preferences"));
    connect(p.openPanel, &QAbstractButton::clicked, this, [this] { call(actions_.openPanelFromCard); });
    p.guide = iconButton(QStringLiteral("book.pages"), 14, localized("status_bar.quick_start"), QStringLiteral("status_bar.footer.guide"),
                         std::nullopt, this);
    connect(p.guide, &QAbstractButton::clicked, this, [this] { call(actions_.openGuideFromCard); });
    p.logs = iconButton(QStringLiteral("doc.text.magnifyingglass"), 14, localized("status_bar.export_logs"), QStringLiteral("status_bar.footer.logs"),
                        std::nullopt, this);
    connect(p.logs, &QAbstractButton::clicked, this, [this] { call(actions_.exportLogsFromCard); });
    p.updateButton = iconButton(QStringLiteral("arrow.triangle.2.circlepath"), 14, input_.updateTitle,
                                QStringLiteral("status_bar.footer.update"), std::nullopt, this);
    // While busy the button takes no clicks, so checkUpdatesFromCard cannot be called from here a
    // second time.
    p.updateButton->setEnabled(!input_.isUpdateBusy);
    if (input_.isUpdateBusy) {
        // The symbol dims with its disabled button.
        new KitOpacityEffect(p.updateButton->findChild<SymbolImageView*>(), 0.45);
    }
    connect(p.updateButton, &QAbstractButton::clicked, this, [this] { call(actions_.checkUpdatesFromCard); });
    p.quit = iconButton(QStringLiteral("power"), 14, localized("status_bar.quit") + QStringLiteral(" (Ctrl+Q)"), QStringLiteral("status_bar.footer.quit"),
                        std::nullopt, this);
    connect(p.quit, &QAbstractButton::clicked, this, [this] {
        // Noted before the callback runs, so the cause is on record whatever the callback goes on
        // to do.
        FenroSafeApplication::noteQuitCause("the status card's Quit");
        call(actions_.quitFromCard);
    });
}

// Measures the parts, lays the card out, and sets every frame.
void StatusBarControlCenterView::placeParts(Parts& p) {
    // Measures, then the frames.
    ControlCenterLayoutInput measures;
    measures.hasConflict = hasConflict_;
    measures.showsActionPill = input_.showsActionPill;
    measures.hasActivity = p.activity;
    // The two fit widths are wishes: the layout caps the pill at 98 and the panel button at the
    // room left of the symbol buttons.
    measures.actionFitWidth = fitWidthToTitle(p.action, 64, 20);
    measures.openPanelFitWidth = fitWidthToTitle(p.openPanel, 112, 28);
    measures.brandTitleWidth = p.brand->naturalWidth();
    // Measured at 254, the hint's width in the narrowest card (312 less 58). A wider card can only
    // need fewer lines, so the height found here is enough there too.
    measures.statsHintHeight = std::min(48, p.hint->heightForWidth(312 - 58));
    measures.tileTitleWidth = std::max(p.gestures->titleNaturalWidth(), p.teach->titleNaturalWidth());
    // The strip's label width follows the card's width, which the titles decide.
    const double cardWidth = layoutControlCenter(measures).width;
    // The strip grows to every line of its warnings (the chord, the desktop-flipping edge and the
    // competing tools run to five lines in Japanese); only a text longer than any the program
    // finds stops at whole lines, the last ending with an ellipsis, the whole text on hover.
    const int labelWidth = int(cardWidth - 32 - 42);
    const int longest = p.conflictLabel->heightForWidth(labelWidth);
    // The limit is the height of eight short lines in the label's own font. Each line pairs a
    // Latin letter with a Han character, so the line height allows for either script.
    const int limit = int(std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), QStringLiteral("M国\nM国\nM国\nM国\nM国\nM国\nM国\nM国"),
                                                                     p.conflictLabel->font(), labelWidth)));
    // Switched on only when the text is cut; a text that just fits the limit keeps its last line
    // whole.
    p.conflictLabel->setElidesLastWrappedLine(longest > limit);
    measures.conflictTextHeight = std::min(longest, limit);
    // The second pass uses the same titles and so gives the same width, now with the strip's real
    // height.
    layout_ = layoutControlCenter(measures);
    setFixedSize(int(layout_.width), int(layout_.height));
    p.platter->setGeometry(rectOf(layout_.platter));
    p.icon->setGeometry(rectOf(layout_.brandIcon));
    p.action->setGeometry(rectOf(layout_.actionButton));
    p.masterSwitch->setGeometry(rectOf(layout_.masterSwitch));
    p.brand->setGeometry(rectOf(layout_.brandTitle));
    // Adds the 3 points of glow that StatusDotView takes off again when it paints.
    p.dot->setGeometry(rectOf(layout_.statusDot).adjusted(-3, -3, 3, 3));
    p.title->setGeometry(rectOf(layout_.title));
    p.stats->setGeometry(rectOf(layout_.statsCard));
    p.weeklyValue->setGeometry(rectOf(layout_.weeklyValue));
    p.weeklyCaption->setGeometry(rectOf(layout_.weeklyCaption));
    p.divider->setGeometry(rectOf(layout_.divider));
    p.share->setGeometry(rectOf(layout_.shareButton));
    // Only now does the button have its 24 by 24 size to centre in.
    centreSymbol(p.share);
    p.savedValue->setGeometry(rectOf(layout_.savedValue));
    p.savedCaption->setGeometry(rectOf(layout_.savedCaption));
    p.coach->setGeometry(rectOf(layout_.coachIcon));
    p.hint->setGeometry(rectOf(layout_.statsLabel));
    // Without a conflict the layout leaves these three frames unset, and the strip is hidden
    // anyway.
    if (hasConflict_) {
        p.strip->setGeometry(rectOf(layout_.conflictStrip));
        // Read after the strip has its own frame; taken earlier, the clickable area would have the
        // old size.
        p.conflictHit->setGeometry(p.strip->rect());
        p.conflictIcon->setGeometry(rectOf(layout_.conflictIcon));
        p.conflictLabel->setGeometry(rectOf(layout_.conflictLabel));
    }
    p.gestures->setGeometry(rectOf(layout_.gesturesTile));
    p.teach->setGeometry(rectOf(layout_.teachTile));
    p.openPanel->setGeometry(rectOf(layout_.openPanelButton));
    for (auto [button, frame] : {std::pair{p.guide, layout_.guideButton}, std::pair{p.logs, layout_.logsButton},
                                 std::pair{p.updateButton, layout_.updateButton}, std::pair{p.quit, layout_.quitButton}}) {
        button->setGeometry(rectOf(frame));
        centreSymbol(button);
    }
}

// Finds the plate by the object name given in buildStatsCard(), so the two strings must stay
// equal; with no match the result is a default set of colours.
CardPlate::Colors StatusBarControlCenterView::statsCardColors() const {
    if (auto* stats = findChild<CardPlate*>(QStringLiteral("status_bar.bento.stats_card"))) return stats->current();
    return {};
}

} // namespace morvane::app
