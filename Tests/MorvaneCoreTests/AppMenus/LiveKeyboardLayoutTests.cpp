// The keyboard layout mapper and the menu catalogs over a real X server whose layout the user
// switches with setxkbmap: the identifier follows, the catalogs read under the old layout are
// dropped, and the key code the mapper gives for a character is one that, posted, types it.
#include "MorvaneCore/AppMenus/AppMenuShortcutHelper.hpp"
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/InputEvents.hpp"
#include "Platform/Platform.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace morvane {
namespace {

using testing::X11TestSession;
using namespace std::chrono_literals;
namespace Mapper = KeyboardLayoutMapper;

TEST(LiveKeyboardLayoutTest, ASwitchToFrenchIsSeenTheCatalogsDroppedAndCharactersStillTyped) {
    auto& loop = platform::MainLoop::shared();
    loop.reset();
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    const auto client = session->launchClient("FixtureApp", 100, 100, 400, 300);
    ASSERT_NE(client.window, 0u);
    ASSERT_TRUE(session->runTool({"setxkbmap", "-display", session->display(), "us"}));
    auto services = platform::x11::openX11Desktop(session->display());
    ASSERT_TRUE(services.has_value()) << services.error();
    platform::install(*services);

    AppMenuShortcutHelper::Environment env;
    env.catalogFetcher = [](platform::ProcessID, const std::string& bundle, const std::string&, const std::string&, const std::string& layout) {
        return std::vector<AppMenuCommand>{AppMenuCommand::make(bundle, "Editor", "", {"Edit", "Select All"}, "Select All",
                                                                CanonicalShortcutKey(0, 1), std::nullopt, true, layout)};
    };
    env.ignoredAppChecker = [](auto, auto, auto) { return false; };
    env.now = [] { return 1000.0; };
    env.resolveHost = [](platform::ProcessID pid, const std::optional<std::string>&) { return pid; };
    auto helper = AppMenuShortcutHelper::create(std::move(env));
    constexpr platform::ProcessID editor = 4242;
    helper->prefetchCatalogAsync(editor, "org.example.editor", "Editor", "");
    helper->drain();
    const auto usCatalog = helper->cachedCatalogIfFresh(editor, std::nullopt, 1000, false);
    ASSERT_TRUE(usCatalog);
    EXPECT_EQ(usCatalog->keyboardLayoutID, "us");
    EXPECT_EQ(Mapper::displayStringForKeyCode(19), "2");
    EXPECT_EQ(Mapper::keyCodeForCommandCharacters("é"), std::nullopt);

    // The character keys' texts as posting them types them: the key for a is where a is now.
    const auto typesA = [&](unsigned keycode) {
        xcb_set_input_focus(session->user(), XCB_INPUT_FOCUS_POINTER_ROOT, client.window, XCB_CURRENT_TIME);
        session->sync();
        const auto code = Mapper::keyCodeForCommandCharacters("a");
        if (!code) return false;
        const auto inputEvents = platform::services()->inputEvents;
        inputEvents->post(platform::EventTapLocation::hid, platform::InputEvent::keyboard(*code, true));
        inputEvents->post(platform::EventTapLocation::hid, platform::InputEvent::keyboard(*code, false));
        const std::string line = "key press code=" + std::to_string(keycode) + " sym=0x61";
        return X11TestSession::waitForLine(client, [&](const std::string& l) { return l.rfind(line, 0) == 0; }).has_value();
    };
    EXPECT_TRUE(typesA(38));

    ASSERT_TRUE(session->runTool({"setxkbmap", "-display", session->display(), "fr"}));
    EXPECT_TRUE(loop.runUntil([] { return Mapper::currentLayoutIdentifier() == "fr"; }, 5.0));
    // The new keymap and the rules' new names come as two notices.
    loop.runFor(0.3);
    EXPECT_EQ(Mapper::currentLayoutIdentifier(), "fr");
    EXPECT_FALSE(helper->cachedCatalogIfFresh(editor, std::nullopt, 1000, false));
    helper->prefetchCatalogAsync(editor, "org.example.editor", "Editor", "");
    helper->drain();
    const auto frCatalog = helper->cachedCatalogIfFresh(editor, std::nullopt, 1000, false);
    ASSERT_TRUE(frCatalog);
    EXPECT_EQ(frCatalog->keyboardLayoutID, "fr");
    // é has a key of its own on the French layout, the one at the place of 2.
    EXPECT_EQ(Mapper::keyCodeForCommandCharacters("é"), 19);
    EXPECT_EQ(Mapper::displayStringForKeyCode(19), "É");
    EXPECT_TRUE(typesA(24));

    helper.reset();
    platform::install({});
    loop.reset();
}

} // namespace
} // namespace morvane
