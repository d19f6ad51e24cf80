/*
 * Builds the window snapping page once and keeps it in step with the stored configuration and with
 * edits still on their way. The switches, the slider, the pop-up and the presets submit changes to
 * an edit session; its change callback, like a configuration notification, leads to
 * syncCommittedControls(), which refreshes controls, table and layout. Table rows are rebuilt from
 * cachedSnapItems_ and their buttons hold indexes into it, so the items are reloaded first and the
 * table right after. layOut() places the widgets by hand from the page's size. Callbacks that
 * could outlive the page check a weak alive_ token.
 */
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"

#include "MorvaneApp/AppState/AppState.hpp"
#include "MorvaneApp/SettingsSessions/SettingsEditSession.hpp"
#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/Badges.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/HelpInfoButton.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/Rows.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/SettingsSaveFeedback.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneApp/UI/Settings/Services/GestureBindingEditor.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Storage/ConfigManager.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

namespace S = WindowSnapPageState;

QString loc(std::string_view key) { return QString::fromStdString(L10n::tr(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
double nearest(double v) { return std::round(v); }

// Height of the label's text when wrapped at the given width, rounded up so that the last line is
// not cut by a fraction of a point.
double wrapH(const KitLabel* label, double width) {
    return std::ceil(ModernUI::measuredWrappedHeight(TextMeasurer::qt(), label->text(), label->font(), width));
}
double lineH(const KitLabel* label) { return std::ceil(ModernUI::cjkSafeSingleLineHeight(TextMeasurer::qt(), label->font())); }
double labelH(const KitLabel* label) { return std::max(std::ceil(double(label->sizeHint().height())), 1.0); }
// Width of the content column: the view less 24 points on both sides, held between 520 and 960. A
// view of 670 gives 622 and one of 1200 gives 960; one of 500 still gives 520, more than it can
// show, and layOut() then lets the page scroll sideways.
double col(double w) { return std::min(std::max(w - 48, 520.0), 960.0); }

// Rounds position and size separately and turns a negative size into 0. The right edge can
// therefore differ by a point from the rounded sum: x 10.4 with width 20.4 gives 10 and 20, an
// edge at 30 rather than 31. Callers may pass a negative width to make a widget vanish.
void place(QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(QRect(int(std::lround(x)), int(std::lround(y)), int(std::lround(std::max(width, 0.0))), int(std::lround(std::max(height, 0.0)))));
}

double textWidth(const QString& text, const FontSpec& font) { return std::ceil(TextMeasurer::qt().lineSize(text, font).width()); }

// The frame stays empty here because layOut() gives the card its real one.
ModernCardBox* makeCard(QWidget* parent) { return new ModernCardBox(QRectF(), 12, parent); }

ModernGlassButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new ModernGlassButton(title, ModernGlassButtonKind::secondary, parent);
    button->setControlSize(KitControlSize::small);
    return button;
}

} // namespace

// ---- Private views --------------------------------------------------------------------------

MiniDisplayMockupView::MiniDisplayMockupView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snap.miniDisplay"));
    // The size that layOut() also gives the view; zoneRect() works for other sizes too.
    resize(204, 118);
}

// The result has its origin at the bottom left with y pointing up, so a top zone has the larger y.
// paintEvent turns it over before drawing.
QRectF MiniDisplayMockupView::zoneRect(SnapZone zone, QSizeF size) {
    // The screen is the view inset by 7; the desktop is the screen below its 10-point menu bar.
    const double x0 = 7, y0 = 7, W = size.width() - 14, H = size.height() - 14 - 10;
    // Half width, half height and third width, after taking off the 4-point margins and gaps. At
    // 204 by 118 the desktop is 190 by 94, so hw is 89, hh is 41 and tw is 58. The left half then
    // spans x 11 to 100 and the right half 104 to 193, with 4 points left before the desktop's
    // edge at 197.
    const double hw = (W - 12) / 2, hh = (H - 12) / 2, tw = (W - 16) / 3;
    switch (zone) {
        case SnapZone::maximize: return {x0 + 4, y0 + 4, W - 8, H - 8};
        case SnapZone::leftHalf: return {x0 + 4, y0 + 4, hw, H - 8};
        case SnapZone::rightHalf: return {x0 + hw + 8, y0 + 4, hw, H - 8};
        case SnapZone::topHalf: return {x0 + 4, y0 + hh + 8, W - 8, hh};
        case SnapZone::bottomHalf: return {x0 + 4, y0 + 4, W - 8, hh};
        case SnapZone::topLeftQuarter: return {x0 + 4, y0 + hh + 8, hw, hh};
        case SnapZone::topRightQuarter: return {x0 + hw + 8, y0 + hh + 8, hw, hh};
        case SnapZone::bottomLeftQuarter: return {x0 + 4, y0 + 4, hw, hh};
        case SnapZone::bottomRightQuarter: return {x0 + hw + 8, y0 + 4, hw, hh};
        case SnapZone::center: return {x0 + 0.15 * W, y0 + 0.15 * H, 0.7 * W, 0.7 * H};
        case SnapZone::leftThird: return {x0 + 4, y0 + 4, tw, H - 8};
        case SnapZone::centerThird: return {x0 + tw + 8, y0 + 4, tw, H - 8};
        case SnapZone::rightThird: return {x0 + 2 * tw + 12, y0 + 4, tw, H - 8};
        // Two thirds are two columns plus the gap between them: with tw 58 that is 120, so the
        // zone ends at x 131, just where the centre third ends.
        case SnapZone::leftTwoThirds: return {x0 + 4, y0 + 4, 2 * tw + 4, H - 8};
        case SnapZone::rightTwoThirds: return {x0 + tw + 8, y0 + 4, 2 * tw + 4, H - 8};
        case SnapZone::topLeftSixth: return {x0 + 4, y0 + hh + 8, tw, hh};
        case SnapZone::topCenterSixth: return {x0 + tw + 8, y0 + hh + 8, tw, hh};
        case SnapZone::topRightSixth: return {x0 + 2 * tw + 12, y0 + hh + 8, tw, hh};
        case SnapZone::bottomLeftSixth: return {x0 + 4, y0 + 4, tw, hh};
        case SnapZone::bottomCenterSixth: return {x0 + tw + 8, y0 + 4, tw, hh};
        case SnapZone::bottomRightSixth: return {x0 + 2 * tw + 12, y0 + 4, tw, hh};
    }
    // A zone value without a case is drawn like maximize.
    return {x0 + 4, y0 + 4, W - 8, H - 8};
}

void MiniDisplayMockupView::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    const bool dark = ap.dark;
    const double L = ap.increasedContrast ? 1.0 : 0.5;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Bezel.
    const QRectF bezel = bounds.adjusted(1, 1, -1, -1);
    const double grey = dark ? 0.14 : 0.9;
    p.setBrush(QColor::fromRgbF(grey, grey, grey));
    p.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.10) : QColor::fromRgbF(0, 0, 0, 0.08), L));
    p.drawRoundedRect(bezel, 10, 10);
    // Screen, clipping all that follows.
    const QRectF screen = bounds.adjusted(7, 7, -7, -7);
    QPainterPath clip;
    clip.addRoundedRect(screen, 6, 6);
    // The bezel is already painted at this point; the clip rounds the corners of everything from
    // the gradient on.
    p.setClipPath(clip);
    QLinearGradient gradient(QPointF(screen.center().x(), screen.top()), QPointF(screen.center().x(), screen.bottom()));
    gradient.setColorAt(0, dark ? QColor::fromRgbF(0.13, 0.14, 0.16) : QColor::fromRgbF(0.92, 0.93, 0.95));
    gradient.setColorAt(1, dark ? QColor::fromRgbF(0.09, 0.10, 0.12) : QColor::fromRgbF(0.87, 0.89, 0.92));
    p.fillRect(screen, gradient);
    // Menu bar and its hairline.
    p.fillRect(QRectF(screen.left(), screen.top(), screen.width(), 10), dark ? QColor::fromRgbF(1, 1, 1, 0.08) : QColor::fromRgbF(1, 1, 1, 0.75));
    // The hairline lies inside the bar's 10 points, along its lower edge: for a bar from y 7 to 17
    // and L 0.5 it covers 16.5 to 17.
    p.fillRect(QRectF(screen.left(), screen.top() + 10 - L, screen.width(), L),
               dark ? QColor::fromRgbF(1, 1, 1, 0.08) : QColor::fromRgbF(0, 0, 0, 0.06));
    // The zone, computed with y up, drawn with y down.
    const QRectF up = zoneRect(activeZone, bounds.size());
    // The flip subtracts the height as well, since y names the lower edge before and the upper
    // edge after. At 204 by 118 the top left quarter has y 56 and height 41, which gives 118 - 56
    // - 41 = 21, 4 points below the menu bar's end at 17.
    const QRectF z(up.x(), bounds.height() - up.y() - up.height(), up.width(), up.height());
    p.setBrush(ModernTheme::accentBlue().withAlpha(dark ? 0.24 : 0.16).resolve(ap));
    p.setPen(QPen(ModernTheme::accentBlue().withAlpha(dark ? 0.78 : 0.65).resolve(ap), 1));
    p.drawRoundedRect(z, 4, 4);
}

