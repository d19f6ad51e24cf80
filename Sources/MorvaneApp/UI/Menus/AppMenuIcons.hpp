#pragma once

#include <QIcon>

#include <functional>
#include <optional>
#include <string>
#include <utility>

class QWidget;

namespace morvane::app {

// The icon of an installed application as the presentation service finds it (its desktop entry's
// Icon through the icon theme). A null icon when there is none; empty identifiers and "*" have none.
QIcon applicationIcon(const std::string& bundleIdentifier);

// The desktop entry named by a chosen ".desktop" file: its id (the file name without the suffix,
// which the workspace takes as an application identifier) and its Name; none for a file that is
// no application entry.
std::optional<std::pair<std::string, std::string>> applicationFromDesktopFile(const QString& path);

} // namespace morvane::app
