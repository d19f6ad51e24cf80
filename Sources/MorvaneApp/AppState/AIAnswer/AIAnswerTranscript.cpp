/*
 * Builds the transcript by appending styled runs to a StyledText, and reads back the links it puts
 * there. buildTranscript walks the turns and hands each to a bubble function; the assistant's one
 * parses the thinking section out of the text, draws its chip and body, then the answer as
 * Markdown. Long texts pass through shownLength and get a shortened line with a link. The links
 * carry a turn's index or a question as text, and parseLink turns a clicked one into a LinkAction,
 * so the writing and the reading side have to agree on the link format.
 */
#include "MorvaneApp/AppState/AIAnswer/AIAnswerTranscript.hpp"

#include "MorvaneApp/AppState/AIAnswer/MarkdownLite.hpp"
#include "MorvaneCore/AI/AIThoughtParser.hpp"
#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"

#include <cctype>
#include <charconv>

namespace morvane::app::AIAnswerTranscript {
namespace {

// Fills the run by position, so a change to the field order of StyledRun has to be followed here.
// Callers that need a fill, a link or the plain flag set it on the result.
StyledRun styled(std::string text, TextFont font, TextColorRole color, std::optional<ParagraphStyle> paragraph = std::nullopt) {
    return StyledRun{std::move(text), font, TextColor{color, std::nullopt}, std::nullopt, paragraph, false, std::nullopt, false};
}

TextFont system(double size, TextWeight weight = TextWeight::regular) { return {size, weight, false, false}; }

// A bubble's header stands on a line of its own.
std::string headerText(const char* key) {
    auto text = L10n::tr(key);
    if (text.empty() || text.back() != '\n') text += "\n";
    return text;
}

// The line end is part of the run, so a chip takes a line of its own and the text drawn after it
// starts on the next one.
StyledRun chip(std::string text, std::string link, double spacingAfter) {
    StyledRun r = styled(" " + std::move(text) + " \n", system(11.5, TextWeight::semibold), TextColorRole::accentPurple,
                         ParagraphStyle{std::nullopt, 2, spacingAfter, 4, std::nullopt});
    r.fill = TextColor{TextColorRole::accentPurple, 0.15};
    r.link = std::move(link);
    return r;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign is decoded only when two hex digits follow: "%41" becomes "A", while
        // "100%" and "%4" stay as they are. The digit check also keeps std::stoi from throwing.
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back('+');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

void appendUserBubble(std::string_view content, StyledText& out) {
    out.append(styled(headerText("ai.hud.bubble.you"), system(12, TextWeight::bold), TextColorRole::accentCyan,
                      ParagraphStyle{std::nullopt, 8, 4, std::nullopt, std::nullopt}));
    out.append(styled(std::string(content) + "\n\n", system(13.5), TextColorRole::label, ParagraphStyle{3, std::nullopt, 14, 10, 10}));
}

void appendAssistantHeader(StyledText& out) {
    out.append(styled(headerText("ai.hud.bubble.assistant"), system(12, TextWeight::bold), TextColorRole::accentPurple,
                      ParagraphStyle{std::nullopt, 6, 6, std::nullopt, std::nullopt}));
}

void appendOpenThoughtChip(bool expanded, StyledText& out) {
    // The arrow and the words name what a click would do, so they are chosen by the present state:
    // an expanded section offers to collapse.
    const std::string toggle = expanded ? " ▴ " + L10n::tr("ai.hud.thought.collapse") : " ▾ " + L10n::tr("ai.hud.thought.expand_live");
    out.append(chip(L10n::tr("ai.hud.thought.streaming") + toggle, std::string(toggleStreamingThought), 8));
}

void appendClosedThoughtChip(const std::string& thought, bool expanded, const std::string& link, StyledText& out) {
    // The count is taken from the whole thinking text, even when the body below shows only its
    // beginning.
    const auto count = static_cast<std::int64_t>(PatternText::characterCount(thought));
    if (expanded) {
        out.append(chip(L10n::tr(L10n::countKey("ai.hud.thought.expanded_format", count), count), link, 6));
    } else {
        out.append(chip(L10n::tr(L10n::countKey("ai.hud.thought.collapsed_format", count), count), link, 8));
    }
}

void appendBubbleEnd(bool isLive, StyledText& out) {
    // The dot comes before the line ends, so it stands right behind the last text of the answer.
    if (isLive) out.append(styled(" ●", system(11, TextWeight::bold), TextColorRole::accentCyan));
    StyledRun end = styled("\n\n", system(13.5), TextColorRole::label);
    end.plain = true;
    out.append(std::move(end));
}

std::size_t shownLength(std::string_view text) {
    if (text.size() <= shownTextLimit) return text.size();
    const auto lineEnd = text.substr(0, shownTextLimit).rfind('\n');
    // The limit is 16384 bytes, so half is 8192. A last line break at byte 9000 gives a cut at
    // 9001; one at byte 5000 would drop too much, and the cut falls near the limit instead.
    if (lineEnd != std::string_view::npos && lineEnd + 1 >= shownTextLimit / 2) return lineEnd + 1;
    // Reading text[cut] is within bounds because the text is longer than the limit here. If a
    // three-byte character starts at 16383, the byte at 16384 is a continuation byte and the cut
    // steps back to 16383.
    std::size_t cut = shownTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::uint64_t characterCount(std::string_view text) {
    std::uint64_t count = 0;
    // UTF-8 continuation bytes have 10 as their top bits and are left out, so "é" (C3 A9) counts
    // as one. A piece that begins inside a character does not count that character again.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Draws three runs with the same paragraph style, which together form one line: the count, the
// link and the line end. The index goes into the link, where parseLink finds it as ShowAnswer.
void appendShortenedLine(std::uint64_t hiddenCharacters, std::int64_t index, StyledText& out) {
    const ParagraphStyle paragraph{3.5, 4, 8, 0, 0};
    const auto count = static_cast<std::int64_t>(hiddenCharacters);
    out.append(styled("… " + L10n::tr(L10n::countKey("ai.hud.answer_shortened_format", count), count) + " ", system(12),
                      TextColorRole::secondaryLabel, paragraph));
    StyledRun link = styled(L10n::tr("ai.hud.show_whole_answer"), system(12, TextWeight::semibold), TextColorRole::accentPurple, paragraph);
    link.link = std::string(showAnswerPrefix) + std::to_string(index);
    out.append(std::move(link));
    out.append(styled("\n", system(12), TextColorRole::secondaryLabel, paragraph));
}

// LiveAnswer draws a growing section piece by piece with this too, so the pieces look the same as
// a body drawn at once.
StyledRun thoughtBody(std::string text) {
    return styled(std::move(text), TextFont{11.5, TextWeight::regular, true, false}, TextColorRole::secondaryLabel,
                  ParagraphStyle{3, std::nullopt, 10, 14, 14});
}

namespace {

// A thinking text or an answer as the transcript shows it: whole, or cut with the line after it.
void appendThoughtBody(const std::string& thought, std::int64_t index, StyledText& out) {
    const auto shown = shownLength(thought);
    out.append(thoughtBody(thought.substr(0, shown) + "\n\n"));
    if (shown < thought.size()) appendShortenedLine(characterCount(std::string_view(thought).substr(shown)), index, out);
}

void appendAnswer(const std::string& answer, std::int64_t index, StyledText& out) {
    const auto shown = shownLength(answer);
    // Only the shown part is rendered, so Markdown opened before the cut and closed after it is
    // seen without its end.
    out.append(MarkdownLite::renderMarkdown(std::string_view(answer).substr(0, shown)));
    if (shown < answer.size()) appendShortenedLine(characterCount(std::string_view(answer).substr(shown)), index, out);
}

} // namespace

void appendAssistantBubble(std::string_view text, bool isLive, std::int64_t index, const Expansion& expansion, StyledText& out) {
    appendAssistantHeader(out);
    const auto parsed = AIThoughtParser::parse(text);
    // A section that is there but empty counts as no section: a closed one gets no chip, an open
    // one gets its chip but no body.
    const bool hasThought = parsed.thought && !parsed.thought->empty();
    if (parsed.isThinkingInProgress) {
        const bool expanded = expansion.isStreamingThoughtExpanded;
        appendOpenThoughtChip(expanded, out);
        if (expanded && hasThought) appendThoughtBody(*parsed.thought, index, out);
        // While the model is still thinking and has no answer text, the bubble stops after the
        // section, without the live dot and the turn end.
        if (parsed.answer.empty()) return;
    } else if (hasThought) {
        // A live turn has one flag of its own, while finished turns are looked up by index. The
        // link below is chosen the same way, so a click changes the state that is read here.
        const bool expanded = isLive ? expansion.isStreamingThoughtExpanded : expansion.expandedThoughtIndices.contains(index);
        const std::string link = isLive ? std::string(toggleStreamingThought) : std::string(toggleThoughtPrefix) + std::to_string(index);
        appendClosedThoughtChip(*parsed.thought, expanded, link, out);
        if (expanded) appendThoughtBody(*parsed.thought, index, out);
    }
    appendAnswer(parsed.answer, index, out);
    appendBubbleEnd(isLive, out);
}

StyledText buildTranscript(const std::vector<AIChatMessage>& conversation, const std::optional<std::string>& liveText,
                           const Expansion& expansion) {
    StyledText out;
    for (std::size_t i = 0; i < conversation.size(); ++i) {
        const auto& turn = conversation[i];
        // Every role other than user is drawn as an assistant bubble.
        if (turn.role == AIChatMessage::Role::user) {
            appendUserBubble(turn.content, out);
        } else {
            appendAssistantBubble(turn.content, false, static_cast<std::int64_t>(i), expansion, out);
        }
    }
    if (liveText && !liveText->empty()) {
        // The live turn takes the index after the last finished one: with 4 turns (0 to 3) it is
        // 4, the place it would have if appended to the conversation.
        appendAssistantBubble(*liveText, true, static_cast<std::int64_t>(conversation.size()), expansion, out);
    }
    return out;
}

void appendNotice(std::string_view notice, StyledText& out) {
    out.append(styled("\n\n" + std::string(notice), system(12), TextColorRole::accentOrange));
}

StyledText thinkingLine() {
    StyledText out;
    out.append(styled(L10n::tr("ai.hud.thinking"), system(13.5, TextWeight::medium), TextColorRole::accentCyan));
    return out;
}

std::string percentEncodedQuery(std::string_view text) {
    // Letters, digits and the characters a query may hold as they are; everything else as %XX.
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: std::isalnum must not get a negative value, and c >> 4 has
    // to stay within 0 to 15 to index hex. "é" (C3 A9) becomes "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string shortcutAssistantWelcomeSource(const AppProfile& profile) {
    // The section lines are level-3 headings, as the title is: four marks would show as text.
    std::string text = "### " + L10n::tr("ai.shortcut_assistant.welcome_title") + "\n";
    text += L10n::tr("ai.shortcut_assistant.initial_hint") + "\n\n";
    // Holds pointers into profile.rules, so they are good only while the profile is unchanged;
    // they do not leave this function.
    std::vector<const GestureRule*> active;
    for (const auto& rule : profile.rules) {
        if (rule.isEnabled) active.push_back(&rule);
    }
    if (!active.empty()) {
        text += "### 📌 " + L10n::tr("ai.shortcut_assistant.active_rules_title") + " (" + profile.displayName() + ")\n";
        for (std::size_t i = 0; i < active.size() && i < 4; ++i) {
            const auto localized = active[i]->localizedName();
            text += "- [" + PatternText::uppercased(active[i]->pattern) + "] → **" + (localized.empty() ? active[i]->name : localized) + "**\n";
        }
        // At most four rules are listed and the rest only counted: with 6 active rules, four lines
        // are followed by one that says 2 more.
        if (active.size() > 4) {
            const auto more = static_cast<std::int64_t>(active.size() - 4);
            text += "- *" + L10n::tr(L10n::countKey("ai.shortcut_assistant.more_rules_format", more), more) + "*\n";
        }
        text += "\n";
    }
    text += "### 💡 " + L10n::tr("ai.shortcut_assistant.sample_queries_title") + "\n";
    for (const char* key : {"ai.shortcut_assistant.sample_query_1", "ai.shortcut_assistant.sample_query_2", "ai.shortcut_assistant.sample_query_3"}) {
        const auto question = L10n::tr(key);
        // The question stands here twice, readable as the label and encoded as the link's query,
        // because a raw space or line end does not belong in a link target.
        text += "- [💬 " + question + "](" + std::string(askPrefix) + percentEncodedQuery(question) + ")\n";
    }
    return text;
}

StyledText shortcutAssistantWelcome(const AppProfile& profile) { return MarkdownLite::renderMarkdown(shortcutAssistantWelcomeSource(profile)); }

// Splits the link into its host, up to the first "/", "?" or "#", and tries the known hosts in
// turn. The host comparison is exact, including case.
std::optional<LinkAction> parseLink(std::string_view url) {
    static constexpr std::string_view scheme = "morvane://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    const auto rest = url.substr(scheme.size());
    const auto hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    // Repeats the host part of toggleThoughtPrefix without the scheme. The two have to change
    // together, as do the other hosts below with the constants in the header.
    static constexpr std::string_view togglePrefix = "toggle-thought-";
    if (host.substr(0, togglePrefix.size()) == togglePrefix) {
        std::string number(host);
        for (auto at = number.find(togglePrefix); at != std::string::npos; at = number.find(togglePrefix)) number.erase(at, togglePrefix.size());
        if (number.empty()) return std::nullopt;
        std::string_view digits = number;
        // std::from_chars does not accept a leading plus sign, so it is taken off first and "+7"
        // gives 7.
        if (digits.front() == '+') digits.remove_prefix(1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The number has to reach the end of the host: "7x" stops at the "x" and is turned down,
        // as are an overflowing number and a lone "+".
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
        return ToggleThought{value};
    }
    if (host == "toggle-streaming-thought") return ToggleStreamingThought{};
    static constexpr std::string_view showPrefix = "show-answer-";
    if (host.substr(0, showPrefix.size()) == showPrefix) {
        const auto digits = host.substr(showPrefix.size());
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A negative index is turned down here, which the toggle link above does not do.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
        return ShowAnswer{value};
    }
    if (host == "ask") {
        if (hostEnd == std::string_view::npos) return std::nullopt;
        auto query = rest.substr(hostEnd);
        const auto mark = query.find('?');
        if (mark == std::string_view::npos) return std::nullopt;
        query = query.substr(mark + 1);
        if (const auto fragment = query.find('#'); fragment != std::string_view::npos) query = query.substr(0, fragment);
        while (!query.empty()) {
            const auto amp = query.find('&');
            const auto item = query.substr(0, amp);
            const auto eq = item.find('=');
            // Parameters before "q" are skipped and the first "q" decides. For
            // "lang=en&q=Hi%20there" the first item is passed over and the second gives Ask with
            // "Hi there". A "q" without "=" or with an empty value gives no action.
            if (item.substr(0, eq) == "q") {
                if (eq == std::string_view::npos) return std::nullopt;
                auto value = percentDecoded(item.substr(eq + 1));
                if (value.empty()) return std::nullopt;
                return Ask{std::move(value)};
            }
            if (amp == std::string_view::npos) break;
            query = query.substr(amp + 1);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace morvane::app::AIAnswerTranscript