AnywhereConflictStripView::AnywhereConflictStripView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snap.anywhere.conflictStrip"));
}

void AnywhereConflictStripView::paintEvent(QPaintEvent*) {
    const Appearance ap = KitAppearance::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = ap.increasedContrast ? 1.0 : 0.75;
    p.setPen(QPen(ModernTheme::accentOrange().withAlpha(ap.dark ? 0.36 : 0.28).resolve(ap), border));
    p.setBrush(ModernTheme::accentOrange().withAlpha(ap.dark ? 0.13 : 0.09).resolve(ap));
    // Inset by half the pen so that the border is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
}

PresetBannerView::PresetBannerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snap.presets"));
    glassSurface_ = new LiquidGlassSurfaceView(QRectF(), 10, this);
    // The surface is a child like the labels and buttons, so it has to lie at the bottom of the
    // stack to stay behind them.
    glassSurface_->lower();
}

void PresetBannerView::resizeEvent(QResizeEvent*) {
    glassSurface_->setGeometry(rect());
    glassSurface_->lower();
}

void PresetBannerView::paintEvent(QPaintEvent*) {
    // The border is drawn over the glass surface (a child), as the card's hairline is.
    const Appearance ap = KitAppearance::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = ap.increasedContrast ? 1.0 : 0.5;
    p.setPen(QPen(ModernTheme::cardBorder().resolve(ap), border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);
}

SnapTableView::SnapTableView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snap.table"));
    // Takes the focus by click as well as by Tab, which keyPressEvent needs to get the arrow keys
    // after a row was clicked.
    setFocusPolicy(Qt::StrongFocus);
}

int SnapTableView::rowAt(double y) const {
    // Tested before the division, because the conversion to int cuts towards zero and would turn a
    // small negative y into row 0.
    if (y < 0) return -1;
    const int row = int(y / WindowSnapSettingsPage::snapRowHeight);
    // Positions below the last row give -1, the same answer as for no row at all.
    return row < int(rows.size()) ? row : -1;
}

void SnapTableView::selectRow(int row) {
    // An index out of range leaves the selection as it was and calls nobody. A valid one is
    // reported even when that row was already selected.
    if (row < 0 || row >= int(rows.size())) return;
    selected_ = row;
    update();
    if (onSelectionChanged) onSelectionChanged(row);
}

void SnapTableView::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().y());
    // A press below the rows keeps the current selection.
    if (row >= 0) selectRow(row);
    QWidget::mousePressEvent(event);
}

void SnapTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click below the last row acts on the selected row.
    int row = rowAt(event->position().y());
    if (row < 0) row = selected_;
    else selectRow(row);
    // With nothing selected and no row under the pointer, row is still -1 and the double click
    // does nothing.
    if (onDoubleClick && row >= 0) onDoubleClick(row);
}

void SnapTableView::keyPressEvent(QKeyEvent* event) {
    // The arrows step through the rows as in a list (the first Down lands on the first row), Home
    // and End go to the ends; the chosen row is scrolled into the page's view.
    const int last = int(rows.size()) - 1;
    int row = -1;
    switch (event->key()) {
        // A selection left over from a longer table is pulled back to the last row: with selected_
        // 7 and last 2, Down gives min(8, 2) = 2.
        case Qt::Key_Down: row = selected_ < 0 ? 0 : std::min(selected_ + 1, last); break;
        case Qt::Key_Up: row = selected_ < 0 ? last : std::max(selected_ - 1, 0); break;
        case Qt::Key_Home: row = 0; break;
        case Qt::Key_End: row = last; break;
        default: QWidget::keyPressEvent(event); return;
    }
    // In an empty table last is -1, so Down and Home give 0, End and Up give -1, and all of them
    // stop here.
    if (row < 0 || row > last) return;
    selectRow(row);
    // The loop goes on past the first scroll area it meets: the table's own one is laid out as
    // tall as its rows, so it is the page's area further up that has to scroll.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(rows[std::size_t(row)], 0, 8);
    }
}

void SnapTableView::paintEvent(QPaintEvent*) {
    // reloadTable() replaces the rows without touching selected_, so the index may point past the
    // end when the table became shorter.
    if (selected_ < 0 || selected_ >= int(rows.size())) return;
    const Appearance ap = KitAppearance::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ModernTheme::accentBlue().withAlpha(ap.dark ? 0.22 : 0.12).resolve(ap));
    p.drawRoundedRect(QRectF(6, selected_ * WindowSnapSettingsPage::snapRowHeight + 2, width() - 12, WindowSnapSettingsPage::snapRowHeight - 4), 8, 8);
}

// ---- The page -------------------------------------------------------------------------------

WindowSnapSettingsPage::WindowSnapSettingsPage(std::weak_ptr<AppState> state, QWidget* parent)
    : WindowSnapSettingsPage(std::move(state), Services::live(), parent) {}

// The usual services run the editor as a modal dialog. The other constructor takes a replacement,
// so a caller can decide the editor's result without a dialog.
WindowSnapSettingsPage::Services WindowSnapSettingsPage::Services::live() {
    return Services{[](GestureActionEditor& editor) { return editor.runModal(); }};
}

// The coordinator is given the member state_, not the parameter, which has been moved from by
// then. Apart from sessions and observers the body has one order to keep: the preset name is read
// before reloadSnapItems(), which passes it on when it makes the items.
WindowSnapSettingsPage::WindowSnapSettingsPage(std::weak_ptr<AppState> state, Services services, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), services_(std::move(services)), bindingCoordinator_(state_) {
    setObjectName(QStringLiteral("snap.page"));
    // If the application state is already gone, edits_ and configurationCenter_ stay empty. The
    // page can still be built, showing default settings, and its submit methods return at once.
    if (auto s = state_.lock()) {
        edits_ = s->settingsSession("window");
        configurationCenter_ = s->configuration().notifications;
    }
    if (const auto stored = readStored()) activePresetName_ = stored->general.windowSnapPreset;
    reloadSnapItems();
    std::weak_ptr<bool> alive = alive_;
    if (configurationCenter_) {
        // The notification is not handled on the spot but posted to the main loop. The page may be
        // destroyed in between, so the token is tested inside the posted call and not when
        // posting.
        configObserver_ = configurationCenter_->addObserver(std::string(ConfigManager::configChangedNotification), std::nullopt,
                                                            [alive, this](const platform::Notification&) {
                                                                platform::MainLoop::shared().post([alive, this] {
                                                                    if (!alive.expired()) handleConfigurationChanged();
                                                                });
                                                            });
    }
    presetResetTimer_.setSingleShot(true);
    presetResetTimer_.setInterval(1200);
    // Ends the short confirmation on a preset button. The button alone does not tell which title
    // it had, so presetResetName_ remembers the preset to pick it from.
    connect(&presetResetTimer_, &QTimer::timeout, this, [this] {
        if (presetResetButton_)
            presetResetButton_->setText(loc(presetResetName_ == S::magnetPreset ? "snap.preset.magnet_btn" : "snap.preset.rectangle_btn"));
        layOut();
    });
    resize(670, 600);
    buildPage();
}

WindowSnapSettingsPage::~WindowSnapSettingsPage() {
    *alive_ = false;
    presetResetTimer_.stop();
    // The centre is held by the page and may live on after it, so the observer is taken out
    // explicitly.
    if (configurationCenter_ && configObserver_) configurationCenter_->removeObserver(configObserver_);
}

