/*
 * Lays out, hit-tests and refreshes the switcher panel and wires up its child widgets, icons and
 * accessible elements. A refresh rebuilds the pills and accessible rows first, then layoutPanel
 * chooses the screen, measures, places the window and stores the rectangles of its parts; the
 * rows, state buttons and detail buttons are fitted into those rectangles last. Hit tests, tool
 * tips, accessibility and partial repaints read the stored rectangles, so they are as current as
 * the last layout. Row frames are kept in the list's own coordinates and become widget coordinates
 * by adding the origin of contentRect_ and subtracting scrollOffset_. Pills work the same way with
 * stripRect_ and stripOffset_.
 */
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "MorvaneApp/UI/Switcher/SwitcherPanelAccessibility.hpp"

#include "MorvaneApp/UI/Common/ApplicationIconImage.hpp"
#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/ModernTheme.hpp"
#include "MorvaneApp/UI/Common/OverlayWindow.hpp"
#include "MorvaneApp/UI/Common/SafeAttributedText.hpp"
#include "MorvaneApp/UI/Common/PlainText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Windows/MainThreadUISnapshotCache.hpp"
#include "Platform/Platform.hpp"
#include "Platform/WindowSwitching.hpp"
#include "Platform/Workspace.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>


#include <algorithm>
#include <cmath>

namespace morvane::app {

using SafeAttributedText::systemFont;

namespace {

using Kind = WindowSwitcherHUDState::Kind;
// Shared by the constructor and orderFrontRegardless, so the window is prepared and shown under
// the same policy.
constexpr int panelLevel = 25;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The layout formulas work with the origin at the bottom-left; a reflection about y = 0 turns
// window-server rectangles and points into that form and back without changing any distance.
platform::Rect flip(const QRectF& r) { return {{r.x(), -(r.y() + r.height())}, {r.width(), r.height()}}; }
// A rectangle at y 50 and 30 high flips to y -80; here -(-80 + 30) gives the 50 back.
QRectF unflip(const platform::Rect& r) { return {r.minX(), -(r.minY() + r.size.height), r.size.width, r.size.height}; }
// A rectangle of the panel's content (bottom-left) in widget coordinates (top-left).
QRectF inPanel(const platform::Rect& r, double panelHeight) {
    // In a panel 220 high, a rectangle 40 high whose bottom is at 20 gets its top at 220 - 20 - 40
    // = 160.
    return {r.minX(), panelHeight - r.minY() - r.size.height, r.size.width, r.size.height};
}

QColor accent(KitColor c, const Appearance& a) { return c.resolve(a); }

// Our own search field: reports whether an input method is composing, and Return and Escape.
class SwitcherSearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Also called when only the composition changes, with focused true both times, so a call does
    // not imply that the focus moved.
    std::function<void(bool focused, bool marked)> onFocus;
    std::function<void()> onCommit;
    std::function<void()> onEscape;
    bool hasMarkedText() const { return marked_; }

protected:
    // marked_ must be set before the base class runs: committing text there can emit textEdited,
    // and the constructor's slot reads hasMarkedText() to decide whether the text is a query. A
    // commit arrives with an empty preedit, so its text goes through.
    void inputMethodEvent(QInputMethodEvent* event) override {
        marked_ = !event->preeditString().isEmpty();
        QLineEdit::inputMethodEvent(event);
        if (onFocus) onFocus(true, marked_);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // While an input method composes, Return and Escape belong to it.
        if (!marked_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (onCommit) onCommit();
            // Returning here keeps the key from QLineEdit, which would otherwise emit its own
            // returnPressed.
            return;
        }
        if (!marked_ && event->key() == Qt::Key_Escape) {
            if (onEscape) onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (onFocus) onFocus(true, marked_);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // A composition does not outlive the focus. If the mark stayed set, Return and Escape
        // would keep going to QLineEdit and typed text would not be reported until the next input
        // method event.
        marked_ = false;
        if (onFocus) onFocus(false, false);
    }

private:
    bool marked_ = false;
};

} // namespace

// The search field has to exist before refreshAppearance, which writes its palette. The field and
// the buttons start hidden; the layout methods decide which of them appear.
QtWindowSwitcherHUDWindow::QtWindowSwitcherHUDWindow() : QWidget(nullptr) {
    setObjectName("WindowSwitcherHUD");
    setWindowTitle(q(L10n::tr("switcher.hud.title_all")));
    OverlayWindow::prepare(this, OverlayWindowPolicy::panel(panelLevel));
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    resize(640, 220);
    auto* field = new SwitcherSearchField(this);
    // viewRefresh casts search_ back to SwitcherSearchField without a check, so no other kind of
    // line edit may be stored in it.
    search_ = field;
    search_->setObjectName("switcher.hud.searchInput");
    search_->setFrame(false);
    // The Tab key does not reach the field; it takes the focus from a click or from
    // viewSetSearchFocus.
    search_->setFocusPolicy(Qt::ClickFocus);
    search_->setFont(systemFont(11.5, FontWeight::medium));
    search_->setPlaceholderText(q(L10n::tr("switcher.search.placeholder")));
    search_->setAccessibleName(search_->placeholderText());
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    search_->setStyleSheet("QLineEdit { background: transparent; border: none; }");
    search_->hide();
    field->onFocus = [this](bool focused, bool marked) { searchFocusChanged(focused, marked); };
    // A click into the field asks for the search as a click on the pill does: the panel then
    // takes the input focus for it.
    search_->installEventFilter(this);
    field->onCommit = [this] { searchCommit(); };
    field->onEscape = [this] { escapePressed(); };
    // applyingQuery_ is raised while the panel itself changes the text, so a query written into
    // the field does not come back as typing.
    connect(search_, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // A composition still open is not a query yet.
        if (!field->hasMarkedText() && !applyingQuery_) searchTextEdited(text.toStdString());
    });
    // Makes a hidden button that never takes the keyboard focus, so clicking it leaves a search in
    // progress focused. The action is copied into the connection and runs inside
    // dispatchWindowEvent, as the panel's other input does.
    const auto button = [this](const char* name, ModernGlassButtonKind kind, std::function<void()> action) {
        auto* b = new ModernGlassButton(QString(), kind, this);
        b->setObjectName(name);
        b->setControlSize(KitControlSize::small);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QAbstractButton::clicked, this, [this, action] { dispatchWindowEvent(action); });
        return b;
    };
    statePrimary_ = button("switcher.hud.statePrimaryBtn", ModernGlassButtonKind::primary, [this] { statePrimaryClicked(); });
    stateSecondary_ = button("switcher.hud.stateSecondaryBtn", ModernGlassButtonKind::secondary, [this] { stateSecondaryClicked(); });
    stateClose_ = button("switcher.hud.stateCloseBtn", ModernGlassButtonKind::secondary, [this] { stateCloseClicked(); });
    // A change of the screens re-places a visible panel.
    const auto replace = [this] {
        // Repositioning is forced because the old centre may lie on a screen that has just gone or
        // changed size.
        if (QWidget::isVisible()) layoutPanel(true);
    };
    // Both lambdas are copied into the connections, so they outlive the constructor. With this as
    // the context object the connections end with the panel.
    const auto watch = [this, replace](QScreen* screen) { connect(screen, &QScreen::availableGeometryChanged, this, replace); };
    for (auto* screen : QGuiApplication::screens()) watch(screen);
    // A screen plugged in later needs its own watch; the loop above covers just those present at
    // construction.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, replace](QScreen* screen) {
        watch(screen);
        replace();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, replace);
    detailActivate_ = button("switcher.detail.activate", ModernGlassButtonKind::primary, [this] { detailActivate(); });
    detailMinimize_ = button("switcher.detail.minimize", ModernGlassButtonKind::secondary,
                             [this] { detailInlineAction(WindowSwitcherInlineAction::toggleMinimize); });
    detailClose_ = button("switcher.detail.close", ModernGlassButtonKind::secondary,
                          [this] { detailInlineAction(WindowSwitcherInlineAction::closeWindow); });
    refreshAppearance();
    SwitcherPanelAccessible::install();
    using Control = PaintedControl;
    // These three are registered once and stay until the destructor, unlike the row elements,
    // which are rebuilt with the items. Their order here is the order in which shownPanelControls
    // lists them.
    const std::array<Control, 3> panelControls{Control::clearSearch, Control::scrollLeft, Control::scrollRight};
    for (std::size_t i = 0; i < panelControls.size(); ++i) {
        accessiblePanelControls_[i] = QAccessible::registerAccessibleInterface(new SwitcherControlAccessible(this, panelControls[i]));
    }
}

