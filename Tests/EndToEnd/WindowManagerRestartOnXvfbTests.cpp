// The window manager killed and started again while a stroke is held: the stroke either runs its
// action when the button comes up, or the log says what became of it (dropped, and why); never
// silence.
#include "FenroOnXvfbFixture.hpp"

namespace morvane::onxvfb {
namespace {

// How many strokes the program's log has told the fate of: dropped or cancelled with the reason,
// or its chord posted (which a window left without the keyboard focus by the restart never gets).
std::size_t strokesAccountedFor(const std::string& log) {
    std::size_t count = 0;
    for (const char* said : {"stroke dropped", "stroke cancelled", "action=Shortcut: Ctrl+W"}) {
        for (auto at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++count;
    }
    return count;
}

TEST_F(FenroOnXvfbTest, AStrokeHeldWhileTheWindowManagerRestartsRunsOrSaysWhy) {
    constexpr int strokes = 6;
    int ran = 0;
    for (int i = 0; i < strokes; ++i) {
        const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
        const auto saidBefore = strokesAccountedFor(fenro_->log());
        // Half the stroke, the window manager killed and back, then the rest and the release.
        holdStroke(300, 300, 100, 0);
        session_->killWindowManager(true);
        for (int s = 1; s <= 10; ++s) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(400 + s * 10, 300);
            session_->sync();
        }
        session_->button(rightButton, false);
        session_->sync();
        const bool chord = testing::eventually([&] { return X11TestSession::linesStartingWith(client_, "key press").size() > before; }, 2s);
        if (chord) {
            ++ran;
        } else {
            EXPECT_TRUE(testing::eventually([&] { return strokesAccountedFor(fenro_->log()) > saidBefore; }, 1s))
                << "stroke " << i << " ran nothing and the log did not say why:\n" << fenro_->log();
        }
        // The editor back in front for the next stroke, where the restarted window manager
        // gives it the focus again.
        click(250, 200, leftButton);
        (void)testing::eventually([&] { return session_->activeWindow() == client_.window; }, 2s);
        std::this_thread::sleep_for(100ms);
    }
    std::printf("strokes held across a window manager restart: %d of %d ran their action\n", ran, strokes);
}

} // namespace
} // namespace morvane::onxvfb
