#pragma once

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {

// Runs a test with the English interface and puts the language back afterwards.
class EnglishInterface : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = LocalizationManager::shared().currentLanguage();
        LocalizationManager::shared().setLanguage(AppLanguage::en);
    }
    void TearDown() override { LocalizationManager::shared().setLanguage(previous_); }

private:
    AppLanguage previous_ = AppLanguage::system;
};

} // namespace morvane::app
