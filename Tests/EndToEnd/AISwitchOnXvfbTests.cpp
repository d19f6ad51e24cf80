// The real fenro started in a new user's HOME stores one AI state: the switch its settings page
// shows ("Smart Gesture Guide", the assistants switch) and the switch its requests are gated by
// agree, so a connection entered there and consented to is used without switching anything off
// and on again.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(AISwitchOnXvfbTest, AFreshHomeStoresTheAISwitchAsThePageShowsIt) {
    auto x11 = testing::X11TestSession::start();
    ASSERT_TRUE(x11);
    testing::TemporaryDirectory home;
    const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
    ASSERT_FALSE(fs::exists(database));
    {
        testing::FenroProcess fenro(FENRO_BINARY, x11->display(), home.path(), {{"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_GT(fenro.pid(), 0);
        ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
        ::kill(fenro.pid(), SIGTERM);
        ASSERT_TRUE(fenro.waitForExit(10s).has_value()) << fenro.log();
    }
    ASSERT_TRUE(fs::exists(database));
    const auto stored = SQLiteConfigStore(database).loadReadOnly();
    ASSERT_TRUE(stored && *stored);
    const AIConfig& ai = (**stored).ai;
    EXPECT_TRUE(ai.enableAIAssistants);
    EXPECT_EQ(ai.isEnabled, ai.enableAIAssistants) << "the page shows the assistants switch on while AI is stored off";
}

} // namespace
} // namespace morvane
