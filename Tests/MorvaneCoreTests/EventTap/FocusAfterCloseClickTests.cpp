// A click on another application's close or minimise control hands focus on to the next window
// when "Auto focus on window close" is on: the tap asks for it with the clicked window.
#include "GestureTestSupport.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

class FocusAfterCloseClickTest : public testing::GestureEndToEndTest {
protected:
    std::optional<WindowActionType> clickedControl;
    std::vector<std::pair<std::optional<std::uint32_t>, std::optional<std::int32_t>>> focusNextCalls;
    std::vector<std::function<void()>> pendingReads;

    void startWith(bool autoFocus, std::optional<WindowActionType> control) {
        clickedControl = control;
        setConfig([autoFocus](AppConfig& c) { c.general.enableAutoFocusOnWindowClose = autoFocus; });
        restartWith([this](EventTapEnvironment& io) {
            io.background = [this](std::function<void()> work) { pendingReads.push_back(std::move(work)); };
            io.passive = [this](platform::Point, const std::optional<WindowClickHint>&, const PassivePress&) {
                PassiveClickAction click;
                click.bundleIdentifier = "com.example.editor";
                click.role = "AXButton";
                click.windowAction = clickedControl;
                return std::optional(click);
            };
            // The cached window list's top window under the click, as the running program reads it.
            io.liveTopStandardWindowAt = [this](platform::Point) -> std::optional<EventTapWindowAt> {
                return EventTapWindowAt{static_cast<std::uint32_t>(appWindow), static_cast<std::int32_t>(appPid), {{0, 0}, {1440, 900}}};
            };
            io.focusNext = [this](std::optional<std::uint32_t> window, std::optional<std::int32_t> pid) {
                focusNextCalls.emplace_back(window, pid);
            };
        });
    }
    void clickAndReadTheElement() {
        send(button(platform::InputEventType::leftMouseDown, {300, 300}, 0));
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& read : reads) read();
        loop().runUntilIdle();
        send(button(platform::InputEventType::leftMouseUp, {300, 300}, 0));
        loop().runUntilIdle();
    }
};

TEST_F(FocusAfterCloseClickTest, OnlyACloseOrMinimiseClickWithTheSettingOnHandsFocusOn) {
    struct Case {
        const char* name;
        bool autoFocus;
        std::optional<WindowActionType> control;
        bool handsFocusOn;
    };
    const Case cases[] = {
        {"close button", true, WindowActionType::closeWindow, true},
        {"minimise button", true, WindowActionType::minimize, true},
        {"a plain button", true, std::nullopt, false},
        {"close button, setting off", false, WindowActionType::closeWindow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focusNextCalls.clear();
        startWith(c.autoFocus, c.control);
        clickAndReadTheElement();
        if (c.handsFocusOn) {
            ASSERT_EQ(focusNextCalls.size(), 1u);
            EXPECT_EQ(focusNextCalls[0].first, std::optional<std::uint32_t>(static_cast<std::uint32_t>(appWindow)));
        } else {
            EXPECT_TRUE(focusNextCalls.empty());
        }
    }
}

} // namespace
} // namespace morvane
