// A stroke over the bare desktop on openbox: with an application in front the stroke acts on it
// as anywhere else; with none (no window open) it has nothing to act on, the press goes on to the
// window manager, and the program says why rather than simply not seeing the stroke.
#include "FenroOnXvfbFixture.hpp"

namespace morvane::onxvfb {
namespace {

TEST(DesktopStrokeOnXvfb, AStrokeOverTheDesktopWithNoApplicationInFrontIsSaid) {
    auto session = X11TestSession::start();
    ASSERT_TRUE(session);
    testing::TemporaryDirectory home;
    AppConfig config = AppConfig::makeFactoryDefault();
    const fs::path database = home.path() / "data" / "fenro" / "settings.sqlite3";
    fs::create_directories(database.parent_path());
    ASSERT_TRUE(SQLiteConfigStore(database).save(config));
    FenroProcess fenro(session->display(), home.path());
    ASSERT_TRUE(fenro.waitForLog("listening=true")) << fenro.log();
    session->moveTo(900, 600);
    session->sync();
    std::this_thread::sleep_for(50ms);
    session->button(rightButton, true);
    session->sync();
    for (int i = 1; i <= 20; ++i) {
        std::this_thread::sleep_for(8ms);
        session->moveTo(900, 600 - i * 10);
        session->sync();
    }
    session->button(rightButton, false);
    session->sync();
    EXPECT_TRUE(fenro.waitForLog("stroke not taken: no application is in front", 3s)) << fenro.log();
}

} // namespace
} // namespace morvane::onxvfb
