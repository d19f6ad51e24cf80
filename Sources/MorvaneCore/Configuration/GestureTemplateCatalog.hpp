#pragma once

#include "MorvaneCore/Configuration/GestureRule.hpp"

#include <string_view>
#include <vector>

namespace morvane {

// Ready-made gesture rules for well-known applications, offered by the rules page's template
// import. Every call builds fresh rules with new identifiers.
namespace GestureTemplateCatalog {

// The templates of the application with exactly this bundle identifier (letter case counts);
// "*" and "" give the general set; any other identifier gives none.
std::vector<GestureRule> rules(std::string_view bundleIdentifier);

} // namespace GestureTemplateCatalog

} // namespace morvane
