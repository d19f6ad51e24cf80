// The answer still arriving, drawn as it grows: whatever the pieces it comes in, the lines drawn
// once, the tail drawn anew and the bubble drawn whole only when its shape changes add up to what
// the whole text draws; past the shown length the bubble stops growing and says how much more
// there is, with a link to the whole answer.
#include "MorvaneApp/AppState/AIAnswer/AIAnswerLiveTranscript.hpp"

#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace morvane::app {
namespace {

namespace T = AIAnswerTranscript;

// Adjacent runs of the same look joined: runs cut elsewhere show the same.
StyledText merged(const StyledText& text) {
    StyledText out;
    for (const auto& run : text.runs) {
        if (!out.runs.empty()) {
            StyledRun a = out.runs.back(), b = run;
            a.text.clear();
            b.text.clear();
            if (a == b) {
                out.runs.back().text += run.text;
                continue;
            }
        }
        out.runs.push_back(run);
    }
    return out;
}

// The text in pieces of about `size` bytes, never inside a character.
std::vector<std::size_t> pieceEnds(const std::string& text, std::size_t size) {
    std::vector<std::size_t> ends;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = std::min(text.size(), at + size);
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        ends.push_back(next);
        at = next;
    }
    return ends;
}

class LiveTranscriptTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
};

const std::vector<std::string>& markdownSamples() {
    static const std::vector<std::string> samples = {
        "",
        "Hello **world**, see [docs](https://example.com) and `code`.\nSecond line",
        "# Title\n## Sub\n- a\n  - b\n12. twelve\n> quote\n---\n*it* **bold**\n\n",
        "Intro\n```cpp\nint x;\n\n  y();\n```\nafter\n```\nopen block\n",
        "```\n\n```\n```\n\n\n```\ntail",
        "Windows\r\nline\u2028next\u2029para\u0085end",
        "Press ⌘⇧4 or [ESC]; a \\to b, C:\\tools, \\top\n\\rightarrow",
        "Ünïcödé 你好世界 ログ 🎉\n- 列表 **粗体**",
    };
    return samples;
}

TEST_F(LiveTranscriptTest, AMarkdownStreamRendersAsTheWholeTextInAnyPieces) {
    for (const auto& text : markdownSamples()) {
        const auto expected = merged(MarkdownLite::renderMarkdown(text));
        for (const std::size_t size : {1, 2, 5, 64}) {
            SCOPED_TRACE(text + " in pieces of " + std::to_string(size));
            MarkdownLite::MarkdownStream stream;
            StyledText committed;
            for (const auto end : pieceEnds(text, size)) {
                stream.commit(text, end, committed);
                // At every look, what is committed and the tail are the rendering of the text so far.
                StyledText shown = committed;
                stream.appendTail(text, end, shown);
                ASSERT_EQ(merged(shown), merged(MarkdownLite::renderMarkdown(std::string_view(text).substr(0, end)))) << "at " << end;
            }
            StyledText all = committed;
            stream.appendTail(text, text.size(), all);
            EXPECT_EQ(merged(all), expected);
        }
    }
}

// What a view shows of the frames: the bubble, then the tail of the last frame.
struct Shown {
    StyledText body, tail;
    int wholes = 0;
    void apply(const T::LiveAnswer::Frame& frame) {
        if (frame.whole) {
            body = {};
            ++wholes;
        }
        body.append(frame.added);
        tail = frame.tail;
    }
    StyledText all() const {
        StyledText out = body;
        out.append(tail);
        return out;
    }
};

