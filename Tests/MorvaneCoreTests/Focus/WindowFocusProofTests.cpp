/*
 * Checks the parsing of raw window rows, the proofs that a minimize or close took effect, and the
 * launch time that identifies a process. parseSurfaces turns rows into surfaces or rejects them
 * all; a proof is made from a snapshot taken before an action and tested against one taken after
 * it. An unavailable snapshot proves nothing, while an empty one means the windows are gone.
 * Launch times come from the application record or from a reader of the kernel's start time.
 */
#include "MorvaneCore/Windows/ProcessLaunchIdentity.hpp"
#include "MorvaneCore/Windows/WindowFocusSnapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

using platform::Rect;
using platform::WindowRow;
using platform::WindowRowValue;
namespace Key = platform::WindowRowKey;

// Builds a row the parser accepts, so each case below fails because of the one field it changes.
WindowRow row(double id, double pid, Rect frame = {{0, 0}, {200, 200}}, double layer = 0, double alpha = 1) {
    WindowRow r;
    r[Key::number] = WindowRowValue::number(id);
    r[Key::ownerPID] = WindowRowValue::number(pid);
    r[Key::layer] = WindowRowValue::number(layer);
    r[Key::alpha] = WindowRowValue::number(alpha);
    r[Key::bounds] = WindowRowValue::bounds(frame);
    r[Key::isOnscreen] = WindowRowValue::boolean(true);
    return r;
}

