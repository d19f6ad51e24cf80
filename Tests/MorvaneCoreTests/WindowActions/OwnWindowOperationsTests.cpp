#include "MorvaneCore/Windows/OwnWindowOperations.hpp"

#include "MorvaneCore/Windows/AXWindowAttribute.hpp"
#include "MorvaneCore/Windows/WindowManager.hpp"

#include <gtest/gtest.h>

#include <map>

namespace morvane {
namespace {

using platform::Rect;
using platform::WindowID;
constexpr platform::ProcessID self = 500;

struct OwnDesk {
    std::map<WindowID, OwnWindowState> states;
    std::map<WindowID, ActionExecutionResult> closeResults;
    std::vector<WindowID> closed;
    std::vector<std::pair<WindowID, Rect>> frames;

    OwnWindowEnvironment environment() {
        OwnWindowEnvironment io;
        io.windows = [this] {
            std::vector<WindowID> ids;
            for (const auto& [id, _] : states) ids.push_back(id);
            return ids;
        };
        io.read = [this](WindowID id) -> std::optional<OwnWindowState> {
            const auto it = states.find(id);
            if (it == states.end()) return std::nullopt;
            return it->second;
        };
        io.target = [](WindowID, WindowActionType, double) { return std::optional(Rect{{0, 25}, {720, 875}}); };
        io.frame = [this](WindowID id, const Rect& r) {
            frames.emplace_back(id, r);
            return ActionExecutionResult::completed();
        };
        io.close = [this](WindowID id) {
            closed.push_back(id);
            const auto it = closeResults.find(id);
            const auto result = it == closeResults.end() ? ActionExecutionResult::completed() : it->second;
            if (result == ActionExecutionResult::completed()) states[id].closed = true;
            return result;
        };
        io.minimize = [](WindowID) { return ActionExecutionResult::completed(); };
        io.fullscreen = [](WindowID) { return ActionExecutionResult::submitted(); };
        return io;
    }
    static OwnWindowState standard() {
        return {.pid = self, .frame = {{100, 100}, {400, 300}}, .visible = true, .standard = true, .interactive = true,
                .canClose = true, .canMinimize = true, .canFullscreen = true};
    }
};

std::shared_ptr<WindowMutationControl> control() {
    return std::make_shared<WindowMutationControl>(self, nullptr, 1e9, [] { return 0.0; });
}

TEST(OwnWindowOperations, CloseAllSequence) {
    OwnDesk desk;
    for (WindowID id : {1u, 2u, 3u}) desk.states[id] = OwnDesk::standard();
    desk.closeResults[2] = ActionExecutionResult::submitted(); // asks to save
    auto c = control();
    const auto outcome = OwnWindowOperations::run(1, WindowActionType::closeAll, desk.environment(), *c, 0);
    EXPECT_EQ(outcome.result, ActionExecutionResult::indeterminate(windowOutcomeText("action.window.close_pending")));
    EXPECT_EQ(outcome.actedOn, (std::vector<WindowID>{1, 2, 3}));
    EXPECT_EQ(desk.closed, (std::vector<WindowID>{1, 2}));

    OwnDesk second;
    for (WindowID id : {1u, 2u}) second.states[id] = OwnDesk::standard();
    second.closeResults[2] = ActionExecutionResult::failed("busy");
    auto c2 = control();
    EXPECT_EQ(OwnWindowOperations::run(2, WindowActionType::closeAll, second.environment(), *c2, 0).result,
              ActionExecutionResult::failed("busy"));
    OwnDesk third;
    for (WindowID id : {1u, 2u}) third.states[id] = OwnDesk::standard();
    third.closeResults[2] = ActionExecutionResult::failed("busy");
    auto c3 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::closeAll, third.environment(), *c3, 0).result,
              ActionExecutionResult::indeterminate(windowOutcomeText("action.window.stopped_partial") + " busy"));

    OwnDesk crowded;
    for (WindowID id = 1; id <= 401; ++id) crowded.states[id] = OwnDesk::standard();
    auto c4 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::closeAll, crowded.environment(), *c4, 0).result,
              ActionExecutionResult::failed(windowOutcomeText("action.element.unavailable")));
    EXPECT_TRUE(crowded.closed.empty());
}

TEST(OwnWindowOperations, SingleWindowRulesAndOneUsePerControl) {
    OwnDesk desk;
    desk.states[1] = OwnDesk::standard();
    desk.states[1].minimized = true;
    auto c = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c, 0).result,
              ActionExecutionResult::completed());
    EXPECT_FALSE(c->committed());
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c, 0).result,
              ActionExecutionResult::cancelled());

    desk.states[1] = OwnDesk::standard();
    desk.states[1].canMinimize = false;
    auto c2 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::minimize, desk.environment(), *c2, 0).result,
              ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    for (const double p : {-1.0, std::nan("")}) {
        auto c3 = control();
        EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::leftHalf, desk.environment(), *c3, p).result,
                  ActionExecutionResult::failed(windowOutcomeText("action.state_refused")));
    }
    auto c4 = control();
    EXPECT_EQ(OwnWindowOperations::run(1, WindowActionType::leftHalf, desk.environment(), *c4, -0.0).result,
              ActionExecutionResult::completed());
    EXPECT_EQ(desk.frames.size(), 1u);
}

TEST(OwnWindowOperations, FrameTargets) {
    const std::vector<Rect> screens{{{0, 25}, {1440, 875}}, {{1440, 0}, {1920, 1080}}, {{3360, 0}, {1280, 1024}}};
    std::map<WindowID, Rect> originals;
    const Rect current{{100, 100}, {400, 300}};
    using A = WindowActionType;
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::leftHalf, 0, screens, 0, originals), (Rect{{0, 25}, {720, 875}}));
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, {{0, 25}, {720, 875}}, A::almostMaximize, 5, screens, 0, originals),
              (Rect{{16, 41}, {1408, 843}}));
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::restore, 0, screens, 0, originals), current);
    // Without a remembered frame: the same 75 % × 80 % fallback as other applications' windows.
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::restore, 0, screens, 0, originals),
              WindowManager::restoreFallbackFrame(screens[0]));
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::prevDisplay, 0, screens, 0, originals)->minX(), 3360 + 1280 * 100.0 / 1440);
    EXPECT_EQ(OwnWindowOperations::targetFrame(1, current, A::nextDisplay, 0, {screens[0]}, 0, originals), std::nullopt);
}

} // namespace
} // namespace morvane
