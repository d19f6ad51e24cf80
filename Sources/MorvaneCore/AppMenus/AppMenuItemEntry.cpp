#include "MorvaneCore/AppMenus/AppMenuItemEntry.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

namespace morvane {

std::string AppMenuItemEntry::cleanDisplayTitle(std::string_view title) {
    const std::string trimmed = UnicodeText::trimmed(title);
    std::string text = trimmed;
    for (;;) {
        if (text.ends_with("\u2026")) {
            text.resize(text.size() - std::string_view("\u2026").size());
        } else if (text.ends_with("...")) {
            text.resize(text.size() - 3);
        } else {
            break;
        }
        text = UnicodeText::trimmed(text);
    }
    return text.empty() ? trimmed : text;
}

} // namespace morvane
