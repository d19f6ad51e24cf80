#include "MorvaneCore/Actions/KeySimulation.hpp"
#include "MorvaneCore/Actions/KeyboardEmissionLane.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>
#include <variant>

namespace morvane {
namespace {

using platform::InputEvent;
using platform::InputEventType;

constexpr std::uint64_t cmd = 0x100000, shift = 0x20000;

// One step of an emission as the record saw it: a posted event or a pause.
struct Posted {
    std::uint16_t key;
    bool down;
    std::uint64_t flags;
    bool operator==(const Posted&) const = default;
};
struct Pause {
    std::uint32_t microseconds;
    bool operator==(const Pause&) const = default;
};
using Step = std::variant<Posted, Pause>;

std::ostream& operator<<(std::ostream& os, const Step& step) {
    if (const auto* p = std::get_if<Posted>(&step)) return os << "post(" << p->key << (p->down ? " down " : " up ") << std::hex << p->flags << std::dec << ")";
    return os << "pause(" << std::get<Pause>(step).microseconds << ")";
}

struct Recorder {
    std::vector<Step> steps;
    std::vector<InputEvent> events;
    bool permitted = true;
    bool targetCurrent = true;
    bool begins = true;

    KeyboardEventIO io() {
        KeyboardEventIO io;
        io.permitted = [this] { return permitted; };
        io.makeKey = [](std::uint16_t code, bool down) -> std::optional<InputEvent> {
            return InputEvent::keyboard(code, down, 0xFFFF); // emitters must replace these flags
        };
        io.makeSystem = [](std::int32_t, bool) { return std::optional<InputEvent>(InputEvent{}); };
        io.post = [this](const InputEvent& e) {
            events.push_back(e);
            steps.push_back(Posted{e.keyCode(), e.type == InputEventType::keyDown, e.flags});
        };
        io.pause = [this](std::uint32_t us) { steps.push_back(Pause{us}); };
        io.isTargetCurrent = [this] { return targetCurrent; };
        io.beginEmission = [this] { return begins; };
        return io;
    }
};

TEST(KeySimulation, ChordWithModifierTransitions) {
    Recorder r;
    ASSERT_TRUE(KeySimulation::emitChord(VirtualKeyCode::s, {KeyModifier::command, KeyModifier::shift}, true, r.io()));
    const std::vector<Step> expected{
        Posted{55, true, cmd},         Posted{56, true, cmd | shift}, Pause{10'000},
        Posted{1, true, cmd | shift},  Pause{15'000},                 Posted{1, false, cmd | shift},
        Pause{10'000},                 Posted{56, false, cmd},        Posted{55, false, 0},
    };
    EXPECT_EQ(r.steps, expected);
    for (const InputEvent& e : r.events) EXPECT_EQ(e.sourceUserData(), 0x4D4F5256); // "MORV"
}

TEST(KeySimulation, ChordFlagsWithoutTransitions) {
    const struct {
        std::uint16_t code;
        std::vector<KeyModifier> modifiers;
        std::uint64_t flags;
    } table[] = {
        {VirtualKeyCode::s, {KeyModifier::command, KeyModifier::shift}, cmd | shift},
        {VirtualKeyCode::w, {KeyModifier::command, KeyModifier::command}, cmd},
        {VirtualKeyCode::f, {KeyModifier::fn}, 0x800000},
        {VirtualKeyCode::leftArrow, {}, 0x800000 | 0x200000},
        {VirtualKeyCode::keypadEnter, {}, 0x200000},
        {VirtualKeyCode::forwardDelete, {}, 0x800000},
        {VirtualKeyCode::delete_, {}, 0},
    };
    for (const auto& row : table) {
        Recorder r;
        ASSERT_TRUE(KeySimulation::emitChord(row.code, row.modifiers, false, r.io()));
        const std::vector<Step> expected{Posted{row.code, true, row.flags}, Pause{10'000}, Posted{row.code, false, row.flags}};
        EXPECT_EQ(r.steps, expected) << row.code;
    }
}

TEST(KeySimulation, RefusalsPostNothing) {
    for (int which = 0; which < 3; ++which) {
        Recorder r;
        r.permitted = which != 0;
        r.targetCurrent = which != 1;
        r.begins = which != 2;
        EXPECT_FALSE(KeySimulation::emitChord(VirtualKeyCode::a, {KeyModifier::command}, true, r.io())) << which;
        EXPECT_FALSE(KeySimulation::emitText("a", r.io())) << which;
        EXPECT_TRUE(r.steps.empty()) << which;
    }
    Recorder notPermitted;
    notPermitted.permitted = false;
    EXPECT_TRUE(KeySimulation::emitText("", notPermitted.io()));
}

TEST(KeySimulation, TextAboveTheBasicPlaneTypesASurrogatePair) {
    Recorder r;
    ASSERT_TRUE(KeySimulation::emitText("a\U0001F600", r.io()));
    ASSERT_EQ(r.events.size(), 4u);
    EXPECT_EQ(r.events[0].unicodeString, u"a");
    EXPECT_EQ(r.events[1].unicodeString, u"a");
    EXPECT_EQ(r.events[2].unicodeString, std::u16string(u"\U0001F600"));
    EXPECT_EQ(r.events[2].unicodeString.size(), 2u);
    for (const InputEvent& e : r.events) {
        EXPECT_EQ(e.keyCode(), 0);
        EXPECT_EQ(e.flags, 0u);
        EXPECT_EQ(e.sourceUserData(), KeySimulation::syntheticEventTag);
    }
    std::size_t pauses = 0;
    for (const Step& s : r.steps) pauses += std::holds_alternative<Pause>(s) && std::get<Pause>(s).microseconds == 5'000;
    EXPECT_EQ(pauses, 4u);
}

// A text goes only into the window it began in. The desktop's focus notices are counted as they
// are read; the window is asked for again only when one came, so while the focus stays a
// character costs no question. Where the desktop gives no notices, it is asked before each one.
TEST(KeySimulation, TextStopsTheMomentTheFocusLeavesItsWindowAndAsksOnlyAfterANotice) {
    const struct {
        const char* what;
        bool notices;               // the desktop counts its focus notices
        bool noticeAfterSecond;     // a notice comes after the second character
        std::uint64_t windowAfter;  // the window in front from the second character on
        std::size_t typed;
        int asked;                  // how many times the window was asked for
    } cases[] = {
        {"the focus leaves, with a notice", true, true, 8, 2, 2},
        {"a notice, the same window", true, true, 7, 4, 2},
        {"no notice: nothing asked", true, false, 8, 4, 1},
        {"no notices at all: asked each time", false, false, 8, 2, 4},
        {"no notices at all, the same window", false, false, 7, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        std::uint64_t focused = 7;
        std::uint64_t notices = 0;
        int asked = 0;
        auto io = r.io();
        io.focusedWindow = [&]() -> std::optional<std::uint64_t> {
            ++asked;
            return focused;
        };
        if (c.notices) io.focusNotices = [&]() -> std::optional<std::uint64_t> { return notices; };
        std::size_t ups = 0;
        io.post = [&](const InputEvent& e) {
            r.events.push_back(e);
            if (e.type != InputEventType::keyUp || ++ups != 2) return;
            focused = c.windowAfter;
            if (c.noticeAfterSecond) ++notices;
        };
        KeySimulation::TextProgress progress;
        const bool whole = KeySimulation::emitText("abcd", io, &progress);
        EXPECT_EQ(whole, c.typed == 4);
        EXPECT_EQ(progress.typed, c.typed);
        EXPECT_EQ(progress.total, 4u);
        EXPECT_EQ(progress.focusLeft, c.typed < 4);
        EXPECT_FALSE(progress.windowGone);
        EXPECT_EQ(r.events.size(), 2 * c.typed) << "the text stops between two characters, with nothing down";
        EXPECT_EQ(asked, c.asked);
    }
}

// A character the keyboard has no way to type is left out and said: the rest of the text is
// typed, and the emission fails with how much went out.
TEST(KeySimulation, TextLeavesOutWhatTheKeyboardCannotTypeAndSaysHowMuchWentOut) {
    const struct {
        const char* text;
        std::u16string typed;
        std::size_t untypeable;
    } cases[] = {
        {"ab", u"ab", 0},
        {"a\x01" "b\x02", u"ab", 2},
        {"\x01", u"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Recorder r;
        auto io = r.io();
        io.canType = [](char32_t character) { return character >= 0x20; };
        KeySimulation::TextProgress progress;
        EXPECT_EQ(KeySimulation::emitText(c.text, io, &progress), c.untypeable == 0);
        std::u16string typed;
        for (const InputEvent& e : r.events) {
            if (e.type == InputEventType::keyDown) typed += e.unicodeString;
        }
        EXPECT_EQ(typed, c.typed);
        EXPECT_EQ(progress.typed, c.typed.size());
        EXPECT_EQ(progress.total, c.typed.size() + c.untypeable);
        EXPECT_EQ(progress.untypeable, c.untypeable);
        EXPECT_FALSE(progress.windowGone);
    }
}

TEST(KeySimulation, ExpectedProcessMustBeFrontmost) {
    EXPECT_FALSE(KeySimulation::isExpectedProcessFrontmost(0, [] { return std::optional<platform::ProcessID>(0); }));
    EXPECT_FALSE(KeySimulation::isExpectedProcessFrontmost(-3, [] { return std::optional<platform::ProcessID>(-3); }));
    EXPECT_FALSE(KeySimulation::isExpectedProcessFrontmost(7, [] { return std::optional<platform::ProcessID>(); }));
    EXPECT_TRUE(KeySimulation::isExpectedProcessFrontmost(7, [] { return std::optional<platform::ProcessID>(7); }));
}

// Holds the emission lane on another thread until released.
class LaneHolder {
public:
    LaneHolder() : thread_([this] {
        KeyboardEmissionLane::shared().acquire(nullptr);
        held_.release();
        release_.acquire();
        KeyboardEmissionLane::shared().release();
    }) {
        held_.acquire();
    }
    ~LaneHolder() {
        release_.release();
        thread_.join();
    }

private:
    std::binary_semaphore held_{0};
    std::binary_semaphore release_{0};
    std::thread thread_;
};

TEST(KeySimulation, TheMainThreadNeverWaitsForABusyLane) {
    LaneHolder holder;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(KeySimulation::postKey(VirtualKeyCode::a, {}, std::nullopt, false, nullptr, nullptr, nullptr, false));
    EXPECT_FALSE(KeySimulation::postText("a", std::nullopt, nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(KeySimulation, ACancelledRequestStopsWaitingForTheLane) {
    LaneHolder holder;
    auto request = ActionExecutionRequest::make();
    request->bind();
    auto permit = request->claim();
    std::atomic<bool> answered{false};
    std::atomic<bool> result{true};
    std::thread waiter([&] {
        result = KeySimulation::postKey(VirtualKeyCode::a, {}, std::nullopt, false, permit, nullptr, nullptr, false);
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // let it wait a slice or two
    EXPECT_FALSE(answered);
    request->cancel();
    const auto cancelledAt = std::chrono::steady_clock::now();
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::milliseconds(200));
}

TEST(KeySimulation, EveryRefusedEmissionGivesTheLaneBack) {
    // No backend installed: posting is not permitted, so each call refuses after taking the lane.
    platform::install({});
    std::thread worker([] {
        EXPECT_FALSE(KeySimulation::postSystemKey(0, std::nullopt, nullptr));
        EXPECT_FALSE(KeySimulation::postSystemKey(0, 42, nullptr));
        EXPECT_FALSE(KeySimulation::postKey(VirtualKeyCode::a, {}, std::nullopt, false, nullptr, nullptr, nullptr, false));
        EXPECT_FALSE(KeySimulation::postText("a", std::nullopt, nullptr));
    });
    worker.join();
    ASSERT_TRUE(KeyboardEmissionLane::shared().available.tryWait());
    KeyboardEmissionLane::shared().release();
}

// Polls `done` for up to 5 s.
bool testingEventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An emission on a thread of its own, as an action's runs, and what it posted: the test reads
// it while the emission may still post.
struct ThreadedRecorder {
    std::mutex lock;
    std::vector<InputEvent> events;
    std::atomic<bool> targetCurrent{true};
    // Runs after each post, on the emitting thread, with the count of events posted so far.
    std::function<void(std::size_t)> afterPost;

    KeyboardEventIO io() {
        KeyboardEventIO io;
        io.permitted = [] { return true; };
        io.makeKey = [](std::uint16_t code, bool down) -> std::optional<InputEvent> { return InputEvent::keyboard(code, down, 0); };
        io.makeSystem = [](std::int32_t, bool) { return std::optional<InputEvent>(InputEvent{}); };
        io.post = [this](const InputEvent& e) {
            std::size_t count = 0;
            {
                std::lock_guard guard(lock);
                events.push_back(e);
                count = events.size();
            }
            if (afterPost) afterPost(count);
        };
        io.pause = [](std::uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); };
        io.isTargetCurrent = [this] { return targetCurrent.load(); };
        return io;
    }
    std::size_t posted() {
        std::lock_guard guard(lock);
        return events.size();
    }
    // Presses not yet released.
    int keysDown() {
        std::lock_guard guard(lock);
        int down = 0;
        for (const InputEvent& e : events) down += e.type == InputEventType::keyDown ? 1 : -1;
        return down;
    }
};

// Ctrl+Z while a shortcut goes out: the stop waits for its last release, so that no key of ours
// is held through the stop (the person's next key would come with our modifier).
TEST(KeySimulationStop, AStopWaitsForTheChordUnderWayToLetGoOfItsKeys) {
    ThreadedRecorder r;
    std::atomic<int> downWhenSettled{-1};
    std::atomic<bool> asked{false};
    r.afterPost = [&](std::size_t count) {
        if (count != 1) return;
        asked = true;
        std::thread([&] { KeySimulation::settleForStop([&] { downWhenSettled = r.keysDown(); }); }).join();
    };
    bool posted = false;
    std::thread emitter([&] { posted = KeySimulation::emitChord(VirtualKeyCode::w, {KeyModifier::control}, true, r.io()); });
    emitter.join();
    KeySimulation::resumeAfterStop();
    EXPECT_TRUE(posted);
    ASSERT_TRUE(asked);
    EXPECT_EQ(downWhenSettled, 0) << "the stop went ahead with keys of the chord down";
    EXPECT_EQ(r.posted(), 4u);
    // Nothing under way: the stop goes ahead at once.
    bool settled = false;
    KeySimulation::settleForStop([&] { settled = true; });
    EXPECT_TRUE(settled);
    KeySimulation::resumeAfterStop();
}

// A text stops after the character it is typing, with nothing down, and at the continue goes on
// where its window is still in front; where it is not, the rest is given up.
TEST(KeySimulationStop, TextStopsBetweenTwoCharactersAndGoesOnAtTheContinueWhereItsWindowIsStillInFront) {
    for (const bool stillInFront : {true, false}) {
        SCOPED_TRACE(stillInFront ? "still in front" : "gone");
        ThreadedRecorder r;
        std::atomic<bool> settled{false};
        std::atomic<int> downWhenSettled{-1};
        // The stop comes while "a" is down.
        r.afterPost = [&](std::size_t count) {
            if (count != 1) return;
            std::thread([&] {
                KeySimulation::settleForStop([&] {
                    downWhenSettled = r.keysDown();
                    settled = true;
                });
            }).join();
        };
        std::atomic<bool> done{false};
        bool posted = false;
        std::thread emitter([&] {
            posted = KeySimulation::emitText("abc", r.io());
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!settled && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(settled) << "the stop never settled";
        EXPECT_EQ(downWhenSettled, 0);
        // Stopped: nothing more goes out.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(r.posted(), 2u) << "typing went on during the stop";
        EXPECT_FALSE(done);
        r.targetCurrent = stillInFront;
        KeySimulation::resumeAfterStop();
        emitter.join();
        EXPECT_EQ(posted, stillInFront);
        EXPECT_EQ(r.posted(), stillInFront ? 6u : 2u);
        EXPECT_EQ(r.keysDown(), 0);
    }
}

// At the continue a text goes on only into the window it was typing into: another window of the
// same program (the terminal where the person typed `fg`) passes the process check, and gets
// nothing. The stop may be seen while the text waits for it, or may come and go while the text
// sleeps between two characters.
TEST(KeySimulationStop, AtTheContinueATextGoesOnOnlyIntoTheWindowItWasTypingInto) {
    const struct {
        const char* what;
        bool asleepThroughTheStop;
        std::uint64_t windowAtTheContinue;
    } cases[] = {
        {"seen, same window", false, 7},
        {"seen, another window of the program", false, 8},
        {"slept through, same window", true, 7},
        {"slept through, another window of the program", true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadedRecorder r;
        std::atomic<std::uint64_t> focused{7};
        std::atomic<bool> settled{false};
        std::atomic<int> pauses{0};
        auto io = r.io();
        io.focusedWindow = [&]() -> std::optional<std::uint64_t> { return focused.load(); };
        if (c.asleepThroughTheStop) {
            // Stopped and continued while the text sleeps after its first character.
            io.pause = [&](std::uint32_t) {
                if (++pauses != 2) return;
                KeySimulation::settleForStop([&] { settled = true; });
                focused = c.windowAtTheContinue;
                KeySimulation::resumeAfterStop();
            };
        } else {
            r.afterPost = [&](std::size_t count) {
                if (count != 2) return;
                std::thread([&] { KeySimulation::settleForStop([&] { settled = true; }); }).join();
            };
        }
        KeySimulation::TextProgress progress;
        bool posted = false;
        std::thread emitter([&] { posted = KeySimulation::emitText("abc", io, &progress); });
        if (!c.asleepThroughTheStop) {
            ASSERT_TRUE(testingEventually([&] { return settled.load(); }));
            focused = c.windowAtTheContinue;
            KeySimulation::resumeAfterStop();
        }
        emitter.join();
        EXPECT_TRUE(settled);
        const bool same = c.windowAtTheContinue == 7;
        EXPECT_EQ(posted, same);
        EXPECT_EQ(r.posted(), same ? 6u : 2u);
        EXPECT_EQ(progress.typed, same ? 3u : 1u);
        EXPECT_EQ(progress.windowGone, !same);
        EXPECT_EQ(r.keysDown(), 0);
    }
}

// The main thread reads the continue: an emission there never waits for it, and is given up.
TEST(KeySimulationStop, OnTheMainThreadAnEmissionDuringAStopIsGivenUp) {
    ASSERT_TRUE(platform::MainLoop::isMainThread());
    KeySimulation::settleForStop({});
    Recorder r;
    EXPECT_FALSE(KeySimulation::emitChord(VirtualKeyCode::a, {KeyModifier::command}, false, r.io()));
    EXPECT_FALSE(KeySimulation::emitText("a", r.io()));
    EXPECT_TRUE(r.events.empty());
    KeySimulation::resumeAfterStop();
    EXPECT_TRUE(KeySimulation::emitText("a", r.io()));
}

TEST(VirtualKeyCode, SetsAndModifiers) {
    EXPECT_EQ(VirtualKeyCode::a, 0);
    EXPECT_TRUE(VirtualKeyCode::numericPadKeys().contains(VirtualKeyCode::keypadEnter));
    EXPECT_FALSE(VirtualKeyCode::numericPadKeys().contains(VirtualKeyCode::enter));
    EXPECT_FALSE(VirtualKeyCode::intrinsicFunctionKeys().contains(VirtualKeyCode::enter));
    EXPECT_EQ(VirtualKeyCode::intrinsicFunctionKeys().size(), 30u);
    EXPECT_EQ(VirtualKeyCode::numericPadKeys().size(), 22u);
    EXPECT_EQ(VirtualKeyCode::modifierKeyCode(KeyModifier::fn), std::nullopt);
    EXPECT_EQ(VirtualKeyCode::modifierFlag(KeyModifier::fn), 0x800000u);
}

} // namespace
} // namespace morvane
