#pragma once

#include <string_view>

namespace morvane::platform {

// Whether two application identifiers (desktop entry ids, configured identifiers, WM_CLASS
// names) name the same application: the one rule every comparison of identities follows. Window
// classes and desktop entry ids are written in any case ("Galculator", "galculator",
// "org.gnome.Calculator"), so case never separates two identifiers; an empty one names none.
constexpr bool sameApplicationIdentifier(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

} // namespace morvane::platform