// Gives nothing when the application state has gone. Callers then use default settings or keep the
// values they have.
std::optional<AppConfig> WindowSnapSettingsPage::readStored() const {
    auto s = state_.lock();
    if (!s) return std::nullopt;
    return s->readCurrentConfiguration();
}

// Combines the stored general settings with the "window" and "general" edit sessions, so the
// controls can show a value whose save has not finished. A missing state gives default settings
// and a null general session.
WindowSnapPageState::Displayed WindowSnapSettingsPage::displayedSettings() const {
    const auto stored = readStored();
    std::shared_ptr<SettingsEditSession> general;
    if (auto s = state_.lock()) general = s->settingsSession("general");
    return S::displayed(stored ? stored->general : GeneralSettings{}, edits_.get(), general.get());
}

// Refreshes just the data. Rows on screen still show the old items and hold indexes into the old
// list until reloadTable() runs, so call that next once the table exists.
void WindowSnapSettingsPage::reloadSnapItems() {
    cachedSnapItems_ = S::makeItems([this](const ActionModel& action) { return bindingCoordinator_.bindingState(action, std::nullopt); },
                                    activePresetName_);
}

// Creates one switch and enters it in rows_ under its settings key. That key ties the parts
// together: the toggle submits it, syncToggleRows() looks up the value by it, and the layout finds
// the row through it.
ModernToggleRow* WindowSnapSettingsPage::makeRow(QWidget* card, const char* key, const char* icon, const char* titleKey, const char* subtitleKey,
                                                 const char* identifier, bool on, QRectF frame) {
    auto* row = new ModernToggleRow(frame, QString::fromLatin1(icon), loc(titleKey), loc(subtitleKey), on, true, card);
    row->setObjectName(QString::fromLatin1(identifier));
    std::weak_ptr<bool> alive = alive_;
    const std::string settingsKey = key;
    // The page catches up through the session's change callback.
    row->onToggle = [this, alive, settingsKey](bool isOn) {
        if (!alive.expired()) submitBool(settingsKey, isOn);
    };
    rows_.push_back({key, row});
    return row;
}

// Gives null for a key that has no row. The layout methods use the result without a test, so a key
// in their lists needs a makeRow() call in buildPage().
ModernToggleRow* WindowSnapSettingsPage::toggleRow(std::string_view key) const {
    for (const auto& r : rows_) {
        if (r.key == key) return r.row;
    }
    return nullptr;
}

// The object name doubles as data: handlePresetSelected() reads it back, compares it with the two
// known preset names and stores it. Changing it here alone would make the button do nothing.
ModernGlassButton* WindowSnapSettingsPage::makePresetButton(const QString& title, const char* presetName) {
    auto* button = new ModernGlassButton(title, ModernGlassButtonKind::secondary, presetBannerCard_);
    button->setLeadingSymbol(QString(), 14);
    button->setControlSize(KitControlSize::small);
    // Told apart by their names, whatever their titles show.
    button->setObjectName(QString::fromLatin1(presetName));
    connect(button, &QAbstractButton::clicked, this, [this, button] { handlePresetSelected(button); });
    return button;
}

