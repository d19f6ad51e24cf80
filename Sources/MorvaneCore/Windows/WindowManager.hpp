#pragma once

#include "MorvaneCore/Actions/ActionCompletion.hpp"
#include "MorvaneCore/Actions/ActionExecutionRequest.hpp"
#include "MorvaneCore/Actions/ActionExecutionResult.hpp"
#include "MorvaneCore/Actions/WindowActionType.hpp"
#include "MorvaneCore/Foundation/Identity/UUID.hpp"
#include "MorvaneCore/Windows/WindowActionEnvironment.hpp"
#include "Platform/Geometry.hpp"
#include "Platform/Identifiers.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace morvane {

// What a window action needs of the window: a new frame, or a state change.
enum class WindowActionKind { exitFullScreen, enterFullScreen, close, closeAll, minimize, toggleFullScreen, frame };
WindowActionKind windowActionKind(WindowActionType action);

// The single entry of window actions: checks an action, finds its window (one of the
// application's own, or another application's through the accessibility service), lets a newer
// action at the same target supersede an older one, and reports exactly one result per call, on
// the main thread. Every platform effect goes through `io`.
class WindowManager {
public:
    using Completion = std::function<void(const ActionExecutionResult&)>;
    using Element = platform::AccessibilityElement;

    static WindowManager& shared();
    explicit WindowManager(WindowActionEnvironment io);

    // Any thread; the dispatch runs on the main thread. Without a completion, failed and
    // indeterminate results are announced by the action-failure notification.
    void execute(WindowActionType action, std::optional<platform::Point> point, double padding,
                 std::optional<platform::ProcessID> expectedPID, const ActionPermitPtr& permit, Completion completion);

    // ---- Remembered frames and in-flight writes (main thread)
    void rememberOriginalFrame(const Element& window, const platform::Rect& frame);
    std::optional<platform::Rect> takeOriginalFrame(const Element& window);
    void cancelAdjustment(const Element& window);
    std::size_t rememberedFrameCount() const { return originalFrameOrder_.size(); }
    static constexpr std::size_t maxRememberedFrames = 64;

    // ---- Geometry of the frame actions (pure)
    // V inset by p when p > 0, else V.
    static platform::Rect maximizeFrame(const platform::Rect& visible, double padding);
    // V inset by max(2p, 16) when p > 0, else by 24.
    static platform::Rect almostMaximizeFrame(const platform::Rect& visible, double padding);
    // The centred 75 % × 80 % of V, for a restore without a remembered frame.
    static platform::Rect restoreFallbackFrame(const platform::Rect& visible);
    // The frame carried from one visible frame to another, keeping relative size and position.
    static platform::Rect mapFrameToDisplay(const platform::Rect& frame, const platform::Rect& from, const platform::Rect& to);
    // A failed maximize that still left the window nearly maximized (and nearer to the maximize
    // frame than to the almost-maximize one).
    static bool isNearlyMaximized(const platform::Rect& frame, const platform::Rect& target, const platform::Rect& almost,
                                  double tolerance);
    // What a repeated action becomes on a window that already sits in its zone.
    static WindowActionType effectiveAction(WindowActionType action, const platform::Rect& current, const platform::Rect& visible,
                                            double padding, double tolerance);

    // The zoom-button press behind a failed maximize.
    static ActionExecutionResult pressZoom(const Element& window, const AXZoomMutationEnvironment& environment,
                                           WindowMutationControl& control);

