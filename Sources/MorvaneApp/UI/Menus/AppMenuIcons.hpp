#pragma once

#include <QIcon>

#include <string>

namespace morvane::app {

// The icon of an installed application: the Icon key of its desktop entry, looked up in the
// icon theme (or read from an absolute path). A null icon when there is none; empty identifiers
// and "*" have none.
QIcon applicationIcon(const std::string& bundleIdentifier);

} // namespace morvane::app
