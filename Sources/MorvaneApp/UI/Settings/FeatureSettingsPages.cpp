/*
 * Registers a factory for each of the three feature pages, so a page is built when its factory is
 * called and works on the application state of the window passed in.
 */
#include "MorvaneApp/UI/Settings/FeatureSettingsPages.hpp"

#include "MorvaneApp/UI/Settings/SettingsWindow.hpp"
#include "MorvaneApp/UI/Settings/Snap/WindowSnapSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Switcher/WindowSwitcherSettingsPage.hpp"
#include "MorvaneApp/UI/Settings/Voice/VoiceSettingsPage.hpp"

namespace morvane::app {

void registerFeatureSettingsPages() {
    // The factories pass no parent to the page, so taking it into the widget tree is left to their
    // caller.
    SettingsWindow::registerPageFactory(SettingsSearchPage::voice,
                                        [](SettingsWindow& window) -> QWidget* { return new VoiceSettingsPage(window.appState()); });
    SettingsWindow::registerPageFactory(SettingsSearchPage::windowSnap,
                                        [](SettingsWindow& window) -> QWidget* { return new WindowSnapSettingsPage(window.appState()); });
    SettingsWindow::registerPageFactory(SettingsSearchPage::windowSwitcher,
                                        [](SettingsWindow& window) -> QWidget* { return new WindowSwitcherSettingsPage(window.appState()); });
}

} // namespace morvane::app
