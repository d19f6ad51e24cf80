#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

namespace morvane::app {

// An icon of ready pixmaps (one per size) that looks as Qt's own icon of the same pixmaps: the
// nearest size at or above the one asked for, else the largest, scaled down (never up) to fit.
// Unlike Qt's own it files nothing in Qt's pixmap cache: every window made carries the program's
// icon and the tray draws its mark, and each size filed there arms the cache's trimming timer,
// which wakes the idle program half a minute later.
QIcon uncachedIcon(std::vector<QPixmap> pixmaps);

} // namespace morvane::app
