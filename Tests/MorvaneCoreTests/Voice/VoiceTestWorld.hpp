/*
 * Builds a voice control environment for tests in which nothing real is touched: its callbacks
 * read switches from one FakeVoiceWorld and write what they were asked into it. A test sets the
 * switches, hands environment() to the code under test, then checks the counters or calls the
 * stored handlers to act as capture or recognition. The callbacks hold a pointer to the world, so
 * it must stay in place and outlive every environment made from it. Switches are read at each call
 * and may change midway, except withTarget, which counts only while environment() runs.
 */
#pragma once

#include "MorvaneCore/Voice/VoiceCommandParser.hpp"
#include "MorvaneCore/Voice/VoiceControlEnvironment.hpp"
#include "Platform/Host/Clock.hpp"
#include "Platform/Host/MainLoop.hpp"

#include <optional>
#include <vector>

namespace morvane::testing {

// Capture, recognition, permissions, the dispatcher and the clock, all replaced; timers run on the
// virtual clock of the test's main loop.
struct FakeVoiceWorld {
    bool microphone = true;
    bool speech = true;
    // Microphone requests stay open here until the test calls a completion with its answer,
    // whereas speech requests are granted at once.
    std::vector<VoiceControlEnvironment::Completion> microphoneRequests;
    std::optional<VoiceServiceError> recognitionFailure;
    // Capture refuses to start while set (the sound server is away).
    std::optional<VoiceServiceError> captureFailure;
    // Set by the manager: the sound server ending a running capture calls it.
    VoiceControlEnvironment::ErrorHandler captureLost;
    int stopCaptureCalls = 0;
    int startRecognitionCalls = 0;
    int startCaptureCalls = 0;
    int binds = 0;
    int resets = 0;
    bool speaking = false;
    // Recognition has not decoded all it was given (its model still loading): the manager's
    // handler waits in `caughtUp` for the test to call.
    bool recognitionBehind = false;
    std::function<void()> caughtUp;
    VoiceControlEnvironment::TranscriptHandler transcript;
    VoiceControlEnvironment::ErrorHandler error;
    VoiceControlEnvironment::ActivityHandler activity;
    AIConfig ai;
    // The same number as the pid in the readable target state, so the front application and the
    // target agree unless a test changes this.
    std::optional<platform::ProcessID> front = 42;
    bool targetReadable = true;
    bool withTarget = false;
    std::vector<ActionModel> dispatched;
    // The request each dispatch carried, for the tests that begin or cancel it.
    std::vector<ActionRequestPtr> requests;
    // Filled only while autoResult is empty; the test finishes a dispatch by calling its entry.
    // After a switch of autoResult midway, indexes here no longer match those of dispatched and
    // requests.
    std::vector<std::function<void(const ActionExecutionResult&)>> results;
    // Completes every dispatch at once with this result when set.
    std::optional<ActionExecutionResult> autoResult = ActionExecutionResult::completed();
    VoiceCommandParser parser{[](const std::map<std::string, std::string>& custom) {
        return VoiceApplicationCatalog({}, VoiceCommandParser::defaultAppAliases(), custom, nullptr);
    }};

    VoiceControlEnvironment environment() {
        VoiceControlEnvironment env;
        env.permitted = [] { return true; };
        env.microphoneGranted = [this] { return microphone; };
        env.speechGranted = [this] { return speech; };
        env.requestMicrophone = [this](auto completion) { microphoneRequests.push_back(std::move(completion)); };
        env.requestSpeech = [](auto completion) { completion(true); };
        env.configure = [](const std::string&) {};
        // A new bind replaces all three handlers, so a test that wants to send something through
        // an earlier binding must copy its handler first.
        env.bind = [this](auto t, auto e, auto a, bool reset) {
            ++binds;
            resets += reset ? 1 : 0;
            transcript = std::move(t);
            error = std::move(e);
            activity = std::move(a);
        };
        env.startRecognition = [this]() -> std::expected<void, VoiceServiceError> {
            // Counted before the failure check, so refused starts are included; startCapture
            // counts the same way.
            ++startRecognitionCalls;
            if (recognitionFailure) return std::unexpected(*recognitionFailure);
            return {};
        };
        env.watchCapture = [this](VoiceControlEnvironment::ErrorHandler handler) { captureLost = std::move(handler); };
        env.startCapture = [this]() -> std::expected<void, VoiceServiceError> {
            ++startCaptureCalls;
            if (captureFailure) return std::unexpected(*captureFailure);
            return {};
        };
        env.stopCapture = [this] { ++stopCaptureCalls; };
        env.stopRecognition = [] {};
        env.endAudio = [] {};
        env.aiConfig = [this] { return ai; };
        env.frontmostPID = [this] { return front; };
        env.dispatch = [this](const ActionModel& action, auto, const ActionRequestPtr& request, auto completion) {
            dispatched.push_back(action);
            requests.push_back(request);
            if (autoResult) {
                // The result is copied and posted, so the completion comes from the main loop
                // rather than from inside dispatch, and a later change of autoResult does not
                // alter a result already on its way.
                const auto result = *autoResult;
                platform::MainLoop::shared().post([completion, result] { completion(result); });
            } else {
                results.push_back(std::move(completion));
            }
        };
        env.schedule = [](double seconds, std::function<void()> block) {
            return platform::MainLoop::shared().after(seconds, std::move(block));
        };
        if (withTarget) {
            env.targetEnvironment = ActionTargetEnvironment{
                .read = [this](ActionTargetScope) -> std::optional<ActionTargetState> {
                    // An unreadable target is reported as no state at all, not as a state with
                    // empty fields.
                    if (!targetReadable) return std::nullopt;
                    ActionTargetState state;
                    state.pid = 42;
                    return state;
                },
                .isMain = [] { return true; },
                .enqueue = [](std::function<void()> work) { work(); },
            };
        }
        env.monotonicTime = [] { return platform::clock().continuous(); };
        env.evaluate = [this](const std::string& text, const auto& aliases) { return parser.evaluate(text, std::nullopt, aliases); };
        env.isAudioSpeaking = [this] { return speaking; };
        env.whenRecognitionCaughtUp = [this](std::function<void()> done) {
            // False means that nothing is left to decode and the handler is dropped uncalled;
            // after true the test owes the call to caughtUp.
            if (!recognitionBehind) return false;
            caughtUp = std::move(done);
            return true;
        };
        return env;
    }
};

} // namespace morvane::testing
