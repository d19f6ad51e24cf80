/*
 * Shows search hits as a column of reused rows with one row selected, and marks a setting on its
 * page. Data enters through update(), which matches the rows to the entries, lays them out and
 * selects one; keys and clicks then go through select() or moveSelection() and activateSelection()
 * to the onActivate callback. Separately, revealSettingsSearchTarget() finds a widget by its
 * object name, scrolls to it and covers it with a highlight that a timer removes. A shared slot
 * remembers that highlight, so the next reveal can remove it early.
 */
#include "MorvaneApp/UI/Settings/SettingsSearchResultsView.hpp"

#include "MorvaneApp/UI/Common/Appearance.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Common/GlassSurfaces.hpp"
#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/SymbolImageView.hpp"
#include "MorvaneApp/UI/Common/TextMeasurer.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace morvane::app {

namespace {
constexpr int rowHeight = 48;
QString qs(const std::string& s) { return QString::fromStdString(s); }
// The slot does not own the highlight. It turns null by itself when the highlight is destroyed,
// for example together with its target, so a later reveal cannot delete it twice.
QPointer<SettingsSearchHighlight>& highlightSlot() {
    static QPointer<SettingsSearchHighlight> slot;
    return slot;
}
} // namespace

SettingsSearchResultCell::SettingsSearchResultCell(QWidget* parent) : QWidget(parent) {
    symbol_ = new SymbolImageView(this);
    title_ = createCleanLabel(QString(), 13, FontWeight::medium, ModernTheme::label(), Qt::AlignLeft, this);
    path_ = createCleanLabel(QString(), 11.5, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    // The mouse passes through the children, so a click on the symbol or on either text reaches
    // the cell's own mouseReleaseEvent().
    for (QWidget* w : std::initializer_list<QWidget*>{symbol_, title_, path_}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleDescription(QStringLiteral("button"));
}

// Runs again whenever a cell is reused, so it sets everything that depends on the entry. The
// selection is not part of that; select() sets it.
void SettingsSearchResultCell::configure(const SettingsSearchEntry& entry) {
    const QString title = qs(entry.displayTitle());
    const QString path = qs(entry.pathText());
    title_->setText(title);
    path_->setText(path);
    symbol_->setSymbol(qs(std::string(symbolName(entry.page))), 14);
    symbol_->setTint(ModernTheme::secondaryLabel());
    setToolTip(title + QLatin1Char('\n') + path);
    setAccessibleName(title + QStringLiteral(", ") + path);
}

QString SettingsSearchResultCell::titleText() const { return title_->text(); }
QString SettingsSearchResultCell::pathText() const { return path_->text(); }

void SettingsSearchResultCell::setSelected(bool selected) {
    selected_ = selected;
    QWidget::update();
}

void SettingsSearchResultCell::paintEvent(QPaintEvent*) {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ModernTheme::sidebarSelectionFill().resolve(KitAppearance::of(this)));
    // In a 48 pixel row the fill is 44 high, which leaves 4 pixels between the fills of
    // neighbouring rows.
    p.drawRoundedRect(QRectF(rect()).adjusted(10, 2, -10, -2), 8, 8);
}

void SettingsSearchResultCell::resizeEvent(QResizeEvent*) {
    const int h = height();
    symbol_->setGeometry(22, (h - 20) / 2, 20, 20);
    const int x = 50;
    const int w = std::max(width() - 18 - x, 0);
    const int th = title_->sizeHint().height();
    const int ph = path_->sizeHint().height();
    // Title, a gap of 2 and path are centred as one block: with heights 16 and 14 in a row of 48,
    // the title starts at 8 and the path at 26.
    const int top = (h - th - 2 - ph) / 2;
    title_->setGeometry(x, top, w, th);
    path_->setGeometry(x, top + th + 2, w, ph);
}

void SettingsSearchResultCell::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the pressed widget even when the pointer has left it, so letting go
    // outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onPress) onPress();
}

