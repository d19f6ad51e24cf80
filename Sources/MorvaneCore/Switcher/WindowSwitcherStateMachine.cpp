/*
 * Turns key presses into switcher commands and keeps the selected row valid while the list
 * changes. The static maps work from their arguments alone, while the other methods change the
 * selection held in the object. An empty list has selectedIndex -1; steps made then are summed in
 * pendingStepDelta, and updateItems applies them once rows arrive. Moving the selection or
 * replacing the list also drops a pending quit confirmation, so a second press cannot confirm a
 * quit asked for on another row.
 */
#include "MorvaneCore/Switcher/WindowSwitcherStateMachine.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace morvane {

namespace {

using Command = WindowSwitcherEventCommand;
using Kind = WindowSwitcherStateMachine::SessionState::Kind;

constexpr std::uint64_t shift = WindowSwitcherStateMachine::shiftFlag;
constexpr std::uint64_t control = WindowSwitcherStateMachine::controlFlag;
constexpr std::uint64_t option = WindowSwitcherStateMachine::optionFlag;
constexpr std::uint64_t command = WindowSwitcherStateMachine::commandFlag;
// Shift is not among them: it reverses a step or turns a typed hyphen into an underscore, but does
// not make a chord.
constexpr std::uint64_t modifierKeys = control | option | command;

constexpr std::uint16_t keyReturn = 36, keyEnter = 76, keySpace = 49, keyDelete = 51, keyEscape = 53, keyTab = 48, keyBackquote = 50;
constexpr std::uint16_t keyLeft = 123, keyRight = 124, keyDown = 125, keyUp = 126;
constexpr std::uint16_t keyF = 3, keySlash = 44, keyH = 4, keyQ = 12, keyW = 13, keyM = 46;

// Digits 1 to 9 stand for the rows 0 to 8.
constexpr std::array<std::pair<std::uint16_t, int>, 9> quickSelectKeys{
    {{18, 0}, {19, 1}, {20, 2}, {21, 3}, {23, 4}, {22, 5}, {26, 6}, {28, 7}, {25, 8}}};

// The characters typed into the search without a modifier, by key position.
constexpr std::array<std::pair<std::uint16_t, char>, 38> searchCharacters{{
    {0, 'a'},  {11, 'b'}, {8, 'c'},  {2, 'd'},  {14, 'e'}, {3, 'f'},  {5, 'g'},  {4, 'h'},  {34, 'i'}, {38, 'j'},
    {40, 'k'}, {37, 'l'}, {46, 'm'}, {45, 'n'}, {31, 'o'}, {35, 'p'}, {12, 'q'}, {15, 'r'}, {1, 's'},  {17, 't'},
    {32, 'u'}, {9, 'v'},  {13, 'w'}, {7, 'x'},  {16, 'y'}, {6, 'z'},  {29, '0'}, {18, '1'}, {19, '2'}, {20, '3'},
    {21, '4'}, {23, '5'}, {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'}, {27, '-'}, {47, '.'},
}};

// The codes do not rise with the digits, hence a table and not arithmetic: key 23 gives index 4
// and key 22 gives index 5.
std::optional<int> quickSelectIndexOf(std::uint16_t keyCode) {
    for (const auto& [key, index] : quickSelectKeys) {
        if (key == keyCode) return index;
    }
    return std::nullopt;
}

// Covers 0 as well, which quickSelectKeys lacks, so that key can be typed but never picks a row.
std::optional<char> searchCharacterOf(std::uint16_t keyCode) {
    for (const auto& [key, character] : searchCharacters) {
        if (key == keyCode) return character;
    }
    return std::nullopt;
}

// H, Q, W and M: the row commands.
std::optional<Command> rowCommand(std::uint16_t keyCode) {
    // Looks at no modifiers; mapActiveKeyDown checks them before it calls.
    switch (keyCode) {
    case keyH: return Command::inlineAction(WindowSwitcherInlineAction::toggleHideApp);
    case keyQ: return Command::requestQuitOrConfirm();
    case keyW: return Command::inlineAction(WindowSwitcherInlineAction::closeWindow);
    case keyM: return Command::inlineAction(WindowSwitcherInlineAction::toggleMinimize);
    default: return std::nullopt;
    }
}

std::optional<Command> arrowCommand(std::uint16_t keyCode) {
    switch (keyCode) {
    case keyLeft: return Command::stepBackward();
    case keyRight: return Command::stepForward();
    case keyDown: return Command::stepVertical(1);
    case keyUp: return Command::stepVertical(-1);
    default: return std::nullopt;
    }
}

Command scopedStep(bool backward, WindowSwitcherScope scope) {
    return backward ? Command::stepBackward(scope) : Command::stepForward(scope);
}

// ((value mod count) + count) mod count, with a mod that keeps the dividend's sign.
std::int64_t wrapped(std::int64_t value, std::int64_t count) { return ((value % count) + count) % count; }

} // namespace

// Steps queued earlier are cleared before updateItems, which would otherwise add them to the
// initial selection.
void WindowSwitcherStateMachine::beginKeyboardSession(WindowSwitcherPrimaryModifier primaryModifier, WindowSwitcherScope newScope,
                                                      std::int64_t count, std::int64_t initialSelectionIndex) {
    sessionState = SessionState::holdModifier(primaryModifier);
    scope = newScope;
    clearQuitConfirmation();
    pendingStepDelta = 0;
    updateItems(count, initialSelectionIndex);
}

void WindowSwitcherStateMachine::beginInteractiveSession(WindowSwitcherScope newScope, std::int64_t count, std::int64_t initialSelectionIndex) {
    sessionState = SessionState::interactiveSticky();
    scope = newScope;
    clearQuitConfirmation();
    pendingStepDelta = 0;
    updateItems(count, initialSelectionIndex);
}

void WindowSwitcherStateMachine::updateItems(std::int64_t count, std::optional<std::int64_t> preferredSelectionIndex) {
    clearQuitConfirmation();
    // A negative count is stored as 0, so the other methods can test for exactly 0.
    itemsCount = std::max<std::int64_t>(count, 0);
    if (count <= 0) {
        // A queued step waits for the next list.
        selectedIndex = -1;
        return;
    }
    if (preferredSelectionIndex) {
        // With 5 rows, a preferred index of 9 becomes 4 and one of -3 becomes 0.
        selectedIndex = std::clamp<std::int64_t>(*preferredSelectionIndex, 0, count - 1);
    } else if (selectedIndex < 0) {
        selectedIndex = 0;
    } else if (selectedIndex >= count) {
        // The list got shorter than the selection, so the last row is taken.
        selectedIndex = count - 1;
    }
    if (pendingStepDelta != 0) {
        // Taken and zeroed in one go, so the queued steps apply to one list only. With 5 rows,
        // index 0 and a delta of -1, the selection wraps to 4.
        const std::int64_t delta = std::exchange(pendingStepDelta, 0);
        selectedIndex = wrapped(selectedIndex + delta, count);
    }
}

void WindowSwitcherStateMachine::selectIndex(std::int64_t index) {
    // A direct choice overrides queued steps, even when the index is then rejected as out of
    // range.
    pendingStepDelta = 0;
    // Choosing the row already selected changes nothing and keeps a pending quit confirmation.
    if (itemsCount > 0 && index >= 0 && index < itemsCount && index != selectedIndex) {
        selectedIndex = index;
        clearQuitConfirmation();
    }
}

void WindowSwitcherStateMachine::step(bool forward) {
    if (itemsCount == 0) {
        // Without a session the step is dropped, so it cannot leak into a later one.
        if (isActive()) pendingStepDelta += forward ? 1 : -1;
        return;
    }
    if (selectedIndex < 0 || selectedIndex >= itemsCount) {
        // With no valid selection, the first step lands on row 0 in either direction.
        selectedIndex = 0;
    } else {
        // Adding itemsCount - 1 keeps the backward step from going negative: with 5 rows, index 0
        // gives 4 % 5 = 4.
        selectedIndex = forward ? (selectedIndex + 1) % itemsCount : (selectedIndex + itemsCount - 1) % itemsCount;
    }
    clearQuitConfirmation();
}

void WindowSwitcherStateMachine::stepVertical(std::int64_t deltaRows, std::int64_t gridColumns) {
    if (deltaRows == 0) return;
    if (itemsCount == 0) {
        // Queues one step whatever the number of rows asked for, keeping only the direction.
        if (isActive()) pendingStepDelta += deltaRows > 0 ? 1 : -1;
        return;
    }
    const std::int64_t columns = gridColumns < 2 ? 1 : gridColumns;
    // Rounds up so that a partly filled last row counts: 7 items in 3 columns make 3 rows.
    const std::int64_t rows = (itemsCount + columns - 1) / columns;
    // In a single column or a single row, up and down act as previous and next.
    if (gridColumns < 2 || rows < 2) {
        step(deltaRows > 0);
        return;
    }
    const bool valid = selectedIndex >= 0 && selectedIndex < itemsCount;
    // Without a valid selection the move starts from the top left cell, unlike step, which only
    // selects row 0.
    const std::int64_t row = valid ? selectedIndex / columns : 0;
    const std::int64_t column = valid ? selectedIndex % columns : 0;
    const std::int64_t newRow = wrapped(row + deltaRows, rows);
    // The last row may lack this column. With 7 items in 3 columns, moving down from index 5 gives
    // 2 + 2 * 3 = 8, which is cut to 6.
    selectedIndex = std::min(column + newRow * columns, itemsCount - 1);
    clearQuitConfirmation();
}

bool WindowSwitcherStateMachine::handleQuitRequest(std::int32_t forPID, std::uint32_t representativeWindowID) {
    // The second request in a row for the same process confirms and disarms; a request for another
    // process arms that one instead.
    if (pendingQuitTargetPID == forPID) {
        clearQuitConfirmation();
        return true;
    }
    pendingQuitTargetPID = forPID;
    pendingQuitConfirmationWindowID =
        representativeWindowID != 0 ? representativeWindowID : (forPID >= 2 ? static_cast<std::uint32_t>(forPID) : 1u);
    return false;
}

bool WindowSwitcherStateMachine::handleQuitRequest(std::uint32_t forTargetID) {
    // This form compares window ids only, so a process armed by the other overload is forgotten
    // and cannot be confirmed later through it.
    pendingQuitTargetPID.reset();
    if (pendingQuitConfirmationWindowID == forTargetID) {
        pendingQuitConfirmationWindowID.reset();
        return true;
    }
    pendingQuitConfirmationWindowID = forTargetID;
    return false;
}

void WindowSwitcherStateMachine::clearQuitConfirmation() {
    pendingQuitConfirmationWindowID.reset();
    pendingQuitTargetPID.reset();
}

void WindowSwitcherStateMachine::makeInteractiveSticky() {
    // An inactive machine stays inactive. For an active one the scope, rows, selection and queued
    // steps are kept.
    if (!isActive()) return;
    sessionState = SessionState::interactiveSticky();
    clearQuitConfirmation();
}

std::optional<WindowSwitcherStateMachine::TriggerMatch> WindowSwitcherStateMachine::matchTriggerKeyDown(
    std::uint16_t keyCode, std::uint64_t flags, bool isAutorepeat, const WindowSwitcherConfig& config) {
    if (!config.enabled || isAutorepeat) return std::nullopt;
    const std::uint64_t primary = cgEventFlag(config.primaryModifier);
    // The primary modifier must be down and no other of control, option and command; Shift is
    // allowed and reverses the direction.
    if ((flags & primary) == 0 || (flags & modifierKeys & ~primary) != 0) return std::nullopt;
    const bool reverse = (flags & shift) != 0;
    if (keyCode == keyBackquote && config.enableSameAppBackquoteShortcut) return TriggerMatch{WindowSwitcherScope::activeAppWindows, reverse};
    if (keyCode == keyTab && config.enableTabShortcut) return TriggerMatch{WindowSwitcherScope::allWindows, reverse};
    return std::nullopt;
}

// The order of the tests is the priority of the keys: keys handled near the top act whatever the
// modifiers are, and typing comes last. Each branch decides for itself whether autorepeat counts.
std::optional<WindowSwitcherEventCommand> WindowSwitcherStateMachine::mapActiveKeyDown(std::uint16_t keyCode, std::uint64_t flags,
                                                                                      bool isAutorepeat, SessionState sessionState,
                                                                                      const WindowSwitcherConfig& config,
                                                                                      bool hasActiveSearchOrFilter) {
    if (sessionState.kind == Kind::inactive) return std::nullopt;
    const bool hold = sessionState.kind == Kind::holdModifier;
    const std::uint64_t modifiers = flags & modifierKeys;
    // Zero in a sticky session, where no key is being held.
    const std::uint64_t holdFlag = hold ? cgEventFlag(sessionState.primaryModifier) : 0;
    const bool shifted = (flags & shift) != 0;

    if (keyCode == keyReturn || keyCode == keyEnter) {
        // A Return key kept down must not commit again and again.
        if (isAutorepeat) return std::nullopt;
        return Command::commitSelection();
    }
    if (keyCode == keySpace) {
        // Typed only without modifiers, and it may repeat. In a hold session the held key is in
        // `modifiers`, so Space commits there even with a filter active.
        if (hasActiveSearchOrFilter && modifiers == 0) return Command::appendSearchText(" ");
        if (isAutorepeat) return std::nullopt;
        return Command::commitSelection();
    }
    if (keyCode == keyDelete) return Command::deleteSearchBackward();
    if (keyCode == keyEscape) {
        if (isAutorepeat) return std::nullopt;
        // The first Escape clears the search and, once the flag is false, the next one cancels the
        // session.
        return hasActiveSearchOrFilter ? Command::clearSearchAndFilter() : Command::cancelSession();
    }

    if (hold) {
        // The hold key itself is allowed, as is Shift, which is not part of `modifiers`. Steps
        // accept autorepeat, so keeping Tab down runs through the rows.
        const bool onlyHold = (modifiers & ~holdFlag) == 0;
        if (keyCode == keyTab && config.enableTabShortcut && onlyHold) return scopedStep(shifted, WindowSwitcherScope::allWindows);
        if (keyCode == keyBackquote && config.enableSameAppBackquoteShortcut && onlyHold) {
            return scopedStep(shifted, WindowSwitcherScope::activeAppWindows);
        }
        // Arrows work with any modifiers and repeat, in both kinds of session.
        if (const auto arrow = arrowCommand(keyCode)) return arrow;
    } else {
        if (const auto arrow = arrowCommand(keyCode)) return arrow;
        if (keyCode == keyBackquote && config.enableSameAppBackquoteShortcut && modifiers == 0) {
            return scopedStep(shifted, WindowSwitcherScope::activeAppWindows);
        }
        if (keyCode == keyTab && config.enableTabShortcut && modifiers == 0) return scopedStep(shifted, WindowSwitcherScope::allWindows);
    }

    if (const auto digit = quickSelectIndexOf(keyCode)) {
        // A digit picks a row with option or command, with the hold key alone, or unmodified in a
        // sticky session that has no search. Otherwise it falls through: in a sticky session with
        // a search, key 19 types '2' instead of selecting index 1.
        const bool chord = modifiers == option || modifiers == command || (hold && holdFlag != 0 && modifiers == holdFlag) ||
                           (!hold && modifiers == 0 && !hasActiveSearchOrFilter);
        if (chord) {
            if (isAutorepeat) return std::nullopt;
            return Command::quickSelectIndex(*digit);
        }
    }

    if (hold) {
        if (isAutorepeat) return std::nullopt;
        // Shift counts as foreign here, since relevantModifierMask includes it. When the hold flag
        // is 0x80000, the bits 0x160000 must all be clear.
        if ((flags & relevantModifierMask & ~holdFlag) != 0) return std::nullopt;
        // In a hold session letters are commands and are not typed, so these two keys are the way
        // into the search.
        if (keyCode == keyF || keyCode == keySlash) return Command::appendSearchText("");
        return rowCommand(keyCode);
    }

    // Exactly one modifier: two together match none of these and end in no command.
    if (modifiers == control || modifiers == option || modifiers == command) {
        if (isAutorepeat) return std::nullopt;
        return rowCommand(keyCode);
    }
    // Has no autorepeat check, so a letter kept down repeats as in a text field.
    if (modifiers == 0) {
        const auto character = searchCharacterOf(keyCode);
        if (!character) return std::nullopt;
        // Shift changes the hyphen only; letters are always appended in lower case.
        if (shifted && *character == '-') return Command::appendSearchText("_");
        return Command::appendSearchText(std::string(1, *character));
    }
    return std::nullopt;
}

} // namespace morvane
