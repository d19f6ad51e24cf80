/*
 * Checks how window titles are shortened, how a search query scores items, and how application
 * filters are built. A raw title is distilled into a short title and an optional context such as a
 * project, site or folder, guided by the application name and bundle identifier. On Linux that
 * identifier comes from the identity table, so those tests run the lookup and the distilling
 * together. Search scores an item by its names, including pinyin and romaji readings, and a folder
 * found as context can be searched too. The reading cache is shared by the whole process, so its
 * test has to allow for entries already there.
 */
#include "MorvaneCore/Switcher/WindowSwitcherIntelligence.hpp"
#include "Platform/Host/ApplicationIdentityTable.hpp"
#include "Platform/Host/SystemInfo.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace I = WindowSwitcherIntelligence;

// Makes an item whose window id is ten times its process id, so tests can tell items apart by
// process id alone.
WindowSwitcherItem item(platform::ProcessID pid, std::string app, std::string title, std::optional<std::string> bundle = std::nullopt) {
    return {.windowID = static_cast<platform::WindowID>(pid * 10), .pid = pid, .bundleIdentifier = std::move(bundle),
            .appName = std::move(app), .title = std::move(title)};
}

TEST(SwitcherSearch, TitlesDistil) {
    struct Case {
        std::string title, app;
        std::optional<std::string> bundle;
        WindowDistilledTitle expected;
    };
    // The application's own name is removed from the end, by the bundle identifier where it is
    // known, compared without regard to case, or else by the application name. A middle part
    // becomes the context if it looks like one: a 40-character part or the three words "three
    // words here" do not, and then the text stays in the title. When nothing visible remains, as
    // with blanks or bare direction marks, the application name is shown.
    const std::vector<Case> cases{
        {"   ", "Notes", std::nullopt, {"Notes", std::nullopt}},
        {"notes.txt \u2014 MyProject \u2014 Visual Studio Code", "Code", "Com.Microsoft.VSCode", {"notes.txt", "MyProject"}},
        {"MyProject \u2014 Visual Studio Code", "Code", "com.microsoft.VSCode", {"MyProject", std::nullopt}},
        {"a \u2014 " + std::string(40, 'x') + " \u2014 Visual Studio Code", "Code", "com.microsoft.vscode",
         {"a \u2014 " + std::string(40, 'x') + " \u2014 Visual Studio Code", std::nullopt}},
        {"Pull requests \u00b7 owner/repo - GitHub - Google Chrome", "Google Chrome", "com.google.Chrome",
         {"Pull requests \u00b7 owner/repo", "GitHub"}},
        {"Docs - example.com - Google Chrome", "Google Chrome", "com.google.chrome", {"Docs", "example.com"}},
        {"Docs - three words here - Google Chrome", "Google Chrome", "com.google.chrome", {"Docs - three words here", std::nullopt}},
        {"Report - Pages", "Pages", std::nullopt, {"Report", std::nullopt}},
        {" - Pages", "Pages", std::nullopt, {"- Pages", std::nullopt}},
        // A title's direction override is not shown: it would read "invoiceexe.pdf".
        {"invoice\u202Efdp.exe", "Files", std::nullopt, {"invoicefdp.exe", std::nullopt}},
        {"\u202E\u2067", "Files", std::nullopt, {"Files", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(I::distillTitle(c.title, c.app, c.bundle), c.expected) << c.title;
}

// This desktop's editors, browsers and terminals, named as the workspace names them (desktop entry
// and WM_CLASS through the identity table), with the titles they give their windows.
TEST(SwitcherSearch, TitlesOfThisDesktopsEditorsAndBrowsersGiveTheirContext) {
    struct Case {
        platform::LinuxApplicationTraits traits;
        std::string app, title;
        WindowDistilledTitle expected;
    };
    // Separators differ between applications, so a hyphen and a long dash both have to work. gedit
    // puts the folder in parentheses, the leading star of a changed document stays with the title,
    // and Epiphany's title has no application name at its end to remove.
    const std::vector<Case> cases{
        {{"org.xfce.mousepad", "mousepad", "Mousepad"}, "Mousepad", "notes.txt - Mousepad", {"notes.txt", std::nullopt}},
        {{"org.gnome.gedit", "gedit", "Gedit"}, "gedit", "*notes.txt (~/src/fenro) - gedit", {"*notes.txt", "~/src/fenro"}},
        {{"", "gedit", "Gedit"}, "Text Editor", "Untitled Document 1 - gedit", {"Untitled Document 1", std::nullopt}},
        {{"org.kde.kate", "kate", "kate"}, "Kate", "main.cpp \u2014 fenro \u2014 Kate", {"main.cpp", "fenro"}},
        {{"geany", "geany", "Geany"}, "Geany", "main.c - /home/ana/proj - Geany", {"main.c", "/home/ana/proj"}},
        {{"code", "code", "Code"}, "Visual Studio Code", "main.cpp - fenro - Visual Studio Code", {"main.cpp", "fenro"}},
        {{"firefox-esr", "Navigator", "firefox-esr"}, "Firefox ESR", "Release notes \u2014 docs.example.org \u2014 Mozilla Firefox",
         {"Release notes", "docs.example.org"}},
        {{"firefox-esr", "Navigator", "firefox-esr"}, "Firefox ESR", "Inbox - Gmail \u2014 Mozilla Firefox Private Browsing", {"Inbox", "Gmail"}},
        {{"chromium", "chromium", "Chromium"}, "Chromium", "Pull requests \u00b7 owner/repo - GitHub - Chromium",
         {"Pull requests \u00b7 owner/repo", "GitHub"}},
        {{"org.gnome.Epiphany", "epiphany", "Epiphany"}, "Web", "Docs - example.com", {"Docs", "example.com"}},
        // Terminals carry no project: their titles stay whole.
        {{"org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal-server"}, "Terminal", "ana@host: ~/src/fenro", {"ana@host: ~/src/fenro", std::nullopt}},
        {{"xterm", "xterm", "XTerm"}, "XTerm", "vim notes.txt - fenro", {"vim notes.txt - fenro", std::nullopt}},
    };
    for (const auto& c : cases) {
        // The identifier is looked up rather than written out, so a change in the table that
        // breaks the distilling rules shows up here; the failure message prints it for that
        // reason.
        const std::string bundle = platform::ApplicationIdentityTable::shared().bundleIdentifier(c.traits);
        EXPECT_EQ(I::distillTitle(c.title, c.app, bundle), c.expected) << c.title << " (" << bundle << ")";
    }
}

// Debian 12's Mousepad names a document by its whole path: the document is the title and its
// folder the context, the home folder written "~", a long folder cut to its nearest folders.
TEST(SwitcherSearch, AWholePathInAnEditorsTitleGivesTheFolderAsItsContext) {
    const std::string home = platform::SystemInfo::homeDirectory().string();
    // A home folder that is empty or just "/" could not be told apart from other paths, so the
    // cases below would mean nothing.
    ASSERT_GT(home.size(), 1u) << "a home folder to write as ~";
    const std::string deep = "/srv/archive/2026/customers/north-region/quarterly-reports";
    struct Case {
        std::string title;
        WindowDistilledTitle expected;
    };
    // The path is recognised as a whole before the title is split, so the " - " inside "/tmp/draft
    // - copy" does not break the folder name. A file directly in the home folder gets "~" as its
    // context. A long folder loses its leading parts, but when its single name is already 40
    // characters there is nothing shorter to show and the context is left out.
    const std::vector<Case> cases{
        {home + "/src/fenro/notes.txt - Mousepad", {"notes.txt", "~/src/fenro"}},
        {"*" + home + "/src/fenro/notes.txt - Mousepad", {"*notes.txt", "~/src/fenro"}},
        {home + "/notes.txt - Mousepad", {"notes.txt", "~"}},
        {"/etc/fstab - Mousepad", {"fstab", "/etc"}},
        {"/tmp/draft - copy/notes.txt - Mousepad", {"notes.txt", "/tmp/draft - copy"}},
        {deep + "/summary.txt - Mousepad", {"summary.txt", "\u2026/north-region/quarterly-reports"}},
        {"/" + std::string(40, 'x') + "/summary.txt - Mousepad", {"summary.txt", std::nullopt}},
        {"Untitled 1 - Mousepad", {"Untitled 1", std::nullopt}},
    };
    const std::string bundle =
        platform::ApplicationIdentityTable::shared().bundleIdentifier(platform::LinuxApplicationTraits{"org.xfce.mousepad", "mousepad", "Mousepad"});
    for (const auto& c : cases) EXPECT_EQ(I::distillTitle(c.title, "Mousepad", bundle), c.expected) << c.title;
    // The folder is searched as a context.
    EXPECT_TRUE(I::matchScore(item(7, "Mousepad", home + "/src/fenro/notes.txt - Mousepad", bundle), "~/src").has_value());
}

TEST(SwitcherSearch, RanksByTheTableWithPinyinAndRomaji) {
    const auto code = item(1, "Visual Studio Code", "readme");
    // The initials of the application name score 92 and a later word 76. The words of a query are
    // scored separately and added: "visual" begins the name for 105, "studio" adds 76, 181 in all.
    EXPECT_EQ(I::matchScore(code, "vsc"), 92);
    EXPECT_EQ(I::matchScore(code, "studio"), 76);
    EXPECT_EQ(I::matchScore(code, "visual studio"), 105 + 76);
    // Every word has to match: "code" alone would, but "qq" does not, so the item has no score.
    // That differs from the score of 0 for a blank query, which matches without ranking.
    EXPECT_EQ(I::matchScore(code, "code qq"), std::nullopt);
    EXPECT_EQ(I::matchScore(code, "  "), 0);

    const auto chat = item(2, "\u5fae\u4fe1", "\u804a\u5929"); // WeChat-like name: wei xin
    EXPECT_EQ(I::matchScore(chat, "wx"), 92) << "pinyin initials";
    EXPECT_EQ(I::matchScore(chat, "weixin"), 88) << "toneless pinyin";
    const auto kana = item(3, "\u30e1\u30e2", "\u3072\u3089\u304c\u306a"); // katakana "memo", hiragana title
    EXPECT_EQ(I::matchScore(kana, "memo"), 88);
    // A match in the title weighs less than one in the application name: a romaji reading gives 56
    // here and 88 above.
    EXPECT_EQ(I::matchScore(kana, "hira"), 56) << "romaji of the title";

    const std::vector<WindowSwitcherItem> items{item(4, "Terminal", "build"), item(5, "Mail", "Inbox"), item(6, "Maps", "Berlin"),
                                                item(7, "Mail", "Drafts")};
    // "ma" begins Mail, Maps and Mail, while "Terminal" does not contain it. The three scores are
    // equal, so the sort must be stable, or the list would reorder under the user.
    auto ranked = I::filterAndRank(items, std::nullopt, "ma");
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].pid, 5) << "equal scores keep their order";
    EXPECT_EQ(ranked[1].pid, 6);
    EXPECT_EQ(ranked[2].pid, 7);
    EXPECT_EQ(I::filterAndRank(items, std::nullopt, "   ").size(), 4u);
    // No filter and a blank filter differ: the first lets all items through, the second matches
    // none. A real filter is trimmed and compared without regard to case, so " PID:5 " finds
    // process 5.
    EXPECT_TRUE(I::filterAndRank(items, std::string("  "), "").empty());
    EXPECT_EQ(I::filterAndRank(items, std::string(" PID:5 "), "").size(), 1u);
}

TEST(SwitcherSearch, PillsAndTheCache) {
    const std::vector<WindowSwitcherItem> items{item(1, "Browser", "a", "org.example.Browser"), item(2, "Notes", "b"),
                                                item(3, "Browser", "c", "org.example.browser"), item(4, "Other", "d")};
    const auto pills = I::buildAppFilterPills(items);
    ASSERT_EQ(pills.size(), 3u);
    // Items 1 and 3 differ just in the case of their bundle identifier and share one pill with a
    // count of 2. Its key is in lower case, while the process id and the identifier as written
    // come from the first item. Items without an identifier are grouped by process id, and pills
    // keep the order of first appearance.
    EXPECT_EQ(pills[0], (WindowAppFilterPill{"bundle:org.example.browser", "Browser", 1, "org.example.Browser", 2}));
    EXPECT_EQ(pills[1].id, "pid:2");
    EXPECT_EQ(pills[2].id, "pid:4");

    auto& cache = PinyinCache::shared();
    const std::string first = "cache-probe-0";
    (void)cache.entry(first);
    // The cache holds 320 entries and evicts the oldest insertion. Entries left by earlier tests
    // are older than the probes and leave first, so adding 320 more pushes out exactly the first
    // probe.
    for (int i = 1; i <= 320; ++i) {
        (void)cache.entry(first); // a hit does not refresh
        (void)cache.entry("cache-probe-" + std::to_string(i));
    }
    EXPECT_FALSE(cache.contains(first));
    EXPECT_TRUE(cache.contains("cache-probe-1"));
    // Text is put in lower case and the initials take one character from each part, split at the
    // space and the hyphen: "hw2". This lookup inserts a new entry and so evicts the oldest, which
    // is why it comes after the check for probe 1.
    EXPECT_EQ(cache.entry("Hello World-2"), (PinyinIndexEntry{"hello world-2", "hw2", "", ""}));
}

} // namespace
} // namespace morvane
