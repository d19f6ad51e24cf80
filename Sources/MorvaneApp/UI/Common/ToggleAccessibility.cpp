#include "MorvaneApp/UI/Common/ToggleAccessibility.hpp"

#include "MorvaneApp/UI/Common/AccentSwitch.hpp"
#include "MorvaneApp/UI/Common/AccessibleFactory.hpp"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeySequence>
#include <QMetaObject>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>

namespace morvane::app::ToggleAccessibility {
namespace {

// A button's text as it reads: a lone "&" marks the mnemonic and is not read, "&&" is an "&".
QString readableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The character after an "&" is read as it is: the mnemonic's letter, or the second "&".
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// What Qt's own button interface tells of a switch or check box (its role, name, state, frame and
// key), with the one difference that matters: the toggle action is a click.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::CheckBox) {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }

    QString text(QAccessible::Text t) const override {
        QString text;
        if (t == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty()) text = readableText(button()->text());
        } else if (t == QAccessible::Accelerator) {
            text = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        }
        return text.isEmpty() ? QAccessibleWidget::text(t) : text;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        s.checkable = true;
        s.checked = b->isChecked();
        if (const auto* box = qobject_cast<const QCheckBox*>(b); box && box->checkState() == Qt::PartiallyChecked) s.checkStateMixed = true;
        s.pressed = b->isDown();
        return s;
    }

    // A check box takes clicks on its mark and text only, not on the rest of its width: that is
    // its frame.
    QRect rect() const override {
        QAbstractButton* b = button();
        if (!b->isVisible()) return {};
        if (!qobject_cast<QCheckBox*>(b)) return QAccessibleWidget::rect();
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        option.icon = b->icon();
        option.iconSize = b->iconSize();
        const QRect click = b->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, b);
        return click.translated(b->mapToGlobal(QPoint(0, 0)));
    }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled()) names << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled()) return;
        // The road of a click, as the mouse and Space take it: the state flips and the control's
        // owner hears of it once. Right after the bus's call rather than inside it, as the
        // toolkit presses its buttons: what the click opens (a question) must not hold the bus.
        if (action == toggleAction() || action == pressAction()) {
            QMetaObject::invokeMethod(
                button(), [target = QPointer<QAbstractButton>(button())] {
                    if (target && target->isEnabled()) target->click();
                },
                Qt::QueuedConnection);
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action != toggleAction()) return {};
        const QKeySequence mnemonic = QKeySequence::mnemonic(button()->text());
        return mnemonic.isEmpty() ? QStringList{} : QStringList{mnemonic.toString(QKeySequence::NativeText)};
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

} // namespace

void install() {
    // Installed after the toolkit's own factory, so each is asked first.
    installAccessibleFactoryOnce<ModernAccentSwitch, ToggleAccessible>();
    installAccessibleFactoryOnce<QCheckBox, ToggleAccessible>();
}

} // namespace morvane::app::ToggleAccessibility
