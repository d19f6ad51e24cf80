#pragma once

#include <span>
#include <string_view>

namespace morvane::CoResidentToolTables {

// A row matches an application when its pattern occurs in the application's match text (its
// lower-cased bundle identifier and name).
struct ToolPattern {
    std::string_view pattern;
    std::string_view label;
};

struct ToolTable {
    std::string_view prefix;
    std::span<const ToolPattern> rows;
};

// Panels and docks, display tools, then window, input and launcher tools.
std::span<const ToolTable> tables();

} // namespace morvane::CoResidentToolTables
