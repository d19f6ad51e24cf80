/*
 * Turns written key chords such as "Ctrl+Shift+S" or "⌘⇧S" into a ShortcutAction, and finds such a
 * chord inside a title and splits it off. Text first gets plain ASCII punctuation and is trimmed;
 * then parse refuses two-stroke chords and peels modifiers from the front until the rest must name
 * one key. The desktop reader rewrites its modifier names as glyphs and hands over to that same
 * parser. Title extraction cuts out pieces with regular expressions, screens them and passes them
 * to the chosen reader. Lookup tables and patterns are built on first use and stay constant, so
 * calls share no changing state.
 */
#include "MorvaneCore/Actions/ShortcutParser.hpp"

#include "MorvaneCore/Foundation/Text/IcuText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace morvane {

namespace {

using icu::UnicodeString;

// ---- text helpers --------------------------------------------------------------------------------

std::u32string toU32(std::string_view text) {
    // The scanning code works on code points, so one element is one glyph such as ⌘ and can be
    // indexed or erased alone. The buffer is sized by countChar32, which leaves no room for a
    // terminator; ICU reports that as a warning, not a failure.
    const auto u = UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::u32string out(static_cast<std::size_t>(u.countChar32()), U'\0');
    UErrorCode status = U_ZERO_ERROR;
    u.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
    return out;
}

std::string toU8(std::u32string_view text) {
    const auto u = UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

using IcuText::toUnicode;

std::string toU8(const UnicodeString& text) { return IcuText::toUTF8(text); }

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

std::u32string trimmed(std::u32string_view t) {
    std::size_t b = 0, e = t.size();
    while (b < e && isSpace(t[b])) ++b;
    while (e > b && isSpace(t[e - 1])) --e;
    return std::u32string(t.substr(b, e - b));
}

// Uses the root locale so that the result doesn't depend on the user's language: under Turkish
// rules "I" would become a dotless "ı" and "SHIFT" would no longer match "shift". Lowering can
// change the length, so positions in the result must not be applied to the input.
std::u32string lowered(std::u32string_view t) {
    auto u = UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(t.data()), static_cast<int32_t>(t.size()));
    u.toLower(icu::Locale::getRoot());
    std::string u8;
    u.toUTF8String(u8);
    return toU32(u8);
}

bool contains(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// User-perceived characters.
std::size_t graphemeCount(std::u32string_view t) {
    const auto u = UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(t.data()), static_cast<int32_t>(t.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the count falls back to code points, which can only be equal or
    // larger, so the length limits built on it become stricter rather than looser.
    if (U_FAILURE(status)) return t.size();
    it->setText(u);
    std::size_t n = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE) ++n;
    return n;
}

bool startsWith(std::u32string_view t, std::u32string_view prefix) { return t.substr(0, prefix.size()) == prefix; }
bool endsWith(std::u32string_view t, std::u32string_view suffix) {
    return t.size() >= suffix.size() && t.substr(t.size() - suffix.size()) == suffix;
}

// ---- tables ----------------------------------------------------------------------------------

struct Key {
    std::uint16_t code;
    std::string display;
};

// Names in these maps and sets are lower case, so callers must lower their text before a lookup.
// `keys` holds names that need no Shift of their own, apart from "+" and "plus", which parse
// treats specially; `shifted` holds characters typed with Shift on another key.
struct Tables {
    std::map<std::u32string, Key> keys;
    std::map<std::u32string, Key> shifted;
    std::map<std::u32string, std::u32string> aliases;
    std::map<std::uint16_t, std::string> displays;
    std::set<std::u32string> standalone;
    std::set<std::u32string> namedCandidates;
};

// Built once under the language's guarantee for local statics and never changed afterwards, which
// is why parse may keep a pointer to an entry without copying it.
const Tables& tables() {
    static const Tables t = [] {
        Tables t;
        const auto add = [&](std::initializer_list<std::u32string> names, std::uint16_t code, std::string display) {
            // emplace keeps the first entry for a name, so a name added again later with another
            // code would be ignored.
            for (const auto& n : names) t.keys.emplace(n, Key{code, display});
        };
        // Indexed by letter, not sorted by code: "s" is index 18, which gives code 1 and the label
        // "S". The order of the numbers must not change.
        const std::array<std::uint16_t, 26> letterCodes{0, 11, 8, 2, 14, 3, 5, 4, 34, 38, 40, 37, 46, 45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
        for (int i = 0; i < 26; ++i) {
            add({std::u32string(1, static_cast<char32_t>(U'a' + i))}, letterCodes[static_cast<std::size_t>(i)],
                std::string(1, static_cast<char>('A' + i)));
        }
        const std::array<std::uint16_t, 10> digitCodes{29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
        for (int i = 0; i < 10; ++i) {
            add({std::u32string(1, static_cast<char32_t>(U'0' + i))}, digitCodes[static_cast<std::size_t>(i)],
                std::string(1, static_cast<char>('0' + i)));
        }
        // Index i belongs to F(i+1), so "f1" gets 122 and "f12", at index 11, gets 111.
        const std::array<std::uint16_t, 20> fCodes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
        for (int i = 0; i < 20; ++i) {
            const auto n = std::to_string(i + 1);
            add({toU32("f" + n)}, fCodes[static_cast<std::size_t>(i)], "F" + n);
        }
        add({U"help"}, 114, "Help");
        const std::array<std::uint16_t, 10> numCodes{82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
        for (int i = 0; i < 10; ++i) {
            const auto n = std::to_string(i);
            add({toU32("num" + n)}, numCodes[static_cast<std::size_t>(i)], "Num" + n);
        }
        add({U"num."}, 65, "Num.");
        add({U"num*"}, 67, "Num*");
        add({U"num+"}, 69, "Num+");
        add({U"numclear"}, 71, "NumClear");
        add({U"num/"}, 75, "Num/");
        add({U"numenter"}, 76, "NumEnter");
        add({U"num-"}, 78, "Num-");
        add({U"num="}, 81, "Num=");
        add({U"space", U"spacebar", U"spc", U"␣"}, 49, "Space");
        add({U"tab", U"⇥"}, 48, "⇥");
        add({U"enter", U"return", U"↩", U"⏎", U"↵", U"⌤"}, 36, "↩");
        add({U"esc", U"escape", U"⎋"}, 53, "⎋");
        // The key a PC keyboard labels Delete deletes forwards; Backspace is the other one. A text
        // that names Delete means that key, whatever the other system calls its Backspace.
        add({U"backspace", U"bksp", U"⌫"}, 51, "⌫");
        add({U"delete", U"del", U"forwarddelete", U"fwddelete", U"⌦"}, 117, "⌦");
        add({U"left", U"arrowleft", U"leftarrow", U"←"}, 123, "←");
        add({U"right", U"arrowright", U"rightarrow", U"→"}, 124, "→");
        add({U"up", U"arrowup", U"uparrow", U"↑"}, 126, "↑");
        add({U"down", U"arrowdown", U"downarrow", U"↓"}, 125, "↓");
        add({U"pageup", U"pgup", U"⇞"}, 116, "⇞");
        add({U"pagedown", U"pgdn", U"⇟"}, 121, "⇟");
        add({U"home", U"↖"}, 115, "↖");
        add({U"end", U"↘"}, 119, "↘");
        add({U"["}, 33, "[");
        add({U"]"}, 30, "]");
        add({U"\\"}, 42, "\\");
        add({U"/"}, 44, "/");
        add({U"-", U"minus"}, 27, "-");
        add({U"="}, 24, "=");
        add({U"+", U"plus"}, 24, "+");
        add({U","}, 43, ",");
        add({U"."}, 47, ".");
        add({U";"}, 41, ";");
        add({U"'"}, 39, "'");
        add({U"`", U"backtick", U"tilde"}, 50, "`");

        // The entry carries the unshifted label, because Shift is added as a modifier by parse.
        // "⌘?" therefore becomes Command and Shift with code 44 and the label "/".
        t.shifted = {{U"?", {44, "/"}}, {U"{", {33, "["}}, {U"}", {30, "]"}}, {U"<", {43, ","}},
                     {U">", {47, "."}}, {U"|", {42, "\\"}}, {U"~", {50, "`"}}, {U"_", {27, "-"}}};
        // Maps two-word names to the one-word names in `keys`. isTwoStrokeChord needs these too:
        // without them "Ctrl+Page Up" would look like the stroke "Ctrl+Page" followed by "Up".
        t.aliases = {{U"page up", U"pageup"},           {U"page down", U"pagedown"},   {U"left arrow", U"leftarrow"},
                     {U"right arrow", U"rightarrow"},   {U"up arrow", U"uparrow"},     {U"down arrow", U"downarrow"},
                     {U"arrow left", U"arrowleft"},     {U"arrow right", U"arrowright"}, {U"arrow up", U"arrowup"},
                     {U"arrow down", U"arrowdown"},     {U"forward delete", U"forwarddelete"}, {U"space bar", U"spacebar"}};
        for (const auto& [name, key] : t.keys) {
            // Code 24 shows as "=" (its "+" row is the shifted form).
            if (key.code == 24) t.displays[24] = "=";
            else t.displays.emplace(key.code, key.display);
        }
        // Keys that parse accepts with no modifier. A key outside this set, such as "s", gets
        // Command added when it stands alone, except for the keypad names, "help" and F13 to F20,
        // which parse tests for separately.
        t.standalone = {U"space", U"spacebar", U"spc", U"tab", U"enter", U"return", U"esc", U"escape", U"delete",
                        U"backspace", U"del", U"bksp", U"forwarddelete", U"fwddelete", U"left", U"arrowleft",
                        U"leftarrow", U"right", U"arrowright", U"rightarrow", U"up", U"arrowup", U"uparrow", U"down",
                        U"arrowdown", U"downarrow", U"pageup", U"pgup", U"pagedown", U"pgdn", U"home", U"end",
                        U"←", U"→", U"↑", U"↓", U"↩", U"⏎", U"↵", U"⌤", U"⎋", U"⌫", U"⌦", U"⇥", U"␣", U"⇞", U"⇟", U"↖", U"↘"};
        for (int i = 1; i <= 12; ++i) t.standalone.insert(toU32("f" + std::to_string(i)));
        // Whole texts that count as a shortcut without a modifier or a plus sign. Single letters
        // and plain words such as "left" or "up" are absent, because in a title they are more
        // likely ordinary words; "left arrow" is present.
        t.namedCandidates = {U"esc", U"escape", U"tab", U"enter", U"return", U"delete", U"backspace", U"del", U"bksp",
                             U"forwarddelete", U"space", U"spacebar", U"spc", U"home", U"end", U"pageup", U"pagedown",
                             U"pgup", U"pgdn", U"page up", U"page down", U"left arrow", U"right arrow", U"up arrow",
                             U"down arrow", U"←", U"→", U"↑", U"↓", U"↩", U"⏎", U"↵", U"⌤", U"⎋", U"⌫", U"⌦", U"⇥",
                             U"⇞", U"⇟", U"↖", U"↘"};
        for (int i = 1; i <= 20; ++i) t.namedCandidates.insert(toU32("f" + std::to_string(i)));
        return t;
    }();
    return t;
}

struct ModifierWord {
    std::u32string_view word;
    KeyModifier modifier;
};
// The order of overlapping words such as "option" and "opt" doesn't matter to parse, because it
// also checks the character after the word: in "option+a" the word "opt" is followed by "i" and is
// passed over.
constexpr std::array<ModifierWord, 9> modifierWords{{{U"command", KeyModifier::command}, {U"cmd", KeyModifier::command},
                                                     {U"shift", KeyModifier::shift},     {U"option", KeyModifier::option},
                                                     {U"opt", KeyModifier::option},      {U"alt", KeyModifier::option},
                                                     {U"control", KeyModifier::control}, {U"ctrl", KeyModifier::control},
                                                     {U"fn", KeyModifier::fn}}};

// The caret isn't listed because it counts as Control only when something follows it; parse and
// isModifiersOnly test for it themselves.
std::optional<KeyModifier> glyphModifier(char32_t c) {
    switch (c) {
        case U'⌘': return KeyModifier::command;
        case U'⇧': return KeyModifier::shift;
        case U'⌥': return KeyModifier::option;
        case U'⌃': return KeyModifier::control;
        default: return std::nullopt;
    }
}

bool isModifierWord(std::u32string_view t) {
    return std::ranges::any_of(modifierWords, [&](const ModifierWord& w) { return w.word == t; });
}

bool isKeyName(std::u32string_view t) {
    const auto& tb = tables();
    const std::u32string key(t);
    return tb.keys.contains(key) || tb.shifted.contains(key);
}

// ---- patterns ------------------------------------------------------------------------------------

// A compiled pattern shared by every thread; each use makes its own matcher.
class Pattern {
public:
    Pattern(const char16_t* source, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        pattern_.reset(icu::RegexPattern::compile(UnicodeString(source), flags, parseError, status));
        // A pattern that fails to compile is dropped, and find and matches then report nothing
        // instead of failing.
        if (U_FAILURE(status)) pattern_.reset();
    }
    bool valid() const { return pattern_ != nullptr; }
    bool find(const UnicodeString& text) const {
        if (!pattern_) return false;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
        return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
    }
    // Offsets are UTF-16 units into the searched UnicodeString, so they fit its own methods but
    // not a u32string or a UTF-8 string. The group offsets are -1 when group 1 took no part in the
    // match.
    struct Match {
        int32_t start;
        int32_t end;
        int32_t groupStart;
        int32_t groupEnd;
    };
    // Needs a pattern with a capturing group, since asking for group 1 of a pattern without one
    // sets an error and ends the loop with no results. The matcher refers to `text` without
    // copying it, so only offsets leave this method.
    std::vector<Match> matches(const UnicodeString& text) const {
        std::vector<Match> out;
        if (!pattern_) return out;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
        if (U_FAILURE(status)) return out;
        while (m->find(status) && U_SUCCESS(status)) {
            Match match{m->start(status), m->end(status), m->start(1, status), m->end(1, status)};
            if (U_FAILURE(status)) break;
            out.push_back(match);
        }
        return out;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// The word must be bounded by the text's ends, a space, "+" or "-", so "Shift+A" counts and
// "shifted" doesn't.
const Pattern& modifierMentionPattern() {
    static const Pattern p(uR"((?:^|[\s\+\-])(?:cmd|command|ctrl|control|alt|opt|option|shift|fn)(?:$|[\s\+\-]))", UREGEX_CASE_INSENSITIVE);
    return p;
}

// Catches a modifier word whose separator ends the text, such as "Ctrl+", where no key follows.
// "Ctrl++" isn't caught, because the first "+" isn't at the end, so the second one can be read as
// the key.
const Pattern& danglingModifierPattern() {
    static const Pattern p(uR"((?i)(?:^|[\s\+\-])(?:command|cmd|shift|option|opt|alt|control|ctrl|fn)\s*[\+\-:_]$)", 0);
    return p;
}

// Each pattern forbids its own kind of bracket inside the group, so nested brackets of one kind
// yield the innermost pair. Full-width brackets need no pattern, since normalizing has already
// turned them into these.
const std::array<const Pattern*, 3>& bracketPatterns() {
    static const Pattern parens(uR"(\(([^()]{1,48})\))", 0);
    static const Pattern squares(uR"(\[([^\[\]]{1,48})\])", 0);
    static const Pattern braces(uR"(\{([^{}]{1,48})\})", 0);
    static const std::array<const Pattern*, 3> all{&parens, &squares, &braces};
    return all;
}

// Finds two strokes at the end of a title, "Open ⌘K ⌘S" or "Open ⌘K S". The first stroke must use
// modifier glyphs.
const Pattern& trailingChordPattern() {
    static const Pattern p(
        uR"((?:^|[\s:：-])([⌘⌃⌥⇧]+[A-Za-z0-9\[\]\\\/,\.;'`=\-]\s+(?:[⌘⌃⌥⇧]+)?[A-Za-z0-9\[\]\\\/,\.;'`=\-←→↑↓↩⎋⌫⌦⇥])$)", 0);
    return p;
}

// Tried in this order by extract: text after a dash, text after a colon or from the start, a glyph
// chord after a space, and a chord in words joined by "+". The dash needs a space or the start
// before it, so the "-" in "Ctrl-S" doesn't split that chord.
const std::array<const Pattern*, 4>& suffixPatterns() {
    static const Pattern dash(uR"((?:^|\s)-\s*([⌘⌃⌥⇧\^A-Za-z0-9\+\-\[\]\\\/,\.;'`=←→↑↓↩⎋⌫⌦⇥␣⏎↵⌤⇞⇟↖↘\?\{\}<>\|~_\s]{1,32})$)",
                              UREGEX_CASE_INSENSITIVE);
    static const Pattern colon(uR"((?:^|[:：])\s*([⌘⌃⌥⇧\^A-Za-z0-9\+\-\[\]\\\/,\.;'`=←→↑↓↩⎋⌫⌦⇥␣⏎↵⌤⇞⇟↖↘\?\{\}<>\|~_\s]{1,32})$)",
                               UREGEX_CASE_INSENSITIVE);
    static const Pattern glyph(uR"((?:[\s\t\n\r]+)([⌘⌃⌥⇧][⌘⌃⌥⇧A-Za-z0-9\+\-\[\]\\\/,\.;'`=←→↑↓↩⎋⌫⌦⇥␣⏎↵⌤⇞⇟↖↘\?\{\}<>\|~_]{1,20})$)",
                               UREGEX_CASE_INSENSITIVE);
    static const Pattern word(
        uR"((?:[\s\t\n\r]+)((?:(?:Cmd|Command|Ctrl|Control|Opt|Option|Alt|Shift|Fn)\s*\+\s*)+(?:Page\s+Up|Page\s+Down|Left\s+Arrow|Right\s+Arrow|Up\s+Arrow|Down\s+Arrow|Forward\s+Delete|[A-Za-z0-9\[\]\\\/,\.;'`=\-\+←→↑↓↩⎋⌫⌦⇥␣⏎↵⌤⇞⇟↖↘\?\{\}<>\|~_]{1,14}))$)",
        UREGEX_CASE_INSENSITIVE);
    static const std::array<const Pattern*, 4> all{&dash, &colon, &glyph, &word};
    return all;
}

// ---- parse helpers -------------------------------------------------------------------------------

void dropLeadingSpace(std::u32string& rest) {
    std::size_t i = 0;
    while (i < rest.size() && isSpace(rest[i])) ++i;
    rest.erase(0, i);
}

// After a glyph or caret a lone separator stays as the key ("⌘+"); after a word it always goes.
void stripSeparator(std::u32string& rest, bool keepLone) {
    // With "⌘+S" the "+" is dropped and "S" remains. With "⌘+" nothing follows, so keepLone leaves
    // "+" in place and it becomes the key. At most one separator goes per call, so "⌘++" also ends
    // with "+" as the key.
    dropLeadingSpace(rest);
    if (rest.empty() || !contains(U"+-:", rest.front())) return;
    std::u32string after = rest.substr(1);
    dropLeadingSpace(after);
    if (keepLone && after.empty()) return;
    rest = std::move(after);
}

// Keeps the order of first mention and drops repeats, so "⌘⌘S" gives one Command, and the Shift
// implied by "?" isn't added twice to "⌘⇧?".
void addModifier(std::vector<KeyModifier>& modifiers, KeyModifier m) {
    if (std::ranges::find(modifiers, m) == modifiers.end()) modifiers.push_back(m);
}

// "ctrl+shift", "⌘⇧", "cmd-opt": modifiers and separators only, no key.
bool isModifiersOnly(std::u32string_view first) {
    std::u32string word;
    bool any = false;
    // An empty word passes, so neighbouring separators or glyphs are fine. `any` records that a
    // modifier was really seen, which keeps text like "+" from counting as modifiers.
    const auto flush = [&] {
        if (word.empty()) return true;
        const bool ok = isModifierWord(word);
        word.clear();
        any = any || ok;
        return ok;
    };
    for (const char32_t c : first) {
        if (glyphModifier(c) || c == U'^') {
            if (!flush()) return false;
            any = true;
        } else if (contains(U"+-:", c)) {
            if (!flush()) return false;
        } else {
            word.push_back(c);
        }
    }
    // flush must run before `any` is read: for plain "ctrl" the only word is still pending here,
    // and it is this call that sets `any`.
    return flush() && any;
}

// Puts a space after each modifier, giving text such as "⌘ ⇧ S" that parse can read again. With
// one modifier this has two pieces, "⌘ S", and isTwoStrokeChord has a check that keeps it a single
// chord.
std::string join(const std::vector<KeyModifier>& modifiers, const std::string& key) {
    std::string out;
    for (const auto m : modifiers) {
        out += m == KeyModifier::fn ? std::string("fn") : std::string(symbol(m));
        out += ' ';
    }
    // After the word "fn" a lone "-" or "+" reads as a separator with no key ("fn -" is refused
    // like "shift -"): the key is spelled by its name there, so the text reads back as this chord.
    if (!modifiers.empty() && modifiers.back() == KeyModifier::fn) {
        if (key == "-") return out + "minus";
        if (key == "+") return out + "plus";
    }
    return out + key;
}

} // namespace

// The members are built from the parameter, not from each other, and nothing is moved out of it,
// so the order in which they are declared doesn't matter.
ShortcutParseResult::ShortcutParseResult(ShortcutAction s)
    : action(ActionModel::shortcut(s)), shortcut(s), displayString(join(s.modifiers, s.keyDisplay)) {}

// Replaces one code point by one code point and neither trims nor changes case. No replacement is
// itself a source character, so running it twice changes nothing; extract relies on this, because
// the readers it calls normalize again. Middle dots become spaces, so in "Save · ⌘S" the glyph
// pattern finds the space it needs before the chord.
std::string ShortcutParser::normalizeShortcutText(std::string_view text) {
    static const std::array<std::pair<std::u32string_view, char32_t>, 24> table{{
        {U"＋", U'+'}, {U"－", U'-'}, {U"—", U'-'}, {U"–", U'-'}, {U"―", U'-'}, {U"，", U','}, {U"：", U':'},
        {U"；", U';'}, {U"／", U'/'}, {U"＼", U'\\'}, {U"（", U'('}, {U"）", U')'}, {U"【", U'['}, {U"】", U']'},
        {U"｛", U'{'}, {U"｝", U'}'}, {U"‘", U'\''}, {U"’", U'\''}, {U"“", U'"'}, {U"”", U'"'}, {U"\u00A0", U' '},
        {U"\u3000", U' '}, {U"・", U' '}, {U"·", U' '},
    }};
    std::u32string t = toU32(text);
    for (auto& c : t) {
        for (const auto& [from, to] : table) {
            if (c == from.front()) {
                c = to;
                break;
            }
        }
    }
    return toU8(t);
}

std::optional<std::string> ShortcutParser::displayString(std::uint16_t keyCode) {
    const auto& d = tables().displays;
    if (const auto it = d.find(keyCode); it != d.end()) return it->second;
    return std::nullopt;
}

// Unlike parse, takes the modifiers exactly as given: repeats stay, and neither Command nor Shift
// is added. A code with no label yields nullopt, so an action made here has a label from the
// tables.
std::optional<ShortcutAction> ShortcutParser::shortcutAction(std::uint16_t keyCode, std::vector<KeyModifier> modifiers) {
    auto display = displayString(keyCode);
    if (!display) return std::nullopt;
    return ShortcutAction{std::move(modifiers), keyCode, std::move(*display)};
}

// A cheap screen, not a proof. "C++" passes because of its plus sign, yet parse refuses it since
// it names no key. Passing text must still go through a reader.
bool ShortcutParser::isLikelyShortcutText(std::string_view text) {
    const auto t = trimmed(lowered(toU32(normalizeShortcutText(text))));
    if (t.empty() || graphemeCount(t) > 32) return false;
    // Runs before the other tests so that numbers, prices, times and versions such as "10:30" or
    // "v1.2" are turned away at once. It also refuses a lone "v" or "5", which parse would accept.
    if (std::ranges::all_of(t, [](char32_t c) { return contains(U"0123456789.%,$¥€- /:vV", c); })) return false;
    if (std::ranges::any_of(t, [](char32_t c) { return glyphModifier(c).has_value(); })) return true;
    if (t.front() == U'^') {
        const auto n = graphemeCount(t);
        if (n >= 2 && n <= 12) return true;
    }
    if (modifierMentionPattern().find(UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(t.data()),
                                                               static_cast<int32_t>(t.size())))) {
        return true;
    }
    if (t.find(U'+') != std::u32string::npos && graphemeCount(t) >= 3 && t.front() != U'+') return true;
    return tables().namedCandidates.contains(t);
}

// True for exactly two pieces split by space where the first is a full stroke and the second can
// be one. "Ctrl+K S" is two strokes, while "Ctrl + S" has three pieces and is left for parse. The
// text should already be normalized.
bool ShortcutParser::isTwoStrokeChord(std::string_view text) {
    const auto t = trimmed(toU32(text));
    if (std::ranges::none_of(t, isSpace)) return false;
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (const char32_t c : t) {
        if (isSpace(c)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is collected.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() != 2) return false;
    const auto& first = pieces[0];
    const auto& second = pieces[1];
    if (!isLikelyShortcutText(toU8(first))) return false;
    const auto lower = lowered(t);
    for (const auto& [multiWord, single] : tables().aliases) {
        // The text ends in a two-word key name, so the space lies inside the name: "Ctrl+Page Up"
        // is one chord.
        if (endsWith(lower, multiWord)) return false;
    }
    // Only glyphs and separators before the space means the second piece is their key, as in "⌘
    // S".
    if (std::ranges::all_of(first, [](char32_t c) { return contains(U"⌘⌃⌥⇧^+-", c); })) return false;
    // A separator may stick to the word, as in "Shift+ A"; without this trimming "shift+" would
    // not equal the modifier word.
    auto firstLower = lowered(first);
    while (!firstLower.empty() && contains(U"+-", firstLower.front())) firstLower.erase(0, 1);
    while (!firstLower.empty() && contains(U"+-", firstLower.back())) firstLower.pop_back();
    if (isModifierWord(firstLower)) return false;
    // "Ctrl+Shift A": the first piece holds only modifiers, so this is one chord written with a space.
    if (isModifiersOnly(firstLower)) return false;
    const auto k = lowered(second);
    if (graphemeCount(k) == 1 && isKeyName(k)) return true;
    if (isLikelyShortcutText(toU8(second))) return true;
    // Covers key names that the screen above doesn't accept on their own, such as "left" in "Cmd+K
    // left".
    return tables().keys.contains(k);
}

// "Ctrl+Shift+S" is lowered, then "ctrl+" and "shift+" are peeled off in turn, leaving "s":
// Control, Shift, code 1. Here Ctrl means Control; for desktop text, where it means Command, use
// parseDesktopText. Returns nullopt for empty text, two strokes, modifiers without a key and
// unknown names.
std::optional<ShortcutParseResult> ShortcutParser::parse(std::string_view text) {
    const auto s = trimmed(toU32(normalizeShortcutText(text)));
    if (s.empty()) return std::nullopt;
    const auto s8 = toU8(s);
    if (isTwoStrokeChord(s8)) return std::nullopt;
    if (danglingModifierPattern().find(toUnicode(s8))) return std::nullopt;
    std::u32string rest = lowered(s);
    std::vector<KeyModifier> modifiers;
    // Each round either removes at least one code point from the front or leaves the loop, so it
    // ends. Modifiers are recorded in the order they are written.
    while (true) {
        dropLeadingSpace(rest);
        if (rest.empty()) break;
        if (const auto m = glyphModifier(rest.front())) {
            addModifier(modifiers, *m);
            rest.erase(0, 1);
            stripSeparator(rest, true);
            continue;
        }
        // A lone "^" isn't taken as Control; it stays as the key, is found in no table and makes
        // the parse fail.
        if (rest.front() == U'^' && rest.size() > 1) {
            addModifier(modifiers, KeyModifier::control);
            rest.erase(0, 1);
            stripSeparator(rest, true);
            continue;
        }
        bool applied = false;
        for (const auto& w : modifierWords) {
            if (!startsWith(rest, w.word)) continue;
            // The text ends with this modifier, so the key stays empty and "Ctrl+Shift" is refused
            // below.
            if (rest.size() == w.word.size()) {
                addModifier(modifiers, w.modifier);
                rest.clear();
                applied = true;
                break;
            }
            const char32_t next = rest[w.word.size()];
            // The word counts only when a separator, space, caret or glyph follows. Without this
            // check a longer word that merely starts with "alt" or "opt" would lose its front.
            if (isSpace(next) || contains(U"+-:_⌘⌃⌥⇧^", next)) {
                addModifier(modifiers, w.modifier);
                rest.erase(0, w.word.size());
                stripSeparator(rest, false);
                applied = true;
                break;
            }
            // "fn" may be glued to its key only after another modifier and only if the rest is a
            // known key: "⇧fnf5" gives Shift, fn and "f5". A text that begins with "fnf5" isn't
            // split.
            if (w.modifier == KeyModifier::fn && !modifiers.empty() && isKeyName(std::u32string_view(rest).substr(2))) {
                addModifier(modifiers, KeyModifier::fn);
                rest.erase(0, 2);
                applied = true;
                break;
            }
        }
        if (!applied) break;
    }
    auto key = trimmed(rest);
    if (const auto it = tables().aliases.find(key); it != tables().aliases.end()) key = it->second;
    if (key.empty()) return std::nullopt;
    const Key* entry = nullptr;
    bool shifted = false;
    if (const auto it = tables().keys.find(key); it != tables().keys.end()) {
        entry = &it->second;
    } else if (const auto sit = tables().shifted.find(key); sit != tables().shifted.end()) {
        entry = &sit->second;
        shifted = true;
    } else {
        return std::nullopt;
    }
    // F13 to F20 aren't in the standalone set but still work without a modifier.
    const bool fHigh = [&] {
        for (int i = 13; i <= 20; ++i) {
            if (key == toU32("f" + std::to_string(i))) return true;
        }
        return false;
    }();
    // A bare character is taken to mean Command with that key: "S" becomes Command and code 1,
    // while "Tab", "F5" and "num5" stay bare. This must come before Shift is added below;
    // otherwise a lone "?" would already have a modifier and would miss its Command.
    if (modifiers.empty() && !tables().standalone.contains(key) && !startsWith(key, U"num") && !fHigh && key != U"help") {
        modifiers.push_back(KeyModifier::command);
    }
    // "+" shares code 24 with "=", so Shift is what tells them apart: "Ctrl++" gives Control,
    // Shift and code 24 with the label "+", and "Ctrl+=" gives Control and code 24 alone.
    if (key == U"+" || key == U"plus" || shifted) addModifier(modifiers, KeyModifier::shift);
    return ShortcutParseResult(ShortcutAction{std::move(modifiers), entry->code, entry->display});
}

namespace {

std::optional<ShortcutAction> readGeneral(std::string_view text) {
    if (auto parsed = ShortcutParser::parse(text)) return std::move(parsed->shortcut);
    return std::nullopt;
}

} // namespace

// "Ctrl+Shift+S" becomes "⌘⇧S" and so Command, Shift and code 1, where parse would give Control
// for the same text. "fn" has no glyph in this parser, so it is rewritten as "fn+", which keeps it
// apart from the key: "Fn+F5" stays readable.
std::optional<ShortcutAction> ShortcutParser::parseDesktopText(std::string_view text) {
    // The desktop's leading modifier names become the glyphs of the keys they are posted as; the
    // key after them, and any text not in this form, is left to the general reader.
    static constexpr std::pair<std::u32string_view, std::u32string_view> desktopNames[]{
        {U"ctrl", U"⌘"}, {U"control", U"⌘"}, {U"alt", U"⌥"}, {U"super", U"⌃"}, {U"shift", U"⇧"}, {U"fn", U"fn+"}};
    std::u32string rest = trimmed(toU32(normalizeShortcutText(text)));
    // A text that names Command is written in the stored names, where Ctrl is Control.
    const auto lower = lowered(rest);
    if (lower.find(U"cmd") != std::u32string::npos || lower.find(U"command") != std::u32string::npos || contains(rest, U'⌘'))
        return readGeneral(text);
    std::u32string prefix;
    while (true) {
        bool applied = false;
        for (const auto& [name, glyph] : desktopNames) {
            if (lowered(std::u32string_view(rest).substr(0, name.size())) != name) continue;
            auto after = std::u32string_view(rest).substr(name.size());
            while (!after.empty() && isSpace(after.front())) after.remove_prefix(1);
            // A name counts only if a "+" and at least one more character follow. "Ctrl++" thus
            // becomes "⌘+", where parse keeps the lone "+" as the key, while "Ctrl+" is left as it
            // is and refused as dangling.
            if (after.size() < 2 || after.front() != U'+') continue;
            after.remove_prefix(1);
            while (!after.empty() && isSpace(after.front())) after.remove_prefix(1);
            prefix += glyph;
            rest = std::u32string(after);
            applied = true;
            break;
        }
        if (!applied) break;
    }
    return readGeneral(toU8(prefix + rest));
}

// ---- shortcuts inside titles ------------------------------------------------------------------

namespace {

// Strips the separators left behind once a chord is cut out: "Save - (Ctrl+S)" leaves "Save - "
// and then "Save". It steps by whole code points so that a surrogate pair is never split.
UnicodeString trimTitle(const UnicodeString& text) {
    static const std::u32string_view extra = U" -—–:：·・";
    int32_t b = 0, e = text.length();
    const auto strip = [&](UChar32 c) { return u_isUWhiteSpace(c) || contains(extra, static_cast<char32_t>(c)); };
    while (b < e) {
        const UChar32 c = text.char32At(b);
        if (!strip(c)) break;
        b += U16_LENGTH(c);
    }
    while (e > b) {
        const int32_t start = text.moveIndex32(e, -1);
        if (!strip(text.char32At(start))) break;
        e = start;
    }
    return UnicodeString(text, b, e - b);
}

std::string groupText(const UnicodeString& t, const Pattern::Match& m) {
    return toU8(UnicodeString(t, m.groupStart, m.groupEnd - m.groupStart));
}

// Removes the whole match, including brackets or the leading dash, not just the captured chord. If
// nothing else remains, as with "(⌘S)", the full normalized title is kept so that the result never
// has an empty title.
std::optional<ShortcutParser::ExtractedShortcut> accept(const UnicodeString& t, const Pattern::Match& m,
                                                         const ShortcutAction& shortcut) {
    UnicodeString rest(t);
    rest.remove(m.start, m.end - m.start);
    rest = trimTitle(rest);
    return ShortcutParser::ExtractedShortcut{rest.isEmpty() ? toU8(t) : toU8(rest), shortcut};
}

using ChordReader = std::optional<ShortcutAction> (*)(std::string_view);

// The screen matters because a reader alone is too willing: parse would turn the "A" of "Plan (A)"
// into Command and A. Two-stroke text is refused first, since it can't be held in one
// ShortcutAction.
std::optional<ShortcutAction> candidate(const std::string& text, ChordReader read) {
    const auto trimmedText = toU8(trimmed(toU32(text)));
    if (ShortcutParser::isTwoStrokeChord(trimmedText) || !ShortcutParser::isLikelyShortcutText(trimmedText)) return std::nullopt;
    return read(trimmedText);
}

bool validMatch(const Pattern::Match& m) { return m.groupStart >= 0 && m.groupEnd >= m.groupStart && m.start >= 0; }

} // namespace

// Looks at the whole text, then inside each bracket, then at the end of the text, so "Find (Ctrl+K
// S)" and "Open ⌘K ⌘S" both count.
bool ShortcutParser::containsMultiKeyChord(std::string_view text) {
    const auto t8 = toU8(trimmed(toU32(normalizeShortcutText(text))));
    if (t8.empty()) return false;
    if (isTwoStrokeChord(t8)) return true;
    const auto t = toUnicode(t8);
    for (const auto* pattern : bracketPatterns()) {
        for (const auto& m : pattern->matches(t)) {
            if (validMatch(m) && isTwoStrokeChord(toU8(trimmed(toU32(groupText(t, m)))))) return true;
        }
    }
    return trailingChordPattern().find(t);
}

namespace {

// Tries brackets, then suffixes, then the whole title, and takes the first piece the reader
// accepts. In "Save Ctrl+S" the colon pattern first captures the entire text, which names no key,
// so the search moves on to the word pattern, which finds "Ctrl+S" and leaves "Save".
std::optional<ShortcutParser::ExtractedShortcut> extract(std::string_view title, ChordReader read) {
    const auto t8 = toU8(trimmed(toU32(ShortcutParser::normalizeShortcutText(title))));
    if (t8.empty()) return std::nullopt;
    const auto t = toUnicode(t8);
    std::vector<Pattern::Match> brackets;
    for (const auto* pattern : bracketPatterns()) {
        for (const auto& m : pattern->matches(t)) {
            if (validMatch(m)) brackets.push_back(m);
        }
    }
    // Matches were gathered by bracket kind; sorting by position lets the leftmost readable
    // bracket win whatever its kind.
    std::stable_sort(brackets.begin(), brackets.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (const auto& m : brackets) {
        if (const auto result = candidate(groupText(t, m), read)) return accept(t, m, *result);
    }
    // Must come before the suffix patterns: in "Keys ⌘K ⌘S" the glyph pattern would match just
    // "⌘S" and return half of the chord with "Keys ⌘K" as the title. A bracket that holds a single
    // chord has already been accepted by now.
    if (ShortcutParser::containsMultiKeyChord(t8)) return std::nullopt;
    for (const auto* pattern : suffixPatterns()) {
        auto matches = pattern->matches(t);
        for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
            if (!validMatch(*it)) continue;
            if (const auto result = candidate(groupText(t, *it), read)) return accept(t, *it, *result);
        }
    }
    if (ShortcutParser::isLikelyShortcutText(t8)) {
        if (auto result = read(t8)) return ShortcutParser::ExtractedShortcut{t8, std::move(*result)};
    }
    return std::nullopt;
}

} // namespace

// Reads names as stored: "Save - Ctrl+S" gives the title "Save" with Control and S.
std::optional<ShortcutParser::ExtractedShortcut> ShortcutParser::extractShortcut(std::string_view title) {
    return extract(title, readGeneral);
}

// Same search with the desktop meaning of the names: "Save - Ctrl+S" gives "Save" with Command and
// S.
std::optional<ShortcutParser::ExtractedShortcut> ShortcutParser::extractDesktopShortcut(std::string_view title) {
    return extract(title, parseDesktopText);
}

} // namespace morvane
