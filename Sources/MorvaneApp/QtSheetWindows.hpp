#pragma once

#include "MorvaneApp/AppState/SheetHost.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace morvane::app {

// A Qt window as the sheet logic sees it. A sheet is a visible modal window of its own whose
// parent is the window it is attached to; a window-modal one blocks only that parent. There is
// one wrapper per widget while the widget lives, so that what is recorded about a window by its
// identity holds from one call to the next. Main thread only.
class QtSheetWindow final : public SheetWindow {
public:
    // The widget's wrapper (its window's, for a widget inside a window); null for null.
    static std::shared_ptr<QtSheetWindow> of(QWidget* widget);
    QWidget* widget() const { return widget_; }

    bool isVisible() const override;
    bool isMinimized() const override;
    std::shared_ptr<SheetWindow> attachedSheet() const override;
    std::size_t sheetCount() const override;
    bool isSheet() const override;
    std::shared_ptr<SheetWindow> sheetParent() const override;
    // Qt windows have no controller of their own to adopt.
    bool hasController() const override { return true; }
    void adoptController() override {}
    void beginSheet(const std::shared_ptr<SheetWindow>& sheet) override;
    // A dialog still open is rejected, so whoever waits for its answer hears "cancelled".
    void endSheet(const std::shared_ptr<SheetWindow>& sheet) override;
    // What hears a Qt window's end is its own finished signal, which ending it answers.
    void clearDelegate() override {}
    void orderOut() override;
    // Detached from any parent: a window of its own, centred (a dialog centres itself as it shows).
    void center() override;
    void showThroughController() override;
    void makeKeyAndOrderFront() override;
    bool closeIfPracticePanel() override;

    explicit QtSheetWindow(QWidget* widget) : widget_(widget) {}

private:
    std::vector<QWidget*> sheets() const;
    QPointer<QWidget> widget_;
};

// The application's top-level windows (those no other window owns), in Qt's order.
class QtSheetHost final : public SheetHost {
public:
    static QtSheetHost& shared();
    std::vector<std::shared_ptr<SheetWindow>> windows() const override;
    void activateSelf() override;
};

} // namespace morvane::app
