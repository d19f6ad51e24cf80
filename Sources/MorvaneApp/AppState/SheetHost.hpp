#pragma once

#include <memory>
#include <vector>

namespace morvane::app {

// A window as the sheet presentation logic sees it. The interface toolkit implements it; any
// operation may throw, and the callers here contain what it throws.
class SheetWindow {
public:
    virtual ~SheetWindow() = default;

    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    // The sheet attached to this window now, and every sheet it carries.
    virtual std::shared_ptr<SheetWindow> attachedSheet() const = 0;
    virtual std::size_t sheetCount() const = 0;
    // This window is shown as a sheet / the window it is attached to.
    virtual bool isSheet() const = 0;
    virtual std::shared_ptr<SheetWindow> sheetParent() const = 0;
    // Whether a window controller owns the window; `adoptController` gives it the caller's.
    virtual bool hasController() const = 0;
    virtual void adoptController() = 0;

    // Attaches `sheet` to this window (may throw).
    virtual void beginSheet(const std::shared_ptr<SheetWindow>& sheet) = 0;
    virtual void endSheet(const std::shared_ptr<SheetWindow>& sheet) = 0;
    virtual void clearDelegate() = 0;
    virtual void orderOut() = 0;
    // The standalone fallback: centre, show through the controller, make key and bring to front.
    virtual void center() = 0;
    virtual void showThroughController() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // A gesture practice window closes itself (and answers true); any other answers false.
    virtual bool closeIfPracticePanel() { return false; }
};

// The application's side of sheets: its windows in window order and its activation.
class SheetHost {
public:
    virtual ~SheetHost() = default;
    virtual std::vector<std::shared_ptr<SheetWindow>> windows() const = 0;
    // Brings the application itself to the front.
    virtual void activateSelf() = 0;
};

} // namespace morvane::app
