#include "MorvaneApp/QtSheetWindows.hpp"

#include "MorvaneApp/UI/Teaching/GesturePracticePanelController.hpp"

#include "MorvaneCore/Windows/CooperativeAppActivation.hpp"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <unordered_map>

namespace morvane::app {

namespace {

QWidget* widgetOf(const std::shared_ptr<SheetWindow>& window) {
    const auto* qt = dynamic_cast<const QtSheetWindow*>(window.get());
    return qt ? qt->widget() : nullptr;
}

// The window a sheet that is not a dialog hangs from: such a window keeps no Qt parent (its
// controller owns it, and the window it hangs from may go away first), only the X11 transient
// owner and the modality of a sheet.
QWidget* transientOwnerOf(const QWidget* window) {
    if (!window || window->parentWidget()) return nullptr;
    const QWindow* handle = window->windowHandle();
    const QWindow* owner = handle ? handle->transientParent() : nullptr;
    if (!owner) return nullptr;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == owner) return widget;
    }
    return nullptr;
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
    for (auto* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowModality() == Qt::WindowModal && transientOwnerOf(window) == widget_) out.push_back(window);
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
    return widget_ && widget_->isVisible() && (widget_->parentWidget() || transientOwnerOf(widget_)) &&
           widget_->windowModality() == Qt::WindowModal;
}

std::shared_ptr<SheetWindow> QtSheetWindow::sheetParent() const {
    if (!isSheet()) return nullptr;
    return of(widget_->parentWidget() ? widget_->parentWidget() : transientOwnerOf(widget_));
}

void QtSheetWindow::beginSheet(const std::shared_ptr<SheetWindow>& sheet) {
    QWidget* window = widgetOf(sheet);
    if (!widget_ || !window) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        if (dialog->parentWidget() != widget_) dialog->setParent(widget_, dialog->windowFlags());
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        return;
    }
    // A window its controller owns: modal to this one and a dialog over it for the window
    // manager, centred over it within its screen, without becoming its child.
    window->setWindowModality(Qt::WindowModal);
    if (window->windowType() != Qt::Dialog) window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    window->winId();
    widget_->winId();
    if (window->windowHandle() && widget_->windowHandle()) window->windowHandle()->setTransientParent(widget_->windowHandle());
    const QRect over = widget_->frameGeometry();
    QRect frame(QPoint(), window->size());
    frame.moveCenter(over.center());
    if (const QScreen* screen = widget_->screen()) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    window->move(frame.topLeft());
    window->show();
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
    if (QWindow* handle = widget_->windowHandle(); handle && handle->transientParent()) handle->setTransientParent(nullptr);
    if (qobject_cast<QDialog*>(widget_)) return;
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) widget_->move(screen->availableGeometry().center() - widget_->rect().center());
}

void QtSheetWindow::showThroughController() {
    if (!widget_) return;
    auto* dialog = qobject_cast<QDialog*>(widget_);
    // A question that could not be a sheet keeps every other window of the program from acting
    // until it is answered, as the sheet would have kept its window: open() would make it modal
    // to a parent it does not have, which blocks nothing.
    if (dialog && dialog->windowModality() != Qt::ApplicationModal) dialog->open();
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