// Registered interfaces belong to QAccessible's cache and are freed through their ids, so dropping
// the ids without these calls would leave elements behind that still refer to this panel.
void QtWindowSwitcherHUDWindow::deleteAccessibleRows() {
    for (const auto& buttons : accessibleRowControls_) {
        for (const auto id : buttons) {
            // A zero id marks a button that rowControlAccessible was never asked for.
            if (id) QAccessible::deleteAccessibleInterface(id);
        }
    }
    accessibleRowControls_.clear();
    for (const auto id : accessibleRows_) QAccessible::deleteAccessibleInterface(id);
    accessibleRows_.clear();
}

// Row elements are bound to an index, not to an item, so they have to be made anew when the items
// change.
void QtWindowSwitcherHUDWindow::rebuildAccessibleRows() {
    deleteAccessibleRows();
    for (std::size_t i = 0; i < items().size(); ++i) {
        accessibleRows_.push_back(QAccessible::registerAccessibleInterface(new SwitcherRowAccessible(this, i)));
    }
    // A row's buttons get their elements only when an assistive tool asks for them.
    accessibleRowControls_.assign(items().size(), {});
}

// Index 0 is minimize and 1 is close; another index or an unknown row gives null. The element is
// created on the first request and its id is written back through the reference, so later requests
// return the same element.
QAccessibleInterface* QtWindowSwitcherHUDWindow::rowControlAccessible(std::size_t row, int index) {
    if (row >= accessibleRowControls_.size() || index < 0 || index > 1) return nullptr;
    auto& id = accessibleRowControls_[row][std::size_t(index)];
    if (!id) {
        const auto control = index == 0 ? PaintedControl::rowMinimize : PaintedControl::rowClose;
        id = QAccessible::registerAccessibleInterface(new SwitcherControlAccessible(this, control, row));
    }
    return QAccessible::accessibleInterface(id);
}

// Elements with an empty rectangle are skipped: the clear button without text to clear, and the
// arrows when the pills fit the strip.
std::vector<QAccessibleInterface*> QtWindowSwitcherHUDWindow::shownPanelControls() const {
    std::vector<QAccessibleInterface*> shown;
    for (const auto id : accessiblePanelControls_) {
        auto* control = QAccessible::accessibleInterface(id);
        if (control && !control->rect().isEmpty()) shown.push_back(control);
    }
    return shown;
}

// Gives a control's place on the screen, or an empty rectangle when it is not shown. For the row
// buttons that includes a row that is neither hovered nor selected and one scrolled out of the
// list.
QRectF QtWindowSwitcherHUDWindow::controlScreenRect(PaintedControl control, std::size_t row) const {
    QRectF local;
    switch (control) {
    case PaintedControl::rowClose:
    case PaintedControl::rowMinimize:
        // The row must be checked against rowFrames_ before the button rectangles are asked for,
        // because closeButtonRect indexes that vector unchecked. While the state view shows,
        // rowFrames_ is empty and this returns early.
        if (row >= rowFrames_.size() || !buttonsShown(row)) return {};
        // Clipped to the list: with the list's top at 90, a button from 80 to 104 is reported as
        // 90 to 104.
        local = (control == PaintedControl::rowClose ? closeButtonRect(row) : minimizeButtonRect(row)).intersected(contentRect_);
        break;
    case PaintedControl::clearSearch: local = clearRect_; break;
    case PaintedControl::scrollLeft: local = stepLeftRect_; break;
    case PaintedControl::scrollRight: local = stepRightRect_; break;
    }
    if (local.isEmpty()) return {};
    return local.translated(QPointF(mapToGlobal(QPoint(0, 0))));
}

