/*
 * Turns each longer version of a streaming answer into text to add and a tail to replace. advance
 * first lets scan place the thinking tags, then either extends what is drawn or calls startGrowth
 * and builds the bubble again from its header. Both paths draw growing text through growAnswer and
 * growThought, so the state kept between calls does not depend on the path taken. The stored
 * positions are byte offsets into the text, which is why it may only grow at its end until reset.
 */
#include "MorvaneApp/AppState/AIAnswer/AIAnswerLiveTranscript.hpp"

#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace morvane::app::AIAnswerTranscript {
namespace {

constexpr std::string_view openTags[] = {"<thought>", "<think>"};
constexpr std::string_view closeTags[] = {"</thought>", "</think>"};
// The longest tag but one byte: a tag begun at the end of the last look is found at the next.
constexpr std::size_t tagOverlap = 9;

// Walks the whole characters of text[from, …), handing each to `visit` with its place and whether
// it is white space as the trimming of the thought parser counts it; a character whose last bytes
// have not arrived yet is left for the next walk. Returns where the walk stopped.
template <typename Visit>
std::size_t walkCharacters(std::string_view text, std::size_t from, Visit&& visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto at = static_cast<int32_t>(from);
    while (at < length) {
        const auto lead = bytes[at];
        // The lead byte tells how many bytes the character takes. For "€" (E2 82 AC) it is 3, so
        // with only E2 82 there the walk stops at E2 and the next call starts from it again.
        const int32_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at + needed > length) break;
        int32_t next = at;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        visit(static_cast<std::size_t>(at), static_cast<std::size_t>(next), c >= 0 && u_isUWhiteSpace(c));
        at = next;
    }
    return static_cast<std::size_t>(at);
}

} // namespace

bool LiveAnswer::scan(std::string_view text) {
    // With 20 bytes seen, the last 8 being "</though", the search restarts at byte 11 and finds
    // the tag at 12 once its end has arrived.
    const std::size_t from = scanned_ > tagOverlap ? scanned_ - tagOverlap : 0;
    scanned_ = text.size();
    bool changed = false;
    // The first "<thought>" wins over any "<think>", as the parser decides.
    for (int tag : {0, 1}) {
        // With "<think>" found, the first round still looks for "<thought>", so a later one takes
        // over. Once "<thought>" is found, nothing replaces it.
        if (tag_ == 0 || (tag == 1 && tag_ == 1)) break;
        const auto found = text.find(openTags[tag], from);
        if (found == std::string_view::npos) continue;
        tag_ = tag;
        openAt_ = found;
        bodyStart_ = found + openTags[tag].size();
        // An end found earlier belonged to the other pair, so the search for it starts over from
        // the new body.
        closeAt_.reset();
        changed = true;
        break;
    }
    if (tag_ >= 0 && !closeAt_) {
        const auto close = closeTags[tag_];
        const auto found = text.find(close, changed ? bodyStart_ : std::max(bodyStart_, from));
        if (found != std::string_view::npos) {
            closeAt_ = found;
            afterStart_ = found + close.size();
            changed = true;
        }
    }
    return changed;
}

LiveAnswer::Shape LiveAnswer::shape() const {
    if (tag_ < 0) return Shape::plain;
    return closeAt_ ? Shape::closed : Shape::open;
}

// Reads the tag positions, so scan must have run before. It forgets all that was drawn, so the
// frame that follows has to hold the whole bubble.
void LiveAnswer::startGrowth() {
    markdown_ = {};
    cut_.reset();
    hidden_ = 0;
    counted_ = 0;
    answer_.clear();
    answerEnd_ = 0;
    afterFed_ = afterStart_;
    afterStarted_ = false;
    thoughtFirst_.reset();
    thoughtEnd_ = 0;
    thoughtScanned_ = bodyStart_;
    thoughtDrawn_ = 0;
}

void LiveAnswer::growAnswer(std::string_view s, std::size_t end, std::int64_t index, Frame& frame) {
    if (!cut_ && end > shownTextLimit) {
        // The answer outgrew what the transcript shows: what it shows is final from here on.
        const auto cut = shownLength(s.substr(0, end));
        markdown_.commit(s, cut, frame.added);
        // The unfinished line goes to added instead of tail here: the next frame replaces the
        // tail, while this line has to stay above the shortened line.
        markdown_.appendTail(s, cut, frame.added);
        cut_ = cut;
        counted_ = cut;
    }
    if (cut_) {
        // Counts only the bytes new since the last call. A character split between two calls is
        // counted once, with its lead byte.
        hidden_ += characterCount(s.substr(counted_, end - counted_));
        counted_ = end;
        appendShortenedLine(hidden_, index, frame.tail);
    } else {
        markdown_.commit(s, end, frame.added);
        markdown_.appendTail(s, end, frame.tail);
    }
    appendBubbleEnd(true, frame.tail);
}