void WindowSnapSettingsPage::buildPage() {
    // Without a session there is neither a feedback line nor a change callback, and layOut()
    // counts the feedback height as 0.
    if (edits_) {
        feedback_ = new SettingsSaveFeedback(SaveFeedbackSource::of(edits_), QStringLiteral("window"), this);
        std::weak_ptr<bool> alive = alive_;
        // Runs when the session reports a change. It brings the controls back to what the session
        // and the storage hold, so a switch whose change was not kept does not stay in the wrong
        // position.
        edits_->onChange = [this, alive] {
            if (!alive.expired() && !state_.expired()) syncCommittedControls();
        };
    }
    scrollView_ = ModernUI::makeOverlayScrollView(this);
    documentView_ = ModernUI::makeScrolledDocument(scrollView_, QStringLiteral("snap.document"), QSize(670, 1600));
    // The feedback line was made before the scroll view and would otherwise lie beneath it.
    if (feedback_) feedback_->raise();

    titleLabel_ = createCleanLabel(loc("snap.title"), 20, FontWeight::bold, ModernTheme::label(), Qt::AlignLeft, documentView_);
    titleLabel_->setToolTip(titleLabel_->text());
    subtitleLabel_ = ModernUI::makeWrappingLabel(loc("snap.subtitle"), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft,
                                                 documentView_);

    // The preset banner.
    presetBannerCard_ = new PresetBannerView(documentView_);
    presetIconView_ = ModernUI::makeSymbolImageView(QStringLiteral("macwindow.badge.plus"), 15.5, ModernTheme::secondaryLabel(), 20, presetBannerCard_);
    presetTitle_ = ModernUI::makeWrappingLabel(loc("snap.preset.banner.title"), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignLeft,
                                               presetBannerCard_);
    presetInfoBtn_ = HelpInfoButton::topic(QStringLiteral("info_popover.snap_presets"), presetTitle_->text(), HelpInfoButton::Edge::maxY,
                                           presetBannerCard_);
    presetSubtitle_ = ModernUI::makeWrappingLabel(loc("snap.preset.banner.subtitle"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                  Qt::AlignLeft, presetBannerCard_);
    magnetPresetBtn_ = makePresetButton(loc("snap.preset.magnet_btn"), "Magnet");
    rectanglePresetBtn_ = makePresetButton(loc("snap.preset.rectangle_btn"), "Rectangle");

    const auto stored = readStored();
    // The rows start from the stored values. The syncToggleRows() call at the end of this method
    // then puts in the displayed ones, including drafts.
    const GeneralSettings g = stored ? stored->general : GeneralSettings{};
    // The hold-key card.
    anywhereCard_ = makeCard(documentView_);
    anywhereCard_->setObjectName(QStringLiteral("snap.anywhereCard"));
    // A provisional frame for the rows; layOut() sets position, width and fitting height
    // afterwards.
    const QRectF wide(0, 0, 520, 50);
    makeRow(anywhereCard_, "enableAnywhereWindowDrag", "arrow.up.and.down.and.arrow.left.and.right", "snap.anywhere.drag.title",
            "snap.anywhere.drag.subtitle", "snap.anywhere.drag", g.enableAnywhereWindowDrag, wide);
    makeRow(anywhereCard_, "enableAnywhereWindowResize", "arrow.up.left.and.arrow.down.right", "snap.anywhere.resize.title",
            "snap.anywhere.resize.subtitle", "snap.anywhere.resize", g.enableAnywhereWindowResize, wide);
    makeRow(anywhereCard_, "showAnywhereResizeIndicator", "square.dashed", "snap.anywhere.resize_indicator.title",
            "snap.anywhere.resize_indicator.subtitle", "snap.anywhere.resizeIndicator", g.showAnywhereResizeIndicator, wide);
    makeRow(anywhereCard_, "enableAnywhereDoubleClickMaximize", "rectangle.expand.vertical", "snap.anywhere.double_click.title",
            "snap.anywhere.double_click.subtitle", "snap.anywhere.doubleClick", g.enableAnywhereDoubleClickMaximize, wide);
    anywhereDivider_ = new ModernHairlineDivider(anywhereCard_);
    anywhereModifierLabel_ = createCleanLabel(loc("snap.anywhere.modifier.title"), 13, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft,
                                              anywhereCard_);
    anywhereModifierLabel_->setToolTip(anywhereModifierLabel_->text());
    anywhereModifierPopUp_ = new GlassPopupButton(anywhereCard_);
    anywhereModifierPopUp_->setObjectName(QStringLiteral("snap.anywhere.modifier"));
    // This desktop's keyboards give no Fn modifier to programs: it is offered only to a configuration
    // that already holds it, so the pop-up can show what is stored.
    for (const auto modifier : WindowDragModifier::allCases()) {
        if (modifier == WindowDragModifier::fnGlobe && displayedSettings().modifier.value != WindowDragModifier::fnGlobe) continue;
        // The modifier's raw value travels as item data. Selection and submission go by it and not
        // by the index, because an entry may have been left out above.
        anywhereModifierPopUp_->addItem(qs(modifier.displayName()), int(modifier.value));
    }
    // QComboBox sends activated when the user chooses an entry and not when code sets the index.
    // syncToggleRows() can therefore select the current modifier without submitting it again.
    connect(anywhereModifierPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int) { anywhereModifierChanged(); });
    anywhereConflictStrip_ = new AnywhereConflictStripView(anywhereCard_);
    anywhereConflictIcon_ = ModernUI::makeSymbolImageView(QStringLiteral("exclamationmark.triangle"), 13.5, ModernTheme::accentOrangeText(), 18,
                                                          anywhereConflictStrip_);
    anywhereConflictLabel_ = ModernUI::makeWrappingLabel(loc("snap.anywhere.conflict.message"), 11.5, FontWeight::medium, ModernTheme::accentOrangeText(),
                                                         Qt::AlignLeft, anywhereConflictStrip_);
    switchCtrlCmdBtn_ = smallButton(loc("snap.anywhere.conflict.switch_ctrl_cmd"), anywhereConflictStrip_);
    switchCtrlCmdBtn_->setObjectName(QStringLiteral("snap.anywhere.switchCtrlCmd"));
    connect(switchCtrlCmdBtn_, &QAbstractButton::clicked, this, [this] { switchAnywhereModifierToCtrlCmd(); });
    switchFnBtn_ = smallButton(loc("snap.anywhere.conflict.switch_fn"), anywhereConflictStrip_);
    switchFnBtn_->setObjectName(QStringLiteral("snap.anywhere.switchFn"));
    connect(switchFnBtn_, &QAbstractButton::clicked, this, [this] { switchAnywhereModifierToFn(); });
    switchFnBtn_->hide(); // no Fn modifier reaches programs here: Ctrl+Super is the way out
    // Hidden until syncToggleRows() finds a conflict to report.
    anywhereConflictStrip_->hide();
    anywhereFootnoteLabel_ = ModernUI::makeWrappingLabel(loc("snap.anywhere.footnote"), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(),
                                                         Qt::AlignLeft, anywhereCard_);

    // The switches, the gap and the drawn display.
    topCard_ = makeCard(documentView_);
    topCard_->setObjectName(QStringLiteral("snap.topCard"));
    const QRectF narrow(0, 0, 380, 48);
    makeRow(topCard_, "enableWindowShortcuts", "keyboard", "snap.toggle.shortcuts.title", "snap.toggle.shortcuts.subtitle", "snap.shortcuts",
            g.enableWindowShortcuts, narrow);
    makeRow(topCard_, "autoYieldWindowShortcutsInIDEs", "chevron.left.forwardslash.chevron.right", "snap.ide_auto_yield.title",
            "snap.ide_auto_yield.desc", "snap.ideAutoYield", g.autoYieldWindowShortcutsInIDEs, narrow);
    makeRow(topCard_, "enableWindowSnapping", "cursorarrow.motionlines", "snap.toggle.drag.title", "snap.toggle.drag.subtitle", "snap.drag",
            g.enableWindowSnapping, narrow);
    makeRow(topCard_, "enableAutoFocusOnWindowClose", "macwindow.on.rectangle", "snap.toggle.auto_focus.title", "snap.toggle.auto_focus.subtitle",
            "snap.autoFocus", g.enableAutoFocusOnWindowClose, narrow);
    gapDivider_ = new ModernHairlineDivider(topCard_);
    ModernSliderRow::Options gap;
    gap.title = loc("snap.gap.title");
    gap.minValue = 0;
    gap.maxValue = 32;
    gap.currentValue = g.windowSnapGap;
    gap.leadingInset = 16;
    gap.trailingInset = 16;
    gap.valueWidth = 48;
    gap.keyStep = 1;
    gap.sliderAccessibilityIdentifier = QStringLiteral("snap.gap");
    gap.valueFormatter = &WindowSnapSettingsPage::formatGapValue;
    std::weak_ptr<bool> alive = alive_;
    // The slider hands over its raw position; gapSliderChanged() rounds it before submitting.
    gap.onValueChanged = [this, alive](double v) {
        if (!alive.expired()) gapSliderChanged(v);
    };
    gapSliderRow_ = new ModernSliderRow(std::move(gap), topCard_);
    gapSliderRow_->titleLabel()->setFontSpec(SafeAttributedText::systemFontSpec(13, FontWeight::medium));
    miniDisplay_ = new MiniDisplayMockupView(topCard_);

    bindingErrorLabel_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::medium, ModernTheme::accentRedText(), Qt::AlignLeft, documentView_);
    bindingErrorLabel_->setObjectName(QStringLiteral("snap.bindingError"));
    bindingErrorLabel_->hide();

    tableCard_ = makeCard(documentView_);
    tableCard_->setObjectName(QStringLiteral("snap.tableCard"));
    tableScrollView_ = new NonScrollingTableScrollView(tableCard_);
    tableView_ = new SnapTableView;
    // The scroll area takes ownership of the table, which is why it was made without a parent.
    tableScrollView_->setWidget(tableView_);
    tableScrollView_->setWidgetResizable(true);
    // Setting the widget turns its fill on: the card shows through the table.
    tableView_->setAutoFillBackground(false);
    tableView_->onSelectionChanged = [this](int row) {
        // The table counts its row widgets and the page its items, so the index is checked against
        // the items before it is used.
        if (row < 0 || row >= int(cachedSnapItems_.size())) return;
        miniDisplay_->activeZone = cachedSnapItems_[std::size_t(row)].zone;
        // activeZone is a plain field, and setting it repaints nothing by itself.
        miniDisplay_->update();
    };
    // Both lambdas are called directly by the table, a descendant of the page, so they capture the
    // page without a token.
    tableView_->onDoubleClick = [this](int row) { bindOrEditSnapGesture(row); };

    // Brings switches, pop-up and conflict strip to the displayed state. The table has no rows
    // yet: they are made by the first layOut() that sees a new width, or when the page is shown.
    syncToggleRows();
    refreshPresetButtons();
}

// ---- The snap table -------------------------------------------------------------------------

double WindowSnapSettingsPage::snapTitleColumnWidth(double rowWidth) const {
    // Width of the title column, worked out from the titles of all items together so that the key
    // badges start at the same x in all rows. The font here has to match the one makeRowView()
    // gives the titles, 13 points and medium, or the measured widths would be wrong.
    std::vector<double> widths;
    const FontSpec font = SafeAttributedText::systemFontSpec(13, FontWeight::medium);
    for (const auto& item : cachedSnapItems_) widths.push_back(textWidth(qs(item.title), font));
    return S::titleColumnWidth(widths, rowWidth);
}

