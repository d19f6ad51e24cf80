#pragma once

#include "Platform/Geometry.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace morvane::app {

// The buttons whose width follows their title.
enum class RulesPageButton {
    add, batch, conflictAction, optimizerAction, packsCollapse, packsClearFilter,
    batchSelectAll, batchDeselectAll, batchCopyToGlobal, batchDelete, emptyAdd, emptyMenuWizard, emptyGlobal,
};

// What the rules page's layout reads: the page's size and state, and the measured texts.
struct RulesPageLayoutInput {
    double width = 0;
    double height = 0;
    bool batchMode = false;
    bool packsCollapsed = false;
    // The selected profile is valid and not the global one.
    bool profileRemovable = false;
    bool showConflictBanner = false;
    bool showOptimizerBanner = false;
    bool clearFilterVisible = false;
    // The merge button of the batch bar (any profile after the first).
    bool mergeButtonShown = false;
    bool emptyStateVisible = false;
    bool emptyAddVisible = false;
    bool emptyMenuWizardVisible = false;
    bool emptyGlobalVisible = false;
    std::size_t packCardCount = 3;
    // The height the starter-pack cards need at a card width (114 when unset or less).
    std::function<double(double cardWidth)> packCardHeight;

    double titleHeight = 24;
    std::function<double(double width)> subtitleHeight;
    // The fitted width of a button (its title's width plus padding, at least the minimum).
    std::function<double(RulesPageButton, double minWidth, double padding)> fit;
    double learningTitleWidth = 0;
    double profileTitleWidth = 0;
    double searchFittingHeight = 24;
    double bannerLabelHeight = 15;
    double packsTitleNaturalWidth = 0;
    double packsTitleHeight = 15;
    double batchCountHeight = 15;
    double emptyTitleHeight = 18;
    std::function<double(double width)> emptySubtitleHeight;
};

// Frames in the coordinates of each element's container (bottom-left origin, except inside the
// starter-pack section, which is flipped). A hidden element's frame is left at zero.
struct RulesPageLayoutResult {
    using Rect = platform::Rect;
    bool compact = false;
    double contentWidth = 0;
    double left = 0;
    double right = 0;

    Rect title, subtitle, addButton, moreButton, batchButton;
    bool batchButtonVisible = false;
    Rect profilePopUp, addProfileButton, removeProfileButton, profileInfoButton, searchField, learningFilter;
    // The search field on a row of its own under the profile row (a narrow column).
    bool searchFieldOwnRow = false;
    bool removeProfileVisible = false;
    double profileGroupWidth = 0;

    Rect conflictBanner, conflictIcon, conflictLabel, conflictAction;
    Rect optimizerBanner, optimizerIcon, optimizerLabel, optimizerAction;

    bool packsSectionVisible = false;
    Rect packsSection, packsCapsule, packsSparkle, packsCollapseButton, packsTitle, packsClearFilter;
    bool packsCapsuleVisible = false;
    bool packCardsVisible = false;
    std::vector<Rect> packCards;

    Rect filterBar, batchBar;
    Rect batchSelectAll, batchDeselectAll, batchCopyToGlobal, batchDelete, batchCount;

    Rect cardContainer;
    Rect emptyState, emptyTitle, emptySubtitle, emptyAdd, emptyMenuWizard, emptyGlobal;
    bool emptyButtonsInTwoRows = false;
};

namespace RulesPageLayout {

inline constexpr double maximumContentWidth = 960;
// The page's only breakpoint: below this height the gaps tighten.
inline constexpr double compactBelowHeight = 580;

RulesPageLayoutResult compute(const RulesPageLayoutInput& input);

// The profile row's two pop-up widths (learning filter F, profile P) in the available width.
struct PopUpWidths {
    double learning = 0;
    double profile = 0;
    bool operator==(const PopUpWidths&) const = default;
};
PopUpWidths popUpWidths(double contentWidth, double groupWidth, double learningTitleWidth, double profileTitleWidth);

} // namespace RulesPageLayout

// The inside of one starter-pack card (flipped coordinates).
struct StarterPackCardLayoutInput {
    double width = 0;
    double height = 0;
    double badgeNaturalWidth = 0;
    double badgeMinWidth = 44;
    double badgeHorizontalPadding = 12;
    // The title's one-line height, and its height wrapped at a width (it takes at most two lines).
    double titleHeight = 15;
    std::function<double(double width)> titleWrappedHeight;
    std::function<double(double width)> descriptionHeight;
    // The fitted width of the action button (enable, or view when enable is hidden).
    std::function<double(double minWidth, double padding)> actionFit;
};
struct StarterPackCardLayout {
    using Rect = platform::Rect;
    bool valid = false;
    // The card's height for its width: 114, taller by what a second title line takes.
    double neededHeight = 114;
    Rect box, badge, icon, title, description, practice, action;
};
StarterPackCardLayout layoutStarterPackCard(const StarterPackCardLayoutInput& input);

} // namespace morvane::app
