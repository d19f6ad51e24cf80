#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"
#include "Support/CountingOperatorNew.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {
namespace {

namespace Catalog = InputMethodSurfaceCatalog;

TEST(InputMethodSurfaceCatalogTest, ThePrefixesAreExactAndInOrder) {
    EXPECT_EQ(Catalog::bundlePrefixes(),
              (std::vector<std::string>{"com.tencent.inputmethod.", "com.sogou.inputmethod.", "com.baidu.inputmethod.",
                                        "com.iflytek.inputmethod.", "im.rime.", "org.fcitx.inputmethod.",
                                        "com.apple.inputmethod.", "com.apple.textinput"}));
}

// Every owner of the catalogue is recognised however the window server writes it, and nothing
// that only resembles one.
TEST(InputMethodSurfaceCatalogTest, EveryOwnerNameOfTheCatalogueIsRecognised) {
    const std::vector<std::string> owners{"wetype", "微信输入法", "wetype_renderer", "sogouinput", "搜狗输入法", "baiduim",
                                          "百度输入法", "iflyinput", "讯飞输入法", "squirrel", "鼠须管", "fcitx5", "scim",
                                          "tcim", "japaneseim", "kim", "textinputmenuagent", "textinputswitcher",
                                          "cursoruiviewservice", "ibus-daemon"};
    EXPECT_EQ(Catalog::ownerNames(), (std::set<std::string, std::less<>>(owners.begin(), owners.end())));
    for (const auto& owner : owners) {
        std::string shouted = owner;
        for (char& c : shouted) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        EXPECT_TRUE(Catalog::isInputMethod(std::nullopt, owner)) << owner;
        EXPECT_TRUE(Catalog::isInputMethod(std::nullopt, " \t" + shouted + "\n")) << shouted;
        EXPECT_FALSE(Catalog::isInputMethod(std::nullopt, owner + "x")) << owner << "x";
    }
}

TEST(InputMethodSurfaceCatalogTest, BundleIdentifierFirstThenOwnerName) {
    struct Case {
        std::optional<std::string> bundle;
        std::optional<std::string> owner;
        bool expected;
    };
    const std::vector<Case> cases{
        {"  COM.SOGOU.INPUTMETHOD.Pinyin\n", std::nullopt, true},  // trimmed and lower-cased first
        {"com.example.inputmethod", std::nullopt, true},           // ends with ".inputmethod"
        {"com.example.inputmethod.Candidates", std::nullopt, true},
        {"com.example.inputmethods", std::nullopt, false},         // more letters, no prefix
        {"com.example.inputmethods", "Squirrel", true},            // the owner name still decides
        {"com.apple.textinputmenuagent", std::nullopt, true},      // that prefix has no trailing dot
        {"com.apple.inputmethod", std::nullopt, true},             // ends with ".inputmethod"
        {"com.apple.inputmethodkit", std::nullopt, false},
        {"im.rime", std::nullopt, false},                          // the prefix is "im.rime."
        {"im.rimeapp", std::nullopt, false},
        {"im.rime.squirrel", std::nullopt, true},
        {"org.fcitx", std::nullopt, false},                        // the prefix is "org.fcitx.inputmethod."
        {"org.fcitx.fcitx5", std::nullopt, false},
        {"org.fcitx.inputmethod.Fcitx5", std::nullopt, true},
        {"com.tencent.inputmethod.wetype", std::nullopt, true},
        {std::nullopt, "TextInputMenuAgent", true},
        {std::nullopt, "MyInputMethod", true},                     // an owner ending in "inputmethod"
        {std::nullopt, "   ", false},
        {"", "", false},
        {std::nullopt, std::nullopt, false},
        {"   ", "微信输入法", true},                               // an empty identifier leaves it to the owner
        {"com.example.editor", "Editor", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Catalog::isInputMethod(c.bundle, c.owner), c.expected)
            << c.bundle.value_or("<none>") << " / " << c.owner.value_or("<none>");
    }
}

// Asked at every click about the window under the pointer: an ASCII identifier and owner are
// lowered without a heap block.
TEST(InputMethodSurfaceCatalogTest, AnAsciiIdentifierAndOwnerCostNoHeapBlock) {
    const std::string bundle = "  Com.Example.Editor.With.A.Long.Identifier ";
    const std::string owner = "Editor Of Long Documents";
    bool answer = Catalog::isInputMethod(bundle, owner); // the catalogue's tables are made once
    EXPECT_EQ(morvane::testing::allocationsDuring([&] { answer = Catalog::isInputMethod(bundle, owner); }), 0u);
    EXPECT_FALSE(answer);
}

} // namespace
} // namespace morvane
