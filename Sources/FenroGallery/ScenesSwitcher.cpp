// The gallery's scenes: the window switcher panel.
#include "FenroGallery/GalleryScenes.hpp"

#include "MorvaneApp/UI/Overlays/DesktopPinWindow.hpp"
#include "MorvaneApp/UI/Overlays/MicroResultBubbleWindow.hpp"
#include "MorvaneApp/UI/Switcher/QtWindowSwitcherHUDWindow.hpp"
#include "Platform/Host/SystemInfo.hpp"

namespace gallery {

namespace {

// The window switcher panel in its states, laid out for a 1440 × 875 screen and drawn inside the
// sheet.
std::vector<WindowSwitcherItem> switcherItems(int count) {
    // The table of twelve app and title pairs is the whole supply of names. Some apps appear twice
    // (Terminal, Editor, Browser), so several windows of one program can be seen side by side.
    const std::pair<const char*, const char*> windows[] = {
        {"Terminal", "~/src/fenro — make"},       {"Editor", "WindowSwitcherController.cpp — fenro"}, {"Browser", "Release notes — Example Docs"},
        {"Files", "Downloads"},                   {"Mail", "Inbox (3)"},                              {"Editor", "README.md — fenro"},
        {"Chat", "Team room"},                    {"Terminal", "htop"},                               {"Browser", "Search results"},
        {"Music", "Now playing"},                 {"Notes", "Groceries"},                             {"Calendar", "December 2026"},
    };
    std::vector<WindowSwitcherItem> items;
    for (int i = 0; i < count; ++i) {
        // The index wraps after twelve, so any count can be asked for: item 12 is the first
        // Terminal again, with the same app and title as item 0.
        const auto& [app, title] = windows[i % 12];
        // The window ID uses the unwrapped i and so stays unique when names repeat: a hundred
        // items run from 0x400000 to 0x400063. That matters because thumbnails are applied by
        // window ID.
        WindowSwitcherItem item{.windowID = platform::WindowID(0x400000 + i), .pid = 2000 + (i % 12) % 7, .appName = app, .title = title};
        item.frame = {{0, 0}, {1200, 800}};
        // Built from the app name alone, so windows with the same app name share one identifier.
        item.bundleIdentifier = std::string("org.example.") + app;
        // This flag and the next compare the unwrapped i, so at most one item is minimized and one
        // on an inactive space, however long the list. A list of four has the minimized item (3)
        // but not the other (5).
        item.isMinimized = i == 3;
        item.isOnInactiveSpace = i == 5;
        // As the catalog reads them behind the rows.
        (void)platform::ApplicationPresentation::shared().icon(item.presentationSubject(), WindowSwitcherHUDWindow::iconSide);
        // The item is moved from here, so the icon call above has to come first, while its fields
        // are still filled.
        items.push_back(std::move(item));
    }
    return items;
}

// A made-up window picture: a dark band over the top eighth, and below it a gradient whose red
// grows from left to right and blue from top to bottom.
platform::CapturedImage switcherThumbnail(int width, int height) {
    platform::CapturedImage image{.width = width, .height = height};
    // Pixels are stored row by row with no padding, so pixel (x, y) sits at y * width + x.
    image.pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool bar = y < height / 8;
            // The products come before the divisions to keep integer precision. For 480 × 300 the
            // band covers rows 0 to 36; below it, red runs from 40 to 159 and blue reaches 219 in
            // the last row, so no channel passes 255.
            const std::uint32_t r = bar ? 60 : 40 + 120 * x / width, g = bar ? 64 : 90, b = bar ? 70 : 160 + 60 * y / height;
            // Packed as red, green, blue, alpha from the highest byte to the lowest. The final
            // 0xFF makes each pixel opaque.
            image.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (r << 24) | (g << 16) | (b << 8) | 0xFF;
        }
    }
    return image;
}

// Builds one panel and lets the caller fill it through present, which runs before this function
// returns. The finished sheet owns the panel through Qt's parent link.
Sheet* switcherSheet(const std::function<void(QtWindowSwitcherHUDWindow&)>& present) {
    auto* panel = new QtWindowSwitcherHUDWindow();
    // The screen is given before the content, so the presentation is laid out against this fixed
    // size and not against the display the gallery runs on.
    panel->layoutForScreen(QRectF(0, 0, 1440, 875));
    present(*panel);
    // The sheet can only be sized once present has run, since it takes the panel's resulting size
    // plus 12 pixels on each side.
    auto* s = new Sheet(panel->width() + 24, panel->height() + 24);
    // Reparenting turns the top-level panel into a child of the sheet. Qt hides a widget when its
    // parent changes and puts it at the new parent's origin, so the move and the show must follow.
    panel->setParent(s);
    panel->move(12, 12);
    panel->show();
    return s;
}

Sheet* switcherCardsSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        // The layout style stays at its default here. The automatic split is switched off because
        // this scene has twelve windows.
        config.autoSmartSplitForManyWindows = false;
        panel.beginPresentation({.config = config, .items = switcherItems(12), .selectedIndex = 2});
    });
}

