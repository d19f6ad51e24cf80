// fenro-xvfb-benchmark: the whole program on an X server of its own, measured as a user feels it.
//
//   fenro-xvfb-benchmark --fenro PATH [--idle-seconds N] [--strokes N] [--moves N] [--clicks N] [--key CODE]
//                        [--trail on|off|both] [--windows N[,N...]] [--panels on|off] [--panel-rounds N] [--starts N] [--settings-cycles N] [--qpa xcb]
//                        [--log FILE] [--smaps FILE] [--only clicks] [--click-gap MS] [--late-clicks N]
//                        [--instructions FOLDER]
//
// Starts Xvfb + openbox, a client fixture that stamps every event it reads with the monotonic
// clock, and fenro with a rule "R" → Command+W (--key picks another virtual key). Input is
// injected as XTest *device* events of the server's own pointer device (not the XTEST slave), so
// that it arrives as a mouse's would. CPU comes from /proc/<pid>/task/*/schedstat (time on CPU
// and the number of times a thread ran). It
// prints median, p90, max and mean of:
//   release → the chord's first key at the client (strokes at a hand's pace, and at 1 kHz)
//   whole-process CPU per pointer move with no button held, and during a stroke
//   a plain click: the client's press after the physical release, beside a left press straight to the
//   client (the press the program does not take) and the same press with the program not running
//   (the server's own cost of one press, under the handed-back one); --only clicks measures these
//   alone, --click-gap the pause after each click (450 ms; past 1 s the click poster has gone idle);
//   --late-clicks N measures N more clicks after 300 unmeasured ones, late in a long session; beside
//   them, what one wake after a click's rest costs a bare thread of the benchmark's own (the floor
//   under each of the program's wake-ups);
//   --instructions FOLDER runs the program under valgrind's callgrind and gives, beside these, the
//   instructions of a click thread by thread (clicks only, no floor; the counts are kept in FOLDER)
//   the start: exec → the trigger's pointer grab in place (--starts fresh starts, 5 unless told)
//   idle: CPU per second, wake-ups per second, threads; the same for the 4 s after the strokes
// and the resident memory (file-backed and anonymous), threads and open files a few seconds after
// the start, after the idle seconds and at the end; with --settings-cycles N, the same after the
// settings window was opened and closed once and N times; --smaps FILE writes what is resident by
// mapping a few seconds after the start (at the first count of windows) to FILE. With
// --idle-cases SECONDS it measures only the idle cases (IdleMeasures.hpp): with a tray and without
// one, the settings window left open on each of its pages, the walkthrough waiting at each of its
// steps; each at every count of --windows (--idle-case N,N... picks cases by their numbers). With
// --qpa xcb the program shows its windows on the server with the trail off too.
// and, for the moves, which threads spent the time. With --windows the whole table is measured
// again for each count of extra small managed windows on the desktop (one client's, beside the
// editor, never focused), so that what grows with the desktop shows. With --panels on each table
// also times the switcher's hotkey → its panel shown and a reopen request → the settings window
// shown.
#include "MorvaneCore/Configuration/AppConfig.hpp"
#include "MorvaneCore/Configuration/AppProfile.hpp"
#include "MorvaneCore/Storage/SQLiteConfigStore.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "BenchmarkArguments.hpp"
#include "InstructionCounts.hpp"
#include "PanelMeasures.hpp"
#include "XvfbFigures.hpp"
#include "ExtraWindows.hpp"
#include "IdleMeasures.hpp"
#include "BareFloors.hpp"
#include "Support/DeviceInjector.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/StrokeRule.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace morvane;
using namespace std::chrono_literals;
using morvane::testing::X11TestSession;
using morvane::testing::DeviceInjector;
using namespace xvfbbench;

// ---- The client's record --------------------------------------------------------------------

class ClientLog {
public:
    explicit ClientLog(fs::path path) : path_(std::move(path)) {}
    // Lines added since the last call.
    std::vector<std::string> fresh() {
        std::ifstream in(path_);
        in.seekg(offset_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break; // a line still being written
            offset_ += static_cast<std::streamoff>(line.size() + 1);
            out.push_back(line);
        }
        return out;
    }
    void skip() { (void)fresh(); }
    // The stamp of the first new line starting with `prefix`, waiting up to `timeout`.
    std::optional<long long> waitFor(const std::string& prefix, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            for (const auto& line : fresh()) {
                if (!line.starts_with(prefix)) continue;
                const auto at = line.rfind(" t=");
                if (at != std::string::npos) return std::stoll(line.substr(at + 3));
            }
            std::this_thread::sleep_for(200us);
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    // The stamps of the first new lines starting with each prefix, waiting up to `timeout` for
    // all of them (a line read with another is not lost).
    std::vector<std::optional<long long>> waitForEach(const std::vector<std::string>& prefixes, std::chrono::milliseconds timeout) {
        std::vector<std::optional<long long>> stamps(prefixes.size());
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            for (const auto& line : fresh()) {
                for (std::size_t i = 0; i < prefixes.size(); ++i) {
                    if (stamps[i] || !line.starts_with(prefixes[i])) continue;
                    if (const auto at = line.rfind(" t="); at != std::string::npos) stamps[i] = std::stoll(line.substr(at + 3));
                }
            }
            if (std::all_of(stamps.begin(), stamps.end(), [](const auto& stamp) { return stamp.has_value(); })) break;
            std::this_thread::sleep_for(200us);
        } while (std::chrono::steady_clock::now() < deadline);
        return stamps;
    }

private:
    fs::path path_;
    std::streamoff offset_ = 0;
};

