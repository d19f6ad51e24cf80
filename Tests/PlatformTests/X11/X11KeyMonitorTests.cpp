// The X11 backend's key monitor: chords it keeps whether a tap runs or not.
#include "X11InputEventsFixture.hpp"

namespace morvane::platform {
namespace {

constexpr std::uint16_t keyP = 35;
constexpr EventFlags chordFlags = EventFlag::control | EventFlag::alternate | EventFlag::command;

class X11KeyMonitorTest : public X11InputEventsTest {
protected:
    struct Heard {
        std::mutex mutex;
        std::vector<std::pair<std::uint16_t, EventFlags>> presses;
        std::size_t size() {
            std::lock_guard lock(mutex);
            return presses.size();
        }
    };

    void monitor(std::vector<DeclaredKeyGrab> keys) {
        ASSERT_TRUE(input_->setKeyMonitor(std::move(keys), [this](std::uint16_t keyCode, EventFlags flags) {
            std::lock_guard lock(heard_.mutex);
            heard_.presses.emplace_back(keyCode, flags);
        }));
        input_->waitForGrabs();
    }
    // Super, Alt and Control (stored as Control, Option and Command) held around P, held for
    // `hold`, and Shift too with `shift`; Super last with `superLast`.
    void pressChord(bool shift = false, std::chrono::milliseconds hold = 30ms, bool superLast = false) {
        std::vector<unsigned> modifiers{*session_->keycodeOf(XKB_KEY_Super_L), *session_->keycodeOf(XKB_KEY_Alt_L),
                                        *session_->keycodeOf(XKB_KEY_Control_L)};
        if (superLast) std::rotate(modifiers.begin(), modifiers.begin() + 1, modifiers.end());
        if (shift) modifiers.push_back(*session_->keycodeOf(XKB_KEY_Shift_L));
        const unsigned p = *session_->keycodeOf(XKB_KEY_p);
        for (const unsigned key : modifiers) {
            session_->key(key, true);
            // Each press reaches the server (and whoever grabs it) on its own, as typed.
            if (superLast) session_->sync();
        }
        session_->key(p, true);
        session_->sync();
        std::this_thread::sleep_for(hold);
        session_->key(p, false);
        for (const unsigned key : modifiers) session_->key(key, false);
        session_->sync();
    }
    // Types a plain a: once the client has it, everything typed before has been handled.
    void typeMarker() {
        const unsigned a = *session_->keycodeOf(XKB_KEY_a);
        const auto before = X11TestSession::linesStartingWith(client_, "key release code=" + std::to_string(a)).size();
        session_->key(a, true);
        session_->key(a, false);
        session_->sync();
        ASSERT_TRUE(testing::eventually(
            [&] { return X11TestSession::linesStartingWith(client_, "key release code=" + std::to_string(a)).size() > before; }));
        std::this_thread::sleep_for(50ms);
    }
    std::size_t clientPresses() const {
        return X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(*session_->keycodeOf(XKB_KEY_p))).size();
    }

    Heard heard_;
};

TEST_F(X11KeyMonitorTest, AMonitoredChordIsKeptFromTheWindowAndHeardOncePerPressWhenNoTapTakesIt) {
    focusClient();
    monitor({{.keyCode = keyP, .modifiers = chordFlags}});

    // No tap at all, as while listening is paused: the monitor hears the press, the client nothing.
    // A press held past the server's repeat delay is still one press.
    ASSERT_NO_FATAL_FAILURE(pressChord(false, 700ms));
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_.presses[0].first, keyP);
    EXPECT_EQ(heard_.presses[0].second & (chordFlags | EventFlag::shift), chordFlags);
    EXPECT_EQ(clientPresses(), 0u);

    // A tap that takes the chord has it alone: one road for one press.
    installTap(keyMask, [](const InputEvent& e) { return e.type == InputEventType::keyDown && e.keyCode() == keyP; });
    ASSERT_NO_FATAL_FAILURE(pressChord());
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 1u);
    EXPECT_EQ(record_.of(InputEventType::keyDown).front().keyCode(), keyP);
    EXPECT_EQ(clientPresses(), 0u);

    // Another chord of the same key is the window's.
    ASSERT_NO_FATAL_FAILURE(pressChord(true));
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 1u);
    EXPECT_EQ(clientPresses(), 1u);
}

TEST_F(X11KeyMonitorTest, AnEmptyListGivesTheChordBackToTheWindowWhileTheTapsGrabsStay) {
    focusClient();
    // A tap's own grab of another key, and the monitor's chord.
    installTap(keyMask, [](const InputEvent& e) { return e.keyCode() == 53; });
    input_->declareGrabs({.keys = {{.keyCode = 53, .modifiers = EventFlag::control}}});
    monitor({{.keyCode = keyP, .modifiers = chordFlags}});
    ASSERT_TRUE(input_->grabFailures().empty());
    monitor({});
    ASSERT_NO_FATAL_FAILURE(pressChord());
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 0u);
    EXPECT_EQ(clientPresses(), 1u) << "nothing holds the chord any more";

    // The declaration's grab was left in place.
    const unsigned super = *session_->keycodeOf(XKB_KEY_Super_L), escape = *session_->keycodeOf(XKB_KEY_Escape);
    session_->key(super, true);
    session_->key(escape, true);
    session_->key(escape, false);
    session_->key(super, false);
    session_->sync();
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_TRUE(X11TestSession::linesStartingWith(client_, "key press code=" + std::to_string(escape)).empty());
}