SettingsSearchResultsView::SettingsSearchResultsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings.search.resultsView"));
    scroll_ = ModernUI::makeOverlayScrollView(this);
    table_ = new QWidget;
    table_->setObjectName(QStringLiteral("settings.search.results"));
    scroll_->setWidget(table_);
    // The table keeps the size that layOut() gives it, so its height follows the number of rows
    // and not the viewport.
    scroll_->setWidgetResizable(false);
    // After setWidget, which turns the fill on: the sidebar shows through.
    table_->setAutoFillBackground(false);
    countLabel_ = createCleanLabel(QString(), 11.5, FontWeight::semibold, ModernTheme::secondaryLabel(), Qt::AlignLeft, this);
    emptyTitle_ = createCleanLabel(QString(), 13, FontWeight::semibold, ModernTheme::label(), Qt::AlignHCenter, this);
    emptyHint_ = ModernUI::makeWrappingLabel(QString(), 12, FontWeight::regular, ModernTheme::secondaryLabel(), Qt::AlignHCenter, this);
    clearButton_ = new ModernGlassButton(QString(), ModernGlassButtonKind::secondary, this);
    clearButton_->setControlSize(KitControlSize::small);
    clearButton_->setObjectName(QStringLiteral("settings.search.clear"));
    connect(clearButton_, &QAbstractButton::clicked, this, [this] {
        if (onCancel) onCancel();
    });
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because update() touches all the children made above. With an empty query and no
    // entries, the view starts out blank.
    update(std::string(), {});
}

SettingsSearchResultCell* SettingsSearchResultsView::cell(int row) const {
    return row >= 0 && row < int(cells_.size()) ? cells_[std::size_t(row)] : nullptr;
}

// The same query keeps the selected hit even if its row changes: a hit selected at row 3 that now
// comes back at row 1 is selected there. A new query, or a hit that is gone, selects row 0.
void SettingsSearchResultsView::update(const std::string& query, const std::vector<SettingsSearchEntry>& entries) {
    std::optional<SettingsSearchEntry> remembered;
    // Copied before entries_ is replaced, since the old row number means nothing in the new list.
    if (query == query_ && selected_ && *selected_ < int(entries_.size())) remembered = entries_[std::size_t(*selected_)];
    query_ = query;
    entries_ = entries;
    // Cells are reused; extra ones go.
    while (cells_.size() > entries_.size()) {
        delete cells_.back();
        cells_.pop_back();
    }
    while (cells_.size() < entries_.size()) {
        auto* c = new SettingsSearchResultCell(table_);
        QPointer<SettingsSearchResultsView> self(this);
        QPointer<SettingsSearchResultCell> weakCell(c);
        // The row is looked up at the time of the click, not captured, because update() can give a
        // reused cell another entry. The weak pointers turn a call after the view or the cell is
        // gone into a plain false.
        c->onPress = [self, weakCell] {
            if (!self || !weakCell) return false;
            const auto it = std::find(self->cells_.begin(), self->cells_.end(), weakCell.data());
            if (it == self->cells_.end() || it - self->cells_.begin() >= int(self->entries_.size())) return false;
            self->select(int(it - self->cells_.begin()));
            self->activateSelection();
            return true;
        };
        cells_.push_back(c);
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        cells_[i]->configure(entries_[i]);
        cells_[i]->setObjectName(QStringLiteral("settings.search.result.") + QString::number(int(i)));
        // A child added to a parent that is already visible stays hidden until it is shown.
        cells_[i]->show();
    }
    const bool empty = entries_.empty();
    scroll_->setVisible(!empty);
    countLabel_->setVisible(!empty);
    // There are three states: hits show the list and the count, a query without hits shows the
    // message and the clear button, and an empty query shows neither.
    const bool emptyState = empty && !query_.empty();
    emptyTitle_->setVisible(emptyState);
    emptyHint_->setVisible(emptyState);
    clearButton_->setVisible(emptyState);
    const QString count = entries_.size() == 1 ? qs(L10n::tr("settings.search.results.one"))
                                               : qs(L10n::tr(L10n::countKey("settings.search.results.count", std::int64_t(entries_.size())), std::int64_t(entries_.size())));
    countLabel_->setText(count);
    table_->setAccessibleName(count);
    emptyTitle_->setText(qs(L10n::tr("settings.search.results.empty")));
    emptyHint_->setText(qs(L10n::tr("settings.search.results.hint")));
    clearButton_->setText(qs(L10n::tr("settings.search.results.clear")));
    selected_.reset();
    // Must come before select(), which scrolls to the row and needs the cells at their final
    // places.
    layOut();
    if (empty) return;
    int row = 0;
    if (remembered) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Page and anchor together identify a hit; if several entries share both, the first
            // one wins.
            if (entries_[i].page == remembered->page && entries_[i].anchorID == remembered->anchorID) {
                row = int(i);
                break;
            }
        }
    }
    select(row);
}

