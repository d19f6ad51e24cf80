#pragma once

#include "Platform/Geometry.hpp"

#include <functional>

namespace morvane::app {

// What a rule card's layout reads (the card is not flipped: y grows upward from its bottom).
struct RuleCardLayoutInput {
    double width = 0;
    double height = 76;
    bool batchMode = false;
    double fixedPillSlotWidth = 84;
    // The stroke pill's width after its last update (0: none yet).
    double pillWidth = 0;
    bool demoVisible = true;
    // The edit button's width fitted to its title (minimum 48, padding 18).
    double editFittedWidth = 48;
    bool scopeSymbolShown = false;
    // The name's one-line width without and with the 4 points of padding the badges leave it.
    double nameNaturalWidth = 0;
    double categoryBadgeWidth = 56;
    // The close-scope and difference pills take part only when shown and wider than 0.
    bool scopeBadgeShown = false;
    double scopeBadgeWidth = 0;
    bool diffBadgeShown = false;
    double diffBadgeWidth = 0;
    double nameLineHeight = 17;
    double actionLineHeight = 15;
    std::function<double(double width)> nameWrappedHeight;
    std::function<double(double width)> actionWrappedHeight;
};

struct RuleCardLayout {
    using Rect = platform::Rect;
    double height = 76;
    Rect checkbox, pill, deleteButton, toggle, editButton, demoButton;
    Rect categoryBadge, scopeBadge, diffBadge;
    bool categoryBadgeVisible = false, scopeBadgeVisible = false, diffBadgeVisible = false;
    Rect name, action, scopeIcon, divider, revealOverlay;
    // Where the text column starts and ends.
    double textStart = 0;
    double textEnd = 0;
    bool valid = false;
};

// Frames for a width: the badges drop, left-most first, when the name would get too little room;
// the text column ends 12 points before the first button or badge, however narrow that leaves it.
RuleCardLayout layoutRuleCard(const RuleCardLayoutInput& input);

} // namespace morvane::app
