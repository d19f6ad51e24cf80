// The rule editor on a private Xvfb with openbox, driven only through XTest as a person would:
// a stroke drawn on its canvas with the right button, a shortcut pressed into its recorder, Save.
#include "ProbeProcess.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include "MorvaneCore/Actions/VirtualKeyCode.hpp"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace morvane::app {
namespace {

using morvane::testing::eventually;
using morvane::testing::X11TestSession;

using Probe = morvane::app::testing::ProbeProcess;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

Box box(const std::string& out, const std::string& name) {
    std::smatch m;
    const std::regex re(name + "=(-?\\d+),(-?\\d+),(\\d+),(\\d+)");
    if (!std::regex_search(out, m, re)) return {};
    return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// The editor probe on its own X server, started with `arguments`; its output once it is ready.
struct EditorOnX11 {
    std::unique_ptr<X11TestSession> session = X11TestSession::start();
    morvane::testing::TemporaryDirectory dir;
    Probe probe;

    std::string start(std::vector<std::string> arguments = {}) {
        if (!session) return {};
        probe.log = dir.path() / "probe.log";
        std::vector<std::string> env{"DISPLAY=" + session->display(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                     "XDG_DATA_HOME=" + (dir.path() / "data").string(), "XDG_STATE_HOME=" + (dir.path() / "state").string()};
        arguments.insert(arguments.begin(), FENRO_EDITOR_PROBE);
        probe.pid = morvane::testing::spawnLogged(arguments, env, probe.log);
        if (probe.pid <= 0) return {};
        eventually([&] { return probe.output().find("ready ") != std::string::npos; }, std::chrono::milliseconds(10000));
        return probe.output();
    }
};

TEST(RuleEditorOnX11, AStrokeDrawnAndAShortcutPressedThroughXTestAreSaved) {
    EditorOnX11 editor;
    ASSERT_TRUE(editor.session);
    auto& session = editor.session;
    auto& probe = editor.probe;
    const auto out = editor.start();
    ASSERT_NE(out.find("ready "), std::string::npos) << out;
    const Box canvas = box(out, "canvas"), recorder = box(out, "recorder"), save = box(out, "save");
    ASSERT_GT(canvas.w, 100) << out;

    // Down, then left, with the right button held, in small steps as a hand would move.
    const int x0 = canvas.x + canvas.w * 3 / 4, y0 = canvas.y + 12;
    session->moveTo(x0, y0);
    session->sync();
    session->button(3, true);
    const auto step = [&](int x, int y) {
        session->moveTo(x, y);
        session->sync();
        usleep(4000); // a hand's pace: the client sees each step, not one merged jump
    };
    for (int dy = 6; dy <= canvas.h - 24; dy += 6) step(x0, y0 + dy);
    for (int dx = 6; dx <= canvas.w / 2; dx += 6) step(x0 - dx, y0 + canvas.h - 24);
    session->button(3, false);
    session->sync();

    // Ctrl+Alt+K into the recorder.
    session->moveTo(recorder.cx(), recorder.cy());
    session->button(1, true);
    session->button(1, false);
    session->sync();
    usleep(200'000);
    const auto ctrl = session->keycodeOf(XK_Control_L), alt = session->keycodeOf(XK_Alt_L), k = session->keycodeOf(XK_k);
    ASSERT_TRUE(ctrl && alt && k);
    session->key(*ctrl, true);
    session->key(*alt, true);
    session->key(*k, true);
    session->key(*k, false);
    session->key(*alt, false);
    session->key(*ctrl, false);
    session->sync();
    usleep(200'000);

    session->moveTo(save.cx(), save.cy());
    session->button(1, true);
    session->button(1, false);
    session->sync();
    ASSERT_TRUE(eventually([&] { return probe.output().find("saved ") != std::string::npos; }, std::chrono::milliseconds(5000))) << probe.output();
    const auto result = probe.output();
    EXPECT_NE(result.find("saved pattern=DL key=" + std::to_string(VirtualKeyCode::k) + " modifiers=2"), std::string::npos) << result;
}

// A stroke drawn while the editor's main thread is held up: the moves that queued up meanwhile all
// reach the pad, none merged into the last, so the stroke reads as on an idle machine. Held up right
// after the press reached the pad, or as the press was taken off the X connection, before it reached
// any widget, so that the moves wait behind it in one queue. Each stroke moves only once the editor
// has its press, as a hand does: the window manager's click grab can hold a press back a moment,
// and moves made meanwhile are merged by the X server itself.
TEST(RuleEditorOnX11, ThePadKeepsEveryMoveThatCameWhileItsWindowWasBusy) {
    const struct {
        const char* busy;
        const char* milliseconds;
    } cases[] = {{"--busy-after-press", "600"}, {"--busy-on-press", "1500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        EditorOnX11 editor;
        ASSERT_TRUE(editor.session);
        const auto out = editor.start({c.busy, c.milliseconds});
        ASSERT_NE(out.find("ready "), std::string::npos) << out;
        const Box canvas = box(out, "canvas");
        ASSERT_GT(canvas.h, 60) << out;
        auto& session = *editor.session;
        const int x0 = canvas.x + canvas.w / 2, y0 = canvas.y + 10, moves = 30;
        session.moveTo(x0, y0);
        session.sync();
        usleep(100'000);
        session.button(3, true);
        session.sync();
        ASSERT_TRUE(eventually([&] { return editor.probe.output().find("busy\n") != std::string::npos; }, std::chrono::milliseconds(5000)))
            << editor.probe.output();
        // All of it inside the busy time: a hand's 4 ms steps straight down, then the button up.
        for (int i = 1; i <= moves; ++i) {
            session.moveTo(x0, y0 + i * (canvas.h - 20) / moves);
            session.sync();
            usleep(4000);
        }
        session.button(3, false);
        session.sync();
        ASSERT_TRUE(eventually([&] { return editor.probe.output().find("stroke points=") != std::string::npos; }, std::chrono::milliseconds(5000)))
            << editor.probe.output();
        const auto result = editor.probe.output();
        // Which of the press (0) and the moves (1 to 30) the pad lacks, by the height each was made at.
        std::vector<int> kept;
        std::smatch at;
        if (std::regex_search(result, at, std::regex("stroke at=([^\n]*)\n"))) {
            std::istringstream points(at[1].str());
            for (std::string point; points >> point;) kept.push_back(std::stoi(point.substr(point.find(',') + 1)));
        }
        std::string lost;
        for (int i = 0; i <= moves; ++i)
            if (std::ranges::find(kept, 10 + i * (canvas.h - 20) / moves) == kept.end()) lost += " " + std::to_string(i);
        EXPECT_NE(result.find("stroke points=" + std::to_string(moves + 1) + "\n"), std::string::npos)
            << "the press and every move; lost:" << lost << "\n" << result;
        EXPECT_EQ(lost, "") << result;
    }
}

} // namespace
} // namespace morvane::app