// The row is stored as given, so callers pass one that exists in entries_.
void SettingsSearchResultsView::select(int row) {
    selected_ = row;
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setSelected(int(i) == row);
    scrollRowIntoView(row);
}

void SettingsSearchResultsView::scrollRowIntoView(int row) {
    // With zero margins the list scrolls just far enough, and not at all when the row is already
    // in full view.
    if (auto* c = cell(row)) scroll_->ensureWidgetVisible(c, 0, 0);
}

void SettingsSearchResultsView::moveSelection(int delta) {
    if (entries_.empty()) return;
    // The selection stops at the ends and does not wrap: with 5 hits, moving down from row 4 stays
    // at 4. Without a selection, moving down gives -1 + 1, the first row.
    const int row = std::clamp(selected_.value_or(-1) + delta, 0, int(entries_.size()) - 1);
    select(row);
    // The focus is in the search field: tell a screen reader which hit is now selected.
    if (announce && window() && window()->focusWidget() != this) {
        const auto& e = entries_[std::size_t(row)];
        announce(qs(e.displayTitle()) + QStringLiteral(", ") + qs(e.pathText()));
    }
}

void SettingsSearchResultsView::activateSelection() {
    if (!selected_ || *selected_ >= int(entries_.size()) || !onActivate) return;
    // A copy, so the entry stays valid if the callback calls update() and replaces entries_.
    const SettingsSearchEntry entry = entries_[std::size_t(*selected_)];
    onActivate(entry);
}

void SettingsSearchResultsView::keyPressEvent(QKeyEvent* event) {
    // Shift and the keypad modifier are left out, so the keypad's Enter works too. With Control,
    // Alt or Meta held, the key goes on to QWidget, which leaves it to the parent.
    const auto blocking = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!(event->modifiers() & blocking)) {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter: activateSelection(); return;
            case Qt::Key_Escape:
                if (onCancel) onCancel();
                return;
            case Qt::Key_Down: moveSelection(1); return;
            case Qt::Key_Up: moveSelection(-1); return;
            default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void SettingsSearchResultsView::resizeEvent(QResizeEvent*) { layOut(); }

// Places the list and the empty message on every call, whichever is visible, so switching between
// them needs no other layout. The label heights depend on their texts, so update() calls this
// after setting them.
void SettingsSearchResultsView::layOut() {
    // Flipped from the bottom-left rules: y measured from the top here.
    const double W = width();
    const double H = height();
    const double w = std::max(W - 36, 0.0);
    const double h = std::ceil(countLabel_->sizeHint().height());
    countLabel_->setGeometry(22, 6, int(std::max(W - 34, 0.0)), int(h));
    const double listTop = h + 12;
    scroll_->setGeometry(0, int(listTop), int(W), int(std::max(H - listTop, 0.0)));
    // Three hits make a table 144 pixels high; rows sit at 0, 48 and 96.
    const int tableHeight = int(cells_.size()) * rowHeight;
    table_->resize(int(W), std::max(tableHeight, 1));
    for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i]->setGeometry(0, int(i) * rowHeight, int(W), rowHeight);
    const double t = std::ceil(emptyTitle_->sizeHint().height());
    emptyTitle_->setGeometry(18, 26, int(w), int(t));
    // The hint wraps, so its height depends on the width and is asked for only once that is known.
    const double e = std::ceil(emptyHint_->heightForWidth(int(w)));
    emptyHint_->setGeometry(18, int(26 + t + 6), int(w), int(e));
    // The button is never wider than the text column. With a title 16 high and a hint 30 high, its
    // top is 26 + 16 + 6 + 30 + 12 = 90.
    const double b = std::min(w, fitWidthToTitle(clearButton_, 96, 22));
    clearButton_->setGeometry(int(std::round((W - b) / 2)), int(26 + t + 6 + e + 12), int(b), 28);
}

