// The keyboard layout mapper over the virtual desktop's layouts: which key types a menu's command
// character and how a key is named, on a US and on a French layout; the claims of unshifted over
// shifted meanings and of earlier keys over later ones; the switch of layouts on the main loop;
// and the placeholder a thread other than the main one gets before the first build.
#include "MorvaneCore/Actions/CanonicalShortcutKey.hpp"
#include "MorvaneCore/Actions/KeyboardLayoutMapper.hpp"
#include "MorvaneCore/Actions/ShortcutParser.hpp"
#include "Platform/Host/MainLoop.hpp"
#include "Platform/Platform.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualKeyboardLayout.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace morvane {
namespace {

namespace Mapper = KeyboardLayoutMapper;
using platform::VirtualKeyboardLayout;

class KeyboardLayoutMapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::shared().reset();
        desktop_ = platform::VirtualDesktop::create();
        desktop_->install();
    }
    void TearDown() override {
        platform::install({});
        platform::MainLoop::shared().reset();
    }
    void select(VirtualKeyboardLayout::Layout layout) {
        desktop_->virtualKeyboardLayout()->selectLayout(std::move(layout));
        platform::MainLoop::shared().runUntilIdle();
    }

    std::shared_ptr<platform::VirtualDesktop> desktop_;
};

TEST_F(KeyboardLayoutMapperTest, CommandCharactersFindTheKeyThatTypesThemOnEachLayout) {
    struct Case {
        const char* characters;
        std::optional<std::uint16_t> us;
        std::optional<std::uint16_t> fr;
    };
    const Case cases[] = {
        {"s", 1, 1},
        {"S", 1, 1},           // looked up lower-cased
        {"a", 0, 12},          // a and q trade places
        {"q", 12, 0},
        {"w", 13, 6},
        {"?", 44, 46},         // only a shifted meaning
        {"1", 18, 18},         // unshifted on US, shifted on the French digit row
        {"&", 26, 18},
        {"é", std::nullopt, 19},
        {"É", std::nullopt, 19},
        {" ", 49, 49},         // the control characters by name, before trimming
        {"\t", 48, 48},
        {"\r", 36, 36},
        {"\n", 36, 36},
        {"\x7F", 51, 51},
        {"  ", std::nullopt, std::nullopt}, // trims to nothing
        {" z ", 6, 13},
        {"F5", 96, 96},        // the shortcut parser's key names
        {"Return", 36, 36},
    };
    for (const auto& [name, layout] : {std::pair{"us", VirtualKeyboardLayout::us()}, std::pair{"fr", VirtualKeyboardLayout::french()}}) {
        select(layout);
        ASSERT_EQ(Mapper::currentLayoutIdentifier(), name);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " '" + c.characters + "'");
            EXPECT_EQ(Mapper::keyCodeForCommandCharacters(c.characters), std::string_view(name) == "us" ? c.us : c.fr);
        }
    }
}

TEST_F(KeyboardLayoutMapperTest, KeysAreNamedAsTheLayoutShowsThemAndDeadKeysByTheKeyTable) {
    struct Case {
        std::uint16_t keyCode;
        std::optional<std::string> us;
        std::optional<std::string> fr;
    };
    const Case cases[] = {
        {0, "A", "Q"},
        {12, "Q", "A"},
        {19, "2", "É"},
        {41, ";", "M"},
        {33, "[", ShortcutParser::displayString(33)}, // the dead circumflex types nothing by itself
        {36, ShortcutParser::displayString(36), ShortcutParser::displayString(36)}, // Return is no character key
        {123, ShortcutParser::displayString(123), ShortcutParser::displayString(123)},
    };
    for (const auto& [name, layout] : {std::pair{"us", VirtualKeyboardLayout::us()}, std::pair{"fr", VirtualKeyboardLayout::french()}}) {
        select(layout);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.keyCode));
            EXPECT_EQ(Mapper::displayStringForKeyCode(c.keyCode), std::string_view(name) == "us" ? c.us : c.fr);
        }
    }
    const auto french = Mapper::currentSnapshot();
    EXPECT_FALSE(french.keyCodeToDisplay.contains(33));
    EXPECT_FALSE(french.charToKeyCode.contains("^"));
    // A chord's label follows the layout; its key code does not.
    const auto action = CanonicalShortcutKey(12, 3).shortcutAction();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->keyDisplay, "A");
    EXPECT_EQ(action->modifiers, (std::vector<KeyModifier>{KeyModifier::command, KeyModifier::shift}));
}

TEST_F(KeyboardLayoutMapperTest, UnshiftedMeaningsWinOverShiftedOnesAndEarlierKeysOverLaterOnes) {
    VirtualKeyboardLayout::Layout layout{"test", {}};
    layout.keys[0] = {"x", "b"};          // b only with Shift here...
    layout.keys[7] = {"x", "y"};          // x again, later in the list
    layout.keys[11] = {"b", "B"};         // ...and without Shift here
    layout.keys[93] = {" ", std::nullopt}; // white space only: no text
    desktop_->virtualKeyboardLayout()->selectLayout(layout);
    const auto snapshot = Mapper::buildSnapshot(desktop_->virtualKeyboardLayout().get());
    EXPECT_EQ(snapshot.layoutID, "test");
    const std::map<std::string, std::uint16_t, std::less<>> expected{{"x", 0}, {"b", 11}, {"y", 7}};
    EXPECT_EQ(snapshot.charToKeyCode, expected);
    EXPECT_EQ(snapshot.keyCodeToDisplay, (std::map<std::uint16_t, std::string>{{0, "X"}, {7, "X"}, {11, "B"}}));
    EXPECT_EQ(Mapper::buildSnapshot(nullptr), Mapper::Snapshot{});
}

TEST_F(KeyboardLayoutMapperTest, ASwitchOfLayoutsIsReadOnTheMainLoop) {
    Mapper::warmUp();
    EXPECT_EQ(Mapper::currentLayoutIdentifier(), "us");
    desktop_->virtualKeyboardLayout()->selectLayout(VirtualKeyboardLayout::french());
    // Until the notice is handled the snapshot stands.
    EXPECT_EQ(Mapper::keyCodeForCommandCharacters("a"), 0);
    platform::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(Mapper::currentLayoutIdentifier(), "fr");
    EXPECT_EQ(Mapper::keyCodeForCommandCharacters("a"), 12);
}

TEST_F(KeyboardLayoutMapperTest, AnotherThreadGetsThePlaceholderAndQueuesOneBuild) {
    auto& loop = platform::MainLoop::shared();
    loop.runUntilIdle();
    std::vector<std::string> seen;
    std::optional<std::uint16_t> key = 99;
    std::thread([&] {
        for (int i = 0; i < 20; ++i) seen.push_back(Mapper::currentLayoutIdentifier());
        key = Mapper::keyCodeForCommandCharacters("q");
    }).join();
    EXPECT_EQ(seen, std::vector<std::string>(20, "unknown"));
    EXPECT_EQ(key, 12); // the placeholder knows no layout: the key table's name of q answers
    // The observation of the layout and one build, however many lookups asked.
    EXPECT_EQ(loop.pendingCount(), 2u);
    loop.runUntilIdle();
    EXPECT_EQ(Mapper::currentLayoutIdentifier(), "us");
}

} // namespace
} // namespace morvane
