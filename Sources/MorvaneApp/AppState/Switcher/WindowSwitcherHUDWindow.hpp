#pragma once

#include "MorvaneApp/AppState/Switcher/WindowSwitcherHUDState.hpp"
#include "MorvaneApp/AppState/Switcher/WindowSwitcherLayoutMetrics.hpp"
#include "MorvaneCore/Configuration/WindowSwitcherConfig.hpp"
#include "MorvaneCore/Foundation/Support/RequiredHooks.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"
#include "MorvaneCore/Windows/WindowSwitcherItem.hpp"
#include "MorvaneCore/Actions/WindowSwitcherScope.hpp"
#include "Platform/CapturedImage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvane::app {

// The switcher panel: what it shows (rows, selection, state, search text, filter pills), the
// hover that follows the pointer, when the search may take the keyboard, and which callback each
// click and key raises. Plain logic over the main loop; a window (the Qt panel) derives from it
// and draws what it holds, answering the few view questions below. Never changes the switcher's
// state itself: it reports through the callbacks, which the controller sets.
class WindowSwitcherHUDWindow {
public:
    static constexpr double hoverDeadzonePoints = 6;
    static constexpr double scrollHoverRelockDeadzonePoints = 10;
    static constexpr double itemClickSlopPoints = 6;

    struct Presentation {
        // Screen coordinates of the window server (origin top-left).
        platform::Point mouseLocation;
        WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
        WindowSwitcherConfig config;
        std::vector<WindowSwitcherItem> items;
        std::int64_t selectedIndex = -1;
        WindowSwitcherHUDState state;
        std::string searchQuery;
        std::vector<WindowAppFilterPill> appFilterPills;
        std::optional<std::string> selectedAppFilterID;
        std::optional<std::int64_t> totalUnfilteredCount;
        bool anchorNearCursor = false;
        std::optional<platform::ProcessID> pendingQuitPID;
        WindowSwitcherPresentationMode presentationMode = WindowSwitcherPresentationMode::holdModifier;
        bool isSearchFocused = false;
    };
    struct Update {
        WindowSwitcherScope scope = WindowSwitcherScope::allWindows;
        WindowSwitcherConfig config;
        std::vector<WindowSwitcherItem> items;
        std::int64_t selectedIndex = -1;
        WindowSwitcherHUDState state;
        std::optional<platform::WindowID> pendingQuitWindowID;
        std::optional<platform::ProcessID> pendingQuitPID;
        bool reposition = false;
        std::string searchQuery;
        std::vector<WindowAppFilterPill> appFilterPills;
        std::optional<std::string> selectedAppFilterID;
        std::optional<std::int64_t> totalUnfilteredCount;
        std::optional<WindowSwitcherPresentationMode> presentationMode;
        std::optional<bool> isSearchFocused;
    };
    // What the view must redo after a change of the model.
    struct Refresh {
        bool items = false;
        bool pills = false;
        bool layout = false;
        bool reposition = false;
    };
    // The per-row look the model drives.
    struct RowFlags {
        bool isSelected = false;
        bool isPendingQuitWarning = false;
        bool isHovering = false;
        bool operator==(const RowFlags&) const = default;
    };
    // The state view's content.
    struct StateView {
        bool visible = false;
        std::string icon;
        std::string title;
        std::string detail;
        std::optional<std::string> primaryButton;
        std::optional<std::string> secondaryButton;
        std::optional<std::string> closeButton;
    };
    enum class StatusTone { label, secondary, accentOrange, green };

    struct Callbacks {
        std::function<void(std::int64_t)> onSelectIndex;
        std::function<void(std::int64_t)> onHoverIndex;
        std::function<void(WindowSwitcherInlineAction, std::int64_t)> onInlineActionForIndex;
        std::function<void(std::optional<std::string>)> onSelectAppFilter;
        std::function<void()> onClearSearchRequested;
        std::function<void()> onClearSearchTextOnlyRequested;
        std::function<void()> onActivateSearchRequested;
        std::function<void(const std::string&)> onSearchTextEdited;
        std::function<void(bool firstResponder, bool hasMarkedText)> onSearchFocusChanged;
        std::function<void()> onRetryRequested;
        std::function<void()> onOpenAccessibilityRequested;
        std::function<void()> onDismissRequested;

        // Names each callback for a look over what the controller wired (HookAudit).
        void auditHooks(HookAudit& audit) const;
    };

    WindowSwitcherHUDWindow();
    virtual ~WindowSwitcherHUDWindow();
    WindowSwitcherHUDWindow(const WindowSwitcherHUDWindow&) = delete;
    WindowSwitcherHUDWindow& operator=(const WindowSwitcherHUDWindow&) = delete;

    Callbacks callbacks;

