/*
 * Computes the frames of the card and of its tiles from measured text sizes alone, touching no
 * widget. The same measures therefore give the same frames, and a caller may run it twice, first
 * for the width and then with the height that width leads to.
 */
#include "MorvaneApp/UI/StatusBar/ControlCenterLayout.hpp"

#include <algorithm>
#include <cmath>

namespace morvane::app {

ControlCenterLayout layoutControlCenter(const ControlCenterLayoutInput& in) {
    ControlCenterLayout l;
    // A tile's title has the tile's width less 54: both titles fit when (W - 44) / 2 - 54 holds them.
    const double W = std::clamp(2 * (std::ceil(in.tileTitleWidth) + 54) + 44, 344.0, ControlCenterLayout::maximumWidth);
    const double CW = W - 32;
    const double textH = std::max(18.0, std::ceil(in.conflictTextHeight));
    const double stripH = std::max(30.0, textH + 10);
    l.width = W;
    // The 126 covers the tiles, the footer and the bottom margin; 280 is 154 + 126.
    l.height = in.hasConflict ? 154 + stripH + 10 + 126 : 280;
    l.platter = {5, 1, W - 10, l.height - 2};
    l.brandIcon = {13, 13, 42, 42};
    const double a = std::min(98.0, in.actionFitWidth);
    l.actionButton = {W - 16 - a, 20, a, 28};
    l.masterSwitch = {W - 60, 22, 44, 24};
    // The brand and status titles end 10 before whichever control is shown.
    const double R = (in.showsActionPill ? l.actionButton.x : l.masterSwitch.x) - 10;
    const double t = std::ceil(in.brandTitleWidth) + 4;
    l.brandTitle = {62, 15, std::max(60.0, std::min(R - 62, t)), 20};
    l.statusDot = {62, 41, 8, 8};
    l.title = {75, 36, std::max(72.0, R - 75), 18};
    l.statsCard = {16, 68, CW, 74};
    const double K = std::floor((CW - 36) / 2);
    l.weeklyValue = {16, 12, K, 26};
    l.weeklyCaption = {16, 42, K, 18};
    l.divider = {std::floor(CW / 2), 15, 1, 44};
    const double x2 = std::floor(CW / 2) + 16;
    l.shareButton = {CW - 34, 10, 24, 24};
    l.savedValue = {x2, 12, std::max(60.0, l.shareButton.x - 6 - x2), 26};
    l.savedCaption = {x2, 42, CW - x2 - 12, 18};
    l.coachIcon = {16, 28, 18, 18};
    // A one-line hint gets 18 and lines up with the symbol at y = 28; taller ones stop at 40.
    const double S = std::min(40.0, std::max(18.0, std::ceil(in.statsHintHeight) + 2));
    l.statsLabel = {42, std::floor((74 - S) / 2), CW - 58, S};
    double T = 154;
    if (in.hasConflict) {
        l.conflictStrip = {16, 154, CW, stripH};
        l.conflictIcon = {10, 7, 16, 16};
        l.conflictLabel = {32, std::floor((stripH - textH) / 2), CW - 42, textH};
        T = 154 + stripH + 10;
    }
    const double J = std::floor((CW - 12) / 2);
    l.gesturesTile = {16, T, J, 66};
    l.teachTile = {J + 28, T, CW - J - 12, 66};
    const double y = T + 78;
    // Four buttons of 30 with gaps of 6 take 138, so the last ends 16 before the card's edge.
    l.guideButton = {W - 154, y, 30, 30};
    l.logsButton = {l.guideButton.maxX() + 6, y, 30, 30};
    l.updateButton = {l.logsButton.maxX() + 6, y, 30, 30};
    l.quitButton = {l.updateButton.maxX() + 6, y, 30, 30};
    l.openPanelButton = {16, y, std::min(in.openPanelFitWidth, std::max(110.0, W - 180)), 30};
    return l;
}

TileLayout layoutTile(double w) {
    return {{12, 11, 26, 26}, {44, 14, std::max(56.0, w - 54), 18}, {12, 42, std::max(60.0, w - 24), 16}};
}

} // namespace morvane::app
