#pragma once

#include "MorvaneApp/AppState/Presentation/AppWindows.hpp"
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/ElementReading/ActiveContext.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane::app {

// What the cursor capsule's five preset pills and its input field ask the answer panel for. The
// capsule is never shown by the program (its action kind is not offered); its requests are kept.
namespace CursorCapsuleRequests {

struct Pill {
    const char* titleKey;
    const char* promptKey;
    const char* symbol;
};
const std::vector<Pill>& pills();

// The selected text when there is one (even empty), else the window title; empty without a context.
std::string contextText(const std::optional<ActiveContext>& context);

using Request = std::variant<AIRequestPresentation, AIShortcutAssistantRequest>;

// The anchor handed on: 40 × 40 at the capsule's point (window-server coordinates).
platform::Rect anchorAt(platform::Point point);

// A pill's request; the shortcut pill opens the shortcut assistant on the global profile.
Request forPill(const std::string& prompt, const std::string& pillTitle, const std::optional<ActiveContext>& context, platform::Point anchor,
                const AIConfig& config, const AppConfig& appConfig);
// A typed request; none when blank.
std::optional<AIRequestPresentation> forInput(std::string_view text, const std::optional<ActiveContext>& context, platform::Point anchor,
                                              const AIConfig& config);

} // namespace CursorCapsuleRequests
} // namespace morvane::app
