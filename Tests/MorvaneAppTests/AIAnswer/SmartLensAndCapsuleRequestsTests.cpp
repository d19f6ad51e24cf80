/*
 * Checks the functions that turn a lens action, a typed question or a capsule pill into a
 * description of a request. They take their context and settings as arguments and return a value,
 * so no view, stream or main loop is needed here. Which text, image and destination come out
 * depends on whether the region has text, whether it has an image, and which action was chosen.
 * The interface language is shared by the process and picks the prompts, so the fixture fixes it
 * to English and gives it back to the system setting afterwards.
 */
#include "MorvaneApp/AppState/AIAnswer/CursorCapsuleRequests.hpp"
#include "MorvaneApp/AppState/AIAnswer/SmartLensRequests.hpp"

#include "MorvaneCore/Foundation/Localization/L10n.hpp"
#include "MorvaneCore/Foundation/Localization/LocalizationManager.hpp"

#include <gtest/gtest.h>

namespace morvane::app {
namespace {

namespace SL = SmartLensRequests;
using SL::Target;

class SmartLensRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { LocalizationManager::shared().setLanguage(AppLanguage::en); }
    void TearDown() override { LocalizationManager::shared().setLanguage(AppLanguage::system); }
    static SL::Context context(std::string text, bool image) {
        SL::Context c;
        c.recognizedText = std::move(text);
        c.hasImage = image;
        // Present exactly when hasImage is set, so the flag and the data agree.
        c.jpegBase64 = image ? "JPEG" : "";
        // The fractions show that a size is cut and not rounded: 640.7 by 360.2 is described as
        // 640×360.
        c.anchorRect = {{10, 10}, {640.7, 360.2}};
        return c;
    }
};

TEST_F(SmartLensRequestsTest, EachActionGoesWhereItsTextAndImageSay) {
    // The vision field is compared only in rows that go to the answer panel; in the others its
    // false asserts nothing.
    struct Case {
        const char* action;
        std::string text;
        bool image;
        Target target;
        std::string prompt;
        std::string_view systemPrompt;
        bool vision;
    };
    // Built inside the test because the localized prompts are looked up here, after SetUp has
    // chosen the language. An image alone does not make a vision request: "table" and
    // "code_diagnose" stay text, while "latex" and "chat" send the picture. "pin" prefers the
    // image, then the text, and does nothing with neither. An unknown action does nothing even
    // when both are there.
    const std::vector<Case> cases = {
        {"ocr", " found \n", true, Target::bubbleText, "found", "", false},
        {"ocr", "", true, Target::bubbleText, L10n::tr("ai.hud.circle_search.capture_failed"), "", false},
        {"translate", "", false, Target::bubbleStream, L10n::tr("ai.prompt.translate_template", std::string("No text")), SL::translatorPrompt, false},
        {"code_diagnose", "err", true, Target::bubbleStream,
         "Diagnose the following code/error, identify the root cause and give a directly usable fix:\n\n```\nerr\n```", SL::engineerPrompt, false},
        {"code_diagnose", "", false, Target::bubbleStream,
         "Diagnose the code or error shown in the screenshot and give precise fix suggestions and commands:", SL::engineerPrompt, false},
        {"latex", "", true, Target::answerPanel,
         "Recognize the following math formula or diagram and convert it into standard LaTeX code, without any extra commentary:\n\n",
         SL::conversationPrompt, true},
        {"table", "", true, Target::bubbleStream,
         "Convert the following text or formatted table into a standard, well-aligned Markdown table, without extra explanation:\n\n",
         SL::tableSystemPrompt, false},
        {"chat", "text", true, Target::answerPanel, L10n::tr("ai.prompt.circle_search"), SL::conversationPrompt, true},
        {"chat", "text", false, Target::answerPanel, "text", SL::conversationPrompt, false},
        {"pin", "", true, Target::pinImage, "", "", false},
        {"pin", "note", false, Target::pinText, "note", "", false},
        {"pin", "", false, Target::nothing, "", "", false},
        {"unknown", "x", true, Target::nothing, "", "", false},
    };
    for (const auto& c : cases) {
        const auto r = SL::forAction(c.action, context(c.text, c.image));
        EXPECT_EQ(r.target, c.target) << c.action << " " << c.text;
        EXPECT_EQ(r.text, c.prompt) << c.action;
        EXPECT_EQ(r.systemPrompt, c.systemPrompt) << c.action;
        if (r.target == Target::answerPanel) {
            // Stops the test before the content is dereferenced when there is none.
            ASSERT_TRUE(r.content);
            EXPECT_EQ(std::holds_alternative<AIModelContent::Vision>(r.content->value), c.vision) << c.action;
            // The size of the region is given only along with the picture; a text request carries
            // no description.
            EXPECT_EQ(r.contextDescription, c.vision ? std::optional<std::string>("640×360") : std::nullopt) << c.action;
        }
        EXPECT_EQ(r.purpose, AIRequestPurpose::circleSearch);
    }
}

TEST_F(SmartLensRequestsTest, QuestionsAndTheirLanguage) {
    // A question of nothing but white space makes no request, even though the region has text.
    EXPECT_FALSE(SL::forQuestion(" \n ", context("t", false)));
    const auto withText = SL::forQuestion("What is it?", context("the text", true));
    ASSERT_TRUE(withText);
    // Text wins over the image here: the context has both, yet the content is plain text. This
    // differs from the "chat" action, which sends the picture in the same situation.
    EXPECT_EQ(withText->content, AIModelContent::text("What is it?\n\n[Selected region text]:\nthe text"));
    const auto imageOnly = SL::forQuestion("What is it?", context("", true));
    // Without recognized text the picture goes along and the question stays as typed, with no
    // heading for the region.
    EXPECT_EQ(imageOnly->content, AIModelContent::vision("What is it?", "JPEG"));
    // An empty context still gives a description, zero by zero.
    EXPECT_EQ(SL::contextDescription({}), "0×0");
    // The prompts follow the language at the time of the call, so it can be switched between two
    // checks; TearDown puts it back.
    LocalizationManager::shared().setLanguage(AppLanguage::ja);
    EXPECT_EQ(SL::selectedRegionSuffix("t"), "\n\n[Selected region text]:\nt") << "Japanese uses the English prompts";
    LocalizationManager::shared().setLanguage(AppLanguage::zhHant);
    EXPECT_EQ(SL::selectedRegionSuffix("t"), "\n\n【选区文字内容】：\nt");
    // A region of blanks adds nothing, so a prompt does not end in a heading with no text under
    // it.
    EXPECT_EQ(SL::selectedRegionSuffix("  "), "");
}

TEST_F(SmartLensRequestsTest, CursorCapsulePillsAndTypedRequests) {
    namespace CC = CursorCapsuleRequests;
    const AIConfig config;
    AppConfig app;
    // Emptied so that the shortcut pill further down finds no profile and has to make one.
    app.profiles.clear();
    const auto explain = L10n::tr("ai.capsule.explain.prompt");
    // No context: the prompt and two line feeds.
    auto request = CC::forPill(explain, " Explain", std::nullopt, {5, 6}, config, app);
    const auto& plain = std::get<AIRequestPresentation>(request);
    EXPECT_EQ(plain.content, AIModelContent::text(explain + "\n\n"));
    // The label came in as " Explain"; the leading blank is trimmed for the title.
    EXPECT_EQ(plain.title, "Explain");
    // The point becomes the origin of a rectangle of 40 by 40.
    EXPECT_EQ(plain.nearRect, (platform::Rect{{5, 6}, {40, 40}}));
    // A selection present but empty wins over the window title.
    const ActiveContext emptySelection{"App", "app", "Title", std::string()};
    EXPECT_EQ(std::get<AIRequestPresentation>(CC::forPill(explain, "Explain", emptySelection, {}, config, app)).content,
              AIModelContent::text(explain + "\n\n"));
    // Typed input is trimmed first: three blanks make no request, and " hi " is sent as "hi". The
    // empty selection adds neither a prefix nor a line feed.
    EXPECT_FALSE(CC::forInput("   ", emptySelection, {}, config));
    EXPECT_EQ(CC::forInput(" hi ", emptySelection, {}, config)->content, AIModelContent::text("hi"));
    const ActiveContext selected{"App", "app", "Title", std::string("sel")};
    EXPECT_EQ(CC::forInput("hi", selected, {}, config)->content,
              AIModelContent::text("hi\n\n" + L10n::tr("ai.capsule.selected_prefix") + "\nsel"));
    // The shortcut pill: a new global profile when there is none, the default query without text.
    const ActiveContext nothing{"App", "app", "", std::nullopt};
    // The prompt and not the label makes this the shortcut pill, as the call with the label "S"
    // below gets the same kind of request. std::get throws when the variant holds the other kind,
    // so it checks the kind too.
    const auto shortcut = std::get<AIShortcutAssistantRequest>(CC::forPill(L10n::tr("ai.capsule.shortcut.prompt"), "Shortcuts", nothing, {}, config, app));
    EXPECT_EQ(shortcut.profile.bundleIdentifier, "*");
    EXPECT_EQ(shortcut.initialQuery, L10n::tr("ai.capsule.default_shortcut_query"));
    AppProfile first;
    first.appName = "Editor";
    first.bundleIdentifier = "org.editor";
    app.profiles = {first};
    EXPECT_EQ(std::get<AIShortcutAssistantRequest>(CC::forPill(L10n::tr("ai.capsule.shortcut.prompt"), "S", nothing, {}, config, app)).profile.appName,
              "Editor") << "without a global profile the first one";
}

} // namespace
} // namespace morvane::app