// Builds one row from left to right: the title up to T, the key badges from T on, and at the right
// edge one of three forms for an active, a switched-off or a missing gesture. X moves along with
// the badges and tells the right part how much room is left. The buttons capture the index and not
// the item, so a row is valid only for the list it was built from.
QWidget* WindowSnapSettingsPage::makeRowView(int index, double columnWidth) {
    const auto& item = cachedSnapItems_[std::size_t(index)];
    // A row is laid out for at least 480 points, even when the table is narrower.
    const double W = std::max(columnWidth, 480.0);
    const double T = snapTitleColumnWidth(W);
    auto* view = new QWidget(tableView_);
    view->setObjectName(QStringLiteral("snap.row.") + qs(std::string(toString(item.action))));
    // The row does take mouse events, but a plain QWidget ignores a press. Qt then passes it to
    // the table with the position mapped, and that is how a click on a row selects it.
    view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    view->resize(int(W), int(snapRowHeight));
    auto* title = new ModernIconLabelRow(qs(item.icon), qs(item.title), 14.5, FontWeight::medium, ModernTheme::secondaryLabel(), 13, FontWeight::medium,
                                         ModernTheme::label(), 20, 16, 8, view);
    title->setGeometry(0, 0, int(std::max(T - 8, 140.0)), int(snapRowHeight));
    title->titleLabel()->setToolTip(qs(item.title));
    // The title, like the badges and the pill further down, lets the mouse through so that a click
    // on it reaches the row and then the table.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    double X = T;
    if (item.keys.empty()) {
        auto* none = createCleanLabel(QStringLiteral("--"), 12, FontWeight::medium, ModernTheme::tertiaryLabel(), Qt::AlignLeft, view);
        const double h = labelH(none);
        place(none, T, nearest((snapRowHeight - h) / 2), 48, h);
        none->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        for (const auto& key : item.keys) {
            auto* cap = new ModernKeycapBadge(qs(key), QRectF(X, 12, 28, 24), view);
            cap->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Continues from the width the badge really has, in case it is not the 28 asked for.
            // With badges of 28 they stand at T, T + 34 and T + 68, and X ends at T + 102.
            X = cap->geometry().x() + cap->geometry().width() + 6;
        }
    }
    const QString raw = qs(std::string(toString(item.action)));
    const double right = W - 18;
    if (item.bindingState.isActive()) {
        // Room for the pill between the keys and the right edge, with a gap of 10 and at least 68.
        // For W 620 and X 300 it is 602 - 300 - 10 = 292.
        const double A = std::max(right - X - 10, 68.0);
        auto* pill = new ModernStrokePill(qs(item.gesture), QRectF(0, 10, 60, 28), view);
        const double natural = pill->measuredNaturalWidth(qs(item.gesture));
        // A text that fits keeps its natural width; a longer one is given the limit A. With A 292
        // and right 602, a natural width of 120 puts the pill at x 482, and one of 340 is cut to
        // 292 and starts at 310.
        const double pw = std::min(natural, A);
        if (natural > A) pill->update(qs(item.gesture), A);
        place(pill, right - pw, 10, pw, 28);
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A clear button over the pill: the pill is what shows.
        auto* button = new QPushButton(view);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        button->setObjectName(QStringLiteral("snap.edit.") + raw);
        button->setToolTip(loc("snap.item.edit_gesture_tip"));
        button->setAccessibleName(loc("snap.item.edit_gesture_tip"));
        place(button, right - pw, 10, pw, 28);
        // The button has to be above the pill to get the hover and the click.
        button->raise();
        connect(button, &QAbstractButton::clicked, this, [this, index] { bindOrEditSnapGesture(index); });
    } else if (item.bindingState.isDisabled()) {
        // A switched-off rule gets two buttons: this one at the far right switches it on as it is,
        // and the badge to its left opens the editor.
        auto* enable = smallButton(loc("snap.item.reenable_btn"), view);
        enable->setLeadingSymbol(QString(), 14);
        enable->setEmphasizedSelection(true);
        enable->setObjectName(QStringLiteral("snap.enable.") + raw);
        enable->setToolTip(loc("snap.item.reenable_tip"));
        enable->setAccessibleName(loc("snap.item.reenable_tip"));
        const double ew = fitWidthToTitle(enable, 56, 18);
        const double ex = W - 18 - ew;
        place(enable, ex, 11, ew, 26);
        connect(enable, &QAbstractButton::clicked, this, [this, index] { reenableSnapGesture(index); });
        // rule() is dereferenced without a test, which relies on isDisabled() having been checked
        // by this branch.
        auto* badge = smallButton(qs(S::disabledBadgeText(*item.bindingState.rule())), view);
        badge->setCustomTintColor(ModernTheme::accentOrangeText());
        badge->setObjectName(QStringLiteral("snap.disabled.") + raw);
        badge->setToolTip(loc("snap.item.disabled_gesture_tip"));
        badge->setAccessibleName(loc("snap.item.disabled_gesture_tip"));
        // The badge may use what is left between the keys and the enable button, but keeps at
        // least 72. For W 620, X 300 and an enable button of 70, ex is 532, so the badge can be
        // 532 - 6 - 300 - 8 = 218 wide and ends at 526.
        const double bw = std::min(fitWidthToTitle(badge, 72, 18), std::max(ex - 6 - X - 8, 72.0));
        place(badge, ex - 6 - bw, 11, bw, 26);
        connect(badge, &QAbstractButton::clicked, this, [this, index] { bindOrEditSnapGesture(index); });
    } else {
        auto* bind = smallButton(loc("snap.item.bind_gesture_btn"), view);
        bind->setLeadingSymbol(QStringLiteral("plus"), 10.5);
        bind->setObjectName(QStringLiteral("snap.bind.") + raw);
        bind->setToolTip(bind->text());
        // At least 92 wide, even when many keys leave less room than that.
        const double bw = std::min(fitWidthToTitle(bind, 92, 20), std::max(right - X - 10, 92.0));
        place(bind, right - bw, 11, bw, 26);
        connect(bind, &QAbstractButton::clicked, this, [this, index] { bindOrEditSnapGesture(index); });
    }
    // The last row has no divider, as nothing follows it in the card.
    if (index + 1 < int(cachedSnapItems_.size())) {
        auto* divider = new ModernHairlineDivider(view);
        place(divider, 16, 0, std::max(W - 32, 0.0), 1);
        // Along the bottom edge of the row.
        divider->move(16, int(snapRowHeight) - 1);
    }
    return view;
}

// Replaces all row widgets with new ones made from cachedSnapItems_ at the present width of the
// scroll view. It does not call layOut(), which is what lets layOut() call it.
void WindowSnapSettingsPage::reloadTable() {
    if (!tableView_) return;
    ++tableReloads_;
    // A reload can start from a click on a button inside one of these rows. Deleting the row at
    // once would destroy the button while its signal is still being delivered, so the deletion
    // waits for the event loop.
    for (auto* row : tableView_->rows) row->deleteLater();
    // Until that deletion happens the old rows are still children of the table and would show
    // among the new ones, so they are hidden right away.
    for (auto* row : tableView_->rows) row->hide();
    tableView_->rows.clear();
    const double width = std::max(double(tableScrollView_->width()), 200.0);
    for (int i = 0; i < int(cachedSnapItems_.size()); ++i) {
        QWidget* row = makeRowView(i, width);
        row->move(0, int(i * snapRowHeight));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        tableView_->rows.push_back(row);
    }
    // An empty list still reserves the height of one row, the same rule as in layOut().
    tableView_->setMinimumHeight(int(std::max<std::size_t>(cachedSnapItems_.size(), 1) * snapRowHeight));
    tableView_->update();
}

void WindowSnapSettingsPage::bindOrEditSnapGesture(int row) {
    // The index comes from a button or a double click and is tested against the list as it is now.
    if (row < 0 || row >= int(cachedSnapItems_.size())) return;
    // The shared pointer is held to the end of the method, so the application state cannot go away
    // while the modal editor runs.
    auto s = state_.lock();
    if (!s) return;
    // The action is taken out of the list before the editor opens. The event loop runs meanwhile
    // and a configuration change may reload the items, so neither row nor the old entry is used
    // afterwards.
    const auto action = ActionModel::window(cachedSnapItems_[std::size_t(row)].action);
    // Saving a switched-off rule from this editor switches it back on.
    auto editor = makeRuleEditor(bindingCoordinator_, s, action, std::nullopt, true, std::nullopt, this);
    if (!editor) return;
    // Uses the service when one is set and otherwise runs the editor directly.
    const auto saved = services_.runEditor ? services_.runEditor(*editor) : editor->runModal();
    // Without a saved result nothing is reloaded, and an earlier error message stays.
    if (!saved) return;
    // A save makes an older refusal out of date, so the message goes before the rows are rebuilt.
    setBindingError(std::nullopt);
    reloadSnapItems();
    reloadTable();
}

// Switches the row's rule back on without an editor. It returns true just for that direct success:
// when the stroke has to be drawn again the answer is false, even if the editor then saves it.
bool WindowSnapSettingsPage::reenableSnapGesture(int row) {
    if (row < 0 || row >= int(cachedSnapItems_.size())) return false;
    // A reference into the cached list, which reloadSnapItems() replaces, so it must not be used
    // after the reloads below.
    const auto& item = cachedSnapItems_[std::size_t(row)];
    if (!item.bindingState.isDisabled()) return false;
    // The result is empty on success and otherwise holds the reason for the refusal.
    const auto refused = bindingCoordinator_.enableRule(item.bindingState.rule()->id, std::nullopt);
    if (!refused) {
        setBindingError(std::nullopt);
        reloadSnapItems();
        reloadTable();
        return true;
    }
    setBindingError(refused->localizedMessage());
    if (refused->kind == ConfigurationEditError::Kind::invalidPattern) {
        // The stroke has to be drawn again: the editor opens for the row.
        if (onInvalidPatternNeedsEditor) onInvalidPatternNeedsEditor(row);
        else bindOrEditSnapGesture(row);
        return false;
    }
    // After any other refusal the rows are read again, so that they show the binding as it stands
    // now, together with the message.
    reloadSnapItems();
    reloadTable();
    return false;
}

