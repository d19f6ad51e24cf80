#include "AppStateFixture.hpp"

#include <gtest/gtest.h>

namespace morvane::app::testing {
namespace {

class VoiceFeedbackTest : public AppStateTest {
protected:
    void makeWithVoice(bool enabled, bool showHUD = true) {
        configuration.stored.voice.isEnabled = enabled;
        configuration.stored.voice.showVoiceHUD = showHUD;
        auto options = stateOptions();
        options.listening->observeVoiceState = [this](std::function<void(const VoiceControlState&)> observer) {
            ++binds;
            this->observer = std::move(observer);
        };
        makeState(std::move(options));
    }
    std::vector<std::string> toastCalls() const {
        std::vector<std::string> out;
        for (const auto& call : windows.log->calls("toast")) out.push_back(call.operation + ":" + call.detail);
        return out;
    }

    int binds = 0;
    std::function<void(const VoiceControlState&)> observer;
};

TEST_F(VoiceFeedbackTest, EachVoiceStateReachesTheToastWhileVoiceAndItsFeedbackAreOn) {
    makeWithVoice(true);
    ASSERT_EQ(binds, 1);
    windows.log->clear();
    for (const auto& s : {VoiceControlState::listening("mini"), VoiceControlState::executing("Window: Minimize"),
                          VoiceControlState::finished("Window: Minimize", true), VoiceControlState::ignored("Not executed"),
                          VoiceControlState::error("Broken"), VoiceControlState::idle()}) {
        observer(s);
    }
    EXPECT_EQ(toastCalls(), (std::vector<std::string>{"showListening:mini", "showExecuting:Window: Minimize",
                                                      "showResult:Window: Minimize (verified)", "showIgnored:Not executed",
                                                      "showError:Broken", "dismiss:"}));
    windows.log->clear();
    state->toggleEnabled();
    observer(VoiceControlState::listening("mini"));
    EXPECT_EQ(toastCalls(), std::vector<std::string>{"dismiss:"}) << "paused listening shows nothing";
}

TEST_F(VoiceFeedbackTest, TheBindingWaitsForVoiceAndTheToastSwitch) {
    makeWithVoice(false);
    EXPECT_EQ(binds, 0);
    state.reset();
    makeWithVoice(true, false);
    ASSERT_EQ(binds, 1);
    windows.log->clear();
    observer(VoiceControlState::executing("Window: Minimize"));
    EXPECT_EQ(toastCalls(), std::vector<std::string>{"dismiss:"});
}

} // namespace
} // namespace morvane::app::testing