TEST(WindowFocusSnapshotTest, OneMalformedRowRejectsTheWholeList) {
    struct Case {
        const char* name;
        std::function<void(WindowRow&)> change;
    };
    // Values are not converted: a Boolean is no window number, and the number 1 is no on-screen
    // flag. 4294967296 is one more than 32 unsigned bits can hold. NaN compares false with both
    // ends of a range, so a test for alpha below 0 or above 1 would let it through.
    const Case cases[] = {
        {"window number 0", [](WindowRow& r) { r[Key::number] = WindowRowValue::number(0); }},
        {"window number 2^32", [](WindowRow& r) { r[Key::number] = WindowRowValue::number(4294967296.0); }},
        {"window number 12.5", [](WindowRow& r) { r[Key::number] = WindowRowValue::number(12.5); }},
        {"window number a Boolean", [](WindowRow& r) { r[Key::number] = WindowRowValue::boolean(true); }},
        {"no window number", [](WindowRow& r) { r.erase(Key::number); }},
        {"pid 0", [](WindowRow& r) { r[Key::ownerPID] = WindowRowValue::number(0); }},
        {"layer 1.5", [](WindowRow& r) { r[Key::layer] = WindowRowValue::number(1.5); }},
        {"alpha 1.2", [](WindowRow& r) { r[Key::alpha] = WindowRowValue::number(1.2); }},
        {"alpha NaN", [](WindowRow& r) { r[Key::alpha] = WindowRowValue::number(std::nan("")); }},
        {"negative width", [](WindowRow& r) { r[Key::bounds] = WindowRowValue::bounds({{0, 0}, {-1, 10}}); }},
        {"on-screen value the number 1", [](WindowRow& r) { r[Key::isOnscreen] = WindowRowValue::integer(1); }},
    };
    for (const auto& c : cases) {
        WindowRow bad = row(2, 10);
        c.change(bad);
        // The good row comes first: a parser that merely skipped bad rows would return one surface
        // and fail here.
        EXPECT_FALSE(WindowFocusSnapshot::parseSurfaces(std::vector{row(1, 10), bad}).has_value()) << c.name;
    }
    EXPECT_FALSE(WindowFocusSnapshot::parseSurfaces(std::vector{row(7, 10), row(7, 11)}).has_value()) << "duplicate id";
    EXPECT_FALSE(WindowFocusSnapshot::parseSurfaces(std::nullopt).has_value());
    EXPECT_FALSE(WindowFocusSnapshot::parseSurfaces(std::vector<WindowRow>(10'001, row(1, 1))).has_value());
    // An empty list is a valid answer, unlike a list that could not be obtained.
    ASSERT_TRUE(WindowFocusSnapshot::parseSurfaces(std::vector<WindowRow>{}).has_value());
}

TEST(WindowFocusSnapshotTest, VisibilityAndStandardness) {
    auto noFlag = row(3, 10);
    // A missing on-screen flag is not malformed, unlike a missing window number; the row is kept
    // and counts as not visible.
    noFlag.erase(Key::isOnscreen);
    const auto surfaces = WindowFocusSnapshot::parseSurfaces(std::vector{
        row(1, 10, {{0, 0}, {59, 200}}), row(2, 10, {{0, 0}, {200, 200}}, 3), noFlag, row(4, 10, {{0, 0}, {200, 200}}, 0, 0.01)});
    ASSERT_TRUE(surfaces);
    // Surfaces keep the order of the rows, which the indexes below depend on. Visible and standard
    // are judged separately: the narrow window is visible but not standard, the one without a flag
    // the reverse.
    ASSERT_EQ(surfaces->size(), 4u);
    EXPECT_TRUE((*surfaces)[0].visible);
    EXPECT_FALSE((*surfaces)[0].standard) << "59 points wide";
    EXPECT_TRUE((*surfaces)[1].visible);
    EXPECT_FALSE((*surfaces)[1].standard) << "layer 3";
    EXPECT_FALSE((*surfaces)[2].visible) << "no on-screen value";
    EXPECT_TRUE((*surfaces)[2].standard);
    EXPECT_FALSE((*surfaces)[3].visible) << "alpha 0.01";
}

WindowFocusSurface surface(std::uint32_t id, platform::ProcessID pid, bool visible, Rect frame = {{0, 0}, {200, 200}}) {
    return {id, pid, visible, true, frame};
}

TEST(WindowFocusProofTest, MinimizeProofAcceptsAWindowShrunkToSixtyFivePercent) {
    // The area before is 800,000, so the limit is 520,000. A frame of 801 x 650 covers 520,650 and
    // is just too large.
    const auto before = WindowFocusSnapshot::of({surface(5, 10, true, {{0, 0}, {1000, 800}})});
    const auto proof = WindowFocusProof::make(WindowActionType::minimize, 10, 5, before);
    ASSERT_EQ(proof, WindowFocusProof::minimized(10, 5));
    const Rect expected{{0, 0}, {1000, 800}};
    struct Case {
        const char* name;
        WindowFocusSnapshot after;
        std::optional<Rect> expected;
        bool satisfied;
    };
    // A window that is still visible can pass only by its size against the expected frame; without
    // that frame even 10 x 10 proves nothing. A hidden or missing window needs no frame, but a
    // number now owned by process 11 does not count as hidden.
    const Case cases[] = {
        {"800 x 650 (520,000 = 65 %)", WindowFocusSnapshot::of({surface(5, 10, true, {{0, 0}, {800, 650}})}), expected, true},
        {"801 x 650", WindowFocusSnapshot::of({surface(5, 10, true, {{0, 0}, {801, 650}})}), expected, false},
        {"still visible, no expected frame", WindowFocusSnapshot::of({surface(5, 10, true, {{0, 0}, {10, 10}})}), std::nullopt, false},
        {"hidden", WindowFocusSnapshot::of({surface(5, 10, false)}), std::nullopt, true},
        {"gone", WindowFocusSnapshot::of({}), std::nullopt, true},
        {"number now another process's", WindowFocusSnapshot::of({surface(5, 11, false)}), std::nullopt, false},
        {"unavailable", WindowFocusSnapshot::unavailable(), expected, false},
    };
    for (const auto& c : cases) EXPECT_EQ(proof.isSatisfied(c.after, c.expected), c.satisfied) << c.name;
}

TEST(WindowFocusProofTest, CloseProofs) {
    // Process 10 owns the hidden window 5 and the visible window 6; window 9 belongs to process
    // 20.
    const auto before = WindowFocusSnapshot::of({surface(5, 10, false), surface(6, 10, true), surface(9, 20, true)});
    EXPECT_EQ(WindowFocusProof::make(WindowActionType::closeWindow, 10, 5, before), WindowFocusProof::closed(10, {5}, false))
        << "a listed window that is not visible can be proven closed";
    EXPECT_EQ(WindowFocusProof::make(WindowActionType::minimize, 10, 5, before), WindowFocusProof::none())
        << "minimize needs a visible window";
    // Process 30 has no windows listed, so there is nothing to prove closed.
    EXPECT_EQ(WindowFocusProof::make(WindowActionType::closeAll, 30, std::nullopt, before), WindowFocusProof::none());
    EXPECT_EQ(WindowFocusProof::make(WindowActionType::closeWindow, 10, 5, WindowFocusSnapshot::unavailable()), WindowFocusProof::none());

    // Closing all collects the hidden window 5 as well as 6, but not window 9 of the other
    // process.
    const auto all = WindowFocusProof::make(WindowActionType::closeAll, 10, std::nullopt, before);
    ASSERT_EQ(all, WindowFocusProof::closed(10, {5, 6}, true));
    EXPECT_TRUE(WindowFocusProof::closed(10, {5}, false).isSatisfied(WindowFocusSnapshot::of({})));
    // The true flag demands more than the absence of 5 and 6: the process may have no visible
    // window left, not even a new one such as 7. A hidden 7 is accepted.
    EXPECT_FALSE(all.isSatisfied(WindowFocusSnapshot::of({surface(7, 10, true)}))) << "another visible window remains";
    EXPECT_TRUE(all.isSatisfied(WindowFocusSnapshot::of({surface(7, 10, false)})));
    // Being hidden is not enough for a collected id; it has to leave the list.
    EXPECT_FALSE(all.isSatisfied(WindowFocusSnapshot::of({surface(6, 10, false)}))) << "a closed id is still listed";
    EXPECT_EQ(WindowFocusSnapshot::of({}).presence(10), WindowPresence::empty);
    // With 6 ignored only the hidden 5 remains, and presence counts visible windows.
    EXPECT_EQ(before.presence(10, {6}), WindowPresence::empty);
    EXPECT_EQ(WindowFocusSnapshot::unavailable().presence(10), WindowPresence::unavailable);
}

TEST(ProcessLaunchIdentityTest, KernelStartTimeReplacesAMissingLaunchDate) {
    platform::RunningApplication app{.pid = 42};
    // The record has no launch date, so the reader's value is used unchanged, fraction included.
    EXPECT_EQ(ProcessLaunchIdentity::safeLaunchTimeInterval(app, [](platform::ProcessID) { return 1'700'000'000.25; }),
              1'700'000'000.25);
    // A live process whose start time cannot be read gets no identity: a stand-in time would make
    // any later process with this pid pass for it.
    EXPECT_EQ(ProcessLaunchIdentity::safeLaunchTimeInterval(app, [](platform::ProcessID) { return std::nullopt; }), std::nullopt);
    app.isTerminated = true;
    EXPECT_EQ(ProcessLaunchIdentity::safeLaunchTimeInterval(app, [](platform::ProcessID) { return std::nullopt; }), std::nullopt);
    app.isTerminated = false;
    app.pid = 0;
    // The reader would answer 5.0, but pid 0 gets no identity from it.
    EXPECT_EQ(ProcessLaunchIdentity::safeLaunchTimeInterval(app, [](platform::ProcessID) { return 5.0; }), std::nullopt);
    app.launchDate = 7.0;
    // The pid is still 0 and no reader is passed: a launch date in the record is enough by itself.
    EXPECT_EQ(ProcessLaunchIdentity::safeLaunchTimeInterval(app), 7.0);
}

TEST(ProcessLaunchIdentityTest, ReadsThisProcesssStartTimeFromProc) {
    const auto start = ProcessLaunchIdentity::liveKernelStartTime(getpid());
    ASSERT_TRUE(start);
    const double nowWall = static_cast<double>(std::time(nullptr));
    // std::time drops the fraction, so a process started at 100.6 can seem to start after a
    // current time of 100. The extra second covers that.
    EXPECT_LE(*start, nowWall + 1);
    // A time counted from boot instead of from the epoch would fall far below this bound.
    EXPECT_GT(*start, nowWall - 24 * 3600.0 * 365);
    EXPECT_EQ(ProcessLaunchIdentity::liveKernelStartTime(0), std::nullopt);
}

} // namespace
} // namespace morvane