// Being enabled is separate from being shown: an arrow at its end of the strip stays visible but
// disabled.
bool QtWindowSwitcherHUDWindow::controlEnabled(PaintedControl control) const {
    if (control == PaintedControl::scrollLeft || control == PaintedControl::scrollRight) return stepEnabled(control == PaintedControl::scrollLeft);
    return true;
}

// Carries out a control's action without a pointer. A row button works here even when the row is
// not hovered, so the item is checked instead of buttonsShown, and a row without a window is
// ignored.
void QtWindowSwitcherHUDWindow::pressControlForAccessibility(PaintedControl control, std::size_t row) {
    dispatchWindowEvent([&] {
        switch (control) {
        case PaintedControl::rowClose:
        case PaintedControl::rowMinimize:
            if (row >= items().size() || items()[row].windowID == 0) return;
            return itemInlineAction(control == PaintedControl::rowClose ? WindowSwitcherInlineAction::closeWindow
                                                                        : WindowSwitcherInlineAction::toggleMinimize,
                                    std::int64_t(row));
        case PaintedControl::clearSearch:
            if (!clearRect_.isEmpty()) clearSearchByButton();
            return;
        case PaintedControl::scrollLeft:
        case PaintedControl::scrollRight:
            // stepEnabled need not be asked: stepStrip clamps the offset, so a step at the end of
            // the strip changes nothing.
            if (!controlScreenRect(control).isEmpty()) stepStrip(control == PaintedControl::scrollLeft ? -1 : 1);
            return;
        }
    });
}

QString QtWindowSwitcherHUDWindow::searchPillToolTip() const {
    return q(L10n::tr(searchQuery().empty() ? "switcher.search.placeholder" : "switcher.a11y.clear_search"));
}

// Gives the visible part of a row on the screen, or an empty rectangle for an unknown row or one
// scrolled out of the list.
QRectF QtWindowSwitcherHUDWindow::rowScreenRect(std::size_t row) const {
    if (row >= rowFrames_.size()) return {};
    // With the list's top at 92 and a scroll offset of 40, a row at 60 in the list appears at 60 +
    // 92 - 40 = 112.
    const QRectF local = rowFrames_[row].translated(contentRect_.topLeft() - QPointF(0, scrollOffset_)).intersected(contentRect_);
    if (local.isEmpty()) return {};
    return local.translated(QPointF(mapToGlobal(QPoint(0, 0))));
}

// Goes straight to itemClicked, without the press and release points a mouse click is judged by.
void QtWindowSwitcherHUDWindow::pressRowForAccessibility(std::size_t row) {
    if (row < items().size()) dispatchWindowEvent([&] { itemClicked(std::int64_t(row)); });
}

void QtWindowSwitcherHUDWindow::refreshAppearance() {
    // The chrome is painted from the appearance at each paint; the search field's text and
    // placeholder are the field's own colours.
    const auto appearance = KitAppearance::of(this);
    const bool dark = appearance.dark;
    QPalette palette = search_->palette();
    palette.setColor(QPalette::Text, accent(ModernTheme::label(), appearance));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor::fromRgbF(1, 1, 1, 0.56) : QColor::fromRgbF(0, 0, 0, 0.52));
    search_->setPalette(palette);
    QWidget::update();
}

// The accessible elements were created with a pointer to this panel, so they have to go while it
// still exists.
QtWindowSwitcherHUDWindow::~QtWindowSwitcherHUDWindow() {
    deleteAccessibleRows();
    for (const auto id : accessiblePanelControls_) QAccessible::deleteAccessibleInterface(id);
}

// The search gives its input focus back before the panel is hidden, so the window that held it
// before gets it again.
void QtWindowSwitcherHUDWindow::orderOut() {
    if (allowsKeyForSearchInput()) viewSetSearchFocus(false);
    hide();
}

// Showing, shaping and reporting the window number happen just on the change from hidden to
// visible. A panel already visible is only raised.
void QtWindowSwitcherHUDWindow::orderFrontRegardless() {
    if (!QWidget::isVisible()) {
        OverlayWindow::show(this, OverlayWindowPolicy::panel(panelLevel));
        applyOutline();
        // The event tap tells a press on the panel from one outside it by the panel's frame in its
        // mirror of our windows, which knows the panel by its number.
        if (const auto number = static_cast<std::uint64_t>(winId()); number > 0 && number <= 0xFFFFFFFFull) {
            // The range check above keeps the number within 32 bits, so this cast loses nothing.
            MainThreadUISnapshotCache::shared().setSwitcherHUDWindowNumber(static_cast<std::uint32_t>(number));
        }
    } else {
        raise();
    }
}