    // ---- What the controller calls ----
    virtual bool isVisible() const { return visible_; }
    virtual void orderOut() { visible_ = false; }
    virtual void orderFrontRegardless() { visible_ = true; }
    void beginPresentation(const Presentation& presentation);
    void update(const Update& update);
    void updateSelection(std::int64_t index, std::optional<platform::WindowID> pendingQuitWindowID,
                         std::optional<platform::ProcessID> pendingQuitPID, const std::optional<WindowSwitcherHUDState>& state,
                         bool revealSelection);
    void lockHoverAfterNonPointerNavigation(std::optional<platform::Point> at);
    // A point in window-server screen coordinates.
    void processMouseMoved(platform::Point toScreenPoint);
    void focusSearchField();
    void blurSearchField();
    void resetTransientStateForHide(const WindowSwitcherHUDState& state);
    void applyThumbnail(const platform::CapturedImage& image, platform::WindowID windowID);
    void clearThumbnails();

    // ---- State ----
    const std::vector<WindowSwitcherItem>& items() const { return items_; }
    std::int64_t selectedIndex() const { return selectedIndex_; }
    WindowSwitcherLayoutStyle layoutStyle() const { return layoutStyle_; }
    bool showThumbnails() const { return showThumbnails_; }
    const WindowSwitcherHUDState& hudState() const { return hudState_; }
    bool hasUnlockedMouseHover() const { return hasUnlockedMouseHover_; }
    double activeHoverDeadzone() const { return activeHoverDeadzone_; }
    const std::string& searchQuery() const { return searchQuery_; }
    const std::optional<std::string>& selectedAppFilterID() const { return selectedAppFilterID_; }
    const std::vector<WindowAppFilterPill>& appFilterPills() const { return appFilterPills_; }
    WindowSwitcherPresentationMode presentationMode() const { return presentationMode_; }
    bool isSearchFieldFocused() const { return isSearchFieldFocused_; }
    bool allowsKeyForSearchInput() const { return allowsKeyForSearchInput_; }
    std::int64_t renderedCardColumnCount() const { return renderedCardColumnCount_; }
    std::int64_t currentGridColumnCount() const {
        return layoutStyle_ == WindowSwitcherLayoutStyle::cards ? std::max<std::int64_t>(renderedCardColumnCount_, 1) : 1;
    }
    std::int64_t totalUnfilteredCount() const { return totalUnfilteredCount_; }
    const std::string& primaryModifierSymbol() const { return primaryModifierSymbol_; }
    std::optional<platform::ProcessID> pendingQuitPID() const { return pendingQuitPID_; }
    std::optional<std::int64_t> hoveredIndex() const { return hoveredIndex_; }
    const std::vector<RowFlags>& rowFlags() const { return rowFlags_; }
    bool anchorNearCursor() const { return anchorNearCursor_; }
    platform::Point initialMouseLocation() const { return initialMouseLocation_; }
    const std::unordered_map<platform::WindowID, platform::CapturedImage>& thumbnails() const { return thumbnails_; }
    const WindowSwitcherScope& scope() const { return scope_; }

    // ---- What the view shows (pure over the state) ----
    std::string titleText() const;
    std::string scopeBadgeText() const;
    std::string countText() const;
    bool isSearchPillVisible() const { return searchPillVisible_; }
    bool isPlaceholderState() const { return placeholder_; }
    bool shouldShowAppFilterBar() const;
    StateView stateView() const;
    std::string footerHints() const;
    std::pair<std::string, StatusTone> statusLine() const;
    bool showsDetailPane() const;
    // The first nine rows of the list layouts carry their quick-select key.
    std::optional<std::string> quickShortcutBadge(std::size_t index) const;
    static std::string stateBadgeSuffix(const WindowSwitcherItem& item);
    // The detail pane's line under the title: the window's size, then each of its state words.
    static std::string detailMetaLine(const WindowSwitcherItem& item);
    // An entry as assistive tools name it: application, " — ", the shown title, the state badge.
    static std::string accessibilityLabel(const WindowSwitcherItem& item);
    // The icon cache's key: the bundle identifier when there is one, else the process with its
    // launch time (a process id reused by a later program gets a key of its own) and its name.
    // `launchDate` is Unix seconds, absent when the process is gone or tells none.
    // The pixel side the panel's icons are read at.
    static constexpr int iconSide = 64;
    static std::string iconCacheKey(const WindowSwitcherItem& item, std::optional<double> launchDate);
    // The application-presentation service holds new icons: the view draws them.
    void applicationIconsChanged() { viewApplicationIconsChanged(); }

