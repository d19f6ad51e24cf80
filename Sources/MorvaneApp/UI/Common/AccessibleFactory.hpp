#pragma once

#include <QAccessible>
#include <QObject>

namespace morvane::app {

// Once per process: Qt asks `Accessible` (constructed from the widget) for every `Widget` it
// exposes to assistive technology, instead of its generic interface.
template <typename Widget, typename Accessible>
void installAccessibleFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* widget = qobject_cast<Widget*>(object)) return new Accessible(widget);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace morvane::app
