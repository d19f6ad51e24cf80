#pragma once

#include "MorvaneApp/AppState/AIAnswer/AIAnswerTranscript.hpp"
#include "MorvaneApp/AppState/AIAnswer/MarkdownLite.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::app::AIAnswerTranscript {

// The answer still arriving, drawn as it grows at a cost that follows what was added: what is
// drawn of it stays, the lines that are complete are added once, and only what follows them (the
// line being written, the live dot) is drawn anew. The bubble is drawn whole only when its shape
// changes: at the first look, when a thinking section opens or closes, and when the person opens
// or closes the live section. What it draws is what appendAssistantBubble draws for the live turn.
class LiveAnswer {
public:
    struct Frame {
        // `added` holds the whole bubble, from its header on, in place of what was drawn of it.
        bool whole = false;
        // Follows what was drawn before (the tail excepted).
        StyledText added;
        // Replaces the tail drawn before.
        StyledText tail;
    };
    // The bubble of the answer so far, turn `index`. `text` begins with the text of the call before
    // since the last reset.
    Frame advance(std::string_view text, std::int64_t index, const Expansion& expansion);
    void reset() { *this = LiveAnswer(); }

private:
    enum class Shape { plain, open, closed };
    // Looks for the thinking tags in what came since the last look; true when the shape changed.
    bool scan(std::string_view text);
    Shape shape() const;
    void startGrowth();
    // The answer part, `s` of which the first `end` bytes are the answer so far.
    void growAnswer(std::string_view s, std::size_t end, std::int64_t index, Frame& frame);
    // The thinking text of a section still open, when it is shown.
    void growThought(std::string_view text, std::int64_t index, Frame& frame);
    // Takes the text after a closed section into the answer, as the parser trims and joins it.
    void feedAfter(std::string_view text);

    bool drawn_ = false;
    bool expandedDrawn_ = false;
    // The thinking tags: which pair (-1: none yet, 0: thought, 1: think) and where.
    int tag_ = -1;
    std::size_t scanned_ = 0;
    std::size_t openAt_ = 0;
    std::size_t bodyStart_ = 0;
    std::optional<std::size_t> closeAt_;
    std::size_t afterStart_ = 0;

    // The growing part's state.
    MarkdownLite::MarkdownStream markdown_;
    std::optional<std::size_t> cut_;
    std::uint64_t hidden_ = 0;
    std::size_t counted_ = 0;
    // The answer after a closed section: the trimmed text before it, then the text after it.
    std::string answer_;
    std::size_t answerEnd_ = 0;
    std::size_t afterFed_ = 0;
    bool afterStarted_ = false;
    // The open section's thinking text: where it starts and ends (trimmed), how far it is drawn.
    std::optional<std::size_t> thoughtFirst_;
    std::size_t thoughtEnd_ = 0;
    std::size_t thoughtScanned_ = 0;
    std::size_t thoughtDrawn_ = 0;
};

} // namespace morvane::app::AIAnswerTranscript
