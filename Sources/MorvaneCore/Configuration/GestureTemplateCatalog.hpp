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
// Whether `name` is a template's stored name, exactly: a rule that carries it shows it in the
// interface language, whoever set it.
bool isTemplateName(std::string_view name);

} // namespace GestureTemplateCatalog

} // namespace morvane
