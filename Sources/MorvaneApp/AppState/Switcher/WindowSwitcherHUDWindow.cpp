/*
 * Keeps the switcher panel's state and rules apart from its drawing. Presentations and updates
 * store the items, selection, filters and state, derive the layout, row flags and texts from them,
 * and then tell the view how much to redraw. Pointer, click and search input travels the other way
 * and leaves through the callbacks, whose owner answers with a new update. Row flags run parallel
 * to the item list, so they have to be resized or reassigned whenever the items are replaced.
 * Actions raised during a window event wait until the outermost dispatch has finished.
 */
#include "MorvaneApp/AppState/Switcher/WindowSwitcherHUDWindow.hpp"
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/EventTap/PermissionManager.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace morvane::app {

namespace {

using Kind = WindowSwitcherHUDState::Kind;

// The held key by its name: "Alt" alone, "Alt+W" before a key.
std::string withModifier(std::string text, const std::string& name) {
    // One pass from left to right, so an inserted name is not scanned again for the placeholder.
    // With the name "Alt", "{MOD}1" becomes "Alt+1", while "{MOD} / Esc" becomes "Alt / Esc".
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, "{MOD}") == 0) {
            i += 5;
            // The cast matters for translated texts: bytes of multi-byte characters can be
            // negative as plain char, which std::isalnum does not accept.
            const bool beforeKey = i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
            out += beforeKey ? name + "+" : name;
        } else {
            out += text[i++];
        }
    }
    return out;
}

} // namespace

WindowSwitcherHUDWindow::WindowSwitcherHUDWindow() = default;

// Actions handed to performAfterEventDispatch look at this flag before they run and do nothing
// once the window is gone.
WindowSwitcherHUDWindow::~WindowSwitcherHUDWindow() { *alive_ = false; }

// The total before filtering can't fall below what is listed: 5 items with a given total of 3
// count as 5, with a total of 12 as 12.
std::int64_t WindowSwitcherHUDWindow::effectiveCount(std::optional<std::int64_t> total) const {
    const auto n = static_cast<std::int64_t>(items_.size());
    return total ? std::max(n, *total) : n;
}

// Finds the process behind a window id, because the quit warning marks all rows of a process
// rather than one window. The first match wins, and an id that is not listed gives no process and
// so no warning.
std::optional<platform::ProcessID> WindowSwitcherHUDWindow::pendingQuitPIDFromWindow(std::optional<platform::WindowID> window) const {
    if (!window) return std::nullopt;
    for (const auto& item : items_) {
        // A windowless entry answers to its process id (1 when that is below 2).
        const auto id = item.windowID != 0 ? item.windowID : static_cast<platform::WindowID>(item.pid < 2 ? 1 : item.pid);
        if (id == *window) return item.pid;
    }
    return std::nullopt;
}

// Recomputes selection and quit warning for the rows and reports just those that differ, so moving
// the selection from row 1 to row 3 redraws two rows. Hover flags are left as they are. A selected
// index outside the list selects no row.
void WindowSwitcherHUDWindow::applyRowFlags() {
    rowFlags_.resize(items_.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const bool selected = static_cast<std::int64_t>(i) == selectedIndex_;
        const bool quit = pendingQuitPID_ && *pendingQuitPID_ == items_[i].pid;
        if (rowFlags_[i].isSelected != selected || rowFlags_[i].isPendingQuitWarning != quit) changed.push_back(i);
        rowFlags_[i].isSelected = selected;
        rowFlags_[i].isPendingQuitWarning = quit;
    }
    if (!changed.empty()) viewRowFlagsChanged(changed);
}

// Forgetting the last matched row as well lets the pointer report the same row again when it comes
// back to it.
void WindowSwitcherHUDWindow::clearHover() {
    hoveredIndex_.reset();
    lastPointerMatchedIndex_.reset();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rowFlags_.size(); ++i) {
        if (std::exchange(rowFlags_[i].isHovering, false)) changed.push_back(i);
    }
    if (!changed.empty()) viewRowFlagsChanged(changed);
}

void WindowSwitcherHUDWindow::applyTextRules() {
    // The search pill and whether the state view hides the filter strip.
    const auto total = totalUnfilteredCount_;
    switch (hudState_.kind) {
    case Kind::error:
        searchPillVisible_ = false;
        placeholder_ = true;
        return;
    case Kind::empty:
        searchPillVisible_ = searchActive();
        placeholder_ = !searchActive();
        return;
    case Kind::loading:
        // A scan that runs while items are already listed leaves the list on show and follows the
        // same rules as the normal state; only an empty list gives way to the loading view.
        if (items_.empty()) {
            searchPillVisible_ = searchActive();
            placeholder_ = !searchActive();
            return;
        }
        break;
    case Kind::success:
    case Kind::normal: break;
    }
    placeholder_ = false;
    // With no search or focus and a layout other than autoSmart, three windows show no pill and
    // the fourth brings it up.
    searchPillVisible_ = searchActive() || total >= 4 || isSearchFieldFocused_ || layoutStyle_ == WindowSwitcherLayoutStyle::autoSmart;
}