// The press is not consumed: the base filter lets it through, so the field still places its
// cursor. Once the search may take keys, further clicks into the field ask for nothing.
bool QtWindowSwitcherHUDWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::MouseButtonPress && !allowsKeyForSearchInput()) {
        dispatchWindowEvent([this] { searchActivationRequested(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Appearance changes and tool tips are answered here directly; other events pass through
// dispatchWindowEvent to QWidget's handlers. The result is read right after that call, so this
// depends on the closure having run by the time it returns.
bool QtWindowSwitcherHUDWindow::event(QEvent* event) {
    if (event->type() == KitAppearance::changeEventType()) {
        refreshAppearance();
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        // A row's tip: the application, the whole title and its state.
        const auto* help = static_cast<QHelpEvent*>(event);
        // The tip's position is in widget coordinates, as rowAt expects. The size check covers
        // frames laid out for a longer list than the current one.
        if (const auto row = rowAt(help->pos()); row && *row < items().size()) {
            const auto& item = items()[*row];
            QToolTip::showText(help->globalPos(), PlainText::toolTip(q(item.appName + " \u2014 " + item.title + stateBadgeSuffix(item))), this);
        } else if (!searchRect_.isEmpty() && searchRect_.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), searchPillToolTip(), this);
        } else {
            // Over a gap or the chrome, a tip still open from a row is taken down.
            QToolTip::hideText();
        }
        return true;
    }
    bool handled = false;
    dispatchWindowEvent([&] { handled = QWidget::event(event); });
    return handled;
}

// The point has its origin at the top-left; callers that use the layout formulas negate y
// themselves.
platform::Point QtWindowSwitcherHUDWindow::viewPointerLocation() const {
    const auto p = QCursor::pos();
    return {double(p.x()), double(p.y())};
}

// Tried in order: the screen forced by layoutForScreen, the one under the pointer when the
// switcher opened, the one under the pointer now, the primary screen, and a fixed rectangle when
// there is none. A screen is found by its whole geometry, but the area returned leaves out what
// the desktop reserves.
QRectF QtWindowSwitcherHUDWindow::targetVisibleFrame() const {
    if (forcedScreen_) return *forcedScreen_;
    std::vector<platform::Rect> frames;
    const auto screens = QGuiApplication::screens();
    // Frames are added in the order of screens, so the index found below picks the same screen.
    // One from 0 to 1080 flips to -1080 to 0, and a pointer at 300 is tested as -300.
    for (auto* s : screens) frames.push_back(flip(QRectF(s->geometry())));
    const auto anchor = initialMouseLocation();
    auto index = WindowSwitcherLayoutMetrics::screenIndex({anchor.x, -anchor.y}, frames);
    if (!index) {
        const auto live = viewPointerLocation();
        index = WindowSwitcherLayoutMetrics::screenIndex({live.x, -live.y}, frames);
    }
    if (index) return QRectF(screens[int(*index)]->availableGeometry());
    if (auto* primary = QGuiApplication::primaryScreen()) return QRectF(primary->availableGeometry());
    return {0, 0, 1280, 800};
}

// A pill at 200 in a strip that starts at 14 and is scrolled by 90 lies at 200 + 14 - 90 = 124.
// The result is not clipped, which is why the press handler also tests stripRect_.
QRectF QtWindowSwitcherHUDWindow::pillOnPanel(std::size_t i) const {
    return pills_[i].frame.translated(stripRect_.left() - stripOffset_, stripRect_.top());
}

// The shape follows the current width and height, so it has to be applied again after every change
// of size.
void QtWindowSwitcherHUDWindow::applyOutline() {
    // Without a compositor the window is shaped to its rounded outline (there is no clear part).
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), 18, 18);
    OverlayWindow::setVisibleRegion(this, QRegion(outline.toFillPolygon().toPolygon()));
}

// The frame is remembered, so later layouts keep to it instead of following the pointer.
void QtWindowSwitcherHUDWindow::layoutForScreen(const QRectF& visibleFrame) {
    forcedScreen_ = visibleFrame;
    layoutPanel(true);
}

void QtWindowSwitcherHUDWindow::viewRowFlagsChanged(const std::vector<std::size_t>& rows) {
    // Only the rows that changed are drawn again.
    for (const auto row : rows) {
        if (row >= rowFrames_.size()) continue;
        const QRectF frame = rowFrames_[row].translated(contentRect_.topLeft() - QPointF(0, scrollOffset_)).intersected(contentRect_);
        // The frame grows by 2 on each side and is rounded outwards, so nothing drawn along a
        // row's edge is left stale.
        if (!frame.isEmpty()) QWidget::update(frame.adjusted(-2, -2, 2, 2).toAlignedRect());
    }
}

// Pills are rebuilt before the layout because layoutPanel measures their titles and takes an empty
// list to mean that there is no strip.
void QtWindowSwitcherHUDWindow::viewRefresh(const Refresh& refresh) {
    if (refresh.pills || refresh.items) rebuildPills();
    if (refresh.items || accessibleRows_.size() != items().size()) rebuildAccessibleRows();
    if (refresh.items) scrollOffset_ = std::clamp(scrollOffset_, 0.0, 1e9);
    if (refresh.layout || refresh.items) layoutPanel(refresh.reposition);
    // The pill shows the query unless an input method is composing in it.
    const auto* field = static_cast<SwitcherSearchField*>(search_);
    // The comparison matters: setText moves the cursor to the end and drops the undo history, so
    // writing back the same text would disturb someone typing in the middle of it.
    if (!field->hasMarkedText() && search_->text() != q(searchQuery())) {
        applyingQuery_ = true;
        search_->setText(q(searchQuery()));
        applyingQuery_ = false;
    }
    if (refresh.items || refresh.pills || refresh.layout) return QWidget::update();
    // Reached only when layoutPanel has not run. The new selection can change which detail buttons
    // apply and what they say.
    layoutDetailButtons();
    // A selection step: the rows repaint themselves; the header, the detail pane and the footer
    // follow the selection.
    QWidget::update(QRect(0, 0, width(), 46));
    if (!detailRect_.isEmpty()) QWidget::update(detailRect_.toAlignedRect());
    // The 8 is the space layoutPanel sets aside besides the footer. A footer of 22.5 gives 23 + 8
    // = 31 rows of pixels to repaint.
    const int footer = int(std::ceil(metrics_.footerHeight)) + 8;
    QWidget::update(QRect(0, height() - footer, width(), footer));
}

// The first pill has no id and stands for no filter. Frames stay empty here until layoutPanel
// measures the titles, and no pills at all means no strip.
void QtWindowSwitcherHUDWindow::rebuildPills() {
    pills_.clear();
    if (!shouldShowAppFilterBar() || isPlaceholderState()) return;
    pills_.push_back({std::nullopt, q(L10n::tr("switcher.filter.all_count", static_cast<int>(totalUnfilteredCount()))), {}});
    for (const auto& pill : appFilterPills()) pills_.push_back({pill.id, q(pill.appName + " " + std::to_string(pill.windowCount)), {}});
}

