#include "MorvaneApp/UI/Common/AccessibleNames.hpp"

#include "MorvaneApp/UI/Common/KitLabel.hpp"
#include "MorvaneApp/UI/Common/ToggleRow.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

#include <limits>

namespace morvane::app::AccessibleNames {
namespace {

// A label's text where it is the visible title of something.
QString labelText(const QWidget* widget) {
    if (const auto* kit = qobject_cast<const KitLabel*>(widget)) return kit->text().trimmed();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text().trimmed();
    return {};
}

// The row's title: the nearest visible label to the control's left on its line, or right above it,
// looked for in the control's parent and that parent's parent.
QString rowTitle(const QWidget* control) {
    const QWidget* scope = control->parentWidget();
    for (int level = 0; scope && level < 2; ++level, scope = scope->parentWidget()) {
        const QRect own(control->mapTo(scope, QPoint(0, 0)), control->size());
        QString best;
        double bestDistance = std::numeric_limits<double>::max();
        for (const QWidget* candidate : scope->findChildren<QWidget*>()) {
            if (candidate == control || candidate->isHidden() || control->isAncestorOf(candidate)) continue;
            const QString text = labelText(candidate);
            if (text.isEmpty()) continue;
            const QRect frame(candidate->mapTo(scope, QPoint(0, 0)), candidate->size());
            const bool sameLine = frame.top() <= own.center().y() && frame.bottom() >= own.center().y() && frame.left() < own.left();
            const bool above = frame.bottom() <= own.top() && own.top() - frame.bottom() <= 24 && frame.left() <= own.center().x() &&
                               frame.right() >= own.left();
            if (!sameLine && !above) continue;
            const double distance = sameLine ? own.left() - frame.right() : 1000.0 + own.top() - frame.bottom();
            if (distance < bestDistance) {
                bestDistance = distance;
                best = text;
            }
        }
        if (!best.isEmpty()) return best;
    }
    return {};
}

QString ownText(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QString text = button->text();
        return text.replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
    }
    return {};
}

} // namespace

bool isControl(const QWidget* widget) {
    // A scroll bar goes with its view, which a screen reader scrolls itself.
    if (!widget || qobject_cast<const QScrollBar*>(widget)) return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        (qobject_cast<const QAbstractSlider*>(widget) && widget->focusPolicy() != Qt::NoFocus) || qobject_cast<const QAbstractSpinBox*>(widget) ||
        qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
        qobject_cast<const QAbstractItemView*>(widget))
        return true;
    return false;
}

QString readName(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

void nameControls(QWidget* root) {
    if (!root) return;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!isControl(widget)) continue;
        // A name set on purpose stays; an "&" in a button's own text would be read as a mnemonic.
        const QString own = ownText(widget);
        if (!widget->accessibleName().isEmpty() && widget->property("fenroDerivedAccessibleName").toString() != widget->accessibleName())
            continue;
        // A button's own text is read as it is, unless it holds an "&", which Qt would drop.
        if (!own.isEmpty() && !own.contains(QLatin1Char('&'))) continue;
        QString name = own;
        if (name.isEmpty()) {
            for (QWidget* up = widget->parentWidget(); up && up != root->parentWidget(); up = up->parentWidget()) {
                if (auto* row = qobject_cast<ModernToggleRow*>(up)) {
                    if (row->titleLabel()) name = row->titleLabel()->text().trimmed();
                    break;
                }
            }
        }
        if (name.isEmpty()) name = rowTitle(widget);
        if (name.isEmpty()) name = widget->toolTip().trimmed();
        if (name.isEmpty()) {
            if (auto* field = qobject_cast<QLineEdit*>(widget)) name = field->placeholderText().trimmed();
        }
        if (name.isEmpty()) continue;
        widget->setAccessibleName(name);
        widget->setProperty("fenroDerivedAccessibleName", name);
    }
}

} // namespace morvane::app::AccessibleNames