// Starts a session from scratch: hover, thumbnails, icon cache and split promotion of the previous
// one are dropped before the new values are stored. The derived flags and text rules come last
// because they read the stored fields.
void WindowSwitcherHUDWindow::beginPresentation(const Presentation& p) {
    initialMouseLocation_ = p.mouseLocation;
    hasExplicitInitialMouseLocation_ = true;
    anchorNearCursor_ = p.anchorNearCursor;
    activeHoverDeadzone_ = hoverDeadzonePoints;
    // Hover stays locked until the pointer has left the deadzone around its starting point, so a
    // panel that opens under a resting pointer does not change the selection.
    hasUnlockedMouseHover_ = false;
    pendingQuitWindowID_.reset();
    pendingQuitPID_ = p.pendingQuitPID;
    hoveredIndex_.reset();
    lastPointerMatchedIndex_.reset();
    sessionPromotedAutoSmart_ = false;
    if (!p.isSearchFocused) blurSearchField();
    thumbnails_.clear();
    viewIconCachePurge();
    items_ = p.items;
    // effectiveCount reads items_, so the new items have to be stored first.
    const auto count = effectiveCount(p.totalUnfilteredCount);
    const bool split = p.config.layoutStyle == WindowSwitcherLayoutStyle::cards && p.config.autoSmartSplitForManyWindows;
    if (split) sessionPromotedAutoSmart_ = count >= WindowSwitcherConfig::defaultSmartSplitThreshold;
    // A promoted session overrides the configured layout; otherwise the configuration resolves its
    // own style from the count.
    layoutStyle_ = sessionPromotedAutoSmart_ ? WindowSwitcherLayoutStyle::autoSmart : p.config.resolvedLayoutStyle(count);
    showThumbnails_ = p.config.showThumbnails && PermissionManager::shared().isScreenRecordingGranted();
    // Pills given by the caller win. Otherwise they are built here from four windows on, counted
    // before filtering but built from the listed items.
    appFilterPills_ = p.appFilterPills.empty() && count >= 4 ? WindowSwitcherIntelligence::buildAppFilterPills(p.items) : p.appFilterPills;
    presentationMode_ = p.presentationMode;
    isSearchFieldFocused_ = p.isSearchFocused;
    if (!p.isSearchFocused && allowsKeyForSearchInput_) blurSearchField();
    totalUnfilteredCount_ = count;
    primaryModifierSymbol_ = std::string(desktopName(p.config.primaryModifier));
    scope_ = p.scope;
    screenFilter_ = p.config.screenFilter;
    selectedIndex_ = p.selectedIndex;
    hudState_ = p.state;
    searchQuery_ = p.searchQuery;
    selectedAppFilterID_ = p.selectedAppFilterID;
    // Assigning instead of resizing also clears hover flags left over from the previous list.
    rowFlags_.assign(items_.size(), {});
    applyRowFlags();
    applyTextRules();
    viewRefresh({.items = true, .pills = true, .layout = true, .reposition = true});
}