void LiveAnswer::growThought(std::string_view text, std::int64_t index, Frame& frame) {
    // thoughtEnd_ moves only at text, so trailing white space waits until text follows it. After
    // "ab  " the end is 2; when "c" arrives it is 5, and the two spaces are drawn together with
    // "c".
    thoughtScanned_ = walkCharacters(text, thoughtScanned_, [this](std::size_t at, std::size_t next, bool space) {
        if (space) return;
        if (!thoughtFirst_) thoughtFirst_ = thoughtDrawn_ = at;
        thoughtEnd_ = next;
    });
    if (!thoughtFirst_) return;
    const std::size_t first = *thoughtFirst_;
    if (!cut_ && thoughtEnd_ - first > shownTextLimit) {
        const auto cut = first + shownLength(text.substr(first, thoughtEnd_ - first));
        frame.added.append(thoughtBody(std::string(text.substr(thoughtDrawn_, cut - thoughtDrawn_))));
        thoughtDrawn_ = counted_ = cut;
        cut_ = cut;
    }
    if (!cut_) {
        frame.added.append(thoughtBody(std::string(text.substr(thoughtDrawn_, thoughtEnd_ - thoughtDrawn_))));
        thoughtDrawn_ = thoughtEnd_;
    }
    frame.tail.append(thoughtBody("\n\n"));
    if (cut_) {
        hidden_ += characterCount(text.substr(counted_, thoughtEnd_ - counted_));
        counted_ = thoughtEnd_;
        appendShortenedLine(hidden_, index, frame.tail);
    }
}

void LiveAnswer::feedAfter(std::string_view text) {
    afterFed_ = walkCharacters(text, afterFed_, [this, text](std::size_t at, std::size_t next, bool space) {
        if (!afterStarted_) {
            if (space) return;
            afterStarted_ = true;
            // One line end joins the two parts: "Hi" and " \nYes " become "Hi\nYes ", with
            // answerEnd_ at 6, in front of the trailing space.
            if (!answer_.empty()) answer_ += "\n";
        }
        answer_.append(text.substr(at, next - at));
        if (!space) answerEnd_ = answer_.size();
    });
}

LiveAnswer::Frame LiveAnswer::advance(std::string_view text, std::int64_t index, const Expansion& expansion) {
    const bool changed = scan(text);
    const bool expanded = expansion.isStreamingThoughtExpanded;
    Frame frame;
    if (drawn_ && !changed && expanded == expandedDrawn_) {
        switch (shape()) {
        case Shape::plain: growAnswer(text, text.size(), index, frame); break;
        case Shape::open:
            // A collapsed section yields an empty frame. Its text is not walked meanwhile;
            // expanding it redraws the bubble and starts from bodyStart_.
            if (expanded) growThought(text, index, frame);
            break;
        case Shape::closed:
            feedAfter(text);
            growAnswer(answer_, answerEnd_, index, frame);
            break;
        }
        return frame;
    }
    frame.whole = true;
    drawn_ = true;
    expandedDrawn_ = expanded;
    startGrowth();
    appendAssistantHeader(frame.added);
    switch (shape()) {
    case Shape::plain: growAnswer(text, text.size(), index, frame); break;
    case Shape::open:
        appendOpenThoughtChip(expanded, frame.added);
        if (expanded) growThought(text, index, frame);
        break;
    case Shape::closed: {
        const auto thought = UnicodeText::trimmed(text.substr(bodyStart_, *closeAt_ - bodyStart_));
        if (!thought.empty()) {
            appendClosedThoughtChip(thought, expanded, std::string(toggleStreamingThought), frame.added);
            if (expanded) {
                const auto shown = shownLength(thought);
                frame.added.append(thoughtBody(thought.substr(0, shown) + "\n\n"));
                if (shown < thought.size()) appendShortenedLine(characterCount(std::string_view(thought).substr(shown)), index, frame.added);
            }
        }
        // Has to be set before feedAfter runs, which adds its joining line end only when there is
        // an answer to join to.
        answer_ = UnicodeText::trimmed(text.substr(0, openAt_));
        answerEnd_ = answer_.size();
        feedAfter(text);
        growAnswer(answer_, answerEnd_, index, frame);
        break;
    }
    }
    return frame;
}

} // namespace morvane::app::AIAnswerTranscript
