// What a close command closes, by application kind, menu words, action and recorded click; the
// word lists, the application-name table and the menu breadcrumbs.
#include "MorvaneCore/AppMenus/CloseScopeUI.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using Scope = std::optional<CloseTargetScope>;
// Works out whether a close command affects a tab, a window or all windows, and checks the wording
// shown for that scope. The evidence is taken in order: a recorded scope first, then the shortcut
// with its application and menu words, then the window action. When nothing decides, the scope
// stays empty instead of being guessed. The remaining tests cover the helpers around this: the
// titles too vague to tell a scope, the step from an application name to a bundle id, and the menu
// path shown to the user.
constexpr auto tab = CloseTargetScope::tabOrEditor;
constexpr auto window = CloseTargetScope::windowOrWorkspace;
constexpr auto all = CloseTargetScope::allWindows;

// Key 13 is the W key. The label stays "W" whatever key is passed, so the row with key 12 also
// shows that the code decides and not the label.
ShortcutAction chord(std::vector<KeyModifier> modifiers, std::uint16_t key = 13) { return ShortcutAction{std::move(modifiers), key, "W"}; }

TEST(CloseScopeUITest, AShortcutsScopeByApplicationKindAndMenuWords) {
    using enum KeyModifier;
    // An empty bundle means that no application is known, which is when the menu words count for
    // plain ⌘W. With a known application its kind decides first, and the words are read only for
    // ⇧⌘W in an ordinary one.
    struct Row {
        const char* name;
        ShortcutAction shortcut;
        std::optional<std::string> bundle;
        std::vector<std::string> menuPath;
        std::string title;
        Scope expected;
    };
    // Order matters in two places. Option with Command means all windows before the application is
    // looked at, and "Close All Windows" must be tested for "all" before "window", since it
    // contains both words. Control with Command is not a close chord, so even "Close Window" gives
    // nothing.
    const Row rows[] = {
        {"⌥⌘W anywhere", chord({option, command}), std::nullopt, {}, "", all},
        {"⇧⌥⌘W anywhere", chord({shift, option, command}), "org.mozilla.firefox", {}, "", all},
        {"a browser's ⌘W", chord({command}), "org.mozilla.firefox", {}, "", tab},
        {"a browser's ⇧⌘W", chord({shift, command}), "com.google.Chrome", {}, "", window},
        {"an editor's ⌘W", chord({command}), "com.microsoft.VSCode", {}, "", tab},
        {"an ordinary application's ⌘W", chord({command}), "org.example.Editor", {}, "", window},
        {"an ordinary application's ⇧⌘W reads the menu", chord({shift, command}), "org.example.Editor", {"File"}, "Close Tab", tab},
        {"an ordinary application's ⇧⌘W without words", chord({shift, command}), "org.example.Editor", {}, "", std::nullopt},
        {"another key in an application", chord({command}, 12), "org.mozilla.firefox", {}, "Close Tab", std::nullopt},
        {"the global profile is no application", chord({command}), "*", {}, "", std::nullopt},
        {"no application: menu words, all windows first", chord({command}), std::nullopt, {"Window"}, "Close All Windows", all},
        {"no application: a tab", chord({shift, command}), std::nullopt, {"文件"}, "关闭标签页", tab},
        {"no application: a window", chord({command}), std::nullopt, {"ファイル"}, "ウィンドウを閉じる", window},
        {"no application: other modifiers", chord({control, command}), std::nullopt, {}, "Close Window", std::nullopt},
        {"no application, no words", chord({command}), std::nullopt, {}, "", std::nullopt},
    };
    for (const auto& row : rows) {
        // The view borrows the text held in the row, which outlives the call.
        const std::optional<std::string_view> bundle = row.bundle ? std::optional<std::string_view>(*row.bundle) : std::nullopt;
        EXPECT_EQ(CloseScopeUI::inferScope(row.shortcut, bundle, row.menuPath, row.title), row.expected) << row.name;
    }
}

