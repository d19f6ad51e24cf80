#include "MorvaneCore/Voice/VoiceControlState.hpp"

namespace morvane {

std::string_view toString(VoiceControlErrorKind kind) {
    switch (kind) {
    case VoiceControlErrorKind::microphonePermissionDenied: return "microphonePermissionDenied";
    case VoiceControlErrorKind::speechRecognitionPermissionDenied: return "speechRecognitionPermissionDenied";
    case VoiceControlErrorKind::engineFailure: return "engineFailure";
    }
    return "engineFailure";
}

std::optional<VoiceControlErrorKind> voiceControlErrorKindFromString(std::string_view raw) {
    for (auto kind : {VoiceControlErrorKind::microphonePermissionDenied, VoiceControlErrorKind::speechRecognitionPermissionDenied,
                      VoiceControlErrorKind::engineFailure}) {
        if (toString(kind) == raw) return kind;
    }
    return std::nullopt;
}

} // namespace morvane