void printThreads(const std::string& title, const std::map<std::string, long long>& spent, std::size_t moves,
                  const std::map<std::string, long long>& runs = {}) {
    std::vector<std::pair<long long, std::string>> sorted;
    for (const auto& [name, ns] : spent) {
        if (ns > 0) sorted.emplace_back(ns, name);
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("  %s, per move by thread:", title.c_str());
    for (std::size_t i = 0; i < sorted.size() && i < 6; ++i)
    {
        const auto ran = runs.find(sorted[i].second);
        std::printf(" %s %.1f µs", sorted[i].second.c_str(), static_cast<double>(sorted[i].first) / 1000.0 / static_cast<double>(moves));
        if (ran != runs.end()) std::printf(" (%.2f runs)", static_cast<double>(ran->second) / static_cast<double>(moves));
        std::printf(";");
    }
    std::printf("\n");
}

// ---- The start and the process's size --------------------------------------------------------

// Whether another client holds the passive grab of the right button with no modifiers on the root
// window (fenro's trigger grab, or one for any modifiers). Asked by trying the same grab: the
// server refuses a grab another client holds. The try happens inside a server grab, so that fenro's
// own grab request, if it comes meanwhile, is carried out only after the try's grab is gone again.
class TriggerGrabProbe {
public:
    explicit TriggerGrabProbe(xcb_connection_t* c) : c_(c), root_(xcb_setup_roots_iterator(xcb_get_setup(c)).data->root) {
        std::free(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
        auto* devices = xcb_input_xi_query_device_reply(c, xcb_input_xi_query_device(c, XCB_INPUT_DEVICE_ALL_MASTER), nullptr);
        if (!devices) return;
        for (auto it = xcb_input_xi_query_device_infos_iterator(devices); it.rem; xcb_input_xi_device_info_next(&it)) {
            if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) {
                pointer_ = it.data->deviceid;
                break;
            }
        }
        std::free(devices);
    }
    bool ready() const { return pointer_ != 0; }
    bool heldByAnother() {
        xcb_grab_server(c_);
        const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS;
        const std::uint32_t modifiers = 0;
        auto* reply = xcb_input_xi_passive_grab_device_reply(
            c_,
            xcb_input_xi_passive_grab_device(c_, XCB_CURRENT_TIME, root_, XCB_NONE, 3, pointer_, 1, 1, XCB_INPUT_GRAB_TYPE_BUTTON,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, &mask, &modifiers),
            nullptr);
        const bool refused = reply && xcb_input_xi_passive_grab_device_modifiers_length(reply) > 0;
        std::free(reply);
        if (!refused) xcb_input_xi_passive_ungrab_device(c_, root_, 3, pointer_, 1, XCB_INPUT_GRAB_TYPE_BUTTON, &modifiers);
        xcb_ungrab_server(c_);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
        return refused;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_input_device_id_t pointer_ = 0;
};

// exec → the trigger's grab in place, in ms, for `runs` starts of fresh homes that `prepareHome`
// fills; each program is ended before the next starts. A start that never grabs within 10 s is left
// out (and said).
Figure measureStartToGrab(const X11TestSession& session, const std::string& binary, int runs,
                          const std::function<bool(const fs::path&)>& prepareHome) {
    Figure figure{"start: exec → the trigger's pointer grab in place", "ms", {}};
    TriggerGrabProbe probe(session.user());
    if (!probe.ready()) return figure;
    for (int run = 0; run < runs; ++run) {
        morvane::testing::TemporaryDirectory home;
        if (!prepareHome(home.path())) continue;
        if (probe.heldByAnother()) {
            std::printf("  start: the trigger is grabbed before fenro starts\n");
            return figure;
        }
        const long long started = monotonicNs();
        morvane::testing::FenroProcess fenro(binary, session.display(), home.path());
        const long long deadline = started + 10'000'000'000LL;
        bool grabbed = false;
        while (!grabbed && monotonicNs() < deadline) {
            grabbed = probe.heldByAnother();
            if (!grabbed) std::this_thread::sleep_for(500us);
        }
        if (grabbed) {
            figure.samples.push_back(static_cast<double>(monotonicNs() - started) / 1e6);
        } else {
            std::printf("  start %d: no grab within 10 s\n", run + 1);
        }
        // Ended (and its grab gone) before the next start.
        (void)fenro.pid();
    }
    return figure;
}

// What is resident, by mapping (a file's mappings added up; unnamed ones together), largest first,
// in kB, with the part of it that is anonymous (written copies of a file's pages among it): where
// the memory of the "RSS" line goes.
void writeResidentByMapping(pid_t pid, const std::string& path) {
    std::ifstream smaps(fs::path("/proc") / std::to_string(pid) / "smaps");
    std::map<std::string, std::pair<long long, long long>> residentByName; // all, anonymous
    std::string line, name;
    while (std::getline(smaps, line)) {
        if (line.empty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
            // "start-end perms offset device inode [name]"
            std::istringstream fields(line);
            std::string range, perms, offset, device, inode;
            fields >> range >> perms >> offset >> device >> inode;
            name.clear();
            std::getline(fields >> std::ws, name);
            if (name.empty()) name = "[unnamed]";
            continue;
        }
        if (line.starts_with("Rss:")) residentByName[name].first += std::stoll(line.substr(4));
        else if (line.starts_with("Anonymous:")) residentByName[name].second += std::stoll(line.substr(10));
    }
    std::vector<std::tuple<long long, long long, std::string>> rows;
    long long total = 0, anonymous = 0;
    for (const auto& [mapping, kB] : residentByName) {
        rows.emplace_back(kB.first, kB.second, mapping);
        total += kB.first;
        anonymous += kB.second;
    }
    std::sort(rows.rbegin(), rows.rend());
    std::ofstream out(path);
    out << "kB resident\tof it anonymous\tmapping\n" << total << "\t" << anonymous << "\tin all\n";
    for (const auto& [kB, anonymousKB, mapping] : rows) {
        if (kB > 0) out << kB << "\t" << anonymousKB << "\t" << mapping << "\n";
    }
}

// CPU and wake-ups per second over `seconds` from now, one sample a second (the idle figures, and
// the tail after a burst of strokes).
std::pair<Figure, Figure> measureQuiet(pid_t pid, const std::string& what, int seconds, std::map<std::string, long long>* runsByThread = nullptr) {
    Figure cpu{what + ": CPU per second", "µs/s", {}}, wakes{what + ": wake-ups per second", "/s", {}};
    ThreadTimes last = readTimes(pid);
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(1s);
        ThreadTimes now = readTimes(pid);
        const auto [ns, runs] = spentBetween(last, now);
        cpu.samples.push_back(static_cast<double>(ns) / 1000.0);
        wakes.samples.push_back(static_cast<double>(runs));
        if (runsByThread) {
            for (const auto& [name, n] : threadDelta(last, now, true)) (*runsByThread)[name] += n;
        }
        last = std::move(now);
    }
    return {cpu, wakes};
}

// What the command line asks for.
struct Options {
    std::string binary;
    int idleSeconds = 60, strokes = 60, moves = 1000, clicks = 50;
    // The rule's chord: Command and this virtual key (13: W, which closes a tab or a window and so
    // first looks at the window under the stroke; 17: T, a plain shortcut).
    int chordKey = 13;
    std::string chordName;
    // The stroke trail and its action badge are off unless asked for: the main road's own cost is
    // measured without them.
    // With it, the program draws on the X server as it does on a desktop (not off screen).
    // `both`: the trail on, and beside it a program with the trail off on an X server of its own,
    // the two drawing their strokes in turn, so that both means come from the same minutes of the
    // machine.
    bool trail = false, trailBoth = false;
    // The switcher's hotkey and the settings window's opening, timed at each count of windows. The
    // switcher is on for the whole run then, and openbox leaves Alt+Tab to it.
    bool panels = false;
    int panelRounds = 10;
    bool clicksOnly = false;
    int clickGapMs = 450;
    // Clicks measured again after this many more, so that what the program keeps of a session's
    // posts is full: a click costs the same late in a session as early.
    int lateClicks = 0;
    // The folder of the instruction counts; none unless asked for.
    std::string instructions;
};

Options readOptions(int argc, char** argv) {
    Options o;
    o.binary = textArgument(argc, argv, "--fenro");
    o.idleSeconds = argument(argc, argv, "--idle-seconds", 60);
    o.strokes = argument(argc, argv, "--strokes", 60);
    o.moves = argument(argc, argv, "--moves", 1000);
    o.clicks = argument(argc, argv, "--clicks", 50);
    o.chordKey = argument(argc, argv, "--key", 13);
    o.chordName = o.chordKey == 13 ? "W" : o.chordKey == 17 ? "T" : "K";
    const std::string trailArgument = textArgument(argc, argv, "--trail");
    o.trail = trailArgument == "on" || trailArgument == "both";
    o.trailBoth = trailArgument == "both";
    o.panels = textArgument(argc, argv, "--panels") == "on";
    o.panelRounds = argument(argc, argv, "--panel-rounds", 10);
    o.clicksOnly = textArgument(argc, argv, "--only") == "clicks";
    o.clickGapMs = argument(argc, argv, "--click-gap", 450);
    o.lateClicks = argument(argc, argv, "--late-clicks", 0);
    o.instructions = textArgument(argc, argv, "--instructions");
    if (!o.instructions.empty()) o.clicksOnly = true;
    return o;
}

// A home with the stroke rule in its configuration.
bool prepareHomeWith(const Options& o, const fs::path& home, bool withTrail) {
    AppConfig config = AppConfig::makeFactoryDefault();
    config.general.showGestureTrail = withTrail;
    config.general.showActionHUD = withTrail;
    config.windowSwitcher.enabled = o.panels;
    AppProfile global;
    global.bundleIdentifier = std::string(AppProfile::globalBundleIdentifier);
    global.appName = "Global";
    global.rules = {morvane::testing::strokeRule("R", ActionModel::shortcut({{KeyModifier::command}, static_cast<std::uint16_t>(o.chordKey), o.chordName}))};
    config.profiles = {global};
    const fs::path database = home / "data" / "fenro" / "settings.sqlite3";
    fs::create_directories(database.parent_path());
    if (!SQLiteConfigStore(database).save(config)) return false;
    // A user past the first-run walkthrough: a reopen request opens the settings window
    // (the application state's key of that fact).
    return !o.panels || platform::UserDefaults("fenro", home / "config" / "fenro").setBool("hasCompletedQuickStartGuide", true);
}

// How long a start may take: far longer under callgrind.
std::chrono::seconds startLimit{10};

bool startFenro(std::optional<morvane::testing::FenroProcess>& holder, const std::string& binary, const X11TestSession& session,
                const fs::path& at, const std::map<std::string, std::string>& variables) {
    holder.reset();
    holder.emplace(binary, session.display(), at, variables);
    if (holder->pid() <= 0 || !holder->waitForLog("listening=true", startLimit)) {
        std::fprintf(stderr, "fenro did not start listening:\n%s\n", holder->log().c_str());
        return false;
    }
    return true;
}

// One count of windows' figures.
struct Table {
    Figure offStrokeMove{"CPU per pointer move during a stroke, trail off", "µs", {}};
    Figure offReleaseToChord{"trail off: release → chord", "ms", {}};
    Figure startThreads{"threads a few seconds after the start", "", {}};
    Figure idleCpu, idleWakes, idleThreads;
    std::map<std::string, long long> idleRunsByThread;
    Figure freeMove{"CPU per pointer move, no button held", "µs", {}};
    Figure floorMove{"floor: a bare X client's CPU per pointer move", "µs", {}};
    Figure strokeMove{"CPU per pointer move during a stroke", "µs", {}};
    // The whole stroke: from before the press to 150 ms after the chord reached the client.
    Figure strokeCpu{"CPU per stroke (press → 150 ms after the chord)", "ms", {}};
    Figure strokeWindowsCpu{"  of it on the input-window thread", "ms", {}};
    Figure frameFloor{"floor: a bare thread's CPU per wake at 60 Hz, beside the strokes", "µs", {}};
    Figure releaseToChord{"stroke release → the chord's first key at the client", "ms", {}};
    Figure tailCpu, tailWakes;
    std::map<std::string, long long> tailRunsByThread;
    Figure fastReleaseToChord{"release → chord after a stroke at 1 kHz", "ms", {}};
    Figure clickFigure{"plain click: the client's press after the physical release", "ms", {}};
    Figure clickRelease{"plain click: the client's release after its press", "ms", {}};
    Figure clickCpu{"plain click: the program's CPU, press to the next click", "ms", {}};
    Figure clickWakes{"plain click: the program's wake-ups", "", {}}, clickThreads{"plain click: the program's threads woken", "", {}};
    Figure clickStarts{"plain click: threads started (seen 0.3 s after its release)", "", {}};
    Figure lateClickFigure{"late plain click: the client's press after the release", "ms", {}};
    Figure lateClickCpu{"late plain click: the program's CPU, press to the next click", "ms", {}};
    Figure clickFloor{"floor: a left press at the client after the physical press", "ms", {}};
    Figure clickBareFloor{"floor, no program running: the press at the client", "ms", {}};
    Figure clickBareLeftFloor{"floor, no program running: a left press at the client", "ms", {}};
    Figure clickWakeFloor{"floor: a bare thread's CPU per wake after a click's rest", "µs", {}};
};

// Where strokes are drawn: the input of one X server, its editor's record and the program on it.
struct Lane {
    DeviceInjector& input;
    ClientLog& log;
    pid_t pid;
};

// With --trail both: a second X server (one server's trigger can be grabbed by one program only)
// with an editor of its own and a program with the trail off, alive beside the trail-on one for
// the whole run.
struct TrailOffLane {
    std::unique_ptr<X11TestSession> session;
    X11TestSession::Client client;
    std::optional<DeviceInjector> input;
    std::optional<ClientLog> log;
    std::optional<ExtraWindows> extra;
    std::optional<morvane::testing::FenroProcess> fenro;
    Lane lane() { return {*input, *log, fenro->pid()}; }
};

std::unique_ptr<TrailOffLane> startTrailOffLane(const std::string& binary, const fs::path& home, const std::map<std::string, std::string>& environment) {
    auto off = std::make_unique<TrailOffLane>();
    off->session = X11TestSession::start();
    if (!off->session) return nullptr;
    off->client = off->session->launchClient("org.example.Editor", 200, 150, 700, 500, "Editor", {"--timestamps", "on"});
    if (!morvane::testing::eventually([&] { return off->session->activeWindow() == off->client.window; })) {
        std::fprintf(stderr, "the trail-off server's editor never came to the front\n");
        return nullptr;
    }
    off->input.emplace(off->session->user());
    off->log.emplace(off->client.log);
    off->extra.emplace(off->session->user());
    if (!off->input->ready() || !startFenro(off->fenro, binary, *off->session, home, environment)) return nullptr;
    return off;
}

// The program measured at each count of windows, with the session, its editor and the input.
class BenchmarkRun {
public:
    BenchmarkRun(int argc, char** argv, const Options& o, X11TestSession& session, const X11TestSession::Client& client, DeviceInjector& input,
                 const Figure& startToGrab, const fs::path& home, const std::map<std::string, std::string>& environment, TrailOffLane* trailOff,
                 std::optional<morvane::testing::FenroProcess>& fenroHolder)
        : argc_(argc), argv_(argv), o_(o), session_(session), client_(client), input_(input), log_(client.log), extra_(session.user()),
          startToGrab_(startToGrab), home_(home), environment_(environment), trailOff_(trailOff), fenroHolder_(fenroHolder) {}

    bool missing() const { return missing_; }

    // The whole table for `windowCount` extra windows; false when a program did not start.
    bool table(int windowCount) {
        extra_.growTo(static_cast<std::size_t>(windowCount));
        if (session_.activeWindow() != client_.window) std::printf("  the editor lost the focus to the extra windows\n");
        std::printf("\n%zu extra windows on the desktop\n", extra_.count());
        Table t;
        const bool freshStart = firstTable_;
        firstTable_ = false;
        auto& fenro = *fenroHolder_;
        // Settle: the program's start-up work (or the new windows' notices) ends.
        if (trailOff_) {
            trailOff_->extra->growTo(static_cast<std::size_t>(windowCount));
            trailOff_->input->move(500, 400);
            trailOff_->input->sync();
        }
        input_.move(500, 400);
        input_.sync();
        std::this_thread::sleep_for(3s);
        log_.skip();

        const ProcessSize afterStart = readProcessSize(fenro.pid());
        printProcessSize(freshStart ? "a few seconds after the start" : "a few seconds after the windows", afterStart);
        if (freshStart) t.startThreads.samples.push_back(afterStart.threads);
        if (const auto smapsFile = textArgument(argc_, argv_, "--smaps"); !smapsFile.empty() && !smapsWritten_) {
            writeResidentByMapping(fenro.pid(), smapsFile);
            smapsWritten_ = true;
        }

        if (!o_.clicksOnly) {
            // Idle.
            std::tie(t.idleCpu, t.idleWakes) = measureQuiet(fenro.pid(), "idle", o_.idleSeconds, &t.idleRunsByThread);
            t.idleThreads = Figure{"idle: threads", "", {static_cast<double>(readProcessSize(fenro.pid()).threads)}};
            printProcessSize("after the idle seconds", readProcessSize(fenro.pid()));

            freeMoves(fenro.pid(), t);
            std::this_thread::sleep_for(500ms);

            // Strokes at a hand's pace: the moves' CPU, and the release → the chord's first key.
            // With the trail-off program beside it, the two draw in turn, ABBA, a stroke each.
            std::function<void()> partner;
            StrokeSpending offSpending;
            if (trailOff_) {
                trailOff_->log->skip();
                partner = [this, &t, &offSpending] {
                    drawStroke(trailOff_->lane(), t.offStrokeMove, t.offReleaseToChord, &offSpending, nullptr, nullptr);
                };
            }
            drawStrokes(fenro.pid(), t.strokeMove, t.frameFloor, t.releaseToChord, "during a stroke", &t.strokeCpu, &t.strokeWindowsCpu, partner);
            if (trailOff_) {
                printThreads("during a stroke, trail off", offSpending.spent, static_cast<std::size_t>(stepsPerStroke()) * static_cast<std::size_t>(o_.strokes),
                             offSpending.runs);
                const auto perStroke = static_cast<std::size_t>(stepsPerStroke());
                std::printf("  each stroke's median move (µs), trail on / off:");
                const auto on = strokeMedians(t.strokeMove, perStroke), off = strokeMedians(t.offStrokeMove, perStroke);
                for (std::size_t i = 0; i < on.size() && i < off.size(); ++i) std::printf(" %.0f/%.0f", on[i], off[i]);
                std::printf("\n");
            }
            // What the strokes leave running after them.
            std::tie(t.tailCpu, t.tailWakes) = measureQuiet(fenro.pid(), "the 4 s after the strokes", 4, &t.tailRunsByThread);

            // Strokes at 1 kHz: one move per millisecond, then the release.
            for (int n = 0; n < o_.strokes; ++n) {
                pressTrigger();
                for (int s = 1; s <= 100; ++s) {
                    input_.move(300 + s * 3, 350);
                    std::this_thread::sleep_for(1ms);
                }
                input_.sync();
                releaseIntoChord(t.fastReleaseToChord);
            }
        }

        // Plain clicks of the trigger, handed back to the client, and what each costs the program.
        std::map<std::string, long long> clickRuns, clickNs;
        const InstructionCounts counts(o_.instructions);
        if (!o_.instructions.empty() && !counts.zero(fenro.pid())) std::printf("  the instruction counts could not be zeroed\n");
        // What a thread pays for one wake after a rest as long as the program's, once per click.
        BareRestingWake restingWake;
        const auto measuredClicks = [&](int clicks, Figure& press, Figure* release, Figure& cpu, Figure* wakes, Figure* threads) {
            for (int n = 0; n < clicks; ++n) {
                const ThreadTimes before = readTimes(fenro.pid());
                // A thread a click starts and ends before the next is in neither reading: it is
                // looked for a little after the release too.
                ThreadTimes released;
                timedClick(3, true, press, release, -1, [&] { released = readTimes(fenro.pid()); });
                const ThreadTimes after = readTimes(fenro.pid());
                if (wakes) t.clickStarts.samples.push_back(static_cast<double>(threadsStarted(before, {&released, &after})));
                const auto woken = threadDelta(before, after, true);
                cpu.samples.push_back(static_cast<double>(spentBetween(before, after).first) / 1e6);
                if (wakes) wakes->samples.push_back(static_cast<double>(spentBetween(before, after).second));
                if (threads) threads->samples.push_back(static_cast<double>(std::ranges::count_if(woken, [](const auto& e) { return e.second > 0; })));
                if (wakes) for (const auto& [name, count] : woken) clickRuns[name] += count;
                if (wakes) for (const auto& [name, ns] : threadDelta(before, after)) clickNs[name] += ns;
                if (wakes && restingWake.ready()) t.clickWakeFloor.samples.push_back(restingWake.wakeOnce());
            }
        };
        measuredClicks(o_.clicks, t.clickFigure, &t.clickRelease, t.clickCpu, &t.clickWakes, &t.clickThreads);
        // Thread 1 is the main thread, then the others in the order they were made.
        const auto printInstructions = [&](const char* which, int clicks) {
            const auto counted = counts.read(fenro.pid());
            std::printf("  %s instructions by thread:%s", which, counted.empty() ? " none could be read (callgrind_control -d gave no counts)" : "");
            for (const auto& [thread, count] : counted) {
                if (count > 0) std::printf(" %d: %.0f;", thread, static_cast<double>(count) / std::max(1, clicks));
            }
            std::printf("\n");
        };
        if (!o_.instructions.empty()) printInstructions("a plain click's", o_.clicks);
        if (o_.lateClicks > 0) {
            // Each click handed back leaves its press and release among the posts the program keeps.
            Figure unmeasured{"", "", {}};
            for (int n = 0; n < 300; ++n) timedClick(3, true, unmeasured, nullptr, 120);
            if (!o_.instructions.empty()) counts.zero(fenro.pid());
            measuredClicks(o_.lateClicks, t.lateClickFigure, nullptr, t.lateClickCpu, nullptr, nullptr);
            if (!o_.instructions.empty()) printInstructions("a late plain click's", o_.lateClicks);
        }
        if (o_.clicks > 0) {
            std::printf("  a plain click's wake-ups by thread:");
            for (const auto& [name, count] : clickRuns) if (count > 0) std::printf(" %s %.2f;", name.c_str(), static_cast<double>(count) / o_.clicks);
            std::printf("\n  a plain click's CPU by thread (µs):");
            for (const auto& [name, ns] : clickNs) if (ns > 0) std::printf(" %s %.0f;", name.c_str(), static_cast<double>(ns) / 1e3 / o_.clicks);
            std::printf("\n");
        }
        if (!o_.instructions.empty()) {
            printTable(t);
            return true;
        }
        // The same place clicked with a button the program does not take: what the server and the
        // window manager alone put between a press and the client (the click's floor).
        for (int n = 0; n < o_.clicks; ++n) timedClick(1, false, t.clickFloor);
        if (o_.clicks > 0) {
            // The trigger's press with the program gone: the server's own cost of one press.
            printProcessSize("at the end", readProcessSize(fenro.pid()));
            fenroHolder_.reset();
            for (int n = 0; n < o_.clicks; ++n) timedClick(3, false, t.clickBareFloor);
            for (int n = 0; n < o_.clicks; ++n) timedClick(1, false, t.clickBareLeftFloor);
            if (!startFenro(fenroHolder_, o_.binary, session_, home_, environment_)) return false;
            firstTable_ = true; // the next table's program has just started
        }

        printTable(t);
        if (o_.clicks <= 0) printProcessSize("at the end", readProcessSize(fenro.pid()));
        const bool short_ = (!o_.clicksOnly && t.releaseToChord.samples.size() < static_cast<std::size_t>(o_.strokes) * 9 / 10) ||
                            t.clickFigure.samples.size() < static_cast<std::size_t>(o_.clicks) * 9 / 10;
        if (short_) std::fprintf(stderr, "with %zu extra windows some strokes or clicks never reached the client\n", extra_.count());
        missing_ = missing_ || short_;
        return true;
    }

private:
    // A stroke's start: the pointer at rest at its place, then the trigger's press.
    void pressTrigger() { pressTrigger(input_); }
    static void pressTrigger(DeviceInjector& input, int x = 300) {
        input.move(x, 350);
        input.sync();
        std::this_thread::sleep_for(20ms);
        input.button(3, true);
        input.sync();
    }

    // Its end: the release, and the time until the chord's first key reaches the client.
    void releaseIntoChord(Figure& figure) { releaseIntoChord(input_, log_, figure); }
    static void releaseIntoChord(DeviceInjector& input, ClientLog& log, Figure& figure) {
        log.skip();
        const long long released = monotonicNs();
        input.button(3, false);
        if (const auto key = log.waitFor("key press", 1s)) {
            figure.samples.push_back(static_cast<double>(*key - released) / 1e6);
        } else {
            std::printf("  %s: stroke %zu brought no chord\n", figure.name.c_str(), figure.samples.size() + 1);
        }
        std::this_thread::sleep_for(150ms);
        log.skip();
    }

    // What the strokes spent, by thread name: during their moves (CPU, runs) and over each whole stroke.
    struct StrokeSpending {
        std::map<std::string, long long> spent, runs, whole;
    };

    // A hand's stroke: up to 3 px a move, a move every 2-3 ms (as a mouse reports at 125 Hz or
    // more), at least `moves` moves over all strokes. A long stroke takes smaller steps, so that
    // it stays on the editor (x 200-900) and never crosses the program's own panel beside it
    // (from x 894), which the server would tell about. Nor does the badge the trail lays 18 px
    // right of the pointer: the stroke starts at x 260 and ends at 840, else its last moves
    // would uncover the panel's edge on the trail-on lane alone.
    static constexpr int strokeStartX = 260;
    int stepsPerStroke() const { return std::max(50, (o_.moves + o_.strokes - 1) / std::max(1, o_.strokes)); }

    // One stroke on `lane`: each move's CPU into `strokeMove`, the release → the chord's first key.
    void drawStroke(const Lane& lane, Figure& strokeMove, Figure& releaseToChord, StrokeSpending* spending, Figure* strokeCpu,
                    Figure* strokeWindowsCpu) {
        const int steps = stepsPerStroke();
        const double pitch = std::min(3.0, 580.0 / steps);
        const ThreadTimes whole = readTimes(lane.pid);
        pressTrigger(lane.input, strokeStartX);
        std::this_thread::sleep_for(10ms);
        const ThreadTimes start = readTimes(lane.pid);
        for (int s = 1; s <= steps; ++s) {
            const ThreadTimes before = readTimes(lane.pid);
            lane.input.move(strokeStartX + static_cast<int>(std::lround(s * pitch)), 350);
            lane.input.sync();
            std::this_thread::sleep_for(2ms);
            const ThreadTimes after = readTimes(lane.pid);
            strokeMove.samples.push_back(static_cast<double>(spentBetween(before, after).first) / 1000.0);
        }
        const ThreadTimes end = readTimes(lane.pid);
        if (spending) {
            for (const auto& [name, ns] : threadDelta(start, end)) spending->spent[name] += ns;
            for (const auto& [name, n] : threadDelta(start, end, true)) spending->runs[name] += n;
        }
        releaseIntoChord(lane.input, lane.log, releaseToChord);
        const ThreadTimes after = readTimes(lane.pid);
        if (strokeCpu) strokeCpu->samples.push_back(static_cast<double>(spentBetween(whole, after).first) / 1e6);
        const auto byThread = threadDelta(whole, after);
        if (spending) {
            for (const auto& [name, ns] : byThread) spending->whole[name] += ns;
        }
        if (strokeWindowsCpu) {
            const auto it = byThread.find("o.input.windows");
            strokeWindowsCpu->samples.push_back(it == byThread.end() ? 0.0 : static_cast<double>(it->second) / 1e6);
        }
    }

    // Strokes at a hand's pace: the moves' CPU, and the release → the chord's first key. With a
    // `partner`, it draws a stroke of its own beside each, in the order ABBA (after the even
    // strokes, before the odd ones), so that neither side always follows the other.
    void drawStrokes(pid_t pid, Figure& strokeMove, Figure& frameFloor, Figure& releaseToChord, const std::string& title,
                     Figure* strokeCpu = nullptr, Figure* strokeWindowsCpu = nullptr, const std::function<void()>& partner = {}) {
        StrokeSpending spending;
        BareFrameClock frameClock;
        const Lane lane{input_, log_, pid};
        for (int n = 0; n < o_.strokes; ++n) {
            if (partner && n % 2 == 1) partner();
            drawStroke(lane, strokeMove, releaseToChord, &spending, strokeCpu, strokeWindowsCpu);
            if (partner && n % 2 == 0) partner();
        }
        printThreads(title, spending.spent, static_cast<std::size_t>(stepsPerStroke()) * static_cast<std::size_t>(o_.strokes), spending.runs);
        if (strokeCpu) {
            std::printf("  %s, the whole stroke by thread:", title.c_str());
            for (const auto& [name, ns] : spending.whole) {
                if (ns > 0) std::printf(" %s %.2f ms;", name.c_str(), static_cast<double>(ns) / 1e6 / std::max(1, o_.strokes));
            }
            std::printf("\n");
        }
        frameFloor.samples = frameClock.wakes();
    }

    // Moves with no button held, over the client.
    void freeMoves(pid_t pid, Table& t) {
        // The same moves wake the bare client, which reads each one.
        BareReader bare(session_.display());
        const ThreadTimes start = readTimes(pid);
        for (int i = 0; i < o_.moves; ++i) {
            const ThreadTimes before = readTimes(pid);
            const long long bareBefore = bare.ready() ? bare.spent() : 0;
            input_.move(300 + (i % 200), 300 + (i / 200) % 100);
            input_.sync();
            std::this_thread::sleep_for(2ms);
            const ThreadTimes after = readTimes(pid);
            if (bare.ready()) t.floorMove.samples.push_back(static_cast<double>(bare.spent() - bareBefore) / 1000.0);
            t.freeMove.samples.push_back(static_cast<double>(spentBetween(before, after).first) / 1000.0);
        }
        printThreads("no button held", threadDelta(start, readTimes(pid)), static_cast<std::size_t>(o_.moves));
    }

    // One click at the editor's click place with `button`: the pointer rests there first, and the
    // next click comes past the double-click interval, so that every click is a first one. The
    // press is timed from the physical press, or (the trigger's, handed back) from the release.
    void timedClick(std::uint8_t button, bool fromRelease, Figure& figure, Figure* releaseAfterPress = nullptr, int gapMs = -1,
                    const std::function<void()>& afterRelease = {}) {
        input_.move(500, 400);
        input_.sync();
        std::this_thread::sleep_for(30ms);
        log_.skip();
        const std::string press = "button press " + std::to_string(button) + " ";
        long long from = monotonicNs();
        input_.button(button, true);
        input_.sync();
        std::optional<long long> seen;
        if (!fromRelease) seen = log_.waitFor(press, 1s);
        std::this_thread::sleep_for(40ms);
        if (fromRelease) from = monotonicNs();
        input_.button(button, false);
        input_.sync();
        if (fromRelease) {
            // The handed-back press, and its release after it (the replay's hold).
            const auto stamps = log_.waitForEach({press, "button release " + std::to_string(button) + " "}, 1s);
            seen = stamps[0];
            if (releaseAfterPress && stamps[0] && stamps[1]) releaseAfterPress->samples.push_back(static_cast<double>(*stamps[1] - *stamps[0]) / 1e6);
        }
        if (seen) figure.samples.push_back(static_cast<double>(*seen - from) / 1e6);
        // `afterRelease` runs a little into the pause: what the click's release set going (the
        // window manager's restacking at the press handed back, and what its notice sets off) has
        // begun by then.
        const auto gap = std::chrono::milliseconds(gapMs >= 0 ? gapMs : o_.clickGapMs);
        const auto into = std::min<std::chrono::milliseconds>(gap, 300ms);
        if (afterRelease) {
            std::this_thread::sleep_for(into);
            afterRelease();
        }
        std::this_thread::sleep_for(afterRelease ? gap - into : gap);
        log_.skip();
    }

    void printTable(const Table& t) {
        std::printf("\n| %-60s | %9s | %9s | %9s | %9s | %5s |\n", "measure", "median", "p90", "max", "mean", "n");
        std::printf("|%s|\n", std::string(120, '-').c_str());
        // Only what this run measured: `--only clicks` measures no stroke, idle or start, and
        // `--clicks 0` no click (a measure that ran and got nothing still shows, with its n of 0).
        const bool strokes = !o_.clicksOnly, clicks = o_.clicks > 0;
        if (!startToGrab_.samples.empty()) print(startToGrab_);
        if (strokes) {
            for (const Figure* f : {&t.releaseToChord, &t.fastReleaseToChord, &t.freeMove, &t.strokeMove, &t.strokeCpu, &t.strokeWindowsCpu})
                print(*f);
            // The bare client's floor, where it could read the server.
            if (!t.floorMove.samples.empty()) print(t.floorMove);
            print(t.frameFloor);
        }
        if (clicks) {
            for (const Figure* f : {&t.clickFigure, &t.clickRelease, &t.clickCpu, &t.clickWakes, &t.clickThreads, &t.clickStarts, &t.clickFloor, &t.clickBareFloor,
                                    &t.clickBareLeftFloor, &t.clickWakeFloor})
                print(*f);
            if (o_.lateClicks > 0) for (const Figure* f : {&t.lateClickFigure, &t.lateClickCpu}) print(*f);
        }
        if (strokes) {
            for (const Figure* f : {&t.idleCpu, &t.idleWakes, &t.idleThreads, &t.tailCpu, &t.tailWakes}) print(*f);
        }
        if (!t.startThreads.samples.empty()) print(t.startThreads);
        if (trailOff_ && strokes) {
            // The trail's price per move, the two programs' strokes drawn in turn: both means, the
            // median of the per-stroke ratios and the ratio of the means.
            print(t.offStrokeMove);
            const auto mean = [](const Figure& f) {
                double sum = 0;
                for (double v : f.samples) sum += v;
                return f.samples.empty() ? 0.0 : sum / static_cast<double>(f.samples.size());
            };
            const auto [pairMedian, ofMeans] = pairedRatios(t.strokeMove, t.offStrokeMove, static_cast<std::size_t>(stepsPerStroke()));
            std::printf("| %-60s | %9.1f | %9.1f | %9.2f | %9.2f | %s\n", "stroke move CPU mean: on | off | on/off by pair, median | of means",
                        mean(t.strokeMove), mean(t.offStrokeMove), pairMedian, ofMeans, "µs, µs, ×, ×");
        }
        if (o_.panels) {
            // The pointer off the editor's stroke line, the editor in front as before.
            print(measureSwitcherHotkey(session_, o_.panelRounds));
            const auto [firstOpen, openAgain] = measureSettingsOpen(session_, home_, o_.panelRounds);
            // The window is built once in the program's life: its first opening is timed in the
            // first table only.
            if (!firstOpen.samples.empty()) print(firstOpen);
            print(openAgain);
            // The settings window took the focus: the editor comes to the front again for the next table.
            activate(session_.user(), client_.window);
            if (!morvane::testing::eventually([&] { return session_.activeWindow() == client_.window; }))
                std::printf("  the editor is not in front after the panels\n");
        }
        if (!strokes) return;
        std::printf("  idle wake-ups by thread over %d s:", o_.idleSeconds);
        for (const auto& [name, runs] : t.idleRunsByThread) {
            if (runs > 0) std::printf(" %s %lld;", name.c_str(), runs);
        }
        std::printf("\n  wake-ups by thread in the 4 s after the strokes:");
        for (const auto& [name, runs] : t.tailRunsByThread) {
            if (runs > 0) std::printf(" %s %lld;", name.c_str(), runs);
        }
        std::printf("\n");
    }

    int argc_;
    char** argv_;
    const Options& o_;
    X11TestSession& session_;
    const X11TestSession::Client& client_;
    DeviceInjector& input_;
    ClientLog log_;
    ExtraWindows extra_;
    const Figure& startToGrab_;
    const fs::path& home_;
    const std::map<std::string, std::string>& environment_;
    // With --trail both, the trail-off program on its own server; otherwise none.
    TrailOffLane* trailOff_;
    std::optional<morvane::testing::FenroProcess>& fenroHolder_;
    bool missing_ = false;
    bool smapsWritten_ = false;
    bool firstTable_ = true;
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o = readOptions(argc, argv);
    if (o.binary.empty()) {
        std::fprintf(stderr, "usage: %s --fenro PATH [--idle-seconds N] [--strokes N] [--moves N] [--clicks N] [--key CODE] [--trail on|off|both] [--windows N[,N...]] [--panels on|off] [--panel-rounds N] [--starts N] [--settings-cycles N] [--qpa xcb] [--log FILE] [--smaps FILE] [--only clicks] [--click-gap MS] [--late-clicks N] [--instructions FOLDER]\n       %s --fenro PATH --idle-cases SECONDS [--warmup-seconds N] [--windows N[,N...]] [--trail on|off] [--screenshots FOLDER] [--idle-case N[,N...]]\n", argv[0], argv[0]);
        return 2;
    }

    if (const int idleCases = argument(argc, argv, "--idle-cases", 0); idleCases > 0) {
        // The idle cases alone, each in a session of its own; the walkthrough's case needs a home
        // without the finished guide, so the panels' options stay out of it.
        Options plain = o;
        plain.panels = false;
        xvfbbench::IdleCaseOptions idle{.binary = o.binary, .warmupSeconds = argument(argc, argv, "--warmup-seconds", 8), .seconds = idleCases,
                             .windowCounts = listArgument(argc, argv, "--windows", 0), .screenshots = textArgument(argc, argv, "--screenshots"),
                                        .onlyCases = listArgument(argc, argv, "--idle-case", 0)};
        xvfbbench::measureIdleCases(idle, [&](const fs::path& home) { return prepareHomeWith(plain, home, o.trail); });
        return 0;
    }

    morvane::testing::TemporaryDirectory sessionFolder;
    auto session = o.panels ? X11TestSession::start({.openboxConfigFile = switcherFriendlyOpenboxConfig(sessionFolder.path())})
                            : X11TestSession::start();
    if (!session) return 1;
    auto client = session->launchClient("org.example.Editor", 200, 150, 700, 500, "Editor", {"--timestamps", "on"});
    // The editor is the application in front, as the one a person works in.
    if (!morvane::testing::eventually([&] { return session->activeWindow() == client.window; })) {
        std::fprintf(stderr, "the editor never came to the front\n");
        return 1;
    }
    const auto prepareHome = [&](const fs::path& home) { return prepareHomeWith(o, home, o.trail); };
    // The start, before the program that the rest measures runs.
    const Figure startToGrab = measureStartToGrab(*session, o.binary, argument(argc, argv, "--starts", o.clicksOnly ? 0 : 5), prepareHome);
    morvane::testing::TemporaryDirectory home;
    if (!prepareHome(home.path())) return 1;
    if (!o.instructions.empty()) {
        o.binary = InstructionCounts(o.instructions).wrapperFor(o.binary);
        if (o.binary.empty()) {
            std::fprintf(stderr, "--instructions needs valgrind (callgrind_control among its tools) and a folder it can write\n");
            return 1;
        }
        startLimit = std::chrono::seconds(180);
    }
    std::map<std::string, std::string> environment;
    // The trail and the panels are drawn on the X server, as on a desktop; `--qpa xcb` shows the
    // program's windows there with the trail off too (the program as a person runs it).
    const std::string qpa = textArgument(argc, argv, "--qpa");
    if (o.trail || o.panels || qpa == "xcb") environment["QT_QPA_PLATFORM"] = "xcb";
    morvane::testing::TemporaryDirectory trailOffHome;
    std::unique_ptr<TrailOffLane> trailOff;
    if (o.trailBoth) {
        if (!prepareHomeWith(o, trailOffHome.path(), false)) return 1;
        trailOff = startTrailOffLane(o.binary, trailOffHome.path(), environment);
        if (!trailOff) return 1;
    }
    std::optional<morvane::testing::FenroProcess> fenroHolder;
    if (!startFenro(fenroHolder, o.binary, *session, home.path(), environment)) return 1;
    DeviceInjector input(session->user());
    if (!input.ready()) {
        std::fprintf(stderr, "the X server has no pointer device of its own to inject on\n");
        return 1;
    }
    std::printf("fenro pid %d on %s, injecting on \"%s\", trail %s\n", fenroHolder->pid(), session->display().c_str(), input.deviceName().c_str(),
                o.trailBoth ? ("on, and off beside it on " + trailOff->session->display()).c_str() : o.trail ? "on" : "off");
    BenchmarkRun run(argc, argv, o, *session, client, input, startToGrab, home.path(), environment, trailOff.get(), fenroHolder);
    for (const int windowCount : listArgument(argc, argv, "--windows", 0)) {
        if (!run.table(windowCount)) return 1;
    }
    // The settings window's openings and closings, in a program of their own.
    measureSettingsCycles(*session, o.binary, argument(argc, argv, "--settings-cycles", 0), prepareHome);
    if (const auto copy = textArgument(argc, argv, "--log"); !copy.empty()) std::ofstream(copy) << fenroHolder->log();
    if (run.missing()) std::fprintf(stderr, "%s\n", fenroHolder->log().c_str());
    return run.missing() ? 1 : 0;
}