// Measures first, then places the window, then derives the parts from the final width and height.
// With reposition false a visible panel keeps its centre; otherwise it is placed from the anchor
// point.
void QtWindowSwitcherHUDWindow::layoutPanel(bool reposition) {
    const QRectF visible = targetVisibleFrame();
    const bool stripShown = !pills_.empty();
    const auto state = stateView();
    metrics_ = WindowSwitcherLayoutMetrics::compute(flip(visible), layoutStyle(), static_cast<std::int64_t>(items().size()), showThumbnails(),
                                                    stripShown, state.visible, SwitcherScrollerStyle::overlay, 15);
    // The first list after the loading, empty or failure view is placed afresh, as a new
    // presentation would be: near the pointer its height is not the small view's.
    if (std::exchange(wasShowingPlaceholderState_, state.visible) && !state.visible && !items().empty()) reposition = true;
    // Leaves 24 of the screen's width free but never goes below 120: 1280 allows up to 1256, while
    // 100 still gives 120.
    const double w = std::floor(std::min(metrics_.panelSize.width, std::max(visible.width() - 24, 120.0)));
    // The panel's width does not depend on its footer: the footer's hints, wrapped at that width,
    // give the footer's height, and the panel grows by what they need beyond one line.
    if (const double footer = footerLayout(w).height; footer > metrics_.footerHeight) {
        // The arguments must match the first call except for the footer, or the taller panel would
        // be measured for a different content.
        metrics_ = WindowSwitcherLayoutMetrics::compute(flip(visible), layoutStyle(), static_cast<std::int64_t>(items().size()), showThumbnails(),
                                                        stripShown, state.visible, SwitcherScrollerStyle::overlay, 15, footer);
    }
    // Read after the possible second computation, so the height includes a wrapped footer.
    const double h = std::floor(std::min(metrics_.panelSize.height, std::max(visible.height() - 24, 120.0)));
    QRectF frame;
    if (!reposition && QWidget::isVisible()) {
        // The exact centre: QRect's own lies half a pixel short on an even side, which moved the
        // panel up and left by a pixel at every update.
        const auto current = flip(QRectF(geometry()));
        const platform::Point centre{current.minX() + current.size.width / 2, current.minY() + current.size.height / 2};
        // Keeping the centre spreads growth evenly: from 300 to 340 high, the top moves up by 20
        // and the bottom down by 20, before the frame is held to the screen.
        frame = unflip(WindowSwitcherLayoutMetrics::clampedPanelFrame({w, h}, flip(visible), {centre.x - w / 2, centre.y - h / 2}));
    } else {
        const auto anchor = initialMouseLocation();
        frame = unflip(WindowSwitcherLayoutMetrics::initialPanelFrame({w, h}, flip(visible), {anchor.x, -anchor.y}, anchorNearCursor()));
    }
    setGeometry(frame.toRect());
    applyOutline();
    const double margin = metrics_.outerMargin;
    // Just the left edge and width survive from the metrics; height and top are replaced below.
    bodyRect_ = inPanel(metrics_.bodyRect, h);
    // The body keeps its height when the panel was cut to the screen.
    bodyRect_.setHeight(std::max(h - (38 + metrics_.filterBarHeight + metrics_.filterGap + 12 + 8 + metrics_.footerHeight), 40.0));
    bodyRect_.moveTop(38 + metrics_.filterBarHeight + metrics_.filterGap + 12);
    contentRect_ = bodyRect_;
    // An empty detailRect_ is how the other methods know that there is no detail pane.
    detailRect_ = {};
    if (metrics_.showsDetailPane && !state.visible) {
        contentRect_.setWidth(metrics_.contentScrollRect.size.width);
        detailRect_ = QRectF(metrics_.detailPaneRect.minX(), bodyRect_.top(), metrics_.detailPaneRect.size.width, bodyRect_.height());
    }
    // The strip hangs 2 under the header row (6 from the top, 38 high).
    stripRect_ = stripShown ? QRectF(margin, 6 + 38 + 2, std::max(std::floor(w - 2 * margin), 60.0), 32) : QRectF();
    // Header: title and scope badge on the left, the count on the right with the spinner before
    // it, the search pill right-aligned between them.
    const QFontMetricsF title(systemFont(13.5, FontWeight::semibold)), badge(systemFont(11.5, FontWeight::semibold)),
        count(systemFont(11.5, FontWeight::medium));
    const QFontMetricsF pillFont(systemFont(11.5, searchQuery().empty() ? FontWeight::regular : FontWeight::medium));
    const double preferred = std::ceil(pillFont.horizontalAdvance(q(searchQuery().empty() ? L10n::tr("switcher.search.placeholder") : searchQuery()))) + 58;
    // The empty pill is never narrower than its placeholder as the field draws it (in the field's
    // own font, after the magnifier, with the line edit's inner margins), room allowing.
    const double placeholderNeed =
        searchQuery().empty() ? std::ceil(QFontMetricsF(search_->font()).horizontalAdvance(q(L10n::tr("switcher.search.placeholder")))) + 25 + 8 + 6 : 0.0;
    // The pill's x in the result counts from the margin, not from the panel's edge, so the margin
    // is added below.
    header_ = WindowSwitcherHeaderLayout::compute({.panelWidth = w,
                                                   .margin = margin,
                                                   .titleWidth = title.horizontalAdvance(q(titleText())),
                                                   .badgeWidth = badge.horizontalAdvance(q(scopeBadgeText())),
                                                   .countWidth = countText().empty() ? std::nullopt : std::optional(count.horizontalAdvance(q(countText()))),
                                                   .spinnerVisible = hudState().is(WindowSwitcherHUDState::Kind::loading),
                                                   .searchPillVisible = isSearchPillVisible(),
                                                   .searchPillPreferredWidth = preferred,
                                                   .searchPillLeastWidth = placeholderNeed});
    // A pill given no width leaves searchRect_ empty, which hides the field and keeps presses and
    // tool tips from matching it.
    searchRect_ = header_.searchPill.width > 0 ? QRectF(margin + header_.searchPill.x, 6 + 5, header_.searchPill.width, 28) : QRectF();
    if (!searchRect_.isEmpty()) {
        // The field's text counts as well as the query, so text that has not become a query can
        // still be cleared.
        const bool clear = !searchQuery().empty() || !search_->text().isEmpty();
        // For a pill ending at 500 with its middle at 25, the button takes 474 to 498 across and
        // 13 to 37 down, and the field then ends at 472.
        clearRect_ = clear ? QRectF(searchRect_.right() - 26, searchRect_.center().y() - 12, 24, 24) : QRectF();
        const double right = clear ? clearRect_.left() - 2 : searchRect_.right() - 8;
        search_->setGeometry(QRectF(searchRect_.left() + 25, searchRect_.top() + 3, std::max(right - (searchRect_.left() + 25), 24.0),
                                    searchRect_.height() - 6).toRect());
        // Set only when it differs, since setToolTip sends a change event to the widget.
        if (const QString tip = searchPillToolTip(); search_->toolTip() != tip) search_->setToolTip(tip);
        search_->show();
    } else {
        search_->hide();
    }
    // Pills of the filter strip, left to right in the strip's document.
    double x = 0;
    for (std::size_t i = 0; i < pills_.size(); ++i) {
        const bool selected = pills_[i].id == selectedAppFilterID();
        const QFontMetricsF pillMetrics(systemFont(11.5, selected ? FontWeight::semibold : FontWeight::medium));
        // The first pill gets 20 of padding, the others 34. For a later pill, a title 61.3 wide
        // gives 62 + 34 = 96, and the next pill starts 102 further on.
        const double pw = std::ceil(std::ceil(pillMetrics.horizontalAdvance(pills_[i].title)) + (i == 0 ? 20 : 34));
        pills_[i].frame = QRectF(x, 3, pw, 26);
        x += pw + 6;
    }
    // x has run one gap past the last pill, so that 6 is taken off again.
    const double contentWidth = pills_.empty() ? 0 : x - 6;
    stripContentWidth_ = contentWidth;
    // Empty arrow rectangles match no press and report no accessible control, which is the right
    // state when the pills fit.
    stepLeftRect_ = stepRightRect_ = {};
    if (stripShown && contentWidth > stripRect_.width() + 0.5) {
        // The 60 given up holds two arrows of 24 and a gap of 6 before each. A strip 600 wide
        // shrinks to 540, with arrows at 546 and 576 from its left edge, ending at 600.
        const double v = std::max(stripRect_.width() - 60, 60.0);
        stripRect_.setWidth(v);
        const double yb = stripRect_.top() + std::floor((32 - 24) / 2.0);
        stepLeftRect_ = QRectF(stripRect_.right() + 6, yb, 24, 24);
        stepRightRect_ = QRectF(stepLeftRect_.right() + 6, yb, 24, 24);
        // The chosen pill stays in view.
        const double maxOffset = std::max(contentWidth - v, 0.0);
        // This runs at every layout, so an offset reached with the arrows lasts only as long as
        // the chosen pill stays fully in view.
        double o = std::clamp(stripOffset_, 0.0, maxOffset);
        const auto chosen = std::ranges::find_if(pills_, [&](const Pill& p) { return p.id == selectedAppFilterID(); });
        if (chosen != pills_.end()) {
            // With 540 visible and no offset, a chosen pill from 700 to 796 is cut off on the
            // right, so the offset becomes 796 - 540 = 256, or the maximum if that is smaller.
            if (chosen->frame.left() < o) o = std::max(chosen->frame.left(), 0.0);
            else if (chosen->frame.right() > v + o) o = std::min(chosen->frame.right() - v, maxOffset);
        }
        stripOffset_ = std::floor(o);
    } else {
        stripOffset_ = 0;
        // The arrows are gone, so a hover left on one of them has to go too.
        hoveredStep_ = 0;
    }
    // These three read contentRect_, bodyRect_ and detailRect_, so they come after the last change
    // to them.
    tileItems();
    layoutStateView();
    layoutDetailButtons();
}

