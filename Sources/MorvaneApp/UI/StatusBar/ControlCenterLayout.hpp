#pragma once

namespace morvane::app {

// A frame in the card's own coordinates: origin top left, y down.
struct CardRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    bool operator==(const CardRect&) const = default;
};

// What the card's layout depends on besides its fixed metrics.
struct ControlCenterLayoutInput {
    bool hasConflict = false;
    bool showsActionPill = false;
    bool hasActivity = true;
    // Fitted widths of the action button (min 64, padding 20) and of the main-panel button
    // (min 112, padding 28), the brand title's one-line width, and the hint's wrapped height at
    // the hint width.
    double actionFitWidth = 64;
    double openPanelFitWidth = 112;
    double brandTitleWidth = 60;
    double statsHintHeight = 16;
    // The warning's wrapped height at the strip's label width, and the wider tile title's
    // one-line width: the strip grows to its text and the card widens to its titles.
    double conflictTextHeight = 18;
    double tileTitleWidth = 0;
};

struct ControlCenterLayout {
    double width = 344, height = 280;
    static constexpr double maximumWidth = 440;
    CardRect platter, brandIcon, actionButton, masterSwitch, brandTitle, statusDot, title;
    CardRect statsCard;
    // Inside the statistics panel.
    CardRect weeklyValue, weeklyCaption, divider, shareButton, savedValue, savedCaption, coachIcon, statsLabel;
    CardRect conflictStrip;
    // Inside the strip.
    CardRect conflictIcon, conflictLabel;
    CardRect gesturesTile, teachTile;
    CardRect openPanelButton, guideButton, logsButton, updateButton, quitButton;
};

// The card is 344 wide and 280 high, 320 with a one-line warning strip; it widens (to 440 at most)
// so both tile titles fit on one line, and a warning of more lines makes the strip taller.
ControlCenterLayout layoutControlCenter(const ControlCenterLayoutInput& input);

// Inside a tile of width w.
struct TileLayout {
    CardRect chip, title, subtitle;
};
TileLayout layoutTile(double width);

} // namespace morvane::app
