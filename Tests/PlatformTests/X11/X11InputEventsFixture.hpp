#pragma once

// The X11 input backend's fixture: an Xvfb session with openbox and a fixture window, the
// backend opened on it, and a record of what the taps saw.

#include "Platform/Accessibility.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/KeyboardLayout.hpp"
#include "Platform/Pasteboard.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/WindowServer.hpp"
#include "Platform/Workspace.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11InputEvents.hpp"
#include "Support/DeviceInjector.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xcb/xinput.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace morvane::platform {

using testing::X11TestSession;
using namespace std::chrono_literals;

constexpr std::uint64_t pointerMask = eventMaskBit(InputEventType::leftMouseDown) | eventMaskBit(InputEventType::leftMouseUp) |
                                      eventMaskBit(InputEventType::rightMouseDown) | eventMaskBit(InputEventType::rightMouseUp) |
                                      eventMaskBit(InputEventType::rightMouseDragged) | eventMaskBit(InputEventType::mouseMoved) |
                                      eventMaskBit(InputEventType::leftMouseDragged);
constexpr std::uint64_t keyMask = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp) |
                                  eventMaskBit(InputEventType::flagsChanged);

// The fixture's line for a press of w with Control held.
inline std::string controlW(unsigned keycode) { return "key press code=" + std::to_string(keycode) + " sym=0x77 state=0x4"; }

// What a tap saw, kept for the test thread.
struct TapRecord {
    std::mutex mutex;
    std::vector<InputEvent> events;
    void add(const InputEvent& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::vector<InputEvent> of(InputEventType type) {
        std::lock_guard lock(mutex);
        std::vector<InputEvent> found;
        for (auto& event : events) {
            if (event.type == type) found.push_back(event);
        }
        return found;
    }
};

class X11InputEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = X11TestSession::start();
        ASSERT_TRUE(session_);
        client_ = session_->launchClient("FixtureApp", 100, 100, 400, 300);
        ASSERT_NE(client_.window, 0u);
        auto services = x11::openX11Desktop(session_->display());
        ASSERT_TRUE(services.has_value()) << services.error();
        services_ = *services;
        input_ = std::dynamic_pointer_cast<x11::X11InputEvents>(services_.inputEvents);
        ASSERT_TRUE(input_);
    }
    void TearDown() override {
        services_ = {};
        input_.reset();
        session_.reset();
    }

    // A tap that records everything and swallows what `swallow` says.
    EventTapID installTap(std::uint64_t mask, std::function<bool(const InputEvent&)> swallow) {
        auto id = input_->createTap({.eventsOfInterest = mask, .callback = [this, swallow](const InputEvent& event) -> std::optional<InputEvent> {
                                         record_.add(event);
                                         if (swallow && swallow(event)) return std::nullopt;
                                         return event;
                                     }});
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    void declareRightButton() {
        input_->declareGrabs({.buttons = {{.button = 1}}});
        input_->waitForGrabs();
    }

    // The fixture's line for a press at a root point: it records window-relative positions, and
    // the window manager put the window inside its frame.
    std::string pressAt(unsigned xbutton, Point root) {
        const auto configure = X11TestSession::linesStartingWith(client_, "configure");
        int x = 0, y = 0;
        if (!configure.empty()) std::sscanf(configure.back().c_str(), "configure x=%d y=%d", &x, &y);
        return "button press " + std::to_string(xbutton) + " x=" + std::to_string(static_cast<int>(root.x) - x) +
               " y=" + std::to_string(static_cast<int>(root.y) - y);
    }

    // Swallows the user's right clicks and hands each back at its release, where it was made.
    void handRightClicksBack() {
        installTap(pointerMask, [this](const InputEvent& e) {
            if (e.sourcePid() != 0 || (e.type != InputEventType::rightMouseDown && e.type != InputEventType::rightMouseUp)) return false;
            if (e.type == InputEventType::rightMouseUp) {
                input_->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseDown, e.location, 1));
                input_->post(EventTapLocation::session, InputEvent::mouse(InputEventType::rightMouseUp, e.location, 1));
            }
            return true;
        });
    }

    // A right click over the client, taken by a tap that swallows everything: the client never
    // sees its press.
    void expectRightClickSwallowed() {
        installTap(pointerMask, [](const InputEvent&) { return true; });
        session_->moveTo(300, 250);
        session_->button(3, true);
        session_->button(3, false);
        ASSERT_TRUE(testing::eventually([&] { return !record_.of(InputEventType::rightMouseUp).empty(); }));
        EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "button press 3").empty());
    }

    void focusClient() {
        xcb_set_input_focus(session_->user(), XCB_INPUT_FOCUS_POINTER_ROOT, client_.window, XCB_CURRENT_TIME);
        session_->sync();
        X11TestSession::waitForLine(client_, [](const std::string& line) { return line == "focus in"; }, 1000ms);
    }

    std::unique_ptr<X11TestSession> session_;
    X11TestSession::Client client_;
    Services services_;
    std::shared_ptr<x11::X11InputEvents> input_;
    TapRecord record_;
};

} // namespace morvane::platform