// As a child of the target, the highlight moves and is destroyed with it. The mouse passes
// through, so the control below stays usable.
SettingsSearchHighlight::SettingsSearchHighlight(QWidget* target) : QWidget(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("settings.search.highlight"));
    setGeometry(target->rect());
}

void SettingsSearchHighlight::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor accent = ModernTheme::accentBlue().resolve(KitAppearance::of(this));
    QColor fill = accent;
    fill.setAlphaF(0.1f);
    p.setBrush(fill);
    p.setPen(QPen(accent, 2));
    // A 2 pixel pen is centred on the outline, so the inset of 1 keeps the whole stroke inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}

SettingsSearchHighlight* activeSettingsSearchHighlight() { return highlightSlot().data(); }

// Searches depth first, the root itself included, and returns the first match in child order; null
// when nothing matches or there is no root.
QWidget* settingsSearchAnchorView(const QString& anchor, QWidget* root) {
    if (!root) return nullptr;
    if (root->objectName() == anchor) return root;
    for (QObject* child : root->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (auto* found = settingsSearchAnchorView(anchor, w)) return found;
        }
    }
    return nullptr;
}

namespace {

QScrollArea* enclosingScrollArea(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // A widget can sit in a scroll area without being part of the scrolled content; such
            // an area is passed over and the search goes on outwards.
            if (area->widget() && area->widget()->isAncestorOf(w)) return area;
        }
    }
    return nullptr;
}

// Uses isHidden(), which tells explicit hiding, so a page whose window is not on screen yet does
// not count as hidden. Ancestors above root are ignored.
bool hiddenOrAncestorHidden(QWidget* w, QWidget* root) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isHidden()) return true;
        if (p == root) break;
    }
    return false;
}

} // namespace

// True means the target was highlighted, or that no anchor was asked for. The previous highlight
// goes first, even when this call then finds nothing.
bool revealSettingsSearchTarget(const std::optional<std::string>& anchorID, QWidget* page) {
    if (auto* old = highlightSlot().data()) delete old;
    if (!page) return !anchorID;
    if (!anchorID) {
        // Without an anchor, the first scroll area directly under the page goes back to its top.
        for (QObject* child : page->children()) {
            if (auto* area = qobject_cast<QScrollArea*>(child)) {
                area->verticalScrollBar()->setValue(0);
                break;
            }
        }
        return true;
    }
    QWidget* target = settingsSearchAnchorView(QString::fromStdString(*anchorID), page);
    // Runs before the test below, so whatever the page shows or resizes for the target already
    // counts there.
    if (auto* preparing = dynamic_cast<SettingsSearchRevealPreparing*>(page); preparing && target) preparing->prepareToRevealSearchTarget(target);
    if (!target || hiddenOrAncestorHidden(target, page) || target->width() <= 0 || target->height() <= 0) return false;
    if (QScrollArea* area = enclosingScrollArea(target)) {
        QWidget* document = area->widget();
        const QRect inDocument(target->mapTo(document, QPoint(0, 0)), target->size());
        const int visibleTop = area->verticalScrollBar()->value();
        const int visibleHeight = area->viewport()->height();
        // A target within 16 pixels of the visible edge counts as out of view. With a viewport 400
        // high scrolled to 100, the accepted range is 116 to 484; a target at 600, 40 high, has
        // its centre at 619 and scrolls the page to 419, within the bar's limits.
        const QRect insetVisible(0, visibleTop + 16, document->width(), std::max(visibleHeight - 32, 0));
        if (!insetVisible.contains(inDocument)) {
            const int y = inDocument.center().y() - visibleHeight / 2;
            area->verticalScrollBar()->setValue(std::clamp(y, area->verticalScrollBar()->minimum(), area->verticalScrollBar()->maximum()));
        }
    }
    auto* highlight = new SettingsSearchHighlight(target);
    highlight->show();
    highlight->raise();
    highlightSlot() = highlight;
    QPointer<SettingsSearchHighlight> weak(highlight);
    // The highlight may be gone before the timer fires. Each timer holds its own pointer, so one
    // from an earlier reveal cannot remove a newer highlight.
    platform::MainLoop::shared().after(settingsSearchHighlightDuration, [weak] {
        if (weak) delete weak.data();
    });
    return true;
}

} // namespace morvane::app