    // ---- Input, as the view reports it ----
    // Whether a release commits a pressed row: inside it, or within 6 points of the press.
    static bool shouldCommitItemClick(bool releaseInsideItem, std::optional<platform::Point> pressScreenPoint,
                                      std::optional<platform::Point> releaseScreenPoint);
    // A middle press and release inside a window's row closes that window; an application
    // without windows lets the click go on to the toolkit.
    static bool middleClickCloses(const WindowSwitcherItem& item, bool pressedForClose, bool releaseInsideItem) {
        return pressedForClose && releaseInsideItem && item.windowID != 0;
    }
    static bool shouldUnlockHover(platform::Point initial, platform::Point current, double deadzone);
    void itemPressed(std::int64_t index);
    void itemClicked(std::int64_t index);
    void itemInlineAction(WindowSwitcherInlineAction action, std::int64_t index);
    void itemHoverExited(std::int64_t index);
    void detailActivate();
    void detailInlineAction(WindowSwitcherInlineAction action);
    void searchActivationRequested();
    void searchClearRequested();
    void searchTextEdited(const std::string& text);
    void searchFocusChanged(bool focused, bool hasMarkedText);
    void searchCommit();
    void escapePressed();
    void appFilterClicked(std::optional<std::string> pillID);
    void statePrimaryClicked();
    void stateSecondaryClicked();
    void stateCloseClicked();
    // The view runs each event inside this; callbacks that can change the content wait for the
    // outermost dispatch to end.
    void dispatchWindowEvent(const std::function<void()>& dispatch);

protected:
    // ---- View hooks ----
    virtual void viewRefresh(const Refresh& refresh) { (void)refresh; }
    // The rows whose selection, quit-warning or hover look changed.
    virtual void viewRowFlagsChanged(const std::vector<std::size_t>& rows) { (void)rows; }
    virtual void viewRevealSelection() {}
    // The row under a point (window-server screen coordinates): outside the list, none, or its
    // index (row frames shrunk by 2 points).
    struct Hit {
        bool insideList = false;
        std::optional<std::int64_t> index;
    };
    virtual Hit viewHitTest(platform::Point screenPoint) const {
        (void)screenPoint;
        return {};
    }
    // Gives the search field the keyboard focus (the panel takes the input focus) or takes it away.
    virtual void viewSetSearchFocus(bool focused) { (void)focused; }
    virtual void viewThumbnailChanged(platform::WindowID windowID) { (void)windowID; }
    virtual platform::Point viewPointerLocation() const { return initialMouseLocation_; }
    virtual void viewIconCachePurge() {}
    virtual void viewApplicationIconsChanged() {}
    void setRenderedCardColumnCount(std::int64_t count) { renderedCardColumnCount_ = std::max<std::int64_t>(count, 1); }

private:
    void performAfterEventDispatch(std::function<void()> action);
    void applyRowFlags();
    void clearHover();
    void applyTextRules();
    std::int64_t effectiveCount(std::optional<std::int64_t> total) const;
    std::optional<platform::ProcessID> pendingQuitPIDFromWindow(std::optional<platform::WindowID> window) const;
    bool searchActive() const { return !searchQuery_.empty() || selectedAppFilterID_.has_value(); }
    bool validSelection() const { return selectedIndex_ >= 0 && selectedIndex_ < static_cast<std::int64_t>(items_.size()); }

    bool visible_ = false;
    std::vector<WindowSwitcherItem> items_;
    std::vector<RowFlags> rowFlags_;
    std::int64_t selectedIndex_ = -1;
    WindowSwitcherLayoutStyle layoutStyle_ = WindowSwitcherLayoutStyle::cards;
    bool showThumbnails_ = false;
    WindowSwitcherHUDState hudState_;
    WindowSwitcherScope scope_ = WindowSwitcherScope::allWindows;
    WindowSwitcherScreenFilter screenFilter_ = WindowSwitcherScreenFilter::allScreens;
    bool hasUnlockedMouseHover_ = false;
    std::string searchQuery_;
    std::optional<std::string> selectedAppFilterID_;
    std::vector<WindowAppFilterPill> appFilterPills_;
    WindowSwitcherPresentationMode presentationMode_ = WindowSwitcherPresentationMode::holdModifier;
    bool isSearchFieldFocused_ = false;
    std::int64_t renderedCardColumnCount_ = 1;
    bool allowsKeyForSearchInput_ = false;
    bool sessionPromotedAutoSmart_ = false;
    // The held key as this desktop names it ("Alt"), not the other system's glyph.
    std::string primaryModifierSymbol_ = "Alt";
    std::int64_t totalUnfilteredCount_ = 0;
    bool anchorNearCursor_ = false;
    platform::Point initialMouseLocation_;
    bool hasExplicitInitialMouseLocation_ = false;
    double activeHoverDeadzone_ = hoverDeadzonePoints;
    std::optional<platform::WindowID> pendingQuitWindowID_;
    std::optional<platform::ProcessID> pendingQuitPID_;
    std::optional<std::int64_t> hoveredIndex_;
    std::optional<std::int64_t> lastPointerMatchedIndex_;
    std::unordered_map<platform::WindowID, platform::CapturedImage> thumbnails_;
    bool searchPillVisible_ = false;
    bool placeholder_ = false;
    bool isDispatchingWindowEvent_ = false;
    std::vector<std::function<void()>> deferredEventActions_;
    // Deferred actions check it and do nothing once the panel is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace morvane::app
