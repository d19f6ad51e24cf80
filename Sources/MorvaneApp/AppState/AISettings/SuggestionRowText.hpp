#pragma once

#include "MorvaneCore/Actions/CloseTargetScope.hpp"
#include "MorvaneCore/Learning/ShortcutSuggestionTypes.hpp"

#include <optional>
#include <string>

namespace morvane::app {

// The texts one suggestion row shows, decided apart from its widgets.
struct SuggestionRowText {
    std::string title;
    std::optional<CloseTargetScope> scope;
    // Menu breadcrumb and the close scope's subtitle, " · " between them; may be empty.
    std::string breadcrumb;
    // Application, evidence, AI badge and rationale.
    std::string metadata;
    // Orange: a shared shortcut, a global gesture the new one would shadow; empty on bound rows.
    std::string warning;
    // The pill on bound rows ("Gesture set · Global"); empty on unbound rows.
    std::string boundPill;
    std::string strokePattern;
    bool isBound = false;

    static SuggestionRowText of(const ShortcutGestureCandidate& candidate);
};

// The title a candidate is shown under: a bare "close" becomes the application's own name for what
// it closes.
std::string displayTitle(const ShortcutGestureCandidate& candidate);

} // namespace morvane::app
