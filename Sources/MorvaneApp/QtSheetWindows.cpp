#include "MorvaneApp/QtSheetWindows.hpp"

#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"

#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <unordered_map>

namespace morvane::app {

namespace {

QWidget* widgetOf(const std::shared_ptr<SheetWindow>& window) {
    const auto* qt = dynamic_cast<const QtSheetWindow*>(window.get());
    return qt ? qt->widget() : nullptr;
}

} // namespace

std::shared_ptr<QtSheetWindow> QtSheetWindow::of(QWidget* widget) {
    if (!widget) return nullptr;
    widget = widget->window();
    // Each wrapper lives as long as its widget: the sheet records keep them weakly.
    static auto* wrappers = new std::unordered_map<const QWidget*, std::shared_ptr<QtSheetWindow>>();
    auto& wrapper = (*wrappers)[widget];
    if (!wrapper) {
        wrapper = std::make_shared<QtSheetWindow>(widget);
        QObject::connect(widget, &QObject::destroyed, [widget] { wrappers->erase(widget); });
    }
    return wrapper;
}

std::vector<QWidget*> QtSheetWindow::sheets() const {
    std::vector<QWidget*> out;
    if (!widget_) return out;
    for (auto* child : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && child->isModal()) out.push_back(child);
    }
    return out;
}

bool QtSheetWindow::isVisible() const { return widget_ && widget_->isVisible(); }
bool QtSheetWindow::isMinimized() const { return widget_ && widget_->isMinimized(); }

std::shared_ptr<SheetWindow> QtSheetWindow::attachedSheet() const {
    const auto all = sheets();
    return all.empty() ? nullptr : of(all.front());
}

std::size_t QtSheetWindow::sheetCount() const { return sheets().size(); }

bool QtSheetWindow::isSheet() const {
    return widget_ && widget_->isVisible() && widget_->parentWidget() && widget_->windowModality() == Qt::WindowModal;
}

std::shared_ptr<SheetWindow> QtSheetWindow::sheetParent() const { return isSheet() ? of(widget_->parentWidget()) : nullptr; }

void QtSheetWindow::beginSheet(const std::shared_ptr<SheetWindow>& sheet) {
    QWidget* window = widgetOf(sheet);
    if (!widget_ || !window) return;
    if (window->parentWidget() != widget_) window->setParent(widget_, window->windowFlags());
    window->setWindowModality(Qt::WindowModal);
    if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->open();
    else window->show();
}

void QtSheetWindow::endSheet(const std::shared_ptr<SheetWindow>& sheet) {
    QWidget* window = widgetOf(sheet);
    if (!window || !window->isVisible()) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
    else window->close();
}

void QtSheetWindow::orderOut() {
    if (widget_) widget_->hide();
}

void QtSheetWindow::center() {
    if (!widget_) return;
    if (widget_->parentWidget()) widget_->setParent(nullptr, widget_->windowFlags());
    if (qobject_cast<QDialog*>(widget_)) return;
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) widget_->move(screen->availableGeometry().center() - widget_->rect().center());
}

void QtSheetWindow::showThroughController() {
    if (!widget_) return;
    if (auto* dialog = qobject_cast<QDialog*>(widget_)) dialog->open();
    else widget_->show();
}

void QtSheetWindow::makeKeyAndOrderFront() {
    if (!widget_) return;
    widget_->raise();
    widget_->activateWindow();
}

bool QtSheetWindow::closeIfPracticePanel() {
    auto* panel = GesturePracticePanelController::currentActivePanel();
    if (!panel || !widget_ || panel->window() != widget_) return false;
    panel->closePanel();
    return true;
}

QtSheetHost& QtSheetHost::shared() {
    static auto* host = new QtSheetHost();
    return *host;
}

std::vector<std::shared_ptr<SheetWindow>> QtSheetHost::windows() const {
    std::vector<std::shared_ptr<SheetWindow>> out;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && !widget->parentWidget()) out.push_back(QtSheetWindow::of(widget));
    }
    return out;
}

void QtSheetHost::activateSelf() { CooperativeAppActivation::activateSelf(); }

} // namespace morvane::app
