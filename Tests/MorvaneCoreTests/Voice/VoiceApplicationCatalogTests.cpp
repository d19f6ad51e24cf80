/*
 * Checks how a catalog turns a spoken name, an identifier or both into a single application, or
 * into nothing when they are ambiguous, unknown or in conflict. catalogOf combines the real
 * built-in aliases with the running applications and custom aliases of a test and a small fallback
 * that stands for installed programs. Expected display names depend on the language held by the
 * shared LocalizationManager, so a test that changes it has to put it back.
 */
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"
#include "MorvaneCore/Voice/VoiceApplicationCatalog.hpp"
#include "MorvaneCore/Voice/VoiceCommandParser.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

using App = VoiceApplicationCatalog::Application;

// The fallback knows one proper application, Gedit, and one whose identifier is blank. The counter
// is captured as a pointer, so the caller's int must outlive the catalog.
VoiceApplicationCatalog catalogOf(std::vector<App> running, std::map<std::string, std::string> custom = {},
                                  int* fallbackCalls = nullptr) {
    return VoiceApplicationCatalog(running, VoiceCommandParser::defaultAppAliases(), custom,
                                   [fallbackCalls](const std::string& name) -> std::optional<App> {
                                       if (fallbackCalls) ++*fallbackCalls;
                                       if (name == "Gedit") return App{"org.gnome.gedit", name};
                                       if (name == "nothing-id") return App{"  ", name};
                                       return std::nullopt;
                                   });
}

TEST(VoiceApplicationCatalogTests, NamesResolveOnlyToOneApplication) {
    // Names are shown in the interface language (English here), whatever was said.
    const App wechat{"com.tencent.xinWeChat", "WeChat"};
    const auto plain = catalogOf({});
    EXPECT_EQ(plain.lookup("微信", std::nullopt), wechat);
    // Case and surrounding blanks do not matter in a name; the trailing space here is deliberate.
    EXPECT_EQ(plain.lookup("WeChat ", std::nullopt), wechat);
    EXPECT_EQ(plain.lookup("Google Chrome", std::nullopt), (App{"com.google.Chrome", "Google Chrome"}));
    EXPECT_EQ(plain.lookup("Gedit", std::nullopt), (App{"org.gnome.gedit", "Gedit"}));
    // The fallback does answer this name, but with a blank identifier, which counts as no
    // application.
    EXPECT_EQ(plain.lookup("nothing-id", std::nullopt), std::nullopt);
    EXPECT_EQ(plain.lookup("nobody", std::nullopt), std::nullopt);

    // A running application renames its identifier and becomes a name of its own.
    const auto running = catalogOf({App{"com.tencent.xinWeChat", "WeChat App"}});
    EXPECT_EQ(running.lookup("wechat app", std::nullopt), (App{"com.tencent.xinWeChat", "WeChat App"}));
    // The built-in alias keeps its own display name even while the running application calls
    // itself "WeChat App"; that name appears when it is spoken or when the identifier alone is
    // given.
    EXPECT_EQ(running.lookup("微信", std::nullopt), wechat);
    // Identifiers are matched without regard to case, and the result carries the catalog's
    // spelling, xinWeChat.
    EXPECT_EQ(running.lookup(std::nullopt, "com.tencent.xinwechat"), (App{"com.tencent.xinWeChat", "WeChat App"}));

    int calls = 0;
    const auto twins = catalogOf({App{"a.one", "Twin"}, App{"b.two", "Twin"}}, {}, &calls);
    EXPECT_EQ(twins.lookup("twin", std::nullopt), std::nullopt);
    // An identifier does not settle an ambiguous name, even though it fits one of the two. The
    // fallback is not asked either, hence zero calls.
    EXPECT_EQ(twins.lookup("twin", "a.one"), std::nullopt);
    EXPECT_EQ(calls, 0);
}

// "finder" or "terminal" said in an English session shows this desktop's names in English; a
// Chinese interface shows them in Chinese (and the file manager by its name here).
TEST(VoiceApplicationCatalogTests, KnownApplicationsAreShownInTheInterfaceLanguage) {
    // The manager is shared by the whole process, so the language is saved here and restored at
    // the end. The checks between are EXPECTs, which let a failing test still reach the restore.
    const auto previous = LocalizationManager::shared().currentLanguage();
    LocalizationManager::shared().setLanguage(AppLanguage::en);
    const auto english = catalogOf({});
    EXPECT_EQ(english.lookup("finder", std::nullopt), (App{"com.apple.Finder", "Files"}));
    EXPECT_EQ(english.lookup("访达", std::nullopt), (App{"com.apple.Finder", "Files"}));
    EXPECT_EQ(english.lookup("terminal", std::nullopt), (App{"com.apple.Terminal", "Terminal"}));
    LocalizationManager::shared().setLanguage(AppLanguage::zhHans);
    const auto chinese = catalogOf({});
    EXPECT_EQ(chinese.lookup("finder", std::nullopt), (App{"com.apple.Finder", "文件管理器"}));
    EXPECT_EQ(chinese.lookup("terminal", std::nullopt), (App{"com.apple.Terminal", "终端"}));
    LocalizationManager::shared().setLanguage(previous);
}

TEST(VoiceApplicationCatalogTests, CustomAliasesHideOtherMeaningsAndIdentifiersMustAgree) {
    // "Twin" and "twin " become the same name with two targets, so that name is ambiguous. The
    // blank alias must do no harm to the others.
    const auto custom = catalogOf({}, {{"浏览器", "com.apple.Safari"}, {"ed", "org.example.Ed"}, {"Twin", "x.a"}, {"twin ", "x.b"}, {" ", "y"}});
    // The built-in meaning of this word is Chrome. The custom alias replaces it; if both counted,
    // the name would be ambiguous and resolve to nothing.
    EXPECT_EQ(custom.lookup("浏览器", std::nullopt), (App{"com.apple.Safari", "Safari"}));
    // An identifier without a known display name is shown under the alias itself.
    EXPECT_EQ(custom.lookup("ed", std::nullopt), (App{"org.example.Ed", "ed"}));
    EXPECT_EQ(custom.lookup("twin", std::nullopt), std::nullopt);

    const auto plain = catalogOf({});
    // Both halves are known but name different applications, so neither wins.
    EXPECT_EQ(plain.lookup("safari", "com.google.Chrome"), std::nullopt);
    EXPECT_EQ(plain.lookup(std::nullopt, "com.apple.Safari"), (App{"com.apple.Safari", "Safari"}));
    // An empty name counts as absent, which leaves the identifier to decide, and this one is
    // unknown.
    EXPECT_EQ(plain.lookup("", "unknown.id"), std::nullopt);
    // A name that was given but not found is not rescued by a valid identifier.
    EXPECT_EQ(plain.lookup("nobody", "com.apple.Safari"), std::nullopt);
    EXPECT_EQ(plain.lookup("Gedit", "org.gnome.gedit"), (App{"org.gnome.gedit", "Gedit"}));
}

} // namespace
} // namespace morvane