void WindowSnapSettingsPage::setBindingError(const std::optional<std::string>& message) {
    // A missing message and one made of blanks count alike: both clear the stored message and hide
    // the label.
    QString text = message ? qs(*message).trimmed() : QString();
    lastBindingErrorMessage_ = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    if (!bindingErrorLabel_) return;
    bindingErrorLabel_->setText(text);
    bindingErrorLabel_->setToolTip(text);
    bindingErrorLabel_->setVisible(!text.isEmpty());
    // The label takes up space above the table only while it is shown, so the table card has to
    // move.
    layOut();
}

// ---- Synchronisation ------------------------------------------------------------------------

void WindowSnapSettingsPage::syncCommittedControls() {
    // Read first because reloadSnapItems() and refreshPresetButtons() both depend on the preset
    // name. When the storage cannot be read, the previous name stays.
    if (const auto stored = readStored()) activePresetName_ = stored->general.windowSnapPreset;
    syncToggleRows();
    reloadSnapItems();
    reloadTable();
    // Both buttons get their own titles back and the timer is stopped, so any call of this method
    // ends a confirmation still on show. That is why handlePresetSelected() posts its confirmation
    // for later.
    if (magnetPresetBtn_) magnetPresetBtn_->setText(loc("snap.preset.magnet_btn"));
    if (rectanglePresetBtn_) rectanglePresetBtn_->setText(loc("snap.preset.rectangle_btn"));
    presetResetTimer_.stop();
    const auto d = displayedSettings();
    if (gapSliderRow_) {
        gapSliderRow_->setValue(d.windowSnapGap);
        gapSliderRow_->setFormattedValueText(formatGapValue(d.windowSnapGap));
    }
    refreshPresetButtons();
    if (feedback_) feedback_->refresh();
    // Needed last: the conflict strip may have appeared or gone, which changes the height of its
    // card and moves all that follows.
    layOut();
}

void WindowSnapSettingsPage::syncToggleRows() {
    const auto d = displayedSettings();
    const auto e = S::enablement(d);
    for (const auto& r : rows_) {
        // A key that switchValue() does not know gives nothing, and the row keeps its position.
        if (const auto on = S::switchValue(d, r.key)) r.row->setOn(*on);
    }
    // These three switches have an effect only together with another setting, so they follow the
    // enablement worked out from the displayed values. The other rows are not disabled here.
    const std::pair<const char*, bool> dependent[] = {
        {"showAnywhereResizeIndicator", e.resizeIndicator}, {"enableAnywhereDoubleClickMaximize", e.doubleClick}, {"autoYieldWindowShortcutsInIDEs", e.ideYield}};
    for (const auto& [key, enabled] : dependent) {
        if (auto* row = toggleRow(key)) {
            row->setEnabled(enabled);
            // A switch waiting for another one is greyed more lightly than a disabled row.
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->graphicsEffect())) effect->setOpacity(S::dependentRowAlpha);
        }
    }
    if (anywhereModifierPopUp_) {
        anywhereModifierPopUp_->setEnabled(true);
        const auto& cases = WindowDragModifier::allCases();
        for (int i = 0; i < anywhereModifierPopUp_->count() && i < int(cases.size()); ++i)
            anywhereModifierPopUp_->setItemText(i, qs(cases[std::size_t(i)].displayName()));
        for (int i = 0; i < anywhereModifierPopUp_->count(); ++i) {
            const QVariant data = anywhereModifierPopUp_->itemData(i);
            // Compared by raw value. If no entry matches, the current selection stays.
            if (data.isValid() && data.toInt() == int(d.modifier.value)) {
                anywhereModifierPopUp_->setCurrentIndex(i);
                break;
            }
        }
    }
    if (anywhereConflictStrip_) {
        const auto key = S::conflictMessageKey(d.enableAnywhereWindowDrag, d.enableAnywhereWindowResize, d.modifier, d.trigger);
        // Without a conflict the old text stays in the label, which does no harm to the display
        // because the strip is hidden two lines below.
        if (key) anywhereConflictLabel_->setText(loc(*key));
        anywhereConflictLabel_->setToolTip(anywhereConflictLabel_->text());
        anywhereConflictStrip_->setVisible(key.has_value());
    }
}

void WindowSnapSettingsPage::refreshPresetButtons() {
    // Both buttons lose their emphasis when the active name is neither of the two presets.
    if (magnetPresetBtn_) magnetPresetBtn_->setEmphasizedSelection(activePresetName_ == S::magnetPreset);
    if (rectanglePresetBtn_) rectanglePresetBtn_->setEmphasizedSelection(activePresetName_ == S::rectanglePreset);
}

void WindowSnapSettingsPage::handleConfigurationChanged() {
    auto s = state_.lock();
    if (!s) return;
    // The page's own write reports through the session once it has finished.
    if (edits_ && edits_->inFlight()) return;
    // The application takes over the stored configuration first, so the controls are then
    // refreshed from the state the program is using.
    s->applyStoredConfiguration();
    syncCommittedControls();
}

// ---- Edits ----------------------------------------------------------------------------------

void WindowSnapSettingsPage::submitBool(const std::string& key, bool on) {
    if (!edits_) return;
    // The lookup goes by value type as well as key; without a matching field the edit is dropped
    // silently.
    const auto field = SettingFields::forKey<bool>(key);
    if (!field) return;
    auto change = SettingsChange::make<bool>(nullptr, *field, on, key);
    std::map<std::string, SettingsChange> changes;
    changes.emplace(key, std::move(*change));
    // The switch has already moved on screen. The outcome comes back through the session's change
    // callback, not through a result of this call.
    edits_->submit(std::move(changes), false, nullptr);
}

void WindowSnapSettingsPage::gapSliderChanged(double value) {
    if (!edits_) return;
    const auto field = SettingFields::forKey<double>("windowSnapGap");
    if (!field) return;
    // Rounded before it is submitted, so the stored gap follows the same rule for drags and key
    // steps.
    auto change = SettingsChange::make<double>(nullptr, *field, S::roundedGap(value), "windowSnapGap");
    std::map<std::string, SettingsChange> changes;
    changes.emplace("windowSnapGap", std::move(*change));
    edits_->submit(std::move(changes), false, nullptr);
}

void WindowSnapSettingsPage::submitModifier(WindowDragModifier modifier) {
    // Shared by the pop-up and the two buttons in the conflict strip, so all three ways of
    // choosing a key act alike.
    if (!edits_) return;
    const auto field = SettingFields::forKey<WindowDragModifier>("anywhereWindowDragModifier");
    if (!field) return;
    auto change = SettingsChange::make<WindowDragModifier>(nullptr, *field, modifier, "anywhereWindowDragModifier");
    std::map<std::string, SettingsChange> changes;
    changes.emplace("anywhereWindowDragModifier", std::move(*change));
    edits_->submit(std::move(changes), false, nullptr);
    // The draft shows at once: the pop-up and the strip follow the new key before the save.
    syncCommittedControls();
}

void WindowSnapSettingsPage::anywhereModifierChanged() {
    // Index -1 means that the pop-up has no current entry, for instance because it is empty.
    if (!anywhereModifierPopUp_ || anywhereModifierPopUp_->currentIndex() < 0) return;
    const QVariant data = anywhereModifierPopUp_->currentData();
    if (!data.isValid()) return;
    const int raw = data.toInt();
    // Turns the raw number back into one of the known modifiers. A number that matches none is
    // ignored and nothing is submitted.
    for (const auto modifier : WindowDragModifier::allCases()) {
        if (int(modifier.value) == raw) {
            submitModifier(modifier);
            return;
        }
    }
}

void WindowSnapSettingsPage::switchAnywhereModifierToCtrlCmd() { submitModifier(WindowDragModifier::controlCommand); }

void WindowSnapSettingsPage::switchAnywhereModifierToFn() { submitModifier(WindowDragModifier::fnGlobe); }

QString WindowSnapSettingsPage::formatGapValue(double value) { return qs(S::gapText(value)); }