// Compares the incoming values with the stored ones before overwriting them, to decide whether the
// existing rows can stay. The comparisons therefore have to come before the assignments further
// down.
void WindowSwitcherHUDWindow::update(const Update& u) {
    const auto n = static_cast<std::int64_t>(u.items.size());
    const auto count = u.totalUnfilteredCount ? std::max(n, *u.totalUnfilteredCount) : n;
    const bool split = u.config.layoutStyle == WindowSwitcherLayoutStyle::cards && u.config.autoSmartSplitForManyWindows;
    // Once promoted, a session stays split while its window count drops, until it is re-placed.
    if (u.reposition || !split || count >= WindowSwitcherConfig::defaultSmartSplitThreshold) {
        sessionPromotedAutoSmart_ = split && count >= WindowSwitcherConfig::defaultSmartSplitThreshold;
    }
    const auto style = split && sessionPromotedAutoSmart_ ? WindowSwitcherLayoutStyle::autoSmart : u.config.resolvedLayoutStyle(count);
    const bool thumbs = u.config.showThumbnails && PermissionManager::shared().isScreenRecordingGranted();
    const std::string modifier(desktopName(u.config.primaryModifier));
    const auto pills = u.appFilterPills.empty() && count >= 4 ? WindowSwitcherIntelligence::buildAppFilterPills(u.items) : u.appFilterPills;
    // Mode and search focus are optional: when they are absent, the current values stay.
    if (u.presentationMode) presentationMode_ = *u.presentationMode;
    if (u.isSearchFocused) {
        isSearchFieldFocused_ = *u.isSearchFocused;
        if (!*u.isSearchFocused && allowsKeyForSearchInput_) blurSearchField();
    }
    // Rows are kept only for a loading update that lists the same items in the same order with the
    // same look. placeholder_ still describes the previous state here, so this also requires that
    // the list was on show before.
    bool reuse = u.state.is(Kind::loading) && !u.items.empty() && !placeholder_ && !u.reposition && layoutStyle_ == style &&
                 showThumbnails_ == thumbs && primaryModifierSymbol_ == modifier && items_.size() == u.items.size();
    // The size check above keeps both indexes in range, and the loop stops at the first id that
    // differs.
    for (std::size_t i = 0; reuse && i < items_.size(); ++i) reuse = items_[i].id() == u.items[i].id();
    bool rebuildPills = appFilterPills_ != pills || selectedAppFilterID_ != u.selectedAppFilterID;
    // A changed total matters to the pills only while their bar is on show, which is judged here
    // by the fields from before this update.
    if (!rebuildPills) rebuildPills = totalUnfilteredCount_ != count && shouldShowAppFilterBar();
    totalUnfilteredCount_ = count;
    primaryModifierSymbol_ = modifier;
    layoutStyle_ = style;
    showThumbnails_ = thumbs;
    items_ = u.items;
    scope_ = u.scope;
    screenFilter_ = u.config.screenFilter;
    selectedIndex_ = u.selectedIndex;
    hudState_ = u.state;
    pendingQuitWindowID_ = u.pendingQuitWindowID;
    // An explicit process id takes precedence. The lookup by window searches items_, so it has to
    // follow the assignment of the new items.
    pendingQuitPID_ = u.pendingQuitPID ? u.pendingQuitPID : pendingQuitPIDFromWindow(u.pendingQuitWindowID);
    searchQuery_ = u.searchQuery;
    appFilterPills_ = pills;
    selectedAppFilterID_ = u.selectedAppFilterID;
    // Once rows are rebuilt, an old index may stand for another window, so the hover state can't
    // be carried over.
    if (!reuse) {
        hoveredIndex_.reset();
        lastPointerMatchedIndex_.reset();
        rowFlags_.assign(items_.size(), {});
    }
    applyRowFlags();
    applyTextRules();
    if (!reuse) {
        viewRefresh({.items = true, .pills = true, .layout = true, .reposition = u.reposition});
    } else {
        // Kept rows were already brought up to date through their flags; the layout is redone only
        // when the pills change.
        viewRefresh({.items = false, .pills = rebuildPills, .layout = rebuildPills, .reposition = false});
    }
}

// Moves the selection without replacing the items. Without a state only flags change; with one,
// the rows are rebuilt unless the state is loading over a list already on show. revealSelection
// has an effect only when no state is given.
void WindowSwitcherHUDWindow::updateSelection(std::int64_t index, std::optional<platform::WindowID> pendingQuitWindowID,
                                              std::optional<platform::ProcessID> pendingQuitPID,
                                              const std::optional<WindowSwitcherHUDState>& state, bool revealSelection) {
    selectedIndex_ = index;
    pendingQuitWindowID_ = pendingQuitWindowID;
    pendingQuitPID_ = pendingQuitPID ? pendingQuitPID : pendingQuitPIDFromWindow(pendingQuitWindowID);
    if (!state) {
        applyRowFlags();
        // An index outside the list is stored but not scrolled to.
        if (revealSelection && index >= 0 && index < static_cast<std::int64_t>(items_.size())) viewRevealSelection();
        viewRefresh({});
        return;
    }
    hudState_ = *state;
    applyTextRules();
    // applyTextRules has just refreshed placeholder_, so this tests the new state. Loading changes
    // nothing in the rows themselves, and updating the flags is enough.
    if (state->is(Kind::loading) && !items_.empty() && !placeholder_ && rowFlags_.size() == items_.size()) {
        applyRowFlags();
        viewRefresh({});
        return;
    }
    rowFlags_.assign(items_.size(), {});
    applyRowFlags();
    viewRefresh({.items = true, .pills = false, .layout = true, .reposition = false});
}

