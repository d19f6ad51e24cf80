/*
 * Presents a segment bar to assistive technology as a tab list with one tab per segment. The bar's
 * interface creates the segment interfaces on demand and keeps their ids, while each segment reads
 * its name, frame and state from the bar at the time of the call. A press action goes back to the
 * bar as an activation, and selectionChanged tells clients that the bar's name and selection have
 * moved on.
 */
#include "MorvaneApp/UI/Common/SegmentBarAccessibility.hpp"
#include "MorvaneApp/UI/Common/AccessibleFactory.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

namespace morvane::app {
namespace {

class SegmentAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(ModernFilterSegmentBar* bar, int index) : bar_(bar), index_(index) {}
    // A segment interface outlives a shrinking bar: after four segments become two, index 3
    // reports itself invalid until the bar grows again. The guarded pointer covers a bar that has
    // been destroyed.
    bool isValid() const override { return bar_ && index_ >= 0 && index_ < bar_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return isValid() && t == QAccessible::Name ? bar_->items().at(index_) : QString(); }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        // Rounded outwards, so a fractional frame is covered whole, then moved to screen
        // coordinates, which accessibility clients expect.
        const QRect local = bar_->segmentFrame(index_).toAlignedRect();
        return QRect(bar_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.selected = bar_->selectedIndex() == index_;
        s.invisible = !bar_->isVisible();
        s.disabled = !bar_->isEnabled();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters because the action interface is a second base class with its own
        // address, which a plain void pointer to this would miss.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Checked again here, since a client may ask for the action whatever state was reported.
        if (name == pressAction() && isValid() && bar_->isEnabled()) bar_->activateSegment(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ModernFilterSegmentBar> bar_;
    int index_;
};

class SegmentBarAccessible final : public QAccessibleWidget {
public:
    explicit SegmentBarAccessible(ModernFilterSegmentBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~SegmentBarAccessible() override {
        // Registered interfaces belong to Qt's accessibility cache, so they are deleted through
        // their ids and not directly.
        for (auto id : ids_) QAccessible::deleteAccessibleInterface(id);
    }
    ModernFilterSegmentBar* bar() const { return static_cast<ModernFilterSegmentBar*>(widget()); }
    QString text(QAccessible::Text t) const override {
        // With no accessible name of its own, the bar is named after the selected segment, which
        // is why a new selection also sends a name change.
        if (t == QAccessible::Name && bar()->accessibleName().isEmpty()) {
            const int s = bar()->selectedIndex();
            return s >= 0 && s < bar()->count() ? bar()->items().at(s) : QString();
        }
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= bar()->count()) return nullptr;
        // Fills the list in order up to the requested index, so a position in ids_ equals the
        // segment's index: asking for 2 first creates 0, 1 and 2. Entries are kept when the bar
        // shrinks and used again when it grows.
        while (int(ids_.size()) <= index) {
            auto* segment = new SegmentAccessible(bar(), int(ids_.size()));
            ids_.push_back(QAccessible::registerAccessibleInterface(segment));
        }
        return QAccessible::accessibleInterface(ids_[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Searches only the segments created so far and creates none.
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point is in screen coordinates, like rect(); a point between segments finds nothing.
        for (int i = 0; i < childCount(); ++i)
            if (auto* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }

private:
    // Mutable because the const child() fills it on demand.
    mutable std::vector<QAccessible::Id> ids_;
};

} // namespace

namespace SegmentBarAccessibility {

void install() {
    installAccessibleFactoryOnce<ModernFilterSegmentBar, SegmentBarAccessible>();
}

void selectionChanged(ModernFilterSegmentBar* bar) {
    // Skips building events when no assistive client is active.
    if (!QAccessible::isActive() || !bar) return;
    QAccessibleEvent named(bar, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent selection(bar, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&selection);
}

} // namespace SegmentBarAccessibility

} // namespace morvane::app
