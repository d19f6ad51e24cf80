#include "MorvaneApp/UI/StatusBar/PopupAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace morvane::app::PopupAccessibility {
namespace {

// Qt's application root, with the visible pop-ups after its own children. A pop-up's own
// interface names the application as its parent already, so the two directions agree.
class ApplicationWithPopups final : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + static_cast<int>(popups().size()); }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (const int own = QAccessibleApplication::indexOfChild(child); own >= 0) return own;
        if (!child || !child->object()) return -1;
        const auto shown = popups();
        const auto it = std::find(shown.begin(), shown.end(), child->object());
        return it == shown.end() ? -1 : QAccessibleApplication::childCount() + static_cast<int>(it - shown.begin());
    }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleApplication::childCount();
        if (index < own) return QAccessibleApplication::child(index);
        const auto shown = popups();
        const auto at = static_cast<std::size_t>(index - own);
        return at < shown.size() ? QAccessible::queryAccessibleInterface(shown[at]) : nullptr;
    }

private:
    static std::vector<QObject*> popups() {
        std::vector<QObject*> shown;
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return shown;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() != Qt::Popup || !window->isVisible()) continue;
            if (QAccessibleInterface* root = window->accessibleRoot(); root && root->object()) shown.push_back(root->object());
        }
        return shown;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object && object == QCoreApplication::instance() && qobject_cast<QGuiApplication*>(object)) return new ApplicationWithPopups();
    return nullptr;
}

// Before main: the accessibility bridge asks for the root as soon as the application exists, and
// keeps the first answer.
const bool installedAtLoad = [] {
    install();
    return true;
}();

} // namespace

void install() {
    static const bool once = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)once;
}

} // namespace morvane::app::PopupAccessibility
