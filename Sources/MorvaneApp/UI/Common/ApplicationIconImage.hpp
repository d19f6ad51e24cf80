#pragma once

#include "Platform/Host/ApplicationPresentation.hpp"

#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace morvane::app {

// Application icons as the interface draws them, from the application-presentation service:
// decoded pixels scaled smoothly into the square, a scalable icon rendered at the size drawn, and
// otherwise the letter tile (the name's first letter on a colour of the name).
namespace ApplicationIconImage {

// `side` points at `scale` pixels per point, square, the icon centred with its aspect kept.
QImage render(const platform::ApplicationIcon& icon, const std::string& name, int side, double scale);
QImage letterTile(const std::string& name, int side, double scale);

// Through the service, reading what it must: not for the stroke or hotkey paths.
QImage load(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale);
// Only what the service already holds; the letter tile otherwise, with `found` false.
QImage cached(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale, bool* found = nullptr);
// What the service holds; when it holds nothing yet, none now, and the icon is read on a
// background thread (so a later showing has it), then `ready` runs on the main loop. For views
// that show while a stroke is held.
std::optional<QImage> cachedOrRead(const platform::ApplicationSubject& subject, const std::string& name, int side, double scale,
                                   std::function<void()> ready = {});

} // namespace ApplicationIconImage
} // namespace morvane::app
