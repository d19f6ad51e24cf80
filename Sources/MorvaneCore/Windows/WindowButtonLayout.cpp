/*
 * Turns the desktop's description of its title-bar buttons into a layout, and a point in a window
 * into the command of the button under it. live() picks the source: the window server's fixed
 * buttons, openbox's configuration or the GNOME text. commandAt then counts inwards from the
 * nearer side, taking the sizes of buttons a window manager draws from placesIn, which derives
 * them from the title bar's height. Both button lists run from their own edge inwards, so the
 * parsers reverse the right one. The GNOME text and a briefly kept openbox layout share one state
 * behind a mutex.
 */
#include "MorvaneCore/Windows/WindowButtonLayout.hpp"

#include "MorvaneCore/Windows/OpenboxConfiguration.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/Files.hpp"
#include "Platform/Host/SystemInfo.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace morvane {
namespace {

using Button = WindowButtonLayout::Button;

// A name that is not a window command becomes `other` instead of being dropped, because it still
// takes up a place and pushes the buttons after it further in.
Button gnomeButton(std::string_view name) {
    if (name == "close") return Button::close;
    if (name == "minimize") return Button::minimize;
    if (name == "maximize") return Button::maximize;
    return Button::other;
}

// Splits at commas and trims spaces. Empty names take no place, so "close,,minimize" gives two
// buttons and an empty list gives none.
std::vector<Button> gnomeButtons(std::string_view list) {
    std::vector<Button> out;
    std::size_t at = 0;
    // The end position itself is allowed, so an empty list or a trailing comma runs one last pass
    // with an empty name and leaves by the break.
    while (at <= list.size()) {
        const auto comma = list.find(',', at);
        std::string_view name = list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty()) out.push_back(gnomeButton(name));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return out;
}

// The desktop's settings told from the portal; read on the threads that inspect clicks.
struct Shared {
    // Guards every other field here; hold it for each read or write of them.
    std::mutex mutex;
    std::optional<std::string> gnomeLayout;
    // openbox's layout read from its file, and when: a file read at most once a few seconds.
    std::optional<WindowButtonLayout> openbox;
    // The window manager facts the kept layout was read for; different facts make it stale at
    // once, whatever its age.
    platform::WindowServer::WindowManagerFacts openboxFacts;
    double openboxReadAt = -1;
};

// Allocated once and never destroyed, so a thread still inspecting a click while the process exits
// does not meet a destroyed mutex.
Shared& shared() {
    static auto* state = new Shared;
    return *state;
}

constexpr double openboxRereadSeconds = 5;

// GNOME's decorations: square buttons inside the title bar with this margin above and below
// them, this far from the side and this far apart.
constexpr double gnomeButtonMargin = 6;

// A themerc is small; a larger file is not one.
constexpr std::size_t maximumThemercBytes = 256u << 10;

// "key: value" of a themerc, the last one given; none when absent or not a number.
std::optional<double> themercNumber(std::string_view text, std::string_view key) {
    std::optional<double> found;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // Only a prefix test; the colon required after the key and any blanks is what rejects a
        // longer key that starts the same way.
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() != ':') continue;
        line.remove_prefix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        int value = 0;
        const auto [end2, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        // Only whole numbers from 0 to 100 count, and text after the digits is ignored. A bad
        // later line does not undo an earlier good one: "border.width: 2" followed by
        // "border.width: 500" leaves 2.
        if (error == std::errc() && value >= 0 && value <= 100) found = value;
    }
    return found;
}

// The order is the search order: the user's own folders come before the system's, and the caller
// takes the first themerc it can read.
std::vector<std::filesystem::path> themeFolders() {
    namespace fs = std::filesystem;
    std::vector<fs::path> out{platform::SystemInfo::homeDirectory() / ".themes", platform::SystemInfo::dataHome() / "themes"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset and an empty variable both fall back to the two usual system folders.
    const std::string_view all = dirs && *dirs ? std::string_view(dirs) : std::string_view("/usr/local/share:/usr/share");
    std::size_t at = 0;
    while (at <= all.size()) {
        const auto colon = all.find(':', at);
        const auto part = all.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
        // Relative and empty entries are skipped, so the lookup never depends on the current
        // directory.
        if (!part.empty() && part.front() == '/') out.push_back(fs::path(part) / "themes");
        if (colon == std::string_view::npos) break;
        at = colon + 1;
    }
    return out;
}

} // namespace

WindowButtonLayout::OpenboxTheme WindowButtonLayout::OpenboxTheme::fromThemerc(std::string_view text) {
    OpenboxTheme theme;
    theme.borderWidth = themercNumber(text, "border.width").value_or(1);
    theme.paddingX = themercNumber(text, "padding.width").value_or(3);
    // The padding down follows the padding across when it is not set: a themerc with only
    // "padding.width: 5" gets 5 both ways, and an empty one gets 3 × 3, unlike the 3 × 2 of a
    // default OpenboxTheme.
    theme.paddingY = themercNumber(text, "padding.height").value_or(theme.paddingX);
    return theme;
}

