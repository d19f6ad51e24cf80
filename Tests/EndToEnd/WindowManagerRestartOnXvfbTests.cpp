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

// Where a window's top left corner is on the root.
std::pair<int, int> originOf(xcb_connection_t* c, xcb_window_t window) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* reply = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const std::pair<int, int> origin = reply ? std::pair<int, int>{reply->dst_x, reply->dst_y} : std::pair<int, int>{200, 150};
    std::free(reply);
    return origin;
}

TEST_F(FenroOnXvfbTest, AStrokeHeldWhileTheWindowManagerRestartsRunsOrSaysWhy) {
    constexpr int strokes = 6;
    int ran = 0;
    for (int i = 0; i < strokes; ++i) {
        const auto before = X11TestSession::linesStartingWith(client_, "key press").size();
        const auto saidBefore = strokesAccountedFor(fenro_->log());
        // Each restart of the window manager frames the windows anew a little lower: the stroke
        // is drawn where the editor is now.
        const auto [x, y] = originOf(session_->user(), client_.window);
        // Half the stroke, the window manager killed and back, then the rest and the release.
        holdStroke(x + 100, y + 100, 100, 0);
        session_->killWindowManager(true);
        for (int s = 1; s <= 10; ++s) {
            std::this_thread::sleep_for(8ms);
            session_->moveTo(x + 200 + s * 10, y + 100);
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
        // The editor back in front for the next stroke, clicked where it is now: the restarted
        // window manager may give the focus to the other window, an excluded application's, and a
        // stroke made while that one is in front is handed to it untouched.
        const auto [nowX, nowY] = originOf(session_->user(), client_.window);
        click(nowX + 50, nowY + 50, leftButton);
        ASSERT_TRUE(testing::eventually([&] { return session_->activeWindow() == client_.window; }, 10s))
            << "the editor did not come back in front after stroke " << i;
        std::this_thread::sleep_for(100ms);
    }
    std::printf("strokes held across a window manager restart: %d of %d ran their action\n", ran, strokes);
}

} // namespace
} // namespace morvane::onxvfb
