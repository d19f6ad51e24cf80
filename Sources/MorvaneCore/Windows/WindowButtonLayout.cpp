#include "MorvaneCore/Windows/WindowButtonLayout.hpp"

#include "MorvaneCore/Windows/OpenboxConfiguration.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Platform.hpp"

#include <algorithm>
#include <mutex>

namespace morvane {
namespace {

using Button = WindowButtonLayout::Button;

Button gnomeButton(std::string_view name) {
    if (name == "close") return Button::close;
    if (name == "minimize") return Button::minimize;
    if (name == "maximize") return Button::maximize;
    return Button::other;
}

std::vector<Button> gnomeButtons(std::string_view list) {
    std::vector<Button> out;
    std::size_t at = 0;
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
    std::mutex mutex;
    std::optional<std::string> gnomeLayout;
    // openbox's layout read from its file, and when: a file read at most once a few seconds.
    std::optional<WindowButtonLayout> openbox;
    platform::WindowServer::WindowManagerFacts openboxFacts;
    double openboxReadAt = -1;
};

Shared& shared() {
    static auto* state = new Shared;
    return *state;
}

constexpr double openboxRereadSeconds = 5;

} // namespace

std::optional<WindowButtonLayout> WindowButtonLayout::fromGnomeButtonLayout(std::string_view text) {
    while (!text.empty() && (text.front() == '\'' || text.front() == '"' || text.front() == ' ')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\'' || text.back() == '"' || text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    WindowButtonLayout layout;
    layout.left = gnomeButtons(text.substr(0, colon));
    layout.right = gnomeButtons(text.substr(colon + 1));
    std::reverse(layout.right.begin(), layout.right.end());
    return layout;
}

WindowButtonLayout WindowButtonLayout::fromOpenboxTitleLayout(std::string_view letters) {
    WindowButtonLayout layout;
    bool afterTitle = false;
    for (const char letter : letters) {
        Button button = Button::other;
        switch (letter) {
        case 'L': case 'l': afterTitle = true; continue;
        case 'C': case 'c': button = Button::close; break;
        case 'I': case 'i': button = Button::minimize; break;
        case 'M': case 'm': button = Button::maximize; break;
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
    return fromOpenboxTitleLayout(letters && !letters->empty() ? *letters : std::string("NLIMC"));
}

std::optional<WindowActionType> WindowButtonLayout::commandAt(platform::Rect frame, platform::Point point) const {
    if (!frame.contains(point)) return std::nullopt;
    const double dy = point.y - frame.minY();
    if (dy < 0 || dy > titleBand) return std::nullopt;
    const auto at = [&](const std::vector<Button>& buttons, double fromEdge) -> std::optional<WindowActionType> {
        if (fromEdge < edgeMargin) return std::nullopt;
        const auto index = static_cast<std::size_t>((fromEdge - firstButton) / buttonWidth);
        if (index >= buttons.size()) return std::nullopt;
        switch (buttons[index]) {
        case Button::close: return WindowActionType::closeWindow;
        case Button::minimize: return WindowActionType::minimize;
        case Button::maximize: return WindowActionType::maximize;
        case Button::other: return std::nullopt;
        }
        return std::nullopt;
    };
    const double fromLeft = point.x - frame.minX(), fromRight = frame.maxX() - point.x;
    return fromLeft <= fromRight ? at(left, fromLeft) : at(right, fromRight);
}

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
            if (state.openbox && state.openboxFacts == *facts && now >= state.openboxReadAt && now - state.openboxReadAt < openboxRereadSeconds) {
                return state.openbox;
            }
        }
        auto layout = fromOpenboxConfiguration(OpenboxConfiguration::read(*facts).text);
        std::lock_guard lock(state.mutex);
        state.openbox = layout;
        state.openboxFacts = *facts;
        state.openboxReadAt = now;
        return layout;
    }
    std::lock_guard lock(state.mutex);
    return state.gnomeLayout ? fromGnomeButtonLayout(*state.gnomeLayout) : std::nullopt;
}

void WindowButtonLayout::setDesktopButtonLayout(std::optional<std::string> text) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.gnomeLayout = std::move(text);
}

} // namespace morvane