WindowButtonLayout::OpenboxTheme WindowButtonLayout::OpenboxTheme::fromConfiguration(std::string_view configurationText) {
    // Comments go first, so a <theme> section that is commented out is not taken for the real one.
    const std::string plain = OpenboxConfiguration::withoutComments(configurationText);
    const auto open = plain.find("<theme>");
    const auto close = open == std::string::npos ? std::string::npos : plain.find("</theme>", open);
    // Only the text from <theme> to its closing tag is searched, so a <name> elsewhere in the
    // configuration cannot match; without a closing tag the search runs to the end.
    const auto name = open == std::string::npos ? std::nullopt
                                                : OpenboxConfiguration::element(std::string_view(plain).substr(open, close == std::string::npos ? std::string::npos : close - open), "name");
    // A name that could leave the themes folder is no theme's.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..") return OpenboxTheme{};
    for (const auto& folder : themeFolders()) {
        if (auto text = platform::Files::readRegular(folder / *name / "openbox-3" / "themerc", maximumThemercBytes)) return fromThemerc(*text);
    }
    return OpenboxTheme{};
}

// Works back from the height of the title bar, the one size the window manager reports, to the
// square buttons inside it.
std::optional<WindowButtonLayout::Places> WindowButtonLayout::placesIn(const platform::WindowServer::WindowDecoration& decoration) const {
    Places places;
    switch (drawer) {
    case Drawer::fixedTopLeft: return std::nullopt;
    case Drawer::openbox: {
        const auto& t = openboxTheme;
        // The side border is gone where the frame reports none (a window maximized across).
        const double side = std::min(t.borderWidth, std::min(decoration.left, decoration.right));
        // The label's height is what remains after two borders and two paddings, and the button is
        // 2 less. With border 1, padding 3 × 2 and a top extent of 24: size 24 - 2 - 4 - 2 = 16,
        // pitch 20, inset 5, top 4.
        places.size = decoration.top - 2 * t.borderWidth - 2 * t.paddingY - 2;
        places.pitch = places.size + t.paddingX + 1;
        places.inset = side + t.paddingX + 1;
        places.top = t.borderWidth + t.paddingY + 1;
        break;
    }
    case Drawer::gnome:
        // A title bar 36 high gives buttons of 24, a pitch of 30, and 6 for both inset and top.
        places.size = decoration.top - 2 * gnomeButtonMargin;
        places.pitch = places.size + gnomeButtonMargin;
        places.inset = gnomeButtonMargin;
        places.top = gnomeButtonMargin;
        break;
    }
    // Rejects a title bar too low to hold buttons. The negated test also catches a size that is
    // not a number. It further guarantees commandAt a size of at least 4 to divide by.
    if (!(places.size >= 4) || places.top + places.size > decoration.top) return std::nullopt;
    return places;
}

