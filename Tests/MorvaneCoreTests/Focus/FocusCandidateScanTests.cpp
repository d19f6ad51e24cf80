/*
 * Checks the search for the window that should receive focus next. A rig supplies the surfaces
 * from front to back together with process, eligibility and exactness answers, and scan() returns
 * the first window that passes them all. The tests change one answer at a time, then cover the
 * limit on surfaces, a request that becomes invalid midway, and the helpers that judge
 * applications and find the display under a point.
 */
#include "MorvaneCore/Windows/FocusCandidateEnvironment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvane {
namespace {

using platform::Rect;

// The defaults describe a window that qualifies, so a case only has to spell out what disqualifies
// it.
WindowFocusSurface window(std::uint32_t id, platform::ProcessID pid, Rect frame = {{0, 0}, {400, 300}}, bool visible = true,
                          bool standard = true) {
    return {id, pid, visible, standard, frame};
}

struct ScanRig {
    std::vector<WindowFocusSurface> surfaces;
    // A pid missing here has no process at all. The own pid 99 is listed, so its window is skipped
    // for being the own one and not for lacking a process.
    std::map<platform::ProcessID, double> launched{{10, 1.7e9}, {20, 1.7e9}, {30, 1.7e9}, {99, 1.7e9}};
    std::set<platform::ProcessID> ineligible;
    std::set<std::uint32_t> inexact;
    std::optional<Rect> display;
    int exactCalls = 0;
    // Runs inside the exactness check, before its answer is given, which lets a test change the
    // situation in the middle of a scan.
    std::function<void()> onExact;

