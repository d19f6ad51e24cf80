#pragma once

#include <QString>

#include <filesystem>

namespace morvane::app {

// A path as a person reads it in a message: the home folder written as "~".
QString displayPath(const std::filesystem::path& path);

} // namespace morvane::app