Sheet* switcherRowsSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        // Eight items are enough to include both the minimized row (3) and the one on an inactive
        // space (5).
        panel.beginPresentation({.config = config, .items = switcherItems(8), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

// The same rows held with Super: the quick-select chips widen to their text.
Sheet* switcherRowsSuperSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        config.primaryModifier = WindowSwitcherPrimaryModifier::control;
        panel.beginPresentation({.config = config, .items = switcherItems(8), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

// A hundred windows: the list scrolls inside the body while the footer keeps every hint (held
// Ctrl, the longest hints, wrapped to the panel's width).
Sheet* switcherManySheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::compactList;
        config.primaryModifier = WindowSwitcherPrimaryModifier::control;
        // The names repeat about eight times over the hundred rows, but each row keeps its own
        // window ID.
        panel.beginPresentation({.config = config, .items = switcherItems(100), .selectedIndex = 1,
                                 .presentationMode = WindowSwitcherPresentationMode::holdModifier});
    });
}

Sheet* switcherSearchSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
        // The full list is kept beside the filtered one: the filter pills and the unfiltered total
        // are taken from all twelve, while the rows come from the matches. The query appears in
        // the titles of items 0, 1 and 5.
        const auto all = switcherItems(12);
        const auto shown = WindowSwitcherIntelligence::filterAndRank(all, std::nullopt, "fenro");
        panel.beginPresentation({.config = config, .items = shown, .selectedIndex = 0, .searchQuery = "fenro",
                                 .appFilterPills = WindowSwitcherIntelligence::buildAppFilterPills(all),
                                 .totalUnfilteredCount = std::int64_t(all.size()),
                                 .presentationMode = WindowSwitcherPresentationMode::interactiveSticky, .isSearchFocused = true});
        // The filter may return nothing, so the first element is read only after the check. The
        // picture goes to the selected row, index 0.
        if (!shown.empty()) panel.applyThumbnail(switcherThumbnail(480, 300), shown[0].windowID);
    });
}

// The split layout over this desktop's own programs, as the workspace names them: the rows and the
// detail pane carry the context their titles give (a document's folder, a project, a site).
Sheet* switcherContextSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        // Mousepad names the document by its whole path.
        const std::string notes = (platform::SystemInfo::homeDirectory() / "src/fenro/notes.txt").string() + " - Mousepad";
        // The table holds bare character pointers. The Mousepad title points into notes, which
        // therefore has to be a named string that outlives the loop; a temporary's buffer would
        // already be gone.
        const struct {
            const char *app, *bundle, *title;
        } windows[] = {
            {"gedit", "org.gnome.gedit", "WindowSwitcherController.cpp (~/src/fenro) - gedit"},
            {"Chromium", "org.chromium.Chromium", "Pull requests \u00b7 fenro/fenro - GitHub - Chromium"},
            {"Visual Studio Code", "com.microsoft.VSCode", "README.md - fenro - Visual Studio Code"},
            {"Firefox ESR", "org.mozilla.firefox", "Release notes \u2014 docs.example.org \u2014 Mozilla Firefox"},
            {"Mousepad", "org.xfce.mousepad", notes.c_str()},
            {"Terminal", "com.apple.Terminal", "ana@host: ~/src/fenro"},
        };
        std::vector<WindowSwitcherItem> items;
        for (const auto& w : windows) {
            // items.size() serves as the running index, read before the push: IDs run from
            // 0x500000 to 0x500005 and process IDs from 3000 to 3005. Designated initializers must
            // follow the order in which the struct declares its fields.
            WindowSwitcherItem item{.windowID = platform::WindowID(0x500000 + items.size()), .pid = platform::ProcessID(3000 + items.size()),
                                    .bundleIdentifier = w.bundle, .appName = w.app, .title = w.title};
            item.frame = {{0, 0}, {1200, 800}};
            (void)platform::ApplicationPresentation::shared().icon(item.presentationSubject(), WindowSwitcherHUDWindow::iconSide);
            items.push_back(std::move(item));
        }
        WindowSwitcherConfig config;
        config.layoutStyle = WindowSwitcherLayoutStyle::autoSmart;
        panel.beginPresentation({.config = config, .items = items, .selectedIndex = 0,
                                 .appFilterPills = WindowSwitcherIntelligence::buildAppFilterPills(items),
                                 .totalUnfilteredCount = std::int64_t(items.size())});
        // The table is never empty, so items[0] exists. It is also the selected item.
        panel.applyThumbnail(switcherThumbnail(480, 300), items[0].windowID);
    });
}

Sheet* switcherEmptySheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        // Only the state is given; the items and the configuration keep their defaults.
        panel.beginPresentation({.state = WindowSwitcherHUDState::empty(L10n::tr("switcher.empty.title"), L10n::tr("switcher.empty.detail"))});
    });
}

Sheet* switcherLoadingSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) { panel.beginPresentation({.state = WindowSwitcherHUDState::loading()}); });
}

Sheet* switcherFailureSheet() {
    return switcherSheet([](QtWindowSwitcherHUDWindow& panel) {
        // The error state is shown together with a list. The name in the message matches the
        // selected row: index 1 of switcherItems is an Editor window.
        panel.beginPresentation({.items = switcherItems(4), .selectedIndex = 1,
                                 .state = WindowSwitcherHUDState::error(L10n::tr("switcher.error.switch_failed_title"),
                                                                        L10n::tr("switcher.error.activation_timeout_app_fmt", "Editor"), false),
                                 .presentationMode = WindowSwitcherPresentationMode::interactiveSticky});
    });
}

} // namespace

// Appends to the scenes already present. Only the functions are stored here; no panel is built
// until a scene is called.
void addSwitcherScenes(Scenes& scenes) {
    scenes.insert(scenes.end(), {
        {"switcher-cards", switcherCardsSheet},
        {"switcher-rows", switcherRowsSheet},
        {"switcher-rows-super", switcherRowsSuperSheet},
        {"switcher-search", switcherSearchSheet},
        {"switcher-context", switcherContextSheet},
        {"switcher-many", switcherManySheet},
        {"switcher-empty", switcherEmptySheet},
        {"switcher-loading", switcherLoadingSheet},
        {"switcher-failure", switcherFailureSheet}
    });
}

} // namespace gallery