TEST_F(X11KeyMonitorTest, AChordAnotherClientHoldsIsItsAloneAndOursAFewSecondsAfterItLetsGo) {
    focusClient();
    // Another program binds the chord with a passive grab of its own before ours is asked for.
    xcb_connection_t* other = xcb_connect(session_->display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    std::free(xcb_input_xi_query_version_reply(other, xcb_input_xi_query_version(other, 2, 2), nullptr));
    const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE;
    const std::uint32_t chordMods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    const auto p = static_cast<std::uint32_t>(*session_->keycodeOf(XKB_KEY_p));
    auto* granted = xcb_input_xi_passive_grab_device_reply(
        other, xcb_input_xi_passive_grab_device(other, XCB_CURRENT_TIME, root, XCB_NONE, p, 3, 1, 1, XCB_INPUT_GRAB_TYPE_KEYCODE,
                                                XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &chordMods),
        nullptr);
    ASSERT_TRUE(granted);
    ASSERT_EQ(xcb_input_xi_passive_grab_device_modifiers_length(granted), 0);
    std::free(granted);

    input_->setGrabRetryInterval(0.3);
    installTap(keyMask, nullptr);
    std::mutex mutex;
    std::vector<std::vector<DeclaredKeyGrab>> told;
    const auto toldLast = [&] {
        std::lock_guard lock(mutex);
        return told.empty() ? std::optional<std::vector<DeclaredKeyGrab>>{} : std::optional(told.back());
    };
    const DeclaredKeyGrab chord{.keyCode = keyP, .modifiers = chordFlags};
    ASSERT_TRUE(input_->setKeyMonitor(
        {chord},
        [this](std::uint16_t keyCode, EventFlags flags) {
            std::lock_guard lock(heard_.mutex);
            heard_.presses.emplace_back(keyCode, flags);
        },
        [&](std::vector<DeclaredKeyGrab> heldElsewhere) {
            std::lock_guard lock(mutex);
            told.push_back(std::move(heldElsewhere));
        }));
    input_->waitForGrabs();
    ASSERT_TRUE(testing::eventually([&] { return toldLast() == std::vector{chord}; })) << "the monitor hears its chord is held";

    // The press is the other program's: the monitor hears nothing, and the taps see a press that
    // has gone on already.
    ASSERT_NO_FATAL_FAILURE(pressChord());
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 0u);
    const auto presses = record_.of(InputEventType::keyDown);
    const auto seen = std::ranges::find_if(presses, [](const InputEvent& e) { return e.keyCode() == keyP; });
    ASSERT_NE(seen, presses.end());
    EXPECT_TRUE(seen->isUnswallowable());
    // Asked for again meanwhile, and still refused: the monitor is told once.
    std::this_thread::sleep_for(800ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told.size(), 1u);
    }

    // The other program quits: without a new declaration the chord is ours within a retry.
    xcb_disconnect(other);
    ASSERT_TRUE(testing::eventually([&] { return toldLast() == std::vector<DeclaredKeyGrab>{}; }, 3s)) << "the chord is asked for again";
    EXPECT_TRUE(input_->grabFailures().empty());
    ASSERT_NO_FATAL_FAILURE(pressChord());
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 1u);
    EXPECT_EQ(clientPresses(), 0u);
}

// Another client that grabs a key for any modifiers as a window manager binds its menu to Super:
// the press freezes the keyboard for it, the next key pressed meanwhile comes to it too, and it
// hands that one back to the window, past every grab on the root (its own and ours).
class ModifierKeyTaker {
public:
    ModifierKeyTaker(const std::string& display, xcb_keycode_t keycode) : keycode_(keycode) {
        c_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(c_)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        xcb_generic_error_t* error = xcb_request_check(
            c_, xcb_grab_key_checked(c_, 0, root, XCB_MOD_MASK_ANY, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        if (error) {
            std::free(error);
            return;
        }
        ready_ = true;
        thread_ = std::thread([this] { serve(); });
    }
    ~ModifierKeyTaker() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(c_);
    }
    bool ready() const { return ready_; }

private:
    void serve() {
        while (!stop_) {
            xcb_generic_event_t* event = xcb_poll_for_event(c_);
            if (!event) {
                std::this_thread::sleep_for(2ms);
                continue;
            }
            const auto type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS) {
                const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(*event);
                // Its own key: it waits for the next one. Any other: given back to the window.
                xcb_allow_events(c_, press.detail == keycode_ ? XCB_ALLOW_SYNC_KEYBOARD : XCB_ALLOW_REPLAY_KEYBOARD, press.time);
            } else if (type == XCB_KEY_RELEASE) {
                xcb_allow_events(c_, XCB_ALLOW_ASYNC_KEYBOARD, reinterpret_cast<const xcb_key_release_event_t&>(*event).time);
            }
            xcb_flush(c_);
            std::free(event);
        }
    }

