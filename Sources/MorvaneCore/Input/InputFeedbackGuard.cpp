#include "MorvaneCore/Input/InputFeedbackGuard.hpp"

#include <cmath>

namespace morvane {

namespace {

using platform::InputEventType;

bool isPress(InputEventType type) {
    return type == InputEventType::leftMouseDown || type == InputEventType::rightMouseDown ||
           type == InputEventType::otherMouseDown;
}

} // namespace

InputFeedbackVerdict InputFeedbackGuard::evaluate(InputEventType type, std::optional<std::uint32_t> button, bool continuous,
                                                  const InputEventOrigin& origin, double now) {
    if (origin.tag == syntheticEventTag) return InputFeedbackVerdict::notUserInput;
    const bool identityChecked = button.has_value() || type == InputEventType::scrollWheel || type == InputEventType::mouseMoved;
    if (identityChecked) {
        if (ownPID > 0 && origin.sourcePID == ownPID) return InputFeedbackVerdict::notUserInput;
        if (origin.hasHardwareIdentity == true) return InputFeedbackVerdict::userInput;
        if (origin.hasHardwareIdentity == false && origin.sourcePID > 0) return InputFeedbackVerdict::notUserInput;
    } else if (origin.hasHardwareIdentity == true) {
        return InputFeedbackVerdict::userInput;
    }

    std::uint32_t key = 0;
    int limit = 0;
    if (button && *button < wheelKey && isPress(type)) {
        key = *button;
        limit = pressLimit;
    } else if (type == InputEventType::scrollWheel && !continuous) {
        key = wheelKey;
        limit = wheelLimit;
    } else {
        return InputFeedbackVerdict::userInput;
    }

    auto& slot = buckets[key];
    Bucket bucket = slot.value_or(Bucket{.started = now, .count = 0});
    // A fixed one-second window from its first event; a clock that went back starts anew.
    if (!std::isfinite(now) || bucket.started > now || now - bucket.started >= 1.0) {
        bucket = Bucket{.started = now, .count = 0};
    }
    bucket.count += 1;
    slot = bucket;
    return bucket.count > limit ? InputFeedbackVerdict::flood : InputFeedbackVerdict::userInput;
}

} // namespace morvane