// Uses the straight-line distance and counts the edge as outside: with a deadzone of 10, a move
// from (100, 100) to (106, 108) is exactly 10 and unlocks.
bool WindowSwitcherHUDWindow::shouldUnlockHover(platform::Point initial, platform::Point current, double deadzone) {
    return std::hypot(current.x - initial.x, current.y - initial.y) >= deadzone;
}

// Takes the pointer's present place as the new starting point. Rows that scroll beneath a still
// pointer then don't take the selection away from the keyboard or wheel.
void WindowSwitcherHUDWindow::lockHoverAfterNonPointerNavigation(std::optional<platform::Point> at) {
    initialMouseLocation_ = at ? *at : viewPointerLocation();
    activeHoverDeadzone_ = scrollHoverRelockDeadzonePoints;
    hasUnlockedMouseHover_ = false;
    clearHover();
}

// Tells three cases apart: outside the list clears all hover, inside the list but between rows
// leaves no row hovered, and on a row marks it and may report it. Once unlocked, hover stays so
// until a new presentation or lockHoverAfterNonPointerNavigation.
void WindowSwitcherHUDWindow::processMouseMoved(platform::Point point) {
    if (!hasUnlockedMouseHover_) {
        if (!shouldUnlockHover(initialMouseLocation_, point, activeHoverDeadzone_)) return;
        hasUnlockedMouseHover_ = true;
    }
    const auto hit = viewHitTest(point);
    if (!hit.insideList) {
        clearHover();
        return;
    }
    hoveredIndex_ = hit.index;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rowFlags_.size(); ++i) {
        const bool hovering = hit.index && *hit.index == static_cast<std::int64_t>(i);
        if (rowFlags_[i].isHovering != hovering) changed.push_back(i);
        rowFlags_[i].isHovering = hovering;
    }
    if (!changed.empty()) viewRowFlagsChanged(changed);
    if (!hit.index) {
        lastPointerMatchedIndex_.reset();
        return;
    }
    // Movement within one row stops here, so the callback comes at most once per entry and small
    // movements don't pull back a selection made by other means.
    if (lastPointerMatchedIndex_ == hit.index) return;
    lastPointerMatchedIndex_ = hit.index;
    // A row that is already selected is remembered as matched but not reported.
    if (*hit.index != selectedIndex_ && callbacks.onHoverIndex) callbacks.onHoverIndex(*hit.index);
}

// Does nothing while the pill is hidden, since there is no field to type into. If the panel is not
// visible yet, the wish is only recorded in the flags and the view's focus is left alone.
void WindowSwitcherHUDWindow::focusSearchField() {
    if (!searchPillVisible_) return;
    allowsKeyForSearchInput_ = true;
    isSearchFieldFocused_ = true;
    viewRefresh({});
    if (isVisible()) viewSetSearchFocus(true);
}

void WindowSwitcherHUDWindow::blurSearchField() {
    // Read before the flags are cleared, so the view is asked to give up focus only if the field
    // had been allowed to take keys.
    const bool had = allowsKeyForSearchInput_;
    isSearchFieldFocused_ = false;
    allowsKeyForSearchInput_ = false;
    if (had) viewSetSearchFocus(false);
    viewRefresh({});
}

