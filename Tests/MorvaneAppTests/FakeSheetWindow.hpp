/*
 * Imitates toolkit windows in memory so that sheet handling can be tested without a screen. A
 * window owns its attached sheet, while the sheet refers back weakly, so the pair forms no
 * ownership cycle. Beginning, ending and closing a sheet update both links together, and calls
 * that act on a window add a name to its log, so tests can check their order. The host hands out
 * the windows a test put in its list.
 */
#pragma once

#include "MorvaneApp/AppState/SheetHost.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvane::app::testing {

// A window that behaves like a toolkit window with sheets, and records what was done to it.
class FakeSheetWindow : public SheetWindow, public std::enable_shared_from_this<FakeSheetWindow> {
public:
    explicit FakeSheetWindow(std::string name) : name(std::move(name)) {}

    std::string name;
    bool visible = true;
    bool minimized = false;
    bool controller = false;
    bool practicePanel = false;
    bool beginThrows = false;
    bool endThrows = false;
    std::shared_ptr<FakeSheetWindow> sheet;       // attached to this window
    std::weak_ptr<FakeSheetWindow> parent;        // this window is attached to
    std::vector<std::string> calls;

    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    std::shared_ptr<SheetWindow> attachedSheet() const override { return sheet; }
    std::size_t sheetCount() const override { return sheet ? 1 : 0; }
    // Follows the weak link, so a sheet whose parent has been destroyed no longer counts as one.
    bool isSheet() const override { return !parent.expired(); }
    std::shared_ptr<SheetWindow> sheetParent() const override { return parent.lock(); }
    bool hasController() const override { return controller; }
    void adoptController() override {
        controller = true;
        calls.push_back("adoptController");
    }
    // The call is logged before the throw, so a failed attempt is still recorded and leaves both
    // links untouched. This window must be owned by a shared pointer, and the cast is unchecked,
    // so the sheet must be a fake window too.
    void beginSheet(const std::shared_ptr<SheetWindow>& s) override {
        calls.push_back("beginSheet");
        if (beginThrows) throw std::runtime_error("window is rolling up");
        sheet = std::static_pointer_cast<FakeSheetWindow>(s);
        sheet->parent = shared_from_this();
    }
    void endSheet(const std::shared_ptr<SheetWindow>& s) override {
        calls.push_back("endSheet");
        if (endThrows) throw std::runtime_error("cannot end");
        // Ending a sheet that is not the attached one is logged but detaches nothing. The back
        // link is cleared first because it is reached through `sheet`.
        if (sheet == s) {
            sheet->parent.reset();
            sheet.reset();
        }
    }
    void clearDelegate() override { calls.push_back("clearDelegate"); }
    void orderOut() override {
        calls.push_back("orderOut");
        visible = false;
    }
    void center() override { calls.push_back("center"); }
    void showThroughController() override { calls.push_back("show"); }
    void makeKeyAndOrderFront() override {
        calls.push_back("makeKey");
        visible = true;
    }
    bool closeIfPracticePanel() override {
        // An ordinary window answers false, logs nothing and stays as it is.
        if (!practicePanel) return false;
        calls.push_back("closePanel");
        if (auto p = parent.lock()) p->sheet.reset();
        parent.reset();
        visible = false;
        return true;
    }
};

class FakeSheetHost : public SheetHost {
public:
    std::vector<std::shared_ptr<FakeSheetWindow>> all;
    int activations = 0;
    // Builds a new list of base pointers, as a vector of derived pointers does not convert by
    // itself. Editing the result leaves `all` alone, but the windows are shared.
    std::vector<std::shared_ptr<SheetWindow>> windows() const override { return {all.begin(), all.end()}; }
    void activateSelf() override { ++activations; }
};

} // namespace morvane::app::testing