TEST_F(LiveTranscriptTest, TheLiveAnswerDrawsWhatTheWholeBubbleDrawsAndIsDrawnWholeOnlyWhenItsShapeChanges) {
    const std::string longAnswer = [] {
        std::string text;
        for (int i = 0; text.size() < 3 * T::shownTextLimit; ++i) text += "Line " + std::to_string(i) + " with **bold** and `code`\n";
        return text;
    }();
    const std::string longLine(2 * T::shownTextLimit, 'x');
    struct Case {
        const char* name;
        std::string text;
        bool expanded;
        int wholes;
    };
    const std::vector<Case> cases = {
        {"plain", markdownSamples()[2] + markdownSamples()[3], false, 1},
        {"a closed thinking section, collapsed", "Before\n<think>  ponder\nmore </think>\n\n  After **it**\nend  \n", false, 3},
        {"a closed thinking section, expanded", "<think>ponder</think>After", true, 3},
        {"a thinking section still open, expanded", "<thought>\n  step one\nstep two  \n", true, 2},
        {"a thinking section still open, collapsed", "<think>step one", false, 2},
        {"a thought tag after a think section", "<think>a</think>b <thought>c</thought> d", false, 5},
        {"an answer past the shown length", longAnswer, false, 1},
        {"a line past the shown length", longLine, false, 1},
        {"an answer past the shown length after thinking", "<think>t</think>" + longAnswer, true, 3},
        {"a thinking text past the shown length", "<think>" + longAnswer, true, 2},
    };
    for (const auto& c : cases) {
        T::Expansion expansion;
        expansion.isStreamingThoughtExpanded = c.expanded;
        StyledText expected;
        T::appendAssistantBubble(c.text, true, 3, expansion, expected);
        const bool longText = c.text.size() > 4096;
        for (const std::size_t size : {1, 7, 100, 999}) {
            // The long ones in larger pieces only: their shape matters, not every byte.
            if (longText ? size < 100 : size > 100) continue;
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(size));
            T::LiveAnswer live;
            Shown shown;
            for (const auto end : pieceEnds(c.text, size)) {
                shown.apply(live.advance(std::string_view(c.text).substr(0, end), 3, expansion));
                if (!longText && end % 97 < size) {
                    StyledText now;
                    T::appendAssistantBubble(std::string_view(c.text).substr(0, end), true, 3, expansion, now);
                    ASSERT_EQ(merged(shown.all()), merged(now)) << "at " << end;
                }
            }
            EXPECT_EQ(merged(shown.all()), merged(expected));
            EXPECT_LE(shown.wholes, c.wholes) << "drawn whole only at a change of shape";
        }
    }
}

TEST_F(LiveTranscriptTest, PastTheShownLengthAFrameCostsAsLittleAsWhatCame) {
    std::string text;
    for (int i = 0; text.size() < 2 * T::shownTextLimit; ++i) text += "word" + std::to_string(i) + (i % 12 == 11 ? "\n" : " ");
    T::LiveAnswer live;
    T::Expansion expansion;
    std::size_t drawnAfterCut = 0;
    bool cut = false;
    for (const auto end : pieceEnds(text, 6)) {
        const auto frame = live.advance(std::string_view(text).substr(0, end), 1, expansion);
        if (cut) drawnAfterCut += frame.added.string().size();
        const auto tail = frame.tail.string();
        // The tail is the line being written, or once cut the line that says how much more.
        EXPECT_LT(tail.size(), 200u) << "at " << end;
        if (!cut && tail.find("more characters") != std::string::npos) cut = true;
    }
    EXPECT_TRUE(cut);
    EXPECT_EQ(drawnAfterCut, 0u) << "nothing is added to the bubble past the cut";
    StyledText whole;
    T::appendAssistantBubble(text, true, 1, expansion, whole);
    std::vector<std::string> links;
    for (const auto& run : whole.runs)
        if (run.link) links.push_back(*run.link);
    EXPECT_EQ(links, std::vector<std::string>{std::string(T::showAnswerPrefix) + "1"});
    EXPECT_EQ(T::parseLink("morvane://show-answer-1"), std::optional<T::LinkAction>(T::ShowAnswer{1}));
    EXPECT_FALSE(T::parseLink("morvane://show-answer-"));
    EXPECT_FALSE(T::parseLink("morvane://show-answer--2"));
}

} // namespace
} // namespace morvane::app
