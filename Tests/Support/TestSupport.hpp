#pragma once

#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace morvane::testing {

// Installs a fresh virtual clock and an empty main loop for the length of a test.
class VirtualTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::VirtualClock>();
        platform::installClock(clock_);
        platform::MainLoop::shared().reset();
    }
    void TearDown() override {
        platform::MainLoop::shared().reset();
        platform::installClock(nullptr);
    }
    platform::VirtualClock& clock() { return *clock_; }
    platform::MainLoop& loop() { return platform::MainLoop::shared(); }

private:
    std::shared_ptr<platform::VirtualClock> clock_;
};

} // namespace morvane::testing
