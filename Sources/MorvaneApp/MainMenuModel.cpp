/*
 * Builds the main menu as plain data, looking each title up in the language in force at the call,
 * so a change of language needs a new build.
 */
#include "MorvaneApp/MainMenuModel.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"

namespace morvane::app {
namespace {

MainMenuItem item(const char* key, const char* action, const char* keyEquivalent) {
    return {key, L10n::tr(key), action, keyEquivalent};
}
// A default item has an empty action, which is what isSeparator() tests; an item meant to do
// something must therefore carry an action name.
MainMenuItem separator() { return {}; }

} // namespace

std::vector<MainMenu> buildMainMenuModel() {
    return {
        {"", "",
         {item("status_bar.relaunch", "relaunchFromMainMenu", ""), separator(), item("menu.app.quit", "terminate", "Ctrl+Q")}},
        {"menu.edit.title", L10n::tr("menu.edit.title"),
         {item("menu.edit.undo", "undo", "Ctrl+Z"), item("menu.edit.redo", "redo", "Ctrl+Shift+Z"), separator(),
          item("menu.edit.cut", "cut", "Ctrl+X"), item("menu.edit.copy", "copy", "Ctrl+C"),
          item("menu.edit.paste", "paste", "Ctrl+V"), item("menu.edit.select_all", "selectAll", "Ctrl+A"), separator(),
          item("settings.search.placeholder", "focusSettingsSearch", "Ctrl+F")}},
        {"menu.window.title", L10n::tr("menu.window.title"), {item("menu.window.close", "performClose", "Ctrl+W")}},
    };
}

} // namespace morvane::app
