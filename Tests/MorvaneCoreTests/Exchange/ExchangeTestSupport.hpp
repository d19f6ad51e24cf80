#pragma once

#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace morvane::testing {

class EnglishTexts : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // The shared manager keeps its language in the defaults: keep them out of the user's files.
        platform::UserDefaults::installStandard(std::make_shared<platform::UserDefaults>("fenro", directory_.path()));
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override {
        LocalizationManager::shared().setLanguage(previous_);
        loop().runUntilIdle();
        platform::UserDefaults::installStandard(nullptr);
        VirtualTimeTest::TearDown();
    }

private:
    TemporaryDirectory directory_;
    AppLanguage previous_{};
};

inline GestureRule stroke(std::string pattern, ActionModel action, std::string name = "r") {
    return GestureRule::make(UUID::random(), std::move(name), pattern, GestureType::mouseStroke(pattern), std::move(action), true, true);
}

inline AppConfig minimal() {
    AppConfig config;
    AppProfile global;
    global.id = UUID::random();
    global.bundleIdentifier = "*";
    global.rules.push_back(stroke("U", ActionModel::system(SystemActionType::missionControl)));
    config.profiles.push_back(global);
    AppProfile editor;
    editor.id = UUID::random();
    editor.appName = "Editor";
    editor.bundleIdentifier = "com.example.editor";
    editor.rules.push_back(stroke("D", ActionModel::window(WindowActionType::maximize)));
    config.profiles.push_back(editor);
    return config;
}

} // namespace morvane::testing
