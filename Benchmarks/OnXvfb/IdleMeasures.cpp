#include "IdleMeasures.hpp"

#include "ExtraWindows.hpp"
#include "PanelMeasures.hpp"
#include "XvfbFigures.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace xvfbbench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using morvane::testing::FenroProcess;
using morvane::testing::X11TestSession;

namespace {

struct IdleFigures {
    double mainWakes = 0, allWakes = 0, cpuMsPerSecond = 0;
    std::map<std::string, long long> wakesByThread;
};

// What the process spent over `seconds` from now, per second; a thread that ended in between is
// left out with its counts (its ending would otherwise make a total go down).
IdleFigures measure(pid_t pid, int seconds) {
    const auto before = readTimes(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = readTimes(pid);
    IdleFigures f;
    const auto [ns, runs] = spentBetween(before, after);
    long long mainRuns = 0;
    for (const auto& [tid, entry] : after.byTid) {
        const auto it = before.byTid.find(tid);
        const long long ran = entry.second.second - (it != before.byTid.end() ? it->second.second.second : 0);
        if (tid == pid) mainRuns = ran;
        if (ran > 0) f.wakesByThread[tid == pid ? "main" : entry.first] += ran;
    }
    f.mainWakes = static_cast<double>(mainRuns) / seconds;
    f.allWakes = static_cast<double>(runs) / seconds;
    f.cpuMsPerSecond = static_cast<double>(ns) / 1e6 / seconds;
    return f;
}

xcb_atom_t internAtom(xcb_connection_t* c, const std::string& name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether a tray host owns the screen's tray selection.
bool trayIsUp(xcb_connection_t* c) {
    const xcb_atom_t selection = internAtom(c, "_NET_SYSTEM_TRAY_S0");
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool up = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return up;
}

bool until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

struct IdleCase {
    std::string name;
    bool tray = false;
    bool settings = false;
    bool newUser = false;
    // The walkthrough's step (from 1) it waits at, moved on to with Return.
    int walkthroughStep = 1;
    // The settings page: what is typed in the window's search field, and the page's name in the
    // program's log once it is shown (none: Home, as the window opens).
    std::string settingsQuery;
    std::string settingsPage;
};

// A key pressed and let go as the X server's own keyboard (with a modifier held, when given).
void pressKey(X11TestSession& session, unsigned keysym, unsigned modifierKeysym = 0) {
    const auto code = session.keycodeOf(keysym);
    const auto modifier = modifierKeysym ? session.keycodeOf(modifierKeysym) : std::nullopt;
    if (!code) return;
    if (modifier) session.key(*modifier, true);
    session.key(*code, true);
    session.key(*code, false);
    if (modifier) session.key(*modifier, false);
    session.sync();
    std::this_thread::sleep_for(40ms);
}

constexpr unsigned returnKeysym = 0xff0d, controlKeysym = 0xffe3;

// The walkthrough (waiting at its first step) moved on to `step` with Return, each step seen in
// the program's log before the next press.
bool walkToStep(X11TestSession& session, FenroProcess& fenro, int step) {
    if (!fenro.waitForLog("walkthrough step 1", 15s)) return false;
    for (int next = 2; next <= step; ++next) {
        std::this_thread::sleep_for(600ms);
        pressKey(session, returnKeysym);
        if (!fenro.waitForLog("walkthrough step " + std::to_string(next), 5s)) return false;
    }
    return true;
}

// The settings window's search field (Ctrl+F) given the page's name and Return: its first result
// is the page.
bool openSettingsPage(X11TestSession& session, FenroProcess& fenro, const IdleCase& c) {
    std::this_thread::sleep_for(800ms);
    pressKey(session, 'f', controlKeysym);
    for (const char ch : c.settingsQuery) pressKey(session, ch == ' ' ? 0x20u : static_cast<unsigned>(ch));
    std::this_thread::sleep_for(300ms);
    pressKey(session, returnKeysym);
    return fenro.waitForLog("settings page shown page=" + c.settingsPage, 5s);
}

// One case at one count of windows; nothing when its session or its program did not come up.
std::optional<IdleFigures> runCase(const IdleCaseOptions& o, const IdleCase& c, int windowCount,
                                   const std::function<bool(const fs::path&)>& prepareHome) {
    auto session = X11TestSession::start();
    if (!session) return std::nullopt;
    morvane::testing::TemporaryDirectory busFolder;
    morvane::testing::PrivateBus bus(busFolder.path());
    if (c.tray) {
        session->launchProgram({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "48", "--heighttype", "pixel",
                                "--height", "32", "--SetDockType", "true", "--expand", "false", "--transparent", "false", "--tint", "0x333333"});
        if (!until([&] { return trayIsUp(session->user()); }, 5s)) {
            std::printf("  %s: the tray host did not come up\n", c.name.c_str());
            return std::nullopt;
        }
    }
    const auto editor = session->launchClient("org.example.Editor", 200, 150, 700, 500, "Editor");
    until([&] { return session->activeWindow() == editor.window; }, 3s);
    ExtraWindows extra(session->user());
    extra.growTo(static_cast<std::size_t>(windowCount));
    // The pointer rests over the editor, away from every window of the program's.
    session->moveTo(500, 400);
    session->sync();

    morvane::testing::TemporaryDirectory home;
    if (!prepareHome(home.path())) return std::nullopt;
    std::map<std::string, std::string> environment{{"QT_QPA_PLATFORM", "xcb"}, {"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}};
    if (!bus.address.empty()) environment["DBUS_SESSION_BUS_ADDRESS"] = bus.address;
    FenroProcess fenro(o.binary, session->display(), home.path(), environment,
                       c.newUser ? FenroProcess::User::newUser : FenroProcess::User::guideFinished);
    // A new user meets the walkthrough (waiting at its first step) before anything listens.
    if (fenro.pid() <= 0 || (!c.newUser && !fenro.waitForLog("listening=true", 15s))) {
        std::printf("  %s: the program did not start listening\n%s\n", c.name.c_str(), fenro.log().c_str());
        return std::nullopt;
    }
    std::this_thread::sleep_for(c.newUser ? 5s : 2s);
    if (c.settings && !showSettingsWindow(*session, home.path())) {
        std::printf("  %s: the settings window did not open\n", c.name.c_str());
        return std::nullopt;
    }
    // A program older than the page's log line is measured all the same (its screenshot shows
    // the page).
    if (c.settings && !c.settingsQuery.empty() && !openSettingsPage(*session, fenro, c))
        std::printf("  %s: the page is not in the log\n", c.name.c_str());
    if (c.newUser && c.walkthroughStep > 1 && !walkToStep(*session, fenro, c.walkthroughStep)) {
        std::printf("  %s: the walkthrough did not reach its step %d\n", c.name.c_str(), c.walkthroughStep);
        return std::nullopt;
    }
    if (c.tray == (fenro.log().find("no system tray") != std::string::npos))
        std::printf("  %s: the program %s a tray\n", c.name.c_str(), c.tray ? "found no" : "found");
    std::printf("  %s: fenro pid %d on %s\n", c.name.c_str(), fenro.pid(), session->display().c_str());
    std::this_thread::sleep_for(std::chrono::seconds(o.warmupSeconds));
    auto figures = measure(fenro.pid(), o.seconds);
    if (!o.screenshots.empty()) {
        std::error_code error;
        fs::create_directories(o.screenshots, error);
        std::string file = c.name + "-" + std::to_string(windowCount) + ".png";
        std::replace_if(file.begin(), file.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)) && ch != '.'; }, '-');
        const std::string command = "DISPLAY=" + session->display() + " import -window root " + (o.screenshots / file).string() + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) std::printf("  %s: no screenshot\n", c.name.c_str());
    }
    return figures;
}

} // namespace