    const WindowActionEnvironment& io() const { return io_; }

private:
    struct Intent {
        const bool geometry;
        std::mutex lock;
        bool active = true;
        bool entering = true;
        explicit Intent(bool geometry) : geometry(geometry) {}
        bool isActive() {
            std::lock_guard guard(lock);
            return active;
        }
        void setEntering(bool value) {
            std::lock_guard guard(lock);
            entering = value;
        }
    };
    struct PreparationKey {
        std::optional<platform::ProcessID> front;
        std::optional<double> x;
        std::optional<double> y;
        bool operator==(const PreparationKey&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const PreparationKey& key) const;
    };
    struct Preparation {
        UUID id;
        WindowMutationControlPtr control;
        ActionCompletionPtr completion;
    };
    struct Adjustment {
        UUID id;
        ActionCompletionPtr completion;
        PreparationKey key;
        WindowMutationControlPtr control;
    };
    struct PreparedTarget {
        Element root;
        platform::ProcessID pid = 0;
        std::optional<platform::WindowID> windowID;
        std::optional<platform::Rect> frame;
        bool isFullScreen = false;
    };
    // What one dispatch carries from hop to hop.
    struct Dispatch {
        WindowActionType action;
        WindowActionKind kind;
        std::optional<platform::Point> point;
        double padding = 0;
        std::optional<platform::ProcessID> expectedPID;
        std::optional<platform::ProcessID> front;
        ActionPermitPtr permit;
        double start = 0;
        std::shared_ptr<Intent> intent;
        PreparationKey key;
        UUID preparationID;
        UUID focusEpoch;
        ActionCompletionPtr completion;
    };

    void dispatchAction(WindowActionType action, std::optional<platform::Point> point, double padding,
                        std::optional<platform::ProcessID> expectedPID, ActionPermitPtr permit, Completion completion,
                        double start, std::optional<platform::ProcessID> front);
    void reportResult(const ActionExecutionResult& result, const std::optional<PreparationKey>& key,
                      const std::shared_ptr<Intent>& intent, const ActionPermitPtr& permit, const Completion& completion,
                      WindowActionType action);
    void ownWindowPath(const Dispatch& d, const OwnWindowTarget& target);
    void pointerWindowPath(Dispatch d);
    void resolveOnNativeQueue(const Dispatch& d, const WindowMutationControlPtr& control, const std::set<platform::WindowID>& ignored);
    WindowLookupResult<PreparedTarget> prepareTarget(const Dispatch& d, WindowMutationControl& control,
                                                     const WindowLookupResult<Element>& lookup);
    void runOnTarget(const Dispatch& d, const WindowMutationControlPtr& dispatchControl, const WindowLookupResult<PreparedTarget>& prepared);
    void framePath(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& dispatchControl,
                   const WindowMutationControlPtr& control);
    void writeFrame(const Dispatch& d, const Element& root, const platform::Rect& target, const WindowMutationControlPtr& control,
                    const ActionCompletionPtr& completion, bool moveWithoutResizing);
    void finishAdjustment(const Element& root, const UUID& id, const ActionExecutionResult& result);
    void settleFailedMaximize(const Element& root, const platform::Rect& target, const platform::Rect& almost, double tolerance,
                              const WindowMutationControlPtr& control, const ActionCompletionPtr& completion,
                              const ActionExecutionResult& failure);
    void performNativeOperation(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& control);
    void finishNativeOperation(const Dispatch& d, const PreparedTarget& target, const WindowMutationControlPtr& control,
                               const ActionExecutionResult& result, const WindowFocusProof& proof,
                               std::optional<platform::Rect> expectedFrame);

    WindowFocusEnvironment focusGateEnvironment(const Dispatch& d, const WindowFocusProof& proof, platform::ProcessID pid);

    // Validation rules shared by the closures.
    bool expectedProcessHolds(std::optional<platform::ProcessID> expectedPID) const;
    bool frontStable(std::optional<platform::ProcessID> front) const;
    std::optional<platform::ProcessID> currentFront(std::optional<platform::ProcessID> hint) const;
    void pruneOriginalFrames();

    const WindowActionEnvironment io_;
    std::unordered_map<Element, Adjustment> adjustments_;
    std::unordered_map<PreparationKey, std::shared_ptr<Intent>, KeyHash> intents_;
    std::unordered_map<PreparationKey, Preparation, KeyHash> preparations_;
    std::unordered_map<Element, platform::Rect> originalFrames_;
    std::vector<Element> originalFrameOrder_;
    UUID focusEpoch_ = UUID::random();
};

} // namespace morvane