void WindowSnapSettingsPage::handlePresetSelected(ModernGlassButton* sender) {
    if (!sender || !edits_) return;
    const std::string name = sender->objectName().toStdString();
    // Other object names are refused here, before anything is written.
    if (name != S::magnetPreset && name != S::rectanglePreset) return;
    const auto preset = SettingFields::forKey<std::string>("windowSnapPreset");
    const auto shortcuts = SettingFields::forKey<bool>("enableWindowShortcuts");
    const auto snapping = SettingFields::forKey<bool>("enableWindowSnapping");
    // All three fields have to exist, so a preset is not submitted in part.
    if (!preset || !shortcuts || !snapping) return;
    // Choosing a preset also switches on window shortcuts and snapping. The three changes go out
    // in one submission, so they share one result.
    std::vector<std::pair<std::string, SettingsChange>> pairs;
    pairs.emplace_back("windowSnapPreset", *SettingsChange::make<std::string>(nullptr, *preset, name, "windowSnapPreset"));
    pairs.emplace_back("enableWindowShortcuts", *SettingsChange::make<bool>(nullptr, *shortcuts, true, "enableWindowShortcuts"));
    pairs.emplace_back("enableWindowSnapping", *SettingsChange::make<bool>(nullptr, *snapping, true, "enableWindowSnapping"));
    std::weak_ptr<bool> alive = alive_;
    // The button is watched separately from the page, since it is used again after the save and
    // once more from the posted call.
    QPointer<ModernGlassButton> button(sender);
    edits_->submitPairs(pairs, [this, alive, button, name](bool saved) {
        if (alive.expired() || !button || !saved) return;
        const auto stored = readStored();
        // Only when what is stored now is what was chosen (another write may have replaced it).
        if (!stored || stored->general.windowSnapPreset != name || !stored->general.enableWindowShortcuts || !stored->general.enableWindowSnapping)
            return;
        // Shows the new keys, switches and emphasis now; the posted step adds only the
        // confirmation on the button.
        syncCommittedControls();
        // After the session has reported the end of this write (its change callback gives the
        // buttons their titles back), so that the confirmation is not taken away at once.
        platform::MainLoop::shared().post([this, alive, button, name] {
            if (!alive.expired() && button) showPresetApplied(button, name);
        });
    });
}

void WindowSnapSettingsPage::showPresetApplied(ModernGlassButton* button, const std::string& presetName) {
    // Choosing again within the 1200 milliseconds starts the time anew. One remembered button is
    // enough, because syncCommittedControls() has already given both buttons their titles back.
    presetResetTimer_.stop();
    button->setText(loc("snap.preset.applied"));
    presetResetButton_ = button;
    presetResetName_ = presetName;
    presetResetTimer_.start();
    reloadTable();
    layOut();
}

// ---- Life cycle -----------------------------------------------------------------------------

void WindowSnapSettingsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page may have been hidden while settings changed elsewhere, so it catches up each time
    // it is shown. This also fills the table when no layout has done so before.
    syncCommittedControls();
}

void WindowSnapSettingsPage::resizeEvent(QResizeEvent*) { layOut(); }

// ---- Layout ---------------------------------------------------------------------------------

void WindowSnapSettingsPage::layOut() {
    // A resize can come before buildPage() has made the widgets. The table card stands for the
    // rest here, being one of the last to be created.
    if (!tableCard_ || !scrollView_) return;
    const double V = width(), Hroot = height();
    // The feedback line takes F points of the page's height, and the scroll view gets what
    // remains.
    const double F = feedback_ ? feedback_->layout(this, SettingsSaveFeedback::visibleWidth(V, col(V))) : 0.0;
    place(scrollView_, 0, 0, V, std::max(Hroot - F, 0.0));
    const double D = scrollView_->viewport()->width();
    // The viewport can have no width yet, and the page's own width then stands in for it.
    const double W = std::max(D > 0 ? D : V, 1.0);
    const double u = col(W);
    const bool sideways = ModernUI::scrollColumnSidewaysWhenNarrower(scrollView_, V, u);
    // Centred when the column fits: W 1200 gives u 960 and x0 120, and W 670 gives 622 and 24.
    // When scrolling sideways the column starts at a fixed margin of 24.
    const double x0 = sideways ? 24 : std::floor((W - u) / 2);

    place(titleLabel_, x0, 24, u, lineH(titleLabel_));
    place(subtitleLabel_, x0, 24 + lineH(titleLabel_) + 4, u, wrapH(subtitleLabel_, u));
    const double yB = subtitleLabel_->geometry().y() + subtitleLabel_->geometry().height() + 16;

    // The preset banner, then the hold-key card under it.
    const double c = layOutPresetBanner(x0, yB, u);
    const double yA = yB + c + 16;
    const double anywhereH = layOutAnywhereCard(x0, yA, u);

    // The settings card: its switches at the left, the drawn display at the right.
    const double z = std::max(u - 204 - 26, 280.0);
    double y = 10;
    for (const char* key : {"enableWindowShortcuts", "autoYieldWindowShortcutsInIDEs", "enableWindowSnapping", "enableAutoFocusOnWindowClose"}) {
        auto* row = toggleRow(key);
        // The height depends on the width, because subtitles can wrap; the rows are therefore
        // stacked by running y with 2 points between them.
        const double rh = row->fittingHeight(z);
        place(row, 0, y, z, rh);
        y += rh + 2;
    }
    y += 6;
    place(gapDivider_, 16, y, std::max(z - 32, 0.0), 1);
    y += 7;
    const double sh = std::max(std::ceil(double(gapSliderRow_->slider()->sizeHint().height())) + 10, 32.0);
    place(gapSliderRow_, 0, y, z, sh);
    y += sh;
    // At least 208 high, so the 118-point display keeps 45 points above and below it when the
    // switches need less.
    const double d = std::max(y + 12, 208.0);
    const double topY = yA + anywhereH + 16;
    place(topCard_, x0, topY, u, d);
    place(miniDisplay_, u - 204 - 16, nearest((d - 118) / 2), 204, 118);

    // The binding error line, only while it says something.
    y = topY + d + 16;
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the whole page is not on screen, and the layout would then leave the message no room.
    if (!bindingErrorLabel_->isHidden() && !bindingErrorLabel_->text().isEmpty()) {
        const double bh = wrapH(bindingErrorLabel_, u);
        // y already includes the 16-point gap after the card. Going back 6 puts the message 10
        // below the card, and the table then starts 10 below the message.
        place(bindingErrorLabel_, x0, y - 6, u, bh);
        y = y - 6 + bh + 10;
    }

    // The table.
    const double rowsN = double(std::max<std::size_t>(cachedSnapItems_.size(), 1));
    const double T = rowsN * snapRowHeight;
    place(tableCard_, x0, y, u, 12 + T);
    // One point narrower on both sides than the card, so the rows do not cover its border.
    const double tableW = std::max(u - 2, 200.0);
    place(tableScrollView_, 1, 6, tableW, T);
    tableView_->resize(int(tableW), int(T));

    const double visibleH = scrollView_->viewport()->height() > 0 ? scrollView_->viewport()->height() : Hroot - F;
    // The document fills at least the visible height and otherwise ends 24 points below the table
    // card. When scrolling sideways it is as wide as the column with both margins: 520 + 48 = 568.
    place(documentView_, 0, 0, sideways ? u + 48 : W, std::max(visibleH, y + 12 + T + 24));

    // The row views depend on the width: rebuilt when it changed by more than a point.
    if (std::abs(tableW - lastLayoutWidth_) > 1) {
        lastLayoutWidth_ = tableW;
        reloadTable();
    }
}

