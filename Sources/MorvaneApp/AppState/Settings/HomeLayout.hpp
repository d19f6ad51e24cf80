#pragma once

#include "Platform/Geometry.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace morvane::app {

// The home page's one layout pass: where every view sits, from the page size, what is shown and
// the measured texts and buttons. Frames are in their container's flipped coordinates (y down):
// cards in the document, a card's views in the card. Positions round halves away from zero.
namespace HomeLayout {

using Rect = platform::Rect;

// The texts the pass measures.
enum class Text {
    title, subtitle,
    healthTitle, healthDescription,
    whatsNewTitle, whatsNewBody,
    statsTitle, statTitle, statSub, // statistic cards: index 0 weekly, 1 saved, 2 mastery
    sandboxTitle, sandboxSubtitle,
    comfortTitle,
    milestoneTitle, milestoneDescription,
};
// The buttons whose width the pass fits to their titles.
enum class Button {
    replayGuide, healthAction, healthSecondary,
    whatsNewDismiss, whatsNewChangelog, whatsNewTry, // index: the try button
    shareReport, sandboxClear, quickLink, milestone,  // index: the quick link or milestone button
};

struct Measures {
    // The height of a wrapping text at a width.
    std::function<double(Text, int index, double width)> wrappedHeight;
    // The height a single-line text needs (already rounded up).
    std::function<double(Text, int index)> lineHeight;
    // The natural single-line width of a text.
    std::function<double(Text, int index)> naturalWidth;
    // Title width plus padding, not below the minimum.
    std::function<double(Button, int index, double minWidth, double padding)> fit;
    // The save-status line's height at a width (0 when hidden).
    std::function<double(double width)> feedbackHeight;
    // The Dock toggle row's fitting height at a width.
    std::function<double(double width)> dockToggleHeight;
    // A hint chip's measured width.
    std::function<double(int chip)> chipWidth;
    // The single-line height of a statistic card's value font.
    double statValueLineHeight = 28;
};

struct Input {
    double pageWidth = 670;
    double pageHeight = 580;
    // The scroll view's content width, 0 when unknown (the page width then counts).
    double scrollContentWidth = 0;
    bool healthSecondaryVisible = false;
    bool healthInfoVisible = false;
    double healthBadgeNaturalWidth = 76;
    bool whatsNewVisible = false;
    int whatsNewTryButtons = 0;
    int hintChips = 3;
    int quickLinks = 4;
    // The Dock switch has no counterpart on a desktop without a dock: hidden, it takes no room.
    bool dockToggleVisible = true;
    bool milestoneVisible = false;
    int milestoneButtons = 4;
    // The width of the button the page puts left of Share Report, 8 apart (0: none).
    double statsLeadingButtonWidth = 0;
};

struct StatCard {
    Rect card, icon, title, value, sub;
};

struct Frames {
    double feedbackHeight = 0;
    Rect scrollView;
    Rect documentView;
    double columnWidth = 0;
    double columnLeft = 0;
    // Header (document coordinates).
    Rect title, subtitle, replayGuide;
    // Health card, then its views in its coordinates.
    Rect healthCard, healthIcon, healthTitle, healthBadge, healthInfo, healthDescription, healthAction, healthSecondary;
    Rect whatsNewCard, whatsNewIcon, whatsNewDismiss, whatsNewChangelog, whatsNewTitle, whatsNewBody;
    std::vector<Rect> whatsNewTryButtons;
    Rect shareReport, statsTitle;
    StatCard weekly, saved, mastery;
    Rect sandboxCard, sandboxClear, sandboxIcon, sandboxTitle, sandboxSubtitle, sandboxCanvas;
    std::vector<Rect> hintChips; // empty frame: hidden
    std::vector<bool> hintChipVisible;
    double sandboxReadoutY = 0;
    Rect comfortCard, comfortIcon, comfortTitle, dockToggle, comfortDivider;
    std::vector<Rect> quickLinks;
    Rect milestoneCard, milestoneIcon, milestoneDismiss, milestoneTitle, milestoneDescription;
    std::vector<Rect> milestoneButtons;
};

Frames layout(const Input& input, const Measures& m);

// The column width and left edge for a centring width.
struct Column {
    double width = 0;
    double left = 0;
};
Column column(double centringWidth);

// The sandbox readout row (card width w): the stroke pill's maximum width, and where the pill and
// the match label go (none when the card is too narrow to place them).
double strokePillMaximumWidth(double cardWidth);
struct Readout {
    Rect pill, match;
};
std::optional<Readout> sandboxReadout(double cardWidth, double readoutY, double pillWidth, double matchHeight);

} // namespace HomeLayout

} // namespace morvane::app