void measureIdleCases(const IdleCaseOptions& o, const std::function<bool(const fs::path&)>& prepareHome) {
    std::vector<IdleCase> cases{
        {"with a tray", true, false, false},
        {"without a tray (the card in its window)", false, false, false},
        {"with a tray, settings open on Home", true, true, false},
        {"without a tray, settings open on Home", false, true, false},
    };
    for (int step = 1; step <= 6; ++step)
        cases.push_back({"without a tray, walkthrough at its step " + std::to_string(step), false, false, true, step});
    // Each page by a name its search finds first.
    const std::vector<std::pair<std::string, std::string>> pages{
        {"gesture rules", "gestures"}, {"practice studio", "studio"}, {"scroll", "mouseScroll"},   {"trigger", "triggerFeedback"},
        {"excluded", "excludedApps"},  {"snapping", "windowSnap"},   {"switcher", "windowSwitcher"}, {"general", "general"},
        {"voice", "voice"},            {"about", "about"},           {"ai", "ai"},
    };
    for (const auto& [query, page] : pages)
        cases.push_back({"with a tray, settings open on " + page, true, true, false, 1, query, page});
    std::printf("\nidle, %d s after %d s of warm-up, the program on the X server with openbox and a session bus\n", o.seconds, o.warmupSeconds);
    std::printf("| %-52s | %7s | %14s | %14s | %10s |\n", "case", "windows", "main wakes/s", "all wakes/s", "CPU ms/s");
    std::printf("|%s|\n", std::string(112, '-').c_str());
    std::vector<std::pair<std::string, std::map<std::string, long long>>> byThread;
    for (const int windows : o.windowCounts) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            const bool all = o.onlyCases.empty() || std::ranges::all_of(o.onlyCases, [](int n) { return n == 0; });
            if (!all && std::ranges::find(o.onlyCases, static_cast<int>(i + 1)) == o.onlyCases.end()) continue;
            const auto f = runCase(o, c, windows, prepareHome);
            if (!f) {
                std::printf("| %2zu %-49s | %7d | %14s | %14s | %10s |\n", i + 1, c.name.c_str(), windows, "-", "-", "-");
                continue;
            }
            std::printf("| %2zu %-49s | %7d | %14.1f | %14.1f | %10.3f |\n", i + 1, c.name.c_str(), windows, f->mainWakes, f->allWakes, f->cpuMsPerSecond);
            byThread.emplace_back(c.name + ", " + std::to_string(windows) + " windows", f->wakesByThread);
        }
    }
    std::printf("  wake-ups by thread over %d s:\n", o.seconds);
    for (const auto& [name, wakes] : byThread) {
        std::printf("    %s:", name.c_str());
        for (const auto& [thread, n] : wakes) std::printf(" %s %lld;", thread.c_str(), n);
        std::printf("\n");
    }
}

} // namespace xvfbbench