// Clears what belongs to one showing but keeps the items and the selection.
void WindowSwitcherHUDWindow::resetTransientStateForHide(const WindowSwitcherHUDState& state) {
    blurSearchField();
    hudState_ = state;
    pendingQuitWindowID_.reset();
    pendingQuitPID_.reset();
    hoveredIndex_.reset();
    lastPointerMatchedIndex_.reset();
    // Clearing the warnings here means applyRowFlags finds no difference in them and would not
    // report those rows. That is why the whole list of rows is sent to the view afterwards.
    for (auto& flags : rowFlags_) flags.isHovering = false, flags.isPendingQuitWarning = false;
    applyRowFlags();
    std::vector<std::size_t> all(rowFlags_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    viewRowFlagsChanged(all);
}

// Stored by window id rather than by row, so a picture that arrives after the list was reordered
// still belongs to the right window.
void WindowSwitcherHUDWindow::applyThumbnail(const platform::CapturedImage& image, platform::WindowID windowID) {
    thumbnails_[windowID] = image;
    viewThumbnailChanged(windowID);
}

void WindowSwitcherHUDWindow::clearThumbnails() {
    thumbnails_.clear();
    hoveredIndex_.reset();
    lastPointerMatchedIndex_.reset();
}

// ---- Texts ------------------------------------------------------------------------------------

std::string WindowSwitcherHUDWindow::titleText() const {
    return L10n::tr(scope_ == WindowSwitcherScope::activeAppWindows ? "switcher.hud.title_same_app" : "switcher.hud.title_all");
}

std::string WindowSwitcherHUDWindow::scopeBadgeText() const { return displayName(screenFilter_); }

// A search that leaves 3 of 12 windows reads "3 / 12", and one without hits "0 / 12". Otherwise
// the number of listed windows is shown in words, or nothing for an empty list.
std::string WindowSwitcherHUDWindow::countText() const {
    const auto n = static_cast<std::int64_t>(items_.size());
    if (n < totalUnfilteredCount_ && searchActive()) return fmt::format("{} / {}", n, totalUnfilteredCount_);
    return n > 0 ? L10n::tr(L10n::countKey("switcher.hud.window_count", static_cast<std::int64_t>(n)), static_cast<int>(n)) : std::string();
}

// A single pill would offer no choice. With two or more, a chosen filter or a search text keeps
// the bar up even when few windows are left; without them it takes a fourth window or the
// autoSmart layout.
bool WindowSwitcherHUDWindow::shouldShowAppFilterBar() const {
    return appFilterPills_.size() >= 2 &&
           (selectedAppFilterID_ || !searchQuery_.empty() || totalUnfilteredCount_ > 3 || layoutStyle_ == WindowSwitcherLayoutStyle::autoSmart);
}

// Builds the view that stands in for the list; left invisible, it means that the list is shown.
// The button texts have to agree with what statePrimaryClicked and stateSecondaryClicked do in the
// same state.
WindowSwitcherHUDWindow::StateView WindowSwitcherHUDWindow::stateView() const {
    StateView view;
    switch (hudState_.kind) {
    case Kind::empty:
        view = {.visible = true, .icon = searchActive() ? "magnifyingglass" : "macwindow.on.rectangle", .title = hudState_.title,
                .detail = hudState_.detail,
                .primaryButton = L10n::tr(searchActive() ? "switcher.search.clear_btn" : "switcher.hud.close_btn")};
        break;
    case Kind::loading:
        if (items_.empty()) view = {.visible = true, .icon = "arrow.triangle.2.circlepath", .title = L10n::tr("switcher.hud.loading")};
        break;
    case Kind::error:
        view = {.visible = true, .icon = "exclamationmark.triangle.fill", .title = hudState_.title, .detail = hudState_.detail,
                .primaryButton = L10n::tr("switcher.hud.retry_btn"),
                .secondaryButton = L10n::tr(hudState_.showAccessibilityShortcut ? "switcher.hud.open_accessibility" : "switcher.hud.close_btn")};
        // The second button is taken by the settings here, so closing gets a button of its own.
        if (hudState_.showAccessibilityShortcut) view.closeButton = L10n::tr("switcher.hud.close_btn");
        break;
    case Kind::success:
    case Kind::normal: break;
    }
    return view;
}

// Processes with the same bundle identifier share one icon. Without an identifier the key joins
// process id, launch time and name, so a process id that is used again does not bring up the
// earlier program's icon. Process 42 named "Editor", launched 1.5 s after the reference date,
// gives "pid:42:1500:Editor".
std::string WindowSwitcherHUDWindow::iconCacheKey(const WindowSwitcherItem& item, std::optional<double> launchDate) {
    if (item.bundleIdentifier && !item.bundleIdentifier->empty()) return "bundle:" + *item.bundleIdentifier;
    std::string key = "pid:" + std::to_string(item.pid) + ":";
    // A launch date that is not finite is left out, as converting it to an integer would be
    // undefined.
    if (launchDate && std::isfinite(*launchDate)) {
        // Whole milliseconds since 1 January 2001, truncated toward zero.
        constexpr double referenceDateInUnixSeconds = 978307200;
        key += std::to_string(static_cast<std::int64_t>(std::trunc((*launchDate - referenceDateInUnixSeconds) * 1000))) + ":";
    }
    return key + item.appName;
}

std::string WindowSwitcherHUDWindow::accessibilityLabel(const WindowSwitcherItem& item) {
    return item.appName + " \u2014 " + WindowSwitcherIntelligence::distillTitle(item).primaryTitle + stateBadgeSuffix(item);
}

// The separator is part of the result, so callers can append it as it is: two badges give " · A /
// B", none gives an empty string with no stray separator.
std::string WindowSwitcherHUDWindow::stateBadgeSuffix(const WindowSwitcherItem& item) {
    std::vector<std::string> parts;
    if (item.isOnInactiveSpace) parts.push_back(L10n::tr("switcher.badge.other_space"));
    if (item.isMinimized) parts.push_back(L10n::tr("switcher.badge.minimized"));
    if (item.isHidden) parts.push_back(L10n::tr("switcher.badge.hidden"));
    if (item.isFullscreen) parts.push_back(L10n::tr("switcher.badge.fullscreen"));
    if (parts.empty()) return {};
    return " · " + fmt::format("{}", fmt::join(parts, " / "));
}

std::string WindowSwitcherHUDWindow::detailMetaLine(const WindowSwitcherItem& item) {
    std::vector<std::string> parts;
    // A frame without area adds no size. Fractions are cut off, so 1280.9 by 720 reads 1280×720.
    if (item.frame.size.width > 0 && item.frame.size.height > 0) {
        parts.push_back(std::to_string(static_cast<std::int64_t>(item.frame.size.width)) + "\u00d7" +
                        std::to_string(static_cast<std::int64_t>(item.frame.size.height)));
    }
    if (item.isOnInactiveSpace) parts.push_back(L10n::tr("switcher.badge.other_space"));
    if (item.isMinimized) parts.push_back(L10n::tr("switcher.badge.minimized"));
    if (item.isHidden) parts.push_back(L10n::tr("switcher.badge.hidden"));
    if (item.isFullscreen) parts.push_back(L10n::tr("switcher.badge.fullscreen"));
    return fmt::format("{}", fmt::join(parts, " · "));
}

std::string WindowSwitcherHUDWindow::footerHints() const {
    // An error replaces the usual hints, except while a quit is pending for a listed process: then
    // the status line asks for confirmation and the key hints stay with it.
    if (hudState_.is(Kind::error) && !(pendingQuitPID_ && std::ranges::any_of(items_, [&](const auto& i) { return i.pid == *pendingQuitPID_; }))) {
        return L10n::tr("switcher.hud.error_hints");
    }
    return withModifier(L10n::tr(presentationMode_ == WindowSwitcherPresentationMode::interactiveSticky ? "switcher.hud.footer_hints_sticky"
                                                                                                      : "switcher.hud.footer_hints_hold"),
                        primaryModifierSymbol_);
}

// Picks the most urgent text first: a pending quit, then the message of the state, then a
// description of the selected window. Empty and normal states fall through to the selection, which
// gives an empty line if it is not valid.
std::pair<std::string, WindowSwitcherHUDWindow::StatusTone> WindowSwitcherHUDWindow::statusLine() const {
    if (pendingQuitPID_) {
        const auto it = std::ranges::find_if(items_, [&](const auto& i) { return i.pid == *pendingQuitPID_; });
        // A pending process that is no longer listed is passed over, and the ordinary status
        // appears.
        if (it != items_.end()) {
            std::int64_t c = 0;
            const auto pill = std::ranges::find_if(appFilterPills_, [&](const auto& p) { return p.pid == *pendingQuitPID_; });
            if (pill != appFilterPills_.end()) {
                c = pill->windowCount;
            } else {
                // Without a pill for the process, only its entries with a real window are counted.
                // A process with just a windowless entry counts 0 and gets the same wording as one
                // window.
                c = std::ranges::count_if(items_, [&](const auto& i) { return i.pid == *pendingQuitPID_ && i.windowID != 0; });
            }
            auto text = c < 2 ? L10n::tr("switcher.hud.confirm_quit_single", it->appName)
                              : L10n::tr("switcher.hud.confirm_quit_multi", it->appName, static_cast<int>(c));
            return {withModifier(std::move(text), primaryModifierSymbol_), StatusTone::accentOrange};
        }
    }
    switch (hudState_.kind) {
    case Kind::error: return {validSelection() ? items_[selectedIndex_].appName : std::string(), StatusTone::accentOrange};
    case Kind::loading: return {L10n::tr("switcher.hud.loading"), StatusTone::secondary};
    case Kind::success: return {hudState_.message, StatusTone::green};
    case Kind::empty:
    case Kind::normal: break;
    }
    if (!validSelection()) return {{}, StatusTone::secondary};
    const auto& item = items_[selectedIndex_];
    const auto distilled = WindowSwitcherIntelligence::distillTitle(item);
    auto t = distilled.primaryTitle;
    // A badge that only repeats the application's name is dropped. App "Editor" with title
    // "notes.txt" and badge "Work" gives "Editor — notes.txt · Work"; a title equal to the name,
    // with no badge, gives just "Editor".
    if (distilled.contextBadge && !distilled.contextBadge->empty() &&
        !ExclusionText::equalsIgnoringCase(*distilled.contextBadge, item.appName)) {
        t += " · " + *distilled.contextBadge;
    }
    auto line = !ExclusionText::equalsIgnoringCase(item.appName, t) ? item.appName + " — " + t : item.appName;
    return {line + stateBadgeSuffix(item), StatusTone::label};
}

// The pane acts on the selected item, so it needs a valid selection and a list that is not covered
// by the state view.
bool WindowSwitcherHUDWindow::showsDetailPane() const {
    return layoutStyle_ == WindowSwitcherLayoutStyle::autoSmart && !stateView().visible && validSelection();
}

// Index 0 gives "Alt+1" and index 8 "Alt+9" when the modifier is called "Alt". Later rows have no
// single digit left and get no badge.
std::optional<std::string> WindowSwitcherHUDWindow::quickShortcutBadge(std::size_t index) const {
    if (layoutStyle_ == WindowSwitcherLayoutStyle::cards || index >= 9) return std::nullopt;
    return withModifier("{MOD}" + std::to_string(index + 1), primaryModifierSymbol_);
}

// ---- Input ------------------------------------------------------------------------------------

bool WindowSwitcherHUDWindow::shouldCommitItemClick(bool releaseInsideItem, std::optional<platform::Point> press,
                                                    std::optional<platform::Point> release) {
    // A release outside the item still counts as a click if the pointer moved no further than the
    // slop. The distance is compared squared: with a slop of 5, a move by (3, 4) gives 25 against
    // 25 and commits.
    if (releaseInsideItem) return true;
    if (!press || !release) return false;
    if (!std::isfinite(press->x) || !std::isfinite(press->y) || !std::isfinite(release->x) || !std::isfinite(release->y)) return false;
    const double dx = release->x - press->x, dy = release->y - press->y;
    return dx * dx + dy * dy <= itemClickSlopPoints * itemClickSlopPoints;
}

// Runs the event and then the actions it put off. A nested dispatch leaves the queue to the
// outermost one, so callbacks don't change the panel while an outer event is still being handled.
void WindowSwitcherHUDWindow::dispatchWindowEvent(const std::function<void()>& dispatch) {
    const bool nested = std::exchange(isDispatchingWindowEvent_, true);
    dispatch();
    if (nested) return;
    // Lowered before the queue is emptied, so an action that asks for another one has it run at
    // once.
    isDispatchingWindowEvent_ = false;
    while (!deferredEventActions_.empty()) {
        // The batch is taken out first because an action may dispatch an event that queues more;
        // adding to the vector being walked would invalidate the loop. The outer loop picks up
        // such additions.
        auto actions = std::exchange(deferredEventActions_, {});
        for (auto& action : actions) action();
    }
}

// Runs the action at once when no event is being dispatched, otherwise queues it. Actions should
// read the state when they run, as it may have changed since they were queued.
void WindowSwitcherHUDWindow::performAfterEventDispatch(std::function<void()> action) {
    std::weak_ptr<bool> alive = alive_;
    auto guarded = [alive, action = std::move(action)] {
        if (const auto a = alive.lock(); a && *a) action();
    };
    if (isDispatchingWindowEvent_) return deferredEventActions_.push_back(std::move(guarded));
    guarded();
}

// Uses the hover callback so that the selection follows the press, without the deadzone and
// without waiting for the event to end.
void WindowSwitcherHUDWindow::itemPressed(std::int64_t index) {
    if (callbacks.onHoverIndex) callbacks.onHoverIndex(index);
}

void WindowSwitcherHUDWindow::itemClicked(std::int64_t index) {
    // The row's item is found again when the action runs: an update in between may have rebuilt it.
    const auto id = index >= 0 && index < static_cast<std::int64_t>(items_.size()) ? std::optional(items_[index].id()) : std::nullopt;
    performAfterEventDispatch([this, id] {
        if (!id) return;
        const auto it = std::ranges::find_if(items_, [&](const auto& i) { return i.id() == *id; });
        // Passes on the item's present position: if row 2 was clicked and an update put a new item
        // above it, the callback receives 3. An item that has gone is ignored.
        if (it != items_.end() && callbacks.onSelectIndex) callbacks.onSelectIndex(it - items_.begin());
    });
}

// Remembers the item by id as itemClicked does, so that an action such as closing can't fall on
// whichever window has moved into the row.
void WindowSwitcherHUDWindow::itemInlineAction(WindowSwitcherInlineAction action, std::int64_t index) {
    const auto id = index >= 0 && index < static_cast<std::int64_t>(items_.size()) ? std::optional(items_[index].id()) : std::nullopt;
    performAfterEventDispatch([this, id, action] {
        if (!id) return;
        const auto it = std::ranges::find_if(items_, [&](const auto& i) { return i.id() == *id; });
        if (it != items_.end() && callbacks.onInlineActionForIndex) callbacks.onInlineActionForIndex(action, it - items_.begin());
    });
}

void WindowSwitcherHUDWindow::itemHoverExited(std::int64_t index) {
    // A late exit from row 2 after the pointer has entered row 3 must not clear the hover of row
    // 3.
    if (hoveredIndex_ != index) return;
    clearHover();
}

// The selection is read when the action runs, so an update during the event decides which item is
// activated.
void WindowSwitcherHUDWindow::detailActivate() {
    performAfterEventDispatch([this] {
        if (validSelection() && callbacks.onSelectIndex) callbacks.onSelectIndex(selectedIndex_);
    });
}

void WindowSwitcherHUDWindow::detailInlineAction(WindowSwitcherInlineAction action) {
    performAfterEventDispatch([this, action] {
        if (validSelection() && callbacks.onInlineActionForIndex) callbacks.onInlineActionForIndex(action, selectedIndex_);
    });
}

void WindowSwitcherHUDWindow::searchActivationRequested() {
    performAfterEventDispatch([this] {
        if (callbacks.onActivateSearchRequested) callbacks.onActivateSearchRequested();
    });
}

void WindowSwitcherHUDWindow::searchClearRequested() {
    performAfterEventDispatch([this] {
        // Clearing only the text is preferred; the general clear request serves as a fallback when
        // that callback is not set.
        if (callbacks.onClearSearchTextOnlyRequested) return callbacks.onClearSearchTextOnlyRequested();
        if (callbacks.onClearSearchRequested) callbacks.onClearSearchRequested();
    });
}

void WindowSwitcherHUDWindow::searchTextEdited(const std::string& text) {
    if (callbacks.onSearchTextEdited) callbacks.onSearchTextEdited(text);
}

void WindowSwitcherHUDWindow::searchFocusChanged(bool focused, bool hasMarkedText) {
    isSearchFieldFocused_ = focused;
    // Losing focus also withdraws the permission to take keys, but gaining it does not grant that
    // permission; focusSearchField does.
    if (!focused) allowsKeyForSearchInput_ = false;
    if (callbacks.onSearchFocusChanged) callbacks.onSearchFocusChanged(focused, hasMarkedText);
}

// Acts at once on the current selection, without the queue used for clicks, and does nothing if no
// valid item is selected.
void WindowSwitcherHUDWindow::searchCommit() {
    if (validSelection() && callbacks.onSelectIndex) callbacks.onSelectIndex(selectedIndex_);
}

// Works in two steps: while a search is active or its field has focus, the key asks for the search
// to be cleared, and only without either does it ask to close the panel.
void WindowSwitcherHUDWindow::escapePressed() {
    if (searchActive() || isSearchFieldFocused_) {
        if (callbacks.onClearSearchRequested) callbacks.onClearSearchRequested();
    } else if (callbacks.onDismissRequested) {
        callbacks.onDismissRequested();
    }
}

// Only passes the choice on; the stored filter changes when the owner answers with an update. A
// missing pill id is passed on as no filter.
void WindowSwitcherHUDWindow::appFilterClicked(std::optional<std::string> pillID) {
    performAfterEventDispatch([this, pillID] {
        // A second click on the chosen pill shows every application again.
        const auto id = pillID && pillID == selectedAppFilterID_ ? std::nullopt : pillID;
        if (callbacks.onSelectAppFilter) callbacks.onSelectAppFilter(id);
    });
}

// Chooses by the state at the time the action runs: retry after an error, clear the search if it
// left the list empty, otherwise close. In the other states the button does nothing.
void WindowSwitcherHUDWindow::statePrimaryClicked() {
    performAfterEventDispatch([this] {
        if (hudState_.is(Kind::error)) {
            if (callbacks.onRetryRequested) callbacks.onRetryRequested();
        } else if (hudState_.is(Kind::empty)) {
            if (searchActive()) {
                if (callbacks.onClearSearchRequested) callbacks.onClearSearchRequested();
            } else if (callbacks.onDismissRequested) {
                callbacks.onDismissRequested();
            }
        }
    });
}

// Opens the accessibility settings only for an error that offers them; in all other cases it asks
// to close the panel.
void WindowSwitcherHUDWindow::stateSecondaryClicked() {
    performAfterEventDispatch([this] {
        if (hudState_.is(Kind::error) && hudState_.showAccessibilityShortcut) {
            if (callbacks.onOpenAccessibilityRequested) callbacks.onOpenAccessibilityRequested();
        } else if (callbacks.onDismissRequested) {
            callbacks.onDismissRequested();
        }
    });
}

void WindowSwitcherHUDWindow::stateCloseClicked() {
    performAfterEventDispatch([this] {
        if (callbacks.onDismissRequested) callbacks.onDismissRequested();
    });
}

} // namespace morvane::app