// Fills rowFrames_ in the list's own coordinates, starting at 0 and ignoring the scroll offset.
// When the state view shows or there is no room, the vector stays empty and rowAt finds nothing.
void QtWindowSwitcherHUDWindow::tileItems() {
    rowFrames_.clear();
    const auto n = items().size();
    const double vw = std::floor(contentRect_.width()), vh = std::floor(contentRect_.height());
    if (stateView().visible || vw <= 0 || vh <= 0) return;
    if (layoutStyle() != WindowSwitcherLayoutStyle::cards) {
        setRenderedCardColumnCount(1);
        const double step = metrics_.rowHeight + metrics_.rowGap;
        // Five rows of 40 with gaps of 4 make 5 * 40 + 4 * 4 = 216. The test for n > 0 is needed
        // because n is unsigned and n - 1 would wrap round for an empty list.
        const double d = n * metrics_.rowHeight + (n > 0 ? (n - 1) * metrics_.rowGap : 0);
        // A list taller than the view gives up 12 on its right side.
        const double u = d > vh + 0.5 ? std::max(vw - 12, 1.0) : vw;
        for (std::size_t i = 0; i < n; ++i) rowFrames_.emplace_back(0, i * step, u, metrics_.rowHeight);
        contentHeight_ = d;
        return;
    }
    const double cw = metrics_.cardSize.width, ch = metrics_.cardSize.height, gap = metrics_.cardHorizontalGap;
    // Counts the cards that fit, the last one needing no gap after it, within 1, the metrics'
    // column count and the number of items. Cards of 200 with gaps of 12 in 632 give floor(644 /
    // 212) = 3.
    const auto columnsFor = [&](double width) {
        return std::min<std::int64_t>({std::max<std::int64_t>(std::int64_t(std::floor((gap + width) / (cw + gap))), 1), metrics_.cardColumns,
                                       std::max<std::int64_t>(std::int64_t(n), 1)});
    };
    auto k = columnsFor(vw);
    auto rows = std::max<std::int64_t>((std::int64_t(n) + k - 1) / k, 1);
    const double d = rows * ch + (rows - 1) * metrics_.cardVerticalGap;
    const double u = d > vh + 0.5 ? std::max(vw - 12, 1.0) : vw;
    // Counted again because the 12 given up to an overflowing list can cost a column: 632 becomes
    // 620, floor(632 / 212) is 2, and seven cards then need four rows instead of three.
    k = columnsFor(u);
    rows = std::max<std::int64_t>((std::int64_t(n) + k - 1) / k, 1);
    // Reported after the second count, so it matches the grid the frames are built from.
    setRenderedCardColumnCount(k);
    // A single column may be narrower than a card, so the card shrinks to fit; with more columns
    // they are known to fit at full size.
    const double c = k == 1 ? std::min(u, cw) : cw;
    // Centres the grid: two cards of 200 with a gap of 12 use 412 of 620, which leaves 104 on each
    // side.
    const double inset = std::max(std::floor((u - ((k - 1) * gap + k * c)) / 2), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        // Fills row by row: in two columns, item 3 lands in column 1 of row 1, both counted from
        // 0.
        rowFrames_.emplace_back(double(i % k) * (gap + c) + inset, double(i / k) * (ch + metrics_.cardVerticalGap), c, ch);
    }
    contentHeight_ = rows * ch + (rows - 1) * metrics_.cardVerticalGap;
}

