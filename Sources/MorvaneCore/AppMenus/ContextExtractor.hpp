#pragma once

#include "MorvaneCore/ElementReading/ActiveContext.hpp"
#include "Platform/Identifiers.hpp"

#include <future>
#include <optional>
#include <string_view>

namespace morvane {

// Where the user is working, for the AI features: the frontmost application, the title of its
// focused window and the text selected in its focused element; and writing an answer back over
// that selection. Every read is bounded in time so that a hung application cannot stall the
// caller: 0.12 s for the main thread, 0.12 s per accessibility message, 0.25 s for all of them.
// Nothing read is logged.
class ContextExtractor {
public:
    ContextExtractor() = delete;

    static constexpr double mainThreadWait = 0.12;
    static constexpr double readTimeout = 0.12;
    static constexpr double accessibilityBudget = 0.25;
    static constexpr double frontmostTimeout = 0.15;
    // How long a pasted text stays on the clipboard before the earlier contents come back.
    static constexpr double clipboardRestoreDelay = 0.5;

    // Any thread; never fails: what cannot be read stays empty or absent.
    static ActiveContext extractCurrentContext();
    // The same extraction on the extractor's own serial queue, one at a time.
    static std::future<ActiveContext> extractCurrentContextAsync();

    // Writes `text` over the selection of the frontmost application (which must be `expected` when
    // given): through the focused element's selected-text attribute where it is settable, else by
    // putting the text on the clipboard and posting the paste chord. The clipboard's earlier
    // contents come back once the paste has been read (and at once when nothing was pasted),
    // unless something else was copied meanwhile. True when the text was written or pasted.
    static bool replaceSelectedText(std::string_view text, std::optional<platform::ProcessID> expectedProcessIdentifier);
};

} // namespace morvane