    xcb_connection_t* c_ = nullptr;
    xcb_keycode_t keycode_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(X11KeyMonitorTest, AModifierKeyAnotherClientTakesIsToldAndTheChordPressedWithItLastStillActs) {
    focusClient();
    auto taker = std::make_unique<ModifierKeyTaker>(session_->display(), static_cast<xcb_keycode_t>(*session_->keycodeOf(XKB_KEY_Super_L)));
    ASSERT_TRUE(taker->ready());
    std::mutex mutex;
    std::vector<std::vector<InputEvents::TakenChordModifier>> told;
    const auto toldLast = [&] {
        std::lock_guard lock(mutex);
        return told.empty() ? std::optional<std::vector<InputEvents::TakenChordModifier>>{} : std::optional(told.back());
    };
    const DeclaredKeyGrab chord{.keyCode = keyP, .modifiers = chordFlags};
    const auto monitorWith = [&](std::vector<DeclaredKeyGrab> keys) {
        ASSERT_TRUE(input_->setKeyMonitor(
            std::move(keys),
            [this](std::uint16_t keyCode, EventFlags flags) {
                std::lock_guard lock(heard_.mutex);
                heard_.presses.emplace_back(keyCode, flags);
            },
            {},
            [&](std::vector<InputEvents::TakenChordModifier> taken) {
                std::lock_guard lock(mutex);
                told.push_back(std::move(taken));
            }));
        input_->waitForGrabs();
    };
    ASSERT_NO_FATAL_FAILURE(monitorWith({chord}));
    // Super (stored as Control) is the one key taken; Control and Alt are free.
    ASSERT_TRUE(testing::eventually([&] {
        return toldLast() == std::vector{InputEvents::TakenChordModifier{.chord = chord, .modifier = EventFlag::control}};
    }));
    EXPECT_TRUE(input_->grabFailures().empty()) << "the chord itself is ours";

    // Control, Alt, then Super, then P: the key goes to the window past our grab, and the chord
    // acts all the same, once.
    ASSERT_NO_FATAL_FAILURE(pressChord(false, 30ms, true));
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(clientPresses(), 1u) << "the other client handed P to the window";
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_.presses[0].first, keyP);
    // Super first: the chord is ours alone.
    ASSERT_NO_FATAL_FAILURE(pressChord());
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    EXPECT_EQ(heard_.size(), 2u);
    EXPECT_EQ(clientPresses(), 1u);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told.size(), 1u) << "said once";
    }

    // The other client gone, the next declaration finds every key free; a press that goes past
    // our grab otherwise is not taken for the chord.
    taker.reset();
    ASSERT_NO_FATAL_FAILURE(monitorWith({chord, {.keyCode = 43, .modifiers = chordFlags}}));
    ASSERT_TRUE(testing::eventually([&] { return toldLast() == std::vector<InputEvents::TakenChordModifier>{}; }));
}

// A program that takes the modifier key after our grabs were placed (a window manager started
// after us) is found at the first chord it turns away, and that press acts.
TEST_F(X11KeyMonitorTest, AModifierKeyTakenAfterTheChordWasGrabbedIsFoundAtTheFirstPressItTurnsAway) {
    focusClient();
    std::mutex mutex;
    std::vector<std::vector<InputEvents::TakenChordModifier>> told;
    const DeclaredKeyGrab chord{.keyCode = keyP, .modifiers = chordFlags};
    ASSERT_TRUE(input_->setKeyMonitor(
        {chord},
        [this](std::uint16_t keyCode, EventFlags flags) {
            std::lock_guard lock(heard_.mutex);
            heard_.presses.emplace_back(keyCode, flags);
        },
        {},
        [&](std::vector<InputEvents::TakenChordModifier> taken) {
            std::lock_guard lock(mutex);
            told.push_back(std::move(taken));
        }));
    input_->waitForGrabs();
    // Typed once first: the server's first press of its test device announces a new keyboard,
    // which has the grabs applied again (and the keys asked about) on its own.
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    const ModifierKeyTaker taker(session_->display(), static_cast<xcb_keycode_t>(*session_->keycodeOf(XKB_KEY_Super_L)));
    ASSERT_TRUE(taker.ready());

    ASSERT_NO_FATAL_FAILURE(pressChord(false, 30ms, true));
    ASSERT_NO_FATAL_FAILURE(typeMarker());
    ASSERT_TRUE(testing::eventually([&] { return heard_.size() == 1u; })) << "the turned-away press acts";
    std::lock_guard lock(mutex);
    EXPECT_EQ(told, (std::vector<std::vector<InputEvents::TakenChordModifier>>{{{.chord = chord, .modifier = EventFlag::control}}}));
}

} // namespace
} // namespace morvane::platform
