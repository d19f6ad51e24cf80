#pragma once

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Virtual/VirtualAccessibility.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace morvane::testing {

// A virtual desktop with one 1440 × 900 display and one application ("Editor") in front whose
// focused window "Doc" lies at (100, 100, 600, 400); installed as the platform for the test.
class EditorDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        desktop_ = platform::VirtualDesktop::create();
        desktop_->virtualPermissions()->grantAll();
        desktop_->addDisplay({.bounds = {{0, 0}, {1440, 900}}});
        app_ = desktop_->addApplication({.bundleIdentifier = "org.example.editor", .name = "Editor"});
        window_ = desktop_->addWindow({.ownerPid = app_, .title = "Doc", .frame = {{100, 100}, {600, 400}}});
        desktop_->activateApplication(app_);
        desktop_->focusWindow(window_);
        desktop_->install();
    }
    void TearDown() override { platform::MainLoop::shared().reset(); }
    platform::Rect frame() const { return desktop_->window(window_)->frame; }

    std::shared_ptr<platform::VirtualDesktop> desktop_;
    platform::ProcessID app_ = 0;
    platform::WindowID window_ = 0;
};

} // namespace morvane::testing