// Works in two passes because the row can be centred only once the widths are known. The widths
// hold an entry only for buttons that show, so both loops must skip the same buttons to stay in
// step.
void QtWindowSwitcherHUDWindow::layoutStateView() {
    const auto state = stateView();
    const std::pair<ModernGlassButton*, const std::optional<std::string>*> buttons[] = {
        {statePrimary_, &state.primaryButton}, {stateSecondary_, &state.secondaryButton}, {stateClose_, &state.closeButton}};
    std::vector<double> widths;
    for (const auto& [button, title] : buttons) {
        button->setVisible(state.visible && title->has_value());
        if (!state.visible || !title->has_value()) continue;
        button->setText(q(**title));
        widths.push_back(button == statePrimary_ ? fitWidthToTitle(button, 84, 22) : fitWidthToTitle(button, button == stateSecondary_ ? 96 : 84, 20));
    }
    // The result has to keep one width per shown button, in the same order, because the loop below
    // takes them one by one.
    widths = WindowSwitcherLayoutMetrics::stateButtonWidths(widths, bodyRect_.width());
    double total = 0;
    for (const double width : widths) total += width;
    // The lower bound of 1 gives no spacing when no button shows; size() - 1 would wrap round
    // there.
    const double spacing = 10.0 * double(std::max<std::size_t>(widths.size(), 1) - 1);
    // For a body from 14 and 600 wide, buttons of 100 and 120 take 230 with their gap, so the
    // first starts at 14 + 185 = 199.
    double x = bodyRect_.left() + std::floor((bodyRect_.width() - (spacing + total)) / 2);
    std::size_t i = 0;
    for (const auto& [button, title] : buttons) {
        if (!state.visible || !title->has_value()) continue;
        button->setGeometry(int(x), int(bodyRect_.bottom() - 6 - 28), int(widths[i]), 28);
        x += widths[i++] + 10;
    }
}

// Runs from layoutPanel and also alone on a selection step, so it sets visibility, titles and
// places afresh each time.
void QtWindowSwitcherHUDWindow::layoutDetailButtons() {
    const bool shown = showsDetailPane() && !detailRect_.isEmpty();
    // The index is used only while the pane shows, so showsDetailPane must not be true without a
    // valid selection. Both branches yield a temporary, which the reference keeps alive until the
    // method returns.
    const auto& item = shown ? items()[std::size_t(selectedIndex())] : WindowSwitcherItem{};
    detailActivate_->setVisible(shown);
    // Provisional: the width test at the end may hide minimize again.
    detailMinimize_->setVisible(shown && item.windowID != 0);
    detailClose_->setVisible(shown && item.windowID != 0);
    if (!shown) return;
    const auto mod = q(primaryModifierSymbol() + "+");
    detailActivate_->setText(q(L10n::tr("switcher.detail.activate_btn")));
    // Only the minimize title carries its shortcut; the restore title stands alone.
    detailMinimize_->setText(item.isMinimized ? q(L10n::tr("switcher.detail.restore_btn"))
                                              : q(L10n::tr("switcher.detail.minimize_btn")) + " " + mod + "M");
    detailClose_->setText(q(L10n::tr("switcher.detail.close_btn")) + " " + mod + "W");
    const double y = detailRect_.bottom() - 12 - 28;
    const double a = fitWidthToTitle(detailActivate_, 84, 16);
    const double inner = std::max(detailRect_.width() - 24, 60.0);
    // This place is final for an item without a window, since the method returns before the other
    // two buttons are placed.
    detailActivate_->setGeometry(int(detailRect_.left() + 12), int(y), int(std::floor(std::min(inner, a))), 28);
    if (item.windowID == 0) return;
    // Close may take at most 45 percent of the inner width: a pane 300 wide has 276 inside, so the
    // limit is 124.
    const double c = std::min(fitWidthToTitle(detailClose_, 64, 14), std::floor(0.45 * inner));
    const double closeX = std::floor(detailRect_.right() - 12 - c);
    detailClose_->setGeometry(int(closeX), int(y), int(c), 28);
    const double k = fitWidthToTitle(detailMinimize_, 64, 14);
    const double minX = closeX - 6 - k;
    // Room for the activate button left of minimize, in the pane's own coordinates.
    const double room = minX - detailRect_.left() - 18;
    // Minimize stays only while the switch button keeps its whole title: this desktop's fonts and
    // its spelled-out shortcuts ("Alt+M") are wider than a squeezed title can carry, and a cut
    // "Switch Window…" hides the Return it answers to.
    if (inner >= a + 6 + k + 6 + c || room >= a) {
        // In a pane from 0 to 300, titles needing 130, 70 and 60 use 272 of 276 with their gaps:
        // activate runs from 12 to 142, minimize from 152 to 222 and close from 228 to 288.
        detailActivate_->setGeometry(int(detailRect_.left() + 12), int(y), int(a), 28);
        detailMinimize_->setGeometry(int(minX), int(y), int(k), 28);
    } else {
        // If minimize needed 90 in that same pane, the sum would be 292, so it goes, and activate
        // may reach up to 6 before close, though no wider than its title needs.
        detailMinimize_->hide();
        detailActivate_->setGeometry(int(detailRect_.left() + 12), int(y),
                                     int(std::floor(std::min(std::max(closeX - detailRect_.left() - 18, 56.0), a))), 28);
    }
}

// Scrolls by the least amount that brings the selected row into view with 6 to spare. A negative
// index becomes a huge unsigned number and is turned away by the bounds check.
void QtWindowSwitcherHUDWindow::viewRevealSelection() {
    const auto i = std::size_t(selectedIndex());
    if (i >= rowFrames_.size()) return;
    const double before = scrollOffset_;
    const QRectF r = rowFrames_[i].adjusted(-6, -6, 6, 6);
    if (r.top() < scrollOffset_) scrollOffset_ = std::max(r.top(), 0.0);
    if (r.bottom() > scrollOffset_ + contentRect_.height()) scrollOffset_ = r.bottom() - contentRect_.height();
    // In a view 300 high, a row from 320 to 360 asks for an offset of 366 - 300 = 66; if the list
    // ends at 360, this brings it back to 60.
    scrollOffset_ = std::clamp(scrollOffset_, 0.0, std::max(contentHeight_ - contentRect_.height(), 0.0));
    // A scrolled list is drawn again whole.
    if (scrollOffset_ != before) QWidget::update(contentRect_.toAlignedRect());
}