    FocusCandidateEnvironment env() {
        FocusCandidateEnvironment e;
        e.ownPID = 99;
        e.snapshot = [this] { return WindowFocusSnapshot::of(surfaces); };
        e.preferredDisplay = display;
        e.process = [this](platform::ProcessID pid) -> std::optional<FocusRecoveryProcess> {
            const auto it = launched.find(pid);
            if (it == launched.end()) return std::nullopt;
            return FocusRecoveryProcess{pid, it->second};
        };
        e.eligible = [this](platform::ProcessID pid) { return !ineligible.contains(pid); };
        e.exact = [this](std::uint32_t id, const FocusRecoveryProcess&) {
            ++exactCalls;
            if (onExact) onExact();
            return !inexact.contains(id);
        };
        return e;
    }
    std::optional<std::uint32_t> scan(std::set<std::uint32_t> windows = {}, std::set<platform::ProcessID> pids = {},
                                      std::function<bool()> valid = [] { return true; }) {
        // With no finite deadline and a clock fixed at 0, time can't end the scan; only the
        // `valid` predicate can.
        WindowMutationControl control(std::nullopt, nullptr, std::numeric_limits<double>::infinity(), [] { return 0.0; },
                                      WindowMutationControl::validationFromPredicate(valid));
        const auto target = FocusCandidateEnvironment::scan(windows, pids, env(), control);
        if (!target) return std::nullopt;
        return target->window;
    }
};

TEST(FocusCandidateScanTest, TheTopmostQualifyingWindowWins) {
    struct Case {
        const char* name;
        std::function<void(ScanRig&)> setup;
        std::set<std::uint32_t> windows;
        std::set<platform::ProcessID> pids;
        std::optional<std::uint32_t> expected;
    };
    // Windows 1 and 2 belong to pid 10 and window 3 to pid 20. An expected 2 therefore means that
    // one window was rejected, while an expected 3 means that the whole process was.
    const Case cases[] = {
        {"plain order", [](ScanRig&) {}, {}, {}, 1},
        {"own window skipped", [](ScanRig& r) { r.surfaces.insert(r.surfaces.begin(), window(9, 99)); }, {}, {}, 1},
        {"excluded window", [](ScanRig&) {}, {1}, {}, 2},
        {"excluded pid even for another id", [](ScanRig&) {}, {}, {10}, 3},
        {"not visible", [](ScanRig& r) { r.surfaces[0].visible = false; }, {}, {}, 2},
        {"not standard", [](ScanRig& r) { r.surfaces[0].standard = false; }, {}, {}, 2},
        {"launch time 0", [](ScanRig& r) { r.launched[10] = 0; }, {}, {}, 3},
        {"launch time NaN", [](ScanRig& r) { r.launched[10] = std::nan(""); }, {}, {}, 3},
        {"not eligible", [](ScanRig& r) { r.ineligible.insert(10); }, {}, {}, 3},
        {"not exact", [](ScanRig& r) { r.inexact.insert(1); }, {}, {}, 2},
        {"nothing qualifies", [](ScanRig& r) { r.ineligible = {10, 20}; }, {}, {}, std::nullopt},
        {"preferred display first; 99 square points is not on it",
         [](ScanRig& r) {
             r.display = Rect{{1000, 0}, {1000, 800}};
             r.surfaces[0].frame = {{991, 0}, {9, 11}}; // 99 square points on the display
             // Spans x 990 to 1010 and y 0 to 10, so 10 by 10 points lie on the display.
             r.surfaces[1].frame = {{990, 0}, {20, 10}}; // 100
         },
         {}, {}, 2},
        {"a display of zero width is ignored", [](ScanRig& r) { r.display = Rect{{1000, 0}, {0, 800}}; }, {}, {}, 1},
    };
    for (const auto& c : cases) {
        ScanRig rig;
        rig.surfaces = {window(1, 10), window(2, 10), window(3, 20)};
        // Runs after the default surfaces are in place, because several cases edit them by index
        // or insert in front of them.
        c.setup(rig);
        EXPECT_EQ(rig.scan(c.windows, c.pids), c.expected) << c.name;
    }
}

TEST(FocusCandidateScanTest, LimitsAndValidity) {
    ScanRig rig;
    // Exactly 10,000 surfaces are still searched and the topmost wins. One more makes the scan
    // return nothing at all, although window 1 would still qualify.
    rig.surfaces.assign(10'000, window(0, 10));
    for (std::uint32_t i = 0; i < 10'000; ++i) rig.surfaces[i].id = i + 1;
    EXPECT_EQ(rig.scan(), 1u);
    rig.surfaces.push_back(window(10'001, 10));
    EXPECT_EQ(rig.scan(), std::nullopt) << "more than 10,000 surfaces";

    ScanRig midway;
    midway.surfaces = {window(1, 10), window(2, 20)};
    // A failed exactness check alone would move the scan on to window 2, as in the "not exact"
    // case. Here the request turns invalid during that same check, so the scan has to stop; the
    // single exact call shows that window 2 was never tried.
    midway.inexact = {1};
    bool valid = true;
    midway.onExact = [&] { valid = false; };
    EXPECT_EQ(midway.scan({}, {}, [&] { return valid; }), std::nullopt) << "invalid midway: no later window either";
    EXPECT_EQ(midway.exactCalls, 1);
}

TEST(FocusCandidateScanTest, EligibilityAndPointerDisplay) {
    using platform::ActivationPolicy;
    auto app = [](std::optional<std::string> id, ActivationPolicy policy = ActivationPolicy::regular) {
        return std::optional(platform::RunningApplication{.pid = 5, .bundleIdentifier = id, .activationPolicy = policy});
    };
    // A missing bundle identifier does not disqualify a regular application, while a missing
    // application does.
    EXPECT_TRUE(FocusCandidateEnvironment::isEligible(app(std::nullopt)));
    EXPECT_TRUE(FocusCandidateEnvironment::isEligible(app("org.example.editor")));
    EXPECT_FALSE(FocusCandidateEnvironment::isEligible(app("com.raycast.macos")));
    // The listed identifier is found even inside a longer one, with text before and after it.
    EXPECT_FALSE(FocusCandidateEnvironment::isEligible(app("x.com.runningwithcrayons.Alfred.y")));
    EXPECT_FALSE(FocusCandidateEnvironment::isEligible(app("com.apple.Spotlight")));
    EXPECT_FALSE(FocusCandidateEnvironment::isEligible(app("org.example.tray", ActivationPolicy::accessory)));
    EXPECT_FALSE(FocusCandidateEnvironment::isEligible(std::nullopt));

    const std::vector<Rect> displays{{{0, 0}, {1000, 800}}, {{1000, 0}, {1000, 800}}};
    // The point x 1500 lies in the second display, which covers x 1000 to 2000. Outside the
    // displays a small tolerance applies: x -1 still selects the first one, x -3 selects none.
    EXPECT_EQ(displayBounds({1500, 10}, displays), displays[1]);
    EXPECT_EQ(displayBounds({-1, 10}, displays), displays[0]) << "1 point outside still selects the display";
    EXPECT_EQ(displayBounds({-3, 10}, displays), std::nullopt);
    EXPECT_EQ(displayBounds({std::nan(""), 10}, displays), std::nullopt);
}

} // namespace
} // namespace morvane
