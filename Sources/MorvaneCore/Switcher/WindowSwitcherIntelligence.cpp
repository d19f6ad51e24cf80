/*
 * Turns raw window titles into a primary text with an optional context badge, groups windows by
 * application for filter pills, and scores windows against typed text. A search runs through
 * filterAndRank, which narrows the list by appFilterKey, asks matchScore for a number per window
 * and sorts. matchScore distils the title first, then compares lowered query tokens with the
 * application name, title, badge and their Latin readings, which PinyinCache keeps and shares
 * between threads under a mutex. Lowering, character counting and transliteration keep their
 * reusable state per thread instead, so they take no lock.
 */
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"

#include "MorvaneCore/Foundation/Text/ControlCharacters.hpp"
#include "MorvaneCore/Foundation/Text/UnicodeText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace morvane {

namespace {

using icu::UnicodeString;

std::string utf8(const UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

UnicodeString lowerUnicode(const UnicodeString& s) {
    UnicodeString lowered = s;
    lowered.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lowered;
    UnicodeString normalized = nfc->normalize(lowered, status);
    return U_SUCCESS(status) ? normalized : lowered;
}

bool isASCII(std::string_view s) {
    return std::ranges::none_of(s, [](char c) { return static_cast<unsigned char>(c) > 127; });
}

// Locale-independent lower case, canonically composed, so equivalent sequences compare equal.
std::string lower(std::string_view s) {
    // Composition leaves ASCII unchanged, so this shortcut gives what the ICU path would give,
    // without a conversion or a memo entry.
    if (isASCII(s)) {
        std::string out(s);
        for (auto& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        return out;
    }
    // Ranking lowers the same titles on every keystroke: the non-ASCII ones are remembered.
    thread_local std::unordered_map<std::string, std::string> memo;
    const std::string key(s);
    if (const auto it = memo.find(key); it != memo.end()) return it->second;
    // At 2048 entries the whole memo is dropped and refills from use, which bounds the memory
    // without tracking age. Callers receive copies, so clearing never invalidates a result already
    // returned.
    if (memo.size() >= 2048) memo.clear();
    auto lowered = utf8(lowerUnicode(UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))));
    memo.emplace(key, lowered);
    return lowered;
}

std::string trim(std::string_view s) { return UnicodeText::trimmed(s); }

// User-perceived characters.
std::int32_t characterCount(const std::string& s) {
    // ASCII has no combining sequences: one byte, one character (CR LF aside, not in titles).
    if (isASCII(s)) return static_cast<std::int32_t>(s.size());
    // The iterator is reused because creating one is costly, and kept per thread because setText
    // and next change its state. A failed creation is remembered as null for the thread, and
    // counting then falls back to UnicodeText::length.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!it) return static_cast<std::int32_t>(UnicodeText::length(s));
    const UnicodeString text = UnicodeString::fromUTF8(s);
    // The iterator reads from `text` while it moves, so `text` must outlive the loop below. The
    // next call sets a new text before it moves the iterator again.
    it->setText(text);
    std::int32_t count = 0;
    // Each step of next() lands on the boundary that ends one character, so the steps equal the
    // characters: "e" followed by U+0301 counts as one.
    for (it->first(); it->next() != icu::BreakIterator::DONE;) ++count;
    return count;
}

// Marks count as part of a word, so a decomposed accent or a dependent vowel sign does not cut a
// run in two.
bool isAlphanumeric(UChar32 c) { return u_isalpha(c) || u_isdigit(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0 || u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }

// Maximal runs of letters, marks and digits.
std::vector<std::string> alphanumericRuns(const std::string& s) {
    std::vector<std::string> runs;
    const UnicodeString text = UnicodeString::fromUTF8(s);
    UnicodeString current;
    // The index advances by one or two UTF-16 units, so a surrogate pair is read as one code
    // point. "foo-bar 2" gives "foo", "bar" and "2"; the last run has no separator after it and is
    // stored after the loop.
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (isAlphanumeric(c)) {
            current.append(c);
        } else if (!current.isEmpty()) {
            runs.push_back(utf8(current));
            current.remove();
        }
        i += U16_LENGTH(c);
    }
    if (!current.isEmpty()) runs.push_back(utf8(current));
    return runs;
}

// Takes one code point, not a whole user-perceived character: a combining mark that follows it is
// left out.
std::string firstCharacter(const std::string& run) {
    const UnicodeString text = UnicodeString::fromUTF8(run);
    return text.isEmpty() ? std::string() : utf8(UnicodeString(text.char32At(0)));
}

bool containsNonASCII(const std::string& s) { return !isASCII(s); }

// One transliterator per thread: instances are not safe to share while they run.
icu::Transliterator* toLatin() {
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(
            icu::Transliterator::createInstance("Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        // A failed creation leaves null for the rest of the thread's life, and latinOf then only
        // lowers the text.
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    return instance.get();
}

std::string latinOf(const UnicodeString& text) {
    UnicodeString copy = text;
    if (auto* t = toLatin()) t->transliterate(copy);
    return utf8(lowerUnicode(copy));
}

// An empty text never matches, which lets an empty badge or a cleared romaji field be tested
// without a check of its own. An empty prefix would match every non-empty text, so callers pass
// non-empty tokens.
bool startsWith(const std::string& text, const std::string& prefix) { return !text.empty() && text.starts_with(prefix); }
bool contains(const std::string& text, const std::string& part) { return !text.empty() && text.find(part) != std::string::npos; }

// The lower-cased text ends with the lower-cased suffix: the original without it, else none.
std::optional<std::string> withoutSuffix(const std::string& text, const std::string& suffix) {
    {
        // Where lower-casing keeps the byte lengths (ASCII, scripts without case), bytes suffice.
        const std::string loweredText = lower(text), loweredSuffix = lower(suffix);
        // Equal byte lengths let the cut made on the lowered text be applied to the original,
        // which keeps its capitals. "Notes - GEDIT" with the suffix " - gedit" is 13 bytes less 8,
        // which leaves "Notes". An empty suffix counts as no match.
        if (loweredText.size() == text.size() && loweredSuffix.size() == suffix.size()) {
            if (suffix.empty() || suffix.size() > text.size() || !loweredText.ends_with(loweredSuffix)) return std::nullopt;
            return text.substr(0, text.size() - suffix.size());
        }
    }
    const UnicodeString original = UnicodeString::fromUTF8(text);
    const UnicodeString lowered = lowerUnicode(original);
    const UnicodeString loweredSuffix = lowerUnicode(UnicodeString::fromUTF8(suffix));
    if (loweredSuffix.isEmpty() || !lowered.endsWith(loweredSuffix)) return std::nullopt;
    // Lower-casing keeps the length of ordinary titles; otherwise cut the lowered form.
    const UnicodeString& base = lowered.length() == original.length() ? original : lowered;
    return utf8(UnicodeString(base, 0, base.length() - loweredSuffix.length()));
}

// Compared as prefixes of a lower-cased bundle identifier, so entries must be lower case. An entry
// ending in a dot covers all identifiers below it. The browser and desktop editor lists are
// matched whole instead.
constexpr std::array<std::string_view, 9> codeEditorBundlePrefixes{
    "com.microsoft.vscode", "com.todesktop.230313mzl4w4u92", "com.google.antigravity-ide", "com.exafunction.windsurf", "com.trae.app",
    "com.vscodium",         "com.apple.dt.xcode",            "dev.zed.zed",                "com.jetbrains."};
constexpr std::array<std::string_view, 19> browserBundleIdentifiers{
    "com.google.chrome",     "com.apple.safari",  "company.thebrowser.browser", "company.thebrowser.dia", "com.microsoft.edgemac", "com.brave.browser",
    "com.vivaldi.vivaldi",   "org.mozilla.firefox", "com.operasoftware.opera",  "com.kagi.kagimacos",     "app.zen-browser.zen",
    // This desktop's browsers: Chromium as the identity table names it, the others by their
    // desktop entry ids or WM_CLASS.
    "org.chromium.chromium", "org.gnome.epiphany", "epiphany", "org.kde.falkon", "falkon", "org.kde.konqueror", "konqueror",
    "org.mozilla.firefoxdeveloperedition"};
// This desktop's own editors, known by their desktop entry ids, or by WM_CLASS where no entry names
// them (the application identity table leaves both as they are).
constexpr std::array<std::string_view, 20> desktopEditorIdentifiers{
    "org.xfce.mousepad", "mousepad",   "org.gnome.gedit",    "gedit", "org.kde.kate", "kate", "org.kde.kwrite", "kwrite",
    "org.gnome.texteditor", "gnome-text-editor", "org.geany.geany", "geany", "pluma", "org.x.editor", "xed", "org.kde.kdevelop",
    "kdevelop", "code-oss", "com.visualstudio.code.oss", "org.gnome.builder"};
// Matched against the whole last part of a title after lowering, so a name with capitals here
// would never be found.
constexpr std::array<std::string_view, 27> codeEditorNames{
    "visual studio code", "visual studio code - insiders", "code", "cursor", "antigravity ide", "antigravity", "windsurf", "trae", "vscodium",
    "xcode", "zed", "intellij idea", "webstorm", "pycharm", "goland", "clion", "rustrover", "android studio",
    "mousepad", "gedit", "kate", "kwrite", "geany", "pluma", "xed", "text editor", "kdevelop"};
// Tried in order, ignoring case, and the first that fits is the only one removed.
constexpr std::array<std::string_view, 20> browserTitleSuffixes{
    " - Google Chrome", " \u2014 Google Chrome", " - Chrome", " - Safari", " \u2014 Safari", " - Arc", " \u2014 Arc", " - Microsoft Edge",
    " \u2014 Microsoft Edge", " - Brave", " \u2014 Brave", " \u2014 Mozilla Firefox", " - Mozilla Firefox", " - Vivaldi", " - Opera",
    " - Orion", " \u2014 Zen Browser",
    // As this desktop's browsers end their titles (a private window says so after the name); the
    // others end theirs with their own names, which the next step takes off.
    " \u2014 Mozilla Firefox Private Browsing", " - Mozilla Firefox Private Browsing", " - Chromium"};
// Searched in this order, so a title that holds two keys always gets the same label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> siteContextLabels{{
    {"github", "GitHub"},          {"gitlab", "GitLab"},
    {"figma", "Figma"},            {"notion", "Notion"},
    {"linear", "Linear"},          {"youtube", "YouTube"},
    {"bilibili", "Bilibili"},      {"\u54d4\u54e9\u54d4\u54e9", "Bilibili"},
    {"stack overflow", "Stack Overflow"}, {"chatgpt", "ChatGPT"},
    {"claude", "Claude"},          {"google docs", "Docs"},
    {"google sheets", "Sheets"},   {"feishu", "Feishu"},
    {"\u98de\u4e66\u6587\u6863", "\u98de\u4e66\u6587\u6863"}, {"\u8bed\u96c0", "\u8bed\u96c0"},
    {"\u6398\u91d1", "\u6398\u91d1"}, {"\u77e5\u4e4e", "\u77e5\u4e4e"},
    {"\u5c0f\u7ea2\u4e66", "\u5c0f\u7ea2\u4e66"}, {"gmail", "Gmail"},
    {"vercel", "Vercel"},          {"cloudflare", "Cloudflare"},
}};
constexpr std::array<std::string_view, 4> titleSeparators{" \u2014 ", " - ", " \u00b7 ", " | "};

// `count` must not exceed parts.size(); passing one less leaves out the last part, which the
// callers use as the badge.
std::string joined(const std::vector<std::string>& parts, std::size_t count, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The first of the app-name suffixes the lower-cased title ends with and that is shorter than it.
std::optional<std::string> withoutAppSuffix(const std::string& title, const std::string& appName, std::initializer_list<std::string_view> separators) {
    // Without a name the suffix would be a bare separator, and a title ending in one would be cut
    // for no reason.
    if (appName.empty()) return std::nullopt;
    for (const auto separator : separators) {
        const std::string suffix = std::string(separator) + appName;
        // A title no longer than the suffix would have nothing left, so it is kept whole.
        if (suffix.size() >= title.size()) continue;
        if (auto cut = withoutSuffix(title, suffix)) return trim(*cut);
    }
    return std::nullopt;
}

// The editors of this desktop that name a document's folder after it in parentheses
// ("notes.txt (~/src/fenro) - gedit"): the folder is the context, as a project is.
std::optional<WindowDistilledTitle> folderInParentheses(const std::string& part) {
    if (!part.ends_with(')')) return std::nullopt;
    const auto open = part.rfind(" (");
    if (open == std::string::npos || open == 0) return std::nullopt;
    // Skips the two characters of " (" and drops the closing parenthesis. In "notes.txt (~/src)",
    // `open` is 9 and the size 17, so 17 - 9 - 3 = 5 characters are taken from position 11:
    // "~/src".
    const std::string folder = trim(std::string_view(part).substr(open + 2, part.size() - open - 3));
    const std::string document = trim(std::string_view(part).substr(0, open));
    // The folder must start with "~" or contain a slash, so "draft (2)" is not taken for a
    // document in a folder named "2".
    if (folder.empty() || document.empty() || (folder.front() != '~' && folder.find('/') == std::string::npos)) return std::nullopt;
    if (characterCount(folder) > 36) return std::nullopt;
    return WindowDistilledTitle{document, folder};
}

// The editors of this desktop that name a document by its whole path ("/home/ana/src/fenro/notes.txt
// - Mousepad", led by "*" once changed): the document's name is the title and its folder the
// context, the home folder written "~" as the editors that shorten it write it, and a long folder
// cut to its last components.
std::optional<WindowDistilledTitle> folderOfPath(const std::string& part) {
    // The marker is set aside so the path test sees the leading slash, then put back before the
    // name, so a changed document still shows its "*".
    const std::size_t marker = part.starts_with('*') ? 1 : 0;
    const std::string_view path = std::string_view(part).substr(marker);
    if (!path.starts_with('/') && !path.starts_with("~/")) return std::nullopt;
    const auto slash = path.rfind('/');
    const std::string_view name = path.substr(slash + 1);
    // A path ending in a slash names no document. Spaces around the name suggest that the text is
    // not a plain path, so it is rejected as well.
    if (name.empty() || trim(name).size() != name.size()) return std::nullopt;
    std::string folder(path.substr(0, slash));
    if (folder.empty()) folder = "/";
    const std::string home = platform::SystemInfo::homeDirectory().string();
    // The character after the home folder must be a slash or the end, or "/home/ana2" would turn
    // into "~2" for the home "/home/ana". A home of "/" is excluded because it would match the
    // start of every absolute path.
    if (home.size() > 1 && folder.starts_with(home) && (folder.size() == home.size() || folder[home.size()] == '/')) {
        folder = "~" + folder.substr(home.size());
    }
    constexpr std::int32_t longest = 36;
    if (characterCount(folder) > longest) {
        // The nearest folders say most: the tail that fits after "…/", at a folder's start.
        std::string tail;
        // Walks the slashes from the right, and `tail` grows by one folder at a time: "fenro",
        // then "src/fenro". It stops before exceeding 34 characters, which leaves two of the 36
        // for the leading ellipsis and slash. The test `at > 0` keeps `at - 1` from wrapping
        // around.
        for (auto at = folder.rfind('/'); at != std::string::npos && at > 0; at = folder.rfind('/', at - 1)) {
            const std::string longer = folder.substr(at + 1);
            if (characterCount(longer) > longest - 2) break;
            tail = longer;
        }
        // Even the last folder alone is too long, so the document's name is shown without a badge.
        if (tail.empty()) return WindowDistilledTitle{part.substr(0, marker) + std::string(name), std::nullopt};
        folder = "\u2026/" + tail;
    }
    return WindowDistilledTitle{part.substr(0, marker) + std::string(name), folder};
}

} // namespace

// ---- Transliteration --------------------------------------------------------------------------

PinyinIndexEntry PinyinIndexEntry::build(const std::string& text) {
    PinyinIndexEntry entry;
    // ASCII text needs no transliteration. Its full form keeps spaces and punctuation, while the
    // initials come from the runs: "Visual Studio" gives "visual studio" and "vs".
    if (!containsNonASCII(text)) {
        entry.fullPinyin = lower(text);
        for (const auto& run : alphanumericRuns(entry.fullPinyin)) entry.initials += firstCharacter(run);
        return entry;
    }
    const UnicodeString source = UnicodeString::fromUTF8(text);
    for (const auto& run : alphanumericRuns(latinOf(source))) {
        entry.fullPinyin += run;
        entry.initials += firstCharacter(run);
    }
    // Romaji: the text's words as a Japanese word breaker finds them, each read in Latin.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale("ja"), status));
    if (U_SUCCESS(status)) {
        words->setText(source);
        // Each pair of neighbouring boundaries encloses one piece of the source. Spaces and
        // punctuation also come out as pieces; they have no letters or digits and are skipped
        // below. A word adds a single initial here, however many runs it reads as.
        for (int32_t start = words->first(), end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
            std::string piece;
            for (const auto& run : alphanumericRuns(latinOf(UnicodeString(source, start, end - start)))) piece += run;
            if (piece.empty()) continue;
            entry.fullRomaji += piece;
            entry.romajiInitials += firstCharacter(piece);
        }
    }
    // A reading equal to the first one adds nothing to a search, so it is cleared to save memory
    // and comparisons. matchScore treats the empty field as no match.
    if (entry.fullRomaji == entry.fullPinyin) entry.fullRomaji.clear();
    if (entry.romajiInitials == entry.initials) entry.romajiInitials.clear();
    return entry;
}

PinyinCache& PinyinCache::shared() {
    static auto* cache = new PinyinCache();
    return *cache;
}

bool PinyinCache::contains(const std::string& text) const {
    std::lock_guard guard(lock_);
    return map_.contains(text);
}

// Returns shared ownership, so an entry evicted while a caller still reads it stays alive until
// the caller lets go.
std::shared_ptr<const PinyinIndexEntry> PinyinCache::shared(const std::string& text) {
    static const auto empty = std::make_shared<const PinyinIndexEntry>();
    if (text.empty()) return empty;
    {
        std::lock_guard guard(lock_);
        if (const auto it = map_.find(text); it != map_.end()) return it->second;
    }
    // The entry is built with the lock released, so a slow transliteration does not hold up other
    // threads. Two threads may therefore build the same text; the later emplace fails, and that
    // thread returns its own entry, which has equal content.
    auto built = std::make_shared<const PinyinIndexEntry>(PinyinIndexEntry::build(text));
    std::lock_guard guard(lock_);
    // The key is queued only when it was really inserted, which keeps `order_` and `map_` holding
    // the same keys. Eviction follows insertion order, and a lookup does not renew an entry.
    if (map_.emplace(text, built).second) {
        order_.push_back(text);
        while (order_.size() > capacity) {
            map_.erase(order_.front());
            order_.pop_front();
        }
    }
    return built;
}

// ---- Titles, pills and ranking ----------------------------------------------------------------

namespace WindowSwitcherIntelligence {

// Uses the first separator that yields at least two non-empty pieces and never mixes separators.
// "a | b - c" becomes "a | b" and "c", because " - " is tried before " | ". With no such separator
// the title comes back untrimmed as the single part, so the result is never empty.
std::vector<std::string> splitTitleParts(const std::string& title) {
    for (const auto separator : titleSeparators) {
        if (title.find(separator) == std::string::npos) continue;
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (;;) {
            const auto at = title.find(separator, from);
            auto piece = trim(std::string_view(title).substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (!piece.empty()) parts.push_back(std::move(piece));
            if (at == std::string::npos) break;
            from = at + separator.size();
        }
        if (parts.size() >= 2) return parts;
    }
    return {title};
}

bool looksLikeContextLabel(const std::string& text) {
    const std::string t = trim(text);
    const auto count = characterCount(t);
    // Lengths are in user-perceived characters, from 2 to 24. A text with a dot and no space, such
    // as "release.notes", passes at any of these lengths; others need at most two words and fewer
    // than 17 characters.
    if (count < 2 || count > 24) return false;
    if (t.find('.') != std::string::npos && t.find(' ') == std::string::npos) return true;
    std::size_t words = 0;
    for (std::size_t i = 0; i < t.size();) {
        while (i < t.size() && t[i] == ' ') ++i;
        if (i < t.size()) ++words;
        while (i < t.size() && t[i] != ' ') ++i;
    }
    return words <= 2 && count < 17;
}

WindowDistilledTitle distillTitle(const std::string& rawTitle, const std::string& appName, const std::optional<std::string>& bundleIdentifier) {
    // A title's direction controls are left out of what the panel shows: an override would show
    // "invoice\u202Efdp.exe" as "invoiceexe.pdf".
    const std::string t = trim(ControlCharacters::withoutDirectionControls(rawTitle));
    // A blank title falls back to the application's name, so the row still has a label.
    if (t.empty()) return {appName, std::nullopt};
    const std::string bundle = bundleIdentifier ? lower(trim(*bundleIdentifier)) : std::string();
    // Without a bundle identifier both tests fail, and the title takes the general path at the
    // end, where only the application's name is removed. The editor test comes first, and an
    // application it accepts is not tested as a browser.
    const bool editor = std::ranges::any_of(codeEditorBundlePrefixes, [&bundle](std::string_view p) { return bundle.starts_with(p); }) ||
                        std::ranges::find(desktopEditorIdentifiers, bundle) != desktopEditorIdentifiers.end();
    const bool browser = !editor && std::ranges::find(browserBundleIdentifiers, bundle) != browserBundleIdentifiers.end();
    const std::string loweredApp = lower(appName);

    if (editor) {
        auto parts = splitTitleParts(t);
        if (parts.size() >= 2) {
            const std::string last = lower(parts.back());
            if (std::ranges::find(codeEditorNames, last) != codeEditorNames.end() || last == loweredApp) {
                // A path may hold a separator of its own: it is what comes before the editor's name.
                for (const auto separator : titleSeparators) {
                    // Only the separator that stands directly before the editor's name gives a
                    // head; the loop ends there whether or not the head is a path.
                    const auto head = withoutSuffix(t, std::string(separator) + parts.back());
                    if (!head) continue;
                    if (auto found = folderOfPath(trim(*head))) return *found;
                    break;
                }
                parts.pop_back();
            }
            if (parts.size() == 1) return folderInParentheses(parts.front()).value_or(WindowDistilledTitle{parts.front(), std::nullopt});
            if (parts.size() >= 2) {
                const std::string badge = parts.back();
                const std::string primary = joined(parts, parts.size() - 1, " \u00b7 ");
                if (characterCount(badge) <= 36 && !primary.empty()) return {primary, badge};
            }
        }
    } else if (browser) {
        std::string t1 = t;
        for (const auto suffix : browserTitleSuffixes) {
            if (auto cut = withoutSuffix(t, std::string(suffix))) {
                t1 = trim(*cut);
                break;
            }
        }
        // Runs after the fixed suffixes, so a title ending in a name not listed there still loses
        // the application's own name.
        const std::string t2 = withoutAppSuffix(t1, appName, {" - ", " \u2014 ", " \u00b7 "}).value_or(t1);
        const auto parts = splitTitleParts(t2);
        if (parts.size() >= 2) {
            const std::string& last = parts.back();
            const std::string primary = joined(parts, parts.size() - 1, " \u00b7 ");
            const std::string loweredLast = lower(last);
            // A known key anywhere in the last part is enough and replaces that part with the
            // short label: "my github fork" shows as "GitHub". Only when no key fits is the part
            // judged by its shape.
            for (const auto& [key, label] : siteContextLabels) {
                if (!primary.empty() && (loweredLast == key || loweredLast.find(key) != std::string::npos)) return {primary, std::string(label)};
            }
            if (looksLikeContextLabel(last) && !primary.empty()) return {primary, last};
        }
        return {t2.empty() ? t : t2, std::nullopt};
    }
    const std::string t3 = withoutAppSuffix(t, appName, {" \u2014 ", " - ", " | "}).value_or(t);
    return {t3.empty() ? t : t3, std::nullopt};
}

// Windows of different processes share a key when their canonical bundle identifiers agree.
// Without an identifier the process ID separates applications, and the two prefixes keep the kinds
// from colliding.
std::string appFilterKey(const WindowSwitcherItem& item) {
    const std::string bundle = item.bundleIdentifier ? trim(*item.bundleIdentifier) : std::string();
    if (!bundle.empty()) return "bundle:" + lower(ProcessRelationship::canonicalBundleId(bundle));
    return "pid:" + std::to_string(item.pid);
}

std::vector<WindowAppFilterPill> buildAppFilterPills(const std::vector<WindowSwitcherItem>& items) {
    std::vector<WindowAppFilterPill> pills;
    // Maps a key to a position in `pills`, not to a pointer, because the vector may move its
    // elements as it grows. Pills keep the order in which applications first appear, with the name
    // and process ID of that first window.
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& item : items) {
        const std::string key = appFilterKey(item);
        if (const auto it = index.find(key); it != index.end()) {
            ++pills[it->second].windowCount;
            continue;
        }
        index.emplace(key, pills.size());
        pills.push_back({key, item.appName, item.pid, item.bundleIdentifier, 1});
    }
    return pills;
}

// nullopt means the window does not match, while 0 is the neutral score of an empty query. Each
// token must match somewhere, and the scores add up: with the application "Text Editor" and the
// title "notes.txt", the query "text no" earns 105 + 95 = 200.
std::optional<std::int64_t> matchScore(const WindowSwitcherItem& item, const std::string& query) {
    const std::string q = lower(trim(query));
    if (q.empty()) return 0;
    std::vector<std::string> tokens;
    // Splits at whitespace, and runs of it produce no empty token. The cast to unsigned char is
    // required, since isspace is undefined for the negative values that UTF-8 bytes can have as
    // plain char.
    for (std::size_t i = 0; i < q.size();) {
        while (i < q.size() && std::isspace(static_cast<unsigned char>(q[i]))) ++i;
        const std::size_t start = i;
        while (i < q.size() && !std::isspace(static_cast<unsigned char>(q[i]))) ++i;
        if (i > start) tokens.push_back(q.substr(start, i - start));
    }
    const auto distilled = distillTitle(item);
    const std::string a = lower(item.appName), p = lower(distilled.primaryTitle), r = lower(item.title);
    const std::string g = distilled.contextBadge ? lower(*distilled.contextBadge) : std::string();
    auto& cache = PinyinCache::shared();
    // These pointers must stay in scope while the references below are used: a later lookup can
    // evict an earlier entry, and they then hold the last ownership.
    const auto appEntryRef = cache.shared(item.appName);
    const auto titleEntryRef = cache.shared(distilled.primaryTitle);
    const auto badgeEntryRef = cache.shared(g.empty() ? std::string() : *distilled.contextBadge);
    const PinyinIndexEntry& appEntry = *appEntryRef;
    const PinyinIndexEntry& titleEntry = *titleEntryRef;
    const PinyinIndexEntry& badgeEntry = *badgeEntryRef;
    const auto initialsStart = [](const PinyinIndexEntry& e, const std::string& t) {
        return startsWith(e.initials, t) || startsWith(e.romajiInitials, t);
    };
    const auto fullStart = [](const PinyinIndexEntry& e, const std::string& t) { return startsWith(e.fullPinyin, t) || startsWith(e.fullRomaji, t); };
    const auto initialsContain = [](const PinyinIndexEntry& e, const std::string& t) {
        return contains(e.initials, t) || contains(e.romajiInitials, t);
    };
    const auto fullContain = [](const PinyinIndexEntry& e, const std::string& t) { return contains(e.fullPinyin, t) || contains(e.fullRomaji, t); };

    std::int64_t total = 0;
    for (const auto& t : tokens) {
        std::int64_t score = 0;
        // The tests run from the highest score to the lowest, so the first that fits is the best
        // for the token; a new test has to be placed by its score. The full title `r` is tried
        // besides the distilled one, so text cut from the display can still be found. One token
        // without a match rejects the window.
        if ((!a.empty() && t == a) || (!g.empty() && t == g)) score = 120;
        else if (startsWith(a, t)) score = 105;
        else if (startsWith(g, t)) score = 100;
        else if (startsWith(p, t)) score = 95;
        else if (initialsStart(appEntry, t)) score = 92;
        else if (fullStart(appEntry, t)) score = 88;
        else if (initialsStart(badgeEntry, t)) score = 85;
        else if (initialsStart(titleEntry, t)) score = 82;
        else if (contains(a, t)) score = 76;
        else if (contains(g, t)) score = 74;
        else if (contains(p, t) || contains(r, t)) score = 70;
        else if (fullContain(appEntry, t)) score = 64;
        else if (initialsContain(titleEntry, t)) score = 60;
        else if (fullContain(titleEntry, t)) score = 56;
        else if (fullContain(badgeEntry, t)) score = 52;
        else return std::nullopt;
        total += score;
    }
    return total;
}

std::vector<WindowSwitcherItem> filterAndRank(const std::vector<WindowSwitcherItem>& items, const std::optional<std::string>& appFilterID,
                                              const std::string& searchQuery) {
    // Holds pointers into `items`, which does not change during the call, so windows are copied
    // only when they reach the result.
    std::vector<const WindowSwitcherItem*> kept;
    kept.reserve(items.size());
    const bool filtered = appFilterID && !appFilterID->empty();
    // appFilterKey returns lower-cased keys, so the requested one is lowered and trimmed before
    // they are compared. An empty filter counts as no filter.
    const std::string wanted = filtered ? lower(trim(*appFilterID)) : std::string();
    for (const auto& item : items) {
        if (!filtered || appFilterKey(item) == wanted) kept.push_back(&item);
    }
    const std::string query = trim(searchQuery);
    std::vector<WindowSwitcherItem> out;
    if (query.empty()) {
        for (const auto* item : kept) out.push_back(*item);
        return out;
    }
    std::vector<std::pair<std::int64_t, std::size_t>> scored;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (const auto score = matchScore(*kept[i], query)) scored.emplace_back(*score, i);
    }
    // The sort must be stable: windows with equal scores keep the order of `items`, so a list
    // given most recent first stays so within each score.
    std::ranges::stable_sort(scored, [](const auto& x, const auto& y) { return x.first > y.first; });
    for (const auto& [score, i] : scored) out.push_back(*kept[i]);
    return out;
}

} // namespace WindowSwitcherIntelligence

} // namespace morvane
