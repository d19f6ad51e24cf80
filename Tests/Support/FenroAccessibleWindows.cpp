/*
 * Reads and operates the windows of one program, given by its pid, through the platform's
 * accessibility service, as a client outside that program would. windows() fetches the top-level
 * elements anew for each query, and the searches walk down from them through AXChildren, reading
 * titles, roles and frames on the way. Elements found this way are passed back to press(),
 * focus(), isFocused() or isOn(). When the desktop cannot be opened, the service stays unset and
 * the queries find nothing.
 */
#include "Support/FenroAccessibleWindows.hpp"

#include "Platform/X11/X11Desktop.hpp"

namespace morvane::testing {

FenroAccessibleWindows::FenroAccessibleWindows(const std::string& display, pid_t pid) : pid_(pid) {
    if (auto services = platform::x11::openX11Desktop(display)) services_ = std::move(*services);
}

// A missing attribute and one that is not a string both give an empty string. Uses the service
// unchecked, so it needs an element that came from windows() or a search.
std::string FenroAccessibleWindows::text(const platform::AccessibilityElement& e, const char* attribute) const {
    auto value = services_.accessibility->attributeValue(e, attribute);
    return value && value->asString() ? *value->asString() : std::string();
}

std::vector<platform::AccessibilityElement> FenroAccessibleWindows::windows() const {
    if (!services_.accessibility) return {};
    auto windows = services_.accessibility->attributeValue(platform::AccessibilityElement::application(pid_), "AXWindows");
    if (!windows || !windows->asElements()) return {};
    return *windows->asElements();
}

// Windows are tried in the order the service lists them and the first match wins. An empty
// `window` takes any window, an empty `role` any role.
std::optional<FenroAccessibleWindows::Found> FenroAccessibleWindows::find(const std::string& name, const std::string& role,
                                                                          const std::string& window) const {
    for (const auto& w : windows()) {
        if (!window.empty() && text(w, "AXTitle") != window) continue;
        std::vector<Found> found;
        findBelow(w, name, role, 0, found, true);
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

std::vector<FenroAccessibleWindows::Found> FenroAccessibleWindows::findAll(const std::string& name, const std::string& role) const {
    std::vector<Found> found;
    for (const auto& w : windows()) findBelow(w, name, role, 0, found, false);
    return found;
}

// The first window with this title decides: if its frame cannot be read, nothing is returned, even
// when another has the same title.
std::optional<platform::Rect> FenroAccessibleWindows::windowFrame(const std::string& title) const {
    for (const auto& w : windows())
        if (text(w, "AXTitle") == title) return frameOf(w);
    return std::nullopt;
}

std::vector<std::string> FenroAccessibleWindows::windowTitles() const {
    std::vector<std::string> titles;
    for (const auto& w : windows()) titles.push_back(text(w, "AXTitle"));
    return titles;
}

bool FenroAccessibleWindows::press(const platform::AccessibilityElement& e) const {
    return services_.accessibility && services_.accessibility->performAction(e, "AXPress") == platform::AccessibilityError::success;
}

bool FenroAccessibleWindows::focus(const platform::AccessibilityElement& e) const {
    return services_.accessibility &&
           services_.accessibility->setAttributeValue(e, "AXFocused", platform::AccessibilityValue::boolean(true)) ==
               platform::AccessibilityError::success;
}

bool FenroAccessibleWindows::isFocused(const platform::AccessibilityElement& e) const {
    if (!services_.accessibility) return false;
    const auto value = services_.accessibility->attributeValue(e, "AXFocused");
    return value && value->asBoolean().value_or(false);
}

// Nothing is returned when the value is missing or not a number, which differs from off. 0 is off
// and any other number is on.
std::optional<bool> FenroAccessibleWindows::isOn(const platform::AccessibilityElement& e) const {
    if (!services_.accessibility) return std::nullopt;
    const auto value = services_.accessibility->attributeValue(e, "AXValue");
    if (!value || !value->asNumber()) return std::nullopt;
    return *value->asNumber() != 0;
}

// Needs both position and size; one of them alone gives no frame.
std::optional<platform::Rect> FenroAccessibleWindows::frameOf(const platform::AccessibilityElement& e) const {
    auto ax = services_.accessibility;
    const auto p = ax->attributeValue(e, "AXPosition");
    const auto s = ax->attributeValue(e, "AXSize");
    if (!p || !p->asPoint() || !s || !s->asSize()) return std::nullopt;
    return platform::Rect{*p->asPoint(), *s->asSize()};
}

// Depth-first, a parent before its children. `out` collects the matches, and with `firstOnly` the
// walk ends at the first one, also in the calls further up.
void FenroAccessibleWindows::findBelow(const platform::AccessibilityElement& from, const std::string& name, const std::string& role,
                                       int depth, std::vector<Found>& out, bool firstOnly) const {
    auto value = services_.accessibility->attributeValue(from, "AXChildren");
    if (!value || !value->asElements()) return;
    const auto children = *value->asElements();
    for (const auto& child : children) {
        // Stops the remaining siblings once a nested call has found a match.
        if (firstOnly && !out.empty()) return;
        const auto frame = frameOf(child);
        // The untitled menu that holds a menu's items has no frame of its own: what it holds does.
        if (!frame && text(child, "AXRole") == "AXMenu" && depth < 16) {
            findBelow(child, name, role, depth + 1, out, firstOnly);
            continue;
        }
        // An element without a frame or with an empty one is passed over with all that lies below
        // it.
        if (!frame || frame->size.width <= 0 || frame->size.height <= 0) continue; // not shown
        // Some toolkits pad a menu item's name with the blanks that align its accelerator.
        const auto trimmed = [](std::string t) {
            // "Copy   " becomes "Copy"; a title of blanks alone gives npos and is erased whole.
            // Leading blanks stay.
            const auto end = t.find_last_not_of(' ');
            t.erase(end == std::string::npos ? 0 : end + 1);
            return t;
        };
        // The title is compared trimmed, the description as it is. As missing text reads as empty,
        // an empty name matches elements that lack either.
        if ((trimmed(text(child, "AXTitle")) == name || text(child, "AXDescription") == name) && (role.empty() || text(child, "AXRole") == role)) {
            out.push_back(Found{child, *frame});
            if (firstOnly) return;
            // Nothing below a match is searched, so a button "Apply" that holds a label "Apply"
            // counts once in findAll().
            continue;
        }
        // The limit ends the walk in a very deep or circular tree: the window's children are read
        // at depth 0, the last ones at depth 16.
        if (depth < 16) findBelow(child, name, role, depth + 1, out, firstOnly);
    }
}

// Starts below the windows, so their own titles are not in the list; windowTitles() gives those.
std::vector<std::string> FenroAccessibleWindows::shownTitles() const {
    std::vector<std::string> titles;
    for (const auto& w : windows()) titlesBelow(w, 0, titles);
    return titles;
}

void FenroAccessibleWindows::titlesBelow(const platform::AccessibilityElement& from, int depth, std::vector<std::string>& out) const {
    auto value = services_.accessibility->attributeValue(from, "AXChildren");
    if (!value || !value->asElements()) return;
    const auto children = *value->asElements();
    for (const auto& child : children) {
        const auto frame = frameOf(child);
        // Unlike in findBelow(), an element with no frame at all is still walked through, whatever
        // its role, but its own texts are left out.
        if (frame && (frame->size.width <= 0 || frame->size.height <= 0)) continue; // not shown
        if (frame) {
            for (const char* attribute : {"AXTitle", "AXDescription"}) {
                // Title and description are added separately, so an element with both gives two
                // entries, which may be equal.
                if (auto title = text(child, attribute); !title.empty()) out.push_back(std::move(title));
            }
        }
        if (depth < 20) titlesBelow(child, depth + 1, out);
    }
}

} // namespace morvane::testing