// The preset banner at (x0, top), the column u wide: its buttons beside the text when it keeps 200
// points, else below it. Returns its height.
double WindowSnapSettingsPage::layOutPresetBanner(double x0, double top, double u) {
    const double yB = top;
    const FontSpec buttonFont = glassButtonFont(KitControlSize::small);
    // The confirmation text is measured too, so a button is wide enough for both of its titles and
    // does not change its width when the confirmation comes and goes.
    const double A = textWidth(loc("snap.preset.applied"), buttonFont) + 24;
    const double M0 = textWidth(loc("snap.preset.magnet_btn"), buttonFont) + 24;
    const double R0 = textWidth(loc("snap.preset.rectangle_btn"), buttonFont) + 24;
    const double m = fitWidthToTitle(magnetPresetBtn_, std::max({106.0, A, M0}), 22);
    const double w = fitWidthToTitle(rectanglePresetBtn_, std::max({106.0, A, R0}), 22);
    // Room for the text: 60 covers its start at 44 and the right margin of 16. With u 622 and
    // buttons of 106 it is 622 - 60 - 220 - 16 = 326, so they stand beside it. With u 520 and
    // buttons of 130 it is 176, below 200: the buttons move under the text and t becomes 460.
    double t = u - 60 - (m + 8 + w) - 16;
    const bool wideBanner = t >= 200;
    if (!wideBanner) t = std::max(u - 60, 160.0);
    const double natural = presetTitle_->naturalWidth();
    // The 30 points kept free hold the info button of 24 and the gap of 6 before it.
    const double titleW = std::min(natural, std::max(t - 30, 120.0));
    const double titleH = natural <= titleW ? lineH(presetTitle_) : wrapH(presetTitle_, titleW);
    const double h = std::max(24.0, titleH);
    const double s = wrapH(presetSubtitle_, t);
    double c = 0;
    // Reads the title's geometry, so it has to run after the title was placed and before the
    // subtitle, which in turn reads the info button's position. The icon is centred on the title's
    // first line, not on a wrapped title as a whole.
    const auto placeIconAndInfo = [&] {
        place(presetInfoBtn_, presetTitle_->geometry().x() + titleW + 6, nearest(ModernUI::visualTextMidY(presetTitle_) - 12), 24, 24);
        place(presetIconView_, 16, nearest(presetTitle_->geometry().y() + (std::min(lineH(presetTitle_), titleH) - 20) / 2), 20, 20);
    };
    if (wideBanner) {
        const double b = 4 + h + s;
        // b is the height of title row, gap and subtitle. With h 24 and s 14 it is 42, the banner
        // becomes 70 high and the text starts at (70 - 42) / 2 = 14.
        c = std::max(28 + b, 66.0);
        const double o = nearest((c - b) / 2);
        place(presetTitle_, 44, o + nearest((h - titleH) / 2), titleW, titleH);
        placeIconAndInfo();
        // Starts 4 points below the lower of title row and info button. QRect::bottom() is y +
        // height - 1, hence the added 1.
        place(presetSubtitle_, 44, std::max(double(presetInfoBtn_->geometry().bottom() + 1), h + o) + 4, t, s);
        place(rectanglePresetBtn_, u - 16 - w, nearest((c - 28) / 2), w, 28);
        place(magnetPresetBtn_, u - 16 - w - 8 - m, nearest((c - 28) / 2), m, 28);
    } else {
        place(presetTitle_, 44, nearest((h - titleH) / 2) + 14, titleW, titleH);
        placeIconAndInfo();
        place(presetSubtitle_, 44, std::max(double(presetInfoBtn_->geometry().bottom() + 1), h + 14) + 4, t, s);
        const double by = presetSubtitle_->geometry().y() + s + 10;
        place(magnetPresetBtn_, 44, by, m, 28);
        place(rectanglePresetBtn_, 44 + m + 8, by, w, 28);
        // The height ends 14 below the 28-point buttons, the same margin as above the title.
        c = by + 28 + 14;
    }
    presetTitle_->setToolTip(presetTitle_->text());
    presetSubtitle_->setToolTip(presetSubtitle_->text());
    place(presetBannerCard_, x0, yB, u, c);
    return c;
}

// The hold-key card at (x0, top), the column u wide: its toggles, the modifier pop-up, the conflict
// strip while it shows, and the footnote. Returns its height.
double WindowSnapSettingsPage::layOutAnywhereCard(double x0, double top, double u) {
    const double yA = top;
    double y = 10;
    for (const char* key : {"enableAnywhereWindowDrag", "enableAnywhereWindowResize", "showAnywhereResizeIndicator", "enableAnywhereDoubleClickMaximize"}) {
        auto* row = toggleRow(key);
        // The switches use the full column here, as no drawn display stands beside them.
        const double rh = row->fittingHeight(u);
        place(row, 0, y, u, rh);
        y += rh + 2;
    }
    y += 6;
    place(anywhereDivider_, 16, y, std::max(u - 32, 0.0), 1);
    double widest = 0;
    const FontSpec popupFont = SafeAttributedText::systemFontSpec(13, FontWeight::regular);
    for (int i = 0; i < anywhereModifierPopUp_->count(); ++i) widest = std::max(widest, textWidth(anywhereModifierPopUp_->itemText(i), popupFont));
    const double pw = anywhereModifierPopUp_->count() == 0 ? 202 : std::max(widest + 46, 196.0);
    // The pop-up is as wide as its longest name plus 46, but not wider than half the card. With u
    // 622 a name of 180 gives 226; a name of 300 would need 346 and is held to 295.
    const double q = std::min(std::max((u - 32) / 2, 196.0), pw);
    place(anywhereModifierPopUp_, u - q - 16, y + 10, q, 28);
    const double gh = labelH(anywhereModifierLabel_);
    // For u 622 and q 226 the label is 352 wide from x 16 and ends at 368, 12 points before the
    // pop-up at 380.
    place(anywhereModifierLabel_, 16, nearest(y + 10 + (28 - gh) / 2), std::max(u - q - 44, 120.0), gh);
    y = y + 10 + 38;
    // Asks for the strip's own hidden flag, for the same reason as with the error message: the
    // page may be laid out before it is shown.
    if (!anywhereConflictStrip_->isHidden()) {
        // A hidden second button counts as -8, which cancels the gap of 8 in the sums below. With
        // S 590 and a 84, the first button is at 590 - 12 + 8 - 8 - 84 = 494, right at the margin,
        // and place() turns the negative width into 0.
        const double a = fitWidthToTitle(switchCtrlCmdBtn_, 84, 18), f = switchFnBtn_->isHidden() ? -8.0 : fitWidthToTitle(switchFnBtn_, 78, 18);
        const double S = std::max(u - 32, 240.0);
        // Room for the message between the icon and the buttons. In the same example it is 590 -
        // 38 - 12 - 84 - 14 = 442, so the message ends at 480, 14 before the button. Below 190 the
        // buttons go under the message.
        const double i = S - 38 - 12 - (8 + a + f) - 14;
        const double Lh = lineH(anywhereConflictLabel_);
        double k = 0;
        if (i >= 190) {
            const double l = wrapH(anywhereConflictLabel_, i);
            // A message of 30 points makes the strip 50 high; one of 15 would make it 35, so the
            // minimum of 46 applies.
            k = std::max(l + 20, 46.0);
            place(anywhereConflictLabel_, 38, nearest((k - l) / 2), i, l);
            place(anywhereConflictIcon_, 12, nearest(anywhereConflictLabel_->geometry().y() + (std::min(Lh, l) - 18) / 2), 18, 18);
            place(switchFnBtn_, S - 12 - f, nearest((k - 26) / 2), f, 26);
            place(switchCtrlCmdBtn_, S - 12 - f - 8 - a, nearest((k - 26) / 2), a, 26);
        } else {
            const double n = std::max(S - 38 - 14, 140.0);
            const double l = wrapH(anywhereConflictLabel_, n);
            place(anywhereConflictLabel_, 38, 10, n, l);
            place(anywhereConflictIcon_, 12, nearest(10 + (std::min(Lh, l) - 18) / 2), 18, 18);
            place(switchCtrlCmdBtn_, 38, 10 + l + 8, a, 26);
            place(switchFnBtn_, 38 + a + 8, 10 + l + 8, f, 26);
            // The sum of margin, message, gap, button and margin: a message of 30 gives 10 + 30 +
            // 8 + 26 + 10 = 84.
            k = 10 + l + 8 + 26 + 10;
        }
        place(anywhereConflictStrip_, 16, y, S, k);
        // Only a visible strip moves the footnote down; otherwise the footnote follows the pop-up
        // directly.
        y += k + 10;
    }
    const double fw = std::max(u - 32, 160.0);
    const double e = wrapH(anywhereFootnoteLabel_, fw);
    place(anywhereFootnoteLabel_, 16, y, fw, e);
    anywhereFootnoteLabel_->setToolTip(anywhereFootnoteLabel_->text());
    const double anywhereH = y + e + 14;
    // Placed last because the card's height is known only after its contents were measured; the
    // children use the card's own coordinates and do not depend on its position.
    place(anywhereCard_, x0, yA, u, anywhereH);
    return anywhereH;
}

} // namespace morvane::app