// The list's rectangle is tested first, so a row scrolled beneath the header or footer cannot be
// hit there.
std::optional<std::size_t> QtWindowSwitcherHUDWindow::rowAt(QPointF local) const {
    if (!contentRect_.contains(local)) return std::nullopt;
    const QPointF doc = local - contentRect_.topLeft() + QPointF(0, scrollOffset_);
    for (std::size_t i = 0; i < rowFrames_.size(); ++i) {
        // Rows are hit 2 inside their edges: one from 0 to 40 answers between 2 and 38, so even
        // touching rows have a dead band between them.
        if (rowFrames_[i].adjusted(2, 2, -2, -2).contains(doc)) return i;
    }
    return std::nullopt;
}

// Tells three cases apart: outside the list, inside it but between rows, and on a row. The point
// is in screen coordinates with the origin at the top-left.
WindowSwitcherHUDWindow::Hit QtWindowSwitcherHUDWindow::viewHitTest(platform::Point screenPoint) const {
    const QPointF local = QPointF(screenPoint.x, screenPoint.y) - QPointF(geometry().topLeft());
    if (!contentRect_.contains(local)) return {};
    const auto row = rowAt(local);
    return {.insideList = true, .index = row ? std::optional<std::int64_t>(std::int64_t(*row)) : std::nullopt};
}

void QtWindowSwitcherHUDWindow::viewSetSearchFocus(bool focused) {
    if (focused) {
        // The input focus moves to the panel only while the search needs the keyboard.
        if (QWidget::isVisible()) {
            // Kept only when a window was reported, so a repeated request does not wipe out the
            // one to return to.
            if (const auto previous = OverlayWindow::takeInputFocus(this)) previousFocus_ = previous;
        }
        search_->setFocus(Qt::OtherFocusReason);
        search_->setCursorPosition(search_->text().size());
        return;
    }
    // If the field has the focus, this runs its focusOutEvent, which ends the composition mark and
    // reports the loss before the input focus moves away.
    search_->clearFocus();
    OverlayWindow::restoreInputFocus(previousFocus_);
    // Forgotten once used, so a later call does not send the focus to an old window.
    previousFocus_ = 0;
}

// The map and the order list must lose the same keys, because appIcon evicts by walking the list.
void QtWindowSwitcherHUDWindow::viewIconCachePurge() {
    std::erase_if(iconCacheOrder_, [](const std::string& key) { return key.starts_with("pid:"); });
    std::erase_if(iconCache_, [](const auto& entry) { return entry.first.starts_with("pid:"); });
}

void QtWindowSwitcherHUDWindow::viewApplicationIconsChanged() {
    iconCache_.clear();
    iconCacheOrder_.clear();
    QWidget::update();
}

// Keeps recently used icons, at most 128, with the newest key at the back of iconCacheOrder_.
QImage QtWindowSwitcherHUDWindow::appIcon(const WindowSwitcherItem& item) {
    // Looked up only for an item without a bundle identifier, and left empty if its process is
    // unknown or has ended. It becomes part of the cache key.
    std::optional<double> launchDate;
    if (!item.bundleIdentifier || item.bundleIdentifier->empty()) {
        if (const auto workspace = platform::services()->workspace) {
            if (const auto app = workspace->application(item.pid); app && !app->isTerminated) launchDate = app->launchDate;
        }
    }
    // A window's own icon can differ from its application's.
    const std::string key = iconCacheKey(item, launchDate) + "#" + std::to_string(item.windowID);
    if (const auto it = iconCache_.find(key); it != iconCache_.end()) {
        // A hit moves the key to the back, so icons still in use are the last to be evicted.
        std::erase(iconCacheOrder_, key);
        iconCacheOrder_.push_back(key);
        return it->second;
    }
    // Only what the presentation service holds: the panel never reads a file or asks the X
    // server while it opens. The catalog reads the icons behind the rows and the panel redraws.
    bool found = false;
    const QImage image = ApplicationIconImage::cached(item.presentationSubject(), item.appName, iconSide, 1.0, &found);
    if (!found) return image;
    iconCache_[key] = image;
    iconCacheOrder_.push_back(key);
    // The 129th icon pushes out the one unused for longest, from the map and the list together.
    while (iconCacheOrder_.size() > 128) {
        iconCache_.erase(iconCacheOrder_.front());
        iconCacheOrder_.pop_front();
    }
    return image;
}

// Rows without a window have nothing to close or minimize. The flags are bounds-checked separately
// from the items, as the two vectors need not have the same length.
bool QtWindowSwitcherHUDWindow::buttonsShown(std::size_t row) const {
    const auto& flags = rowFlags();
    return row < items().size() && items()[row].windowID != 0 && row < flags.size() && (flags[row].isHovering || flags[row].isSelected);
}

// The row must have a frame, as the index is not checked here: the press handler gets it from
// rowAt and controlScreenRect tests it first. In a list, a row ending at 400, with its top at 100
// and 40 high, puts the button at 370, 108.
QRectF QtWindowSwitcherHUDWindow::closeButtonRect(std::size_t row) const {
    const QRectF f = rowFrames_[row].translated(contentRect_.topLeft() - QPointF(0, scrollOffset_));
    if (layoutStyle() == WindowSwitcherLayoutStyle::cards) return {f.right() - 30, f.top() + 5, 24, 24};
    return {f.right() - 30, f.top() + (f.height() - 24) / 2, 24, 24};
}

// Being 24 wide and moved by 30, it leaves a gap of 6 before the close button.
QRectF QtWindowSwitcherHUDWindow::minimizeButtonRect(std::size_t row) const { return closeButtonRect(row).translated(-30, 0); }

} // namespace morvane::app
