#pragma once

// What the rows that have the real fenro type a text rule on Xvfb share: the home with the rule,
// the stroke and the click a person makes, and what the window got.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

// A home whose global profile types `text` on a downward stroke.
inline void writeTextRule(const std::filesystem::path& home, const std::string& text) {
    AppConfig config = AppConfig::makeFactoryDefault();
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {strokeRule("D", ActionModel::typeText(text))};
    config.profiles = {global};
    const std::filesystem::path database = home / "data" / "fenro" / "settings.sqlite3";
    std::filesystem::create_directories(database.parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
}

// A downward stroke with the right button from (x, y).
inline void drawDown(X11TestSession& session, int x, int y) {
    using namespace std::chrono_literals;
    session.moveTo(x, y);
    session.sync();
    std::this_thread::sleep_for(30ms);
    session.button(3, true);
    session.sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session.moveTo(x, y + 120 * i / 20);
        session.sync();
    }
    std::this_thread::sleep_for(20ms);
    session.button(3, false);
    session.sync();
}

// A left click at (x, y): the window manager gives that window the focus.
inline void clickAt(X11TestSession& session, int x, int y) {
    session.moveTo(x, y);
    session.sync();
    session.button(1, true);
    session.button(1, false);
    session.sync();
}

// An editor fixture with the focus, and the real fenro typing `text` on a downward stroke.
struct TypingFenro {
    X11TestSession::Client editor;
    TemporaryDirectory home;
    std::unique_ptr<FenroProcess> fenro;
};
inline void startTypingFenro(X11TestSession& session, const std::string& text, TypingFenro& typing) {
    typing.editor = session.launchClient("Editor", 100, 100, 800, 500, "Document");
    ASSERT_NO_FATAL_FAILURE(writeTextRule(typing.home.path(), text));
    typing.fenro = std::make_unique<FenroProcess>(FENRO_BINARY, session.display(), typing.home.path());
    ASSERT_TRUE(typing.fenro->waitForLog("listening=true")) << typing.fenro->log();
    clickAt(session, 400, 150);
    ASSERT_TRUE(X11TestSession::waitForLine(typing.editor, [](const std::string& l) { return l == "focus in"; }));
}

// The key presses the window got, the modifiers a character is typed with left out: each one's
// keysym, and whether the fixture could not know the map the server sent it under (a key changed
// twice before the fixture's question for its rows was read: a layout switched right after the
// character's keycode was lent).
struct TypedKey {
    std::uint32_t sym = 0;
    bool unsure = false;
};
inline std::vector<TypedKey> typedKeys(const X11TestSession::Client& client) {
    std::vector<TypedKey> keys;
    for (const auto& line : X11TestSession::linesStartingWith(client, "key press ")) {
        const auto at = line.find(" sym=0x");
        if (at == std::string::npos) continue;
        const auto sym = static_cast<std::uint32_t>(std::stoul(line.substr(at + 7), nullptr, 16));
        if (!(sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) && sym != XKB_KEY_ISO_Level3_Shift)
            keys.push_back({.sym = sym, .unsure = line.find(" unsure") != std::string::npos});
    }
    return keys;
}
inline std::vector<std::uint32_t> typedSyms(const X11TestSession::Client& client) {
    std::vector<std::uint32_t> syms;
    for (const auto& key : typedKeys(client)) syms.push_back(key.sym);
    return syms;
}

// The text in UTF-8 (the scalars below U+10000 a test types).
inline std::string utf8Of(const std::u32string& text) {
    std::string utf8;
    for (const char32_t c : text) {
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

} // namespace morvane::testing
