// The menu picker's "Choose Another App…" goes through the application chooser every screen uses
// (the desktop's applications, Flatpak ones included, hidden entries left out), and a chosen
// application that runs is offered as running.
#include "MorvaneApp/AppState/SettingsServices/ApplicationPicker.hpp"
#include "MorvaneApp/UI/Common/GlassButtons.hpp"
#include "MorvaneApp/UI/Menus/AppMenuPickerPopover.hpp"
#include "MorvaneApp/UI/Settings/Editor/GestureActionEditor.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

TEST(AppMenuPickerChooseAnotherApp, UsesTheApplicationChooserAndShowsARunningChoiceAsRunning) {
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    auto desktop = platform::VirtualDesktop::create(500);
    desktop->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
    desktop->addApplication({.bundleIdentifier = "org.xfce.mousepad", .name = "Mousepad", .launchDate = 10});
    desktop->install();

    std::vector<std::string> titles;
    std::vector<std::function<void(ApplicationPickerOutcome)>> pending;
    GestureActionEditor::Options options;
    options.availableScreenHeight = 811;
    options.targetBundleIdentifier = "org.example.editor";
    options.targetAppName = "Editor";
    // Never calls its completion, so no menus arrive and only the application selection changes.
    options.menuOperations.menuLoader = [](const std::string&, const std::string&, bool, std::function<void(FullMenuLoadOutcome)>) {};
    options.menuOperations.appLauncher = [](const std::string&, std::function<void(bool)> done) { done(false); };
    options.menuOperations.openAccessibilitySettings = [] {};
    // Captures both lists by reference; they are declared before the editor and so outlive it.
    const ApplicationPickerClient client{[&](HostWindowID, const std::string& title, std::function<void(ApplicationPickerOutcome)> done) {
        titles.push_back(title);
        pending.push_back(std::move(done));
        // The returned operation does nothing, so the first completion stays callable and the
        // picker itself has to ignore it.
        return ApplicationPickerOperation{[] {}};
    }};
    GestureActionEditor editor(options);
    editor.setApplicationPicker(client);
    editor.show();
    QApplication::processEvents();
    editor.browseMenuButton()->click();
    auto* picker = editor.menuPicker();
    ASSERT_NE(picker, nullptr);
    QComboBox* popUp = picker->appPopUp();
    const int other = popUp->findText(QString::fromStdString(L10n::tr("menu_picker.app.choose_other")));
    ASSERT_GE(other, 0);
    // Emitted by hand because QComboBox sends activated only for a user's choice, not for a
    // programmatic index change.
    emit popUp->activated(other);
    ASSERT_EQ(titles, (std::vector<std::string>{L10n::tr("menu_picker.app.choose_other")}));
    // A second choice abandons the first: only the latest is delivered.
    emit popUp->activated(other);
    ASSERT_EQ(pending.size(), 2u);
    pending[0](ApplicationPickerOutcome::selected({"org.example.stale", "Stale"}));
    EXPECT_EQ(picker->model().selectedApp()->bundleIdentifier, "org.example.editor");
    // The outcome carries just an identifier and a name, so the running state checked below has to
    // come from the desktop, where Mousepad was added.
    pending[1](ApplicationPickerOutcome::selected({"org.xfce.mousepad", "Mousepad"}));
    ASSERT_TRUE(picker->model().selectedApp());
    EXPECT_EQ(picker->model().selectedApp()->bundleIdentifier, "org.xfce.mousepad");
    EXPECT_TRUE(picker->model().selectedApp()->isRunning) << "the chosen application runs";
    editor.close();
    // The platform and the language are process-wide, so both are put back for the tests that
    // follow.
    platform::install({});
    LocalizationManager::shared().setLanguage(AppLanguage::system);
}

} // namespace
} // namespace morvane::app
