/*
 * Joins the text of the runs, dropping styles and links alike.
 */
#include "MorvaneApp/AppState/AIAnswer/StyledText.hpp"

namespace morvane::app {

std::string StyledText::string() const {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

} // namespace morvane::app