std::optional<WindowButtonLayout> WindowButtonLayout::fromGnomeButtonLayout(std::string_view text) {
    while (!text.empty() && (text.front() == '\'' || text.front() == '"' || text.front() == ' ')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"' || text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    WindowButtonLayout layout;
    layout.drawer = Drawer::gnome;
    layout.left = gnomeButtons(text.substr(0, colon));
    layout.right = gnomeButtons(text.substr(colon + 1));
    // The text lists the right side from left to right, while `right` starts at the edge:
    // "minimize,maximize,close" becomes close, maximize, minimize.
    std::reverse(layout.right.begin(), layout.right.end());
    return layout;
}

// "NLIMC" gives `other` on the left and, once reversed, close, maximize, minimize on the right.
// Without an L everything stays on the left.
WindowButtonLayout WindowButtonLayout::fromOpenboxTitleLayout(std::string_view letters) {
    WindowButtonLayout layout;
    layout.drawer = Drawer::openbox;
    bool afterTitle = false;
    for (const char letter : letters) {
        Button button = Button::other;
        switch (letter) {
        // `continue` acts on the loop, not the switch, so the title itself takes no place in
        // either list.
        case 'L': case 'l': afterTitle = true; continue;
        case 'C': case 'c': button = Button::close; break;
        case 'I': case 'i': button = Button::minimize; break;
        case 'M': case 'm': button = Button::maximize; break;
        // These letters keep `other` and are still added, since their buttons take up room.
        case 'N': case 'n': case 'S': case 's': case 'D': case 'd': break;
        default: continue; // openbox ignores a letter it does not know
        }
        (afterTitle ? layout.right : layout.left).push_back(button);
    }
    std::reverse(layout.right.begin(), layout.right.end());
    return layout;
}

WindowButtonLayout WindowButtonLayout::fromOpenboxConfiguration(std::string_view text) {
    const auto letters = OpenboxConfiguration::element(text, "titleLayout");
    // An empty titleLayout is treated like an absent one.
    auto layout = fromOpenboxTitleLayout(letters && !letters->empty() ? *letters : std::string("NLIMC"));
    layout.openboxTheme = OpenboxTheme::fromConfiguration(text);
    return layout;
}

std::optional<WindowActionType> WindowButtonLayout::commandAt(platform::Rect frame, platform::Point point,
                                                             const std::optional<platform::WindowServer::WindowDecoration>& decoration) const {
    if (!frame.contains(point)) return std::nullopt;
    const auto command = [](Button button) -> std::optional<WindowActionType> {
        switch (button) {
        case Button::close: return WindowActionType::closeWindow;
        case Button::minimize: return WindowActionType::minimize;
        case Button::maximize: return WindowActionType::maximize;
        case Button::other: return std::nullopt;
        }
        return std::nullopt;
    };
    const double dy = point.y - frame.minY();
    if (drawer == Drawer::fixedTopLeft) {
        if (dy < 0 || dy > titleBand) return std::nullopt;
        const auto at = [&](const std::vector<Button>& buttons, double fromEdge) -> std::optional<WindowActionType> {
            // Besides leaving the border alone, this keeps the subtraction below positive
            // (edgeMargin is greater than firstButton), so the cast to an unsigned index is never
            // given a negative value.
            if (fromEdge < edgeMargin) return std::nullopt;
            // The buttons touch, with no gap between them. At 30 from the edge, (30 - 4) / 24
            // gives index 1, the second button; with three buttons, anything from 76 inwards has
            // none.
            const auto index = static_cast<std::size_t>((fromEdge - firstButton) / buttonWidth);
            return index < buttons.size() ? command(buttons[index]) : std::nullopt;
        };
        const double fromLeft = point.x - frame.minX(), fromRight = frame.maxX() - point.x;
        return fromLeft <= fromRight ? at(left, fromLeft) : at(right, fromRight);
    }
    // Only in the title bar of this very window, as its window manager reports it.
    if (!decoration || decoration->top <= 0 || !decoration->frame.contains(point)) return std::nullopt;
    const auto& d = decoration->frame;
    if (!decoration->drawnAround(frame)) return std::nullopt;
    const auto places = placesIn(*decoration);
    // The top row of a button belongs to it and the row just past its bottom does not: with top 4
    // and size 16, dy counts from 4 up to but not including 20.
    if (!places || dy < places->top || dy >= places->top + places->size) return std::nullopt;
    // Pixel columns counted in from each side: the leftmost is 0 from the left, the rightmost 0
    // from the right.
    const auto at = [&](const std::vector<Button>& buttons, double fromEdge) -> std::optional<WindowActionType> {
        if (fromEdge < places->inset) return std::nullopt;
        const double along = fromEdge - places->inset;
        const auto index = static_cast<std::size_t>(along / places->pitch);
        // The second test leaves out the gap after a button. With inset 5, pitch 20 and size 16, a
        // point 22 in lies 17 along, past the first button and before the second; 27 in lies 2
        // into the second.
        if (index >= buttons.size() || along - double(index) * places->pitch >= places->size) return std::nullopt;
        return command(buttons[index]);
    };
    // For a frame from 100 to 300, x = 299.6 is column 299, which is 0 from the right. The nearer
    // side alone is looked at, so a list is not followed past the middle of the bar.
    const double fromLeft = std::floor(point.x) - d.minX(), fromRight = d.maxX() - 1 - std::floor(point.x);
    return fromLeft <= fromRight ? at(left, fromLeft) : at(right, fromRight);
}

// The drawer keeps its default, fixedTopLeft, and the empty right list means a point nearer the
// right edge has no command.
WindowButtonLayout WindowButtonLayout::fixedTopLeft() { return {{Button::close, Button::minimize, Button::maximize}, {}}; }

std::optional<WindowButtonLayout> WindowButtonLayout::live() {
    const auto services = platform::services();
    if (!services || !services->windowServer || services->windowServer->windowButtonsAtFixedTopLeft()) return fixedTopLeft();
    const auto facts = services->windowServer->windowManagerFacts();
    auto& state = shared();
    if (facts && facts->name == "openbox") {
        const double now = platform::clock().uptime();
        {
            std::lock_guard lock(state.mutex);
            // Uptime earlier than the last read also forces a new one. A layout read at 100 is
            // reused until just before 105, so an edited configuration can take that long to show.
            if (state.openbox && state.openboxFacts == *facts && now >= state.openboxReadAt && now - state.openboxReadAt < openboxRereadSeconds) {
                return state.openbox;
            }
        }
        // Read with the mutex released, so a slow disk does not hold up other threads. Two threads
        // may both read; the one that stores last wins.
        auto layout = fromOpenboxConfiguration(OpenboxConfiguration::read(*facts).text);
        std::lock_guard lock(state.mutex);
        state.openbox = layout;
        state.openboxFacts = *facts;
        state.openboxReadAt = now;
        return layout;
    }
    std::lock_guard lock(state.mutex);
    // The text is kept raw and parsed on each call, so text without a colon yields none here, not
    // when it is set.
    return state.gnomeLayout ? fromGnomeButtonLayout(*state.gnomeLayout) : std::nullopt;
}

void WindowButtonLayout::setDesktopButtonLayout(std::optional<std::string> text) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.gnomeLayout = std::move(text);
}

} // namespace morvane