TEST(CloseScopeUITest, AnActionsAndARecordedClicksScope) {
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::window(WindowActionType::closeWindow), std::nullopt), window);
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::window(WindowActionType::closeAll), std::nullopt), all);
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::window(WindowActionType::maximize), std::nullopt), std::nullopt);
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::semantic(SemanticActionType::closeTabOrWindow), "org.mozilla.firefox"), tab);
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::semantic(SemanticActionType::closeTabOrWindow), "org.example.Editor"), window);
    // This action means a tab in a browser and a window elsewhere, so without an application it
    // has no scope.
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::semantic(SemanticActionType::closeTabOrWindow), std::nullopt), std::nullopt);
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::semantic(SemanticActionType::closeAllAppWindows), std::nullopt), all);
    // A shortcut action follows the same rules as the bare chord in the test above.
    EXPECT_EQ(CloseScopeUI::inferScope(ActionModel::shortcut(chord({KeyModifier::command})), "com.google.Chrome"), tab);

    // The click is built up step by step, and no earlier evidence is removed. Each new field
    // contradicts the one before, so the changed answer shows which one takes precedence.
    CapturedClickAction click;
    click.bundleIdentifier = "org.example.Editor";
    click.windowAction = WindowActionType::closeWindow;
    EXPECT_EQ(CloseScopeUI::inferScope(click), window) << "by the window action";
    // In an ordinary application ⇧⌘W is the chord that leaves the decision to the menu words, so
    // the title set next can turn the window into a tab.
    click.shortcut = chord({KeyModifier::shift, KeyModifier::command});
    click.title = "Close Tab";
    EXPECT_EQ(CloseScopeUI::inferScope(click), tab) << "its shortcut and menu words come first";
    click.actionScope = all;
    EXPECT_EQ(CloseScopeUI::inferScope(click), all) << "a recorded scope wins";
}

TEST(CloseScopeUITest, WordListsAndTheApplicationNameTable) {
    // Empty text counts as bare, since it tells no more about the scope than "Close" does. Blanks
    // and case are ignored.
    for (const char* bare : {"", "  Close ", "CLOSE BUTTON", "关闭", "閉じる"}) EXPECT_TRUE(CloseScopeUI::isBareCloseTitle(bare)) << bare;
    EXPECT_FALSE(CloseScopeUI::isBareCloseTitle("Close Tab"));
    for (const char* name : {"Close Tab / Window", "关闭当前标签页/窗口", "close"}) EXPECT_TRUE(CloseScopeUI::isAmbiguousCloseRuleName(name)) << name;
    // Unlike a title, an empty rule name is not ambiguous.
    EXPECT_FALSE(CloseScopeUI::isAmbiguousCloseRuleName(""));
    EXPECT_EQ(CloseScopeUI::fallbackBundleId(" Google Chrome "), "com.google.Chrome");
    EXPECT_EQ(CloseScopeUI::fallbackBundleId("访达"), "com.apple.finder");
    EXPECT_EQ(CloseScopeUI::fallbackBundleId("Editor"), std::nullopt);
    EXPECT_EQ(CloseScopeUI::effectiveBundleId(" * ", "Firefox"), "org.mozilla.firefox") << "the global profile falls back to the name";
    // A real bundle id wins even when the name would map to another application.
    EXPECT_EQ(CloseScopeUI::effectiveBundleId("org.example.Editor", "Firefox"), "org.example.Editor");
}

TEST(CloseScopeUITest, DisplayInformationUsesTheApplicationsOwnTitles) {
    // A browser has its own wording, "Web Tab", while a scope without an application falls back to
    // the general titles below.
    const auto browser = CloseScopeUI::displayInfo(tab, "org.mozilla.firefox");
    EXPECT_EQ(browser.badgeText, "Tab Only");
    EXPECT_EQ(browser.contextTitle, "Close Current Web Tab");
    EXPECT_EQ(browser.contextSubtitle, "Current tab only");
    EXPECT_EQ(browser.symbolName, "xmark.square");
    const auto plain = CloseScopeUI::displayInfo(window, std::nullopt);
    EXPECT_EQ(plain.contextTitle, "Close Current Window");
    EXPECT_EQ(plain.contextSubtitle, "Closes current app window");
    EXPECT_EQ(CloseScopeUI::displayInfo(all, "com.microsoft.VSCode").contextSubtitle, "All Windows");
    // Minimizing closes nothing, so there is no scope and nothing to display.
    EXPECT_FALSE(CloseScopeUI::displayInfo(ActionModel::window(WindowActionType::minimize), std::nullopt));
}

TEST(CloseScopeUITest, MenuBreadcrumbs) {
    // Parts are trimmed and compared without case before "manual" and the empty ones are dropped,
    // which leaves two of the five.
    EXPECT_EQ(CloseScopeUI::formattedBreadcrumb({" Manual", "manual ", "File", "", "Close Window"}), "File \u203A Close Window");
    EXPECT_EQ(CloseScopeUI::formattedBreadcrumb({"Close"}), std::nullopt) << "a single bare close title";
    EXPECT_EQ(CloseScopeUI::formattedBreadcrumb({"Window"}), "Window");
    EXPECT_EQ(CloseScopeUI::formattedBreadcrumb({"  ", "manual"}), std::nullopt);
    EXPECT_EQ(CloseScopeUI::visibleMenuBreadcrumb({"Window"}, " window "), std::nullopt) << "it only repeats the title";
    // The last part repeats the title here too, but "File" still adds something, so the path is
    // shown. "Close" on its own would be hidden.
    EXPECT_EQ(CloseScopeUI::visibleMenuBreadcrumb({"File", "Close"}, "Close"), "File \u203A Close");
}

} // namespace
} // namespace morvane
