// The real `fenro` program as a user starts it: on the virtual desktop (no X server), and on
// Xvfb; with an isolated home so that nothing of the user's files is read or written.
#include "MorvaneApp/AppState/Update/UpdateCheckManager.hpp"
#include "MorvaneCore/Exchange/FenroPackTransfer.hpp"
#include "Platform/Host/UserDefaults.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FenroProcess.hpp"
#include "Support/UpdateTestServer.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "Support/X11TestSession.hpp"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace morvane {
namespace {

using namespace std::chrono_literals;

class FenroProcess {
public:
    FenroProcess(const std::filesystem::path& home, std::vector<std::string> arguments, std::optional<std::string> display = {}) {
        std::vector<std::string> environment;
        for (char** entry = environ; entry && *entry; ++entry) {
            std::string_view text(*entry);
            if (text.starts_with("HOME=") || text.starts_with("XDG_") || text.starts_with("DISPLAY=") ||
                text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("DBUS_SESSION_BUS_ADDRESS=")) {
                continue;
            }
            environment.emplace_back(text);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        // A session bus of its own that is not there: the program never reaches the user's bus,
        // and nothing tries to start one for it (with no address at all, D-Bus would fork a
        // launcher, which can hang a sanitizer build).
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "run" / "bus").string());
        std::filesystem::create_directories(home / "run");
        std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
        // A person who finished the quick-start guide: its window never covers the client.
        platform::UserDefaults guide("fenro", home / ".config" / "fenro");
        if (!guide.contains("hasCompletedQuickStartGuide")) (void)guide.setBool("hasCompletedQuickStartGuide", true);
        if (display) environment.push_back("DISPLAY=" + *display);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // Without an X server the program runs only on the virtual desktop it is asked for.
        const bool choosesBackend = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return a.starts_with("--backend"); });
        if (!display && !choosesBackend) arguments.insert(arguments.begin(), "--backend=virtual");
        arguments.insert(arguments.begin(), FENRO_BINARY);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        EXPECT_EQ(::posix_spawn(&pid_, FENRO_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~FenroProcess() {
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status, or none when it still runs after the wait.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!exit_ && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return exit_;
    }
    void signal(int number) { testing::signalProgram(pid_, number); }
    pid_t pid() const { return pid_; }
    // What its threads are doing, for one that has not ended in time.
    std::string threads(const std::filesystem::path& scratch) const {
        return exit_ ? std::string() : testing::threadStacksOf(pid_, scratch);
    }

private:
    pid_t pid_ = 0;
    std::optional<int> exit_;
};

std::string logText(const std::filesystem::path& home) {
    std::string text;
    // Wherever the program keeps its logs below the isolated home (the XDG state folder).
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        if (entry.path().extension() != ".log" || entry.path().filename().string().starts_with("Fenro_Crash")) continue;
        std::ifstream file(entry.path());
        text += std::string((std::istreambuf_iterator<char>(file)), {});
    }
    return text;
}

bool waitForLog(const std::filesystem::path& home, const std::string& needle, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (logText(home).find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// What the program wrote to its standard error (a sanitizer's report lands there).
std::string stderrText(const std::filesystem::path& home) {
    std::ifstream file(home / "stderr.txt");
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The configuration database below the isolated home, once it exists.
std::optional<std::filesystem::path> storedDatabase(const std::filesystem::path& home) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        if (entry.path().filename() == "settings.sqlite3") return entry.path();
    }
    return std::nullopt;
}

// The stored row as written: its time stamp and its payload, read without changing the file.
std::string storedRow(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    std::string row;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT updated_at || ' ' || CAST(payload AS TEXT) FROM configuration WHERE id=1", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            if (const auto* text = sqlite3_column_text(statement, 0)) row = reinterpret_cast<const char*>(text);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db);
    return row;
}

// Milliseconds from the process's start to listening, from the start-up line.
std::optional<double> coldStartMilliseconds(const std::string& log) {
    std::smatch match;
    static const std::regex line("listening=true cold_start_ms=([0-9]+)");
    if (!std::regex_search(log, match, line)) return std::nullopt;
    return std::stod(match[1]);
}

TEST(FenroProcess, StaysUpOnTheVirtualDesktopHandsOverAndQuitsCleanly) {
    testing::TemporaryDirectory home;
    FenroProcess first(home.path(), {});
    ASSERT_TRUE(waitForLog(home.path(), "listening=true")) << logText(home.path());
    EXPECT_NE(logText(home.path()).find("desktop backend=virtual"), std::string::npos);
    const auto coldStart = coldStartMilliseconds(logText(home.path()));
    ASSERT_TRUE(coldStart);
    std::printf("[ cold start ] virtual desktop: %.0f ms to listening\n", *coldStart);
    // The figure to quote is measured on a quiet machine (the target is 300 ms); here the whole
    // suite runs beside it on every core, so only a start that is plainly broken fails.
    EXPECT_LT(*coldStart, 3000);
    EXPECT_FALSE(first.waitForExit(300ms).has_value());

    // A second launch hands over to the first and ends at once, leaving the stored configuration
    // as the first one holds it: the first start stored the factory configuration as it is, which
    // a loading second start would bring up to date and write behind the first one's back.
    const auto database = storedDatabase(home.path());
    ASSERT_TRUE(database) << "the first start stored its configuration";
    const auto before = storedRow(*database);
    ASSERT_FALSE(before.empty());
    FenroProcess second(home.path(), {});
    EXPECT_EQ(second.waitForExit(5s), 0);
    EXPECT_TRUE(waitForLog(home.path(), "reopen request received from another instance"));
    EXPECT_FALSE(first.waitForExit(100ms).has_value());
    EXPECT_EQ(storedRow(*database), before) << "the start that handed over wrote the store";
    EXPECT_FALSE(std::filesystem::exists(database->string() + ".bak")) << "nor took a backup before a write";

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(5s), 0);
    // The person who started them is told of the hand-over, once; the virtual desktop they asked
    // for needs no word.
    const auto errors = stderrText(home.path());
    EXPECT_EQ(count(errors, "virtual desktop"), 0) << errors;
    EXPECT_EQ(count(errors, "fenro: Fenro is already running"), 1) << errors;
    const auto log = logText(home.path());
    // Two sessions, two footers: the one that handed over, and the one that quit.
    EXPECT_EQ(count(log, "— Fenro 退出 —"), 2);
    EXPECT_NE(log.find("received signal 15"), std::string::npos);
}

// A pack opened from a file manager: the desktop entry hands its file's address to a start of
// its own (%U), which passes it to the running program; that one reads the file and asks whether
// to import it. The second start ends at once.
TEST(FenroProcess, APackOpenedFromTheFileManagerReachesTheRunningProgramsQuestion) {
    testing::TemporaryDirectory home;
    FenroProcess first(home.path(), {});
    ASSERT_TRUE(waitForLog(home.path(), "listening=true")) << logText(home.path());
    AppProfile profile;
    profile.appName = "Editor";
    profile.bundleIdentifier = "com.example.editor";
    profile.rules.push_back(GestureRule::make(UUID::random(), "Type", "UL", GestureType::mouseStroke("UL"), ActionModel::typeText("hi"), true));
    const auto pack = FenroPackTransfer::encode(profile, "Shared");
    ASSERT_TRUE(pack);
    const auto file = home.path() / "Shared rules.fenropack";
    std::ofstream(file) << *pack;
    FenroProcess second(home.path(), {"file://" + (home.path() / "Shared%20rules.fenropack").string()});
    EXPECT_EQ(second.waitForExit(5s), 0);
    EXPECT_TRUE(waitForLog(home.path(), "asking whether to import a rule pack rules=1")) << logText(home.path());
    EXPECT_FALSE(first.waitForExit(100ms).has_value());
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(5s), 0) << stderrText(home.path());
}

// One remote-pack link is enough to open a question ("download?"); SIGTERM still ends the program,
// the question answered as cancelled.
TEST(FenroProcess, SigtermEndsItWhileAQuestionIsOpen) {
    testing::TemporaryDirectory home;
    FenroProcess fenro(home.path(), {"fenro://import?url=https://fenro.app/packs/remote.fenropack"});
    ASSERT_TRUE(waitForLog(home.path(), "asking whether to download a remote rule pack host=fenro.app")) << logText(home.path());
    EXPECT_FALSE(fenro.waitForExit(200ms).has_value());
    fenro.signal(SIGTERM);
    EXPECT_EQ(fenro.waitForExit(5s), 0) << stderrText(home.path());
    const auto log = logText(home.path());
    EXPECT_NE(log.find("received signal 15"), std::string::npos);
    EXPECT_EQ(count(log, "— Fenro 退出 —"), 1);
}

// The running instance busy (stopped, its queue of connections full): a second launch retries,
// then says so and ends; it neither removes the first one's socket nor starts a second instance
// on the same data. Once the first runs again, a launch hands over as usual.
TEST(FenroProcess, ALaunchAgainstABusyInstanceReportsAndNeverStartsASecond) {
    testing::TemporaryDirectory home;
    FenroProcess first(home.path(), {});
    ASSERT_TRUE(waitForLog(home.path(), "listening=true")) << logText(home.path());
    std::string socket;
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / "run")) {
        if (entry.path().extension() == ".instance") socket = entry.path().string();
    }
    ASSERT_FALSE(socket.empty());
    first.signal(SIGSTOP);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    std::vector<int> queued;
    while (queued.size() < 1000) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor);
            break;
        }
        queued.push_back(descriptor);
    }
    ASSERT_LT(queued.size(), 1000u) << "the queue never filled";
    struct stat before {};
    ASSERT_EQ(::lstat(socket.c_str(), &before), 0);

    FenroProcess second(home.path(), {});
    EXPECT_EQ(second.waitForExit(15s), 1);
    EXPECT_NE(stderrText(home.path()).find("does not answer"), std::string::npos) << stderrText(home.path());
    struct stat after {};
    ASSERT_EQ(::lstat(socket.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(count(logText(home.path()), "listening=true"), 1);

    for (int descriptor : queued) ::close(descriptor);
    first.signal(SIGCONT);
    FenroProcess third(home.path(), {});
    EXPECT_EQ(third.waitForExit(10s), 0);
    EXPECT_TRUE(waitForLog(home.path(), "reopen request received from another instance"));
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(5s), 0);
}

TEST(FenroProcess, AskingForAnUnreachableX11ServerIsAClearError) {
    testing::TemporaryDirectory home;
    FenroProcess fenro(home.path(), {"--backend=x11"}, ":97");
    EXPECT_EQ(fenro.waitForExit(5s), 1);
    std::ifstream errors(home.path() / "stderr.txt");
    const std::string text((std::istreambuf_iterator<char>(errors)), {});
    EXPECT_NE(text.find("cannot use the X11 desktop"), std::string::npos) << text;

    FenroProcess unknown(home.path(), {"--backend=wayland"});
    EXPECT_EQ(unknown.waitForExit(5s), 2);

    // Started as a person starts it, with no X server there: it says so and what to do, and ends.
    testing::TemporaryDirectory plainHome;
    FenroProcess plain(plainHome.path(), {}, ":97");
    EXPECT_EQ(plain.waitForExit(5s), 1);
    std::ifstream plainErrors(plainHome.path() / "stderr.txt");
    const std::string said((std::istreambuf_iterator<char>(plainErrors)), {});
    EXPECT_NE(said.find("no X server answers at :97"), std::string::npos) << said;
    EXPECT_NE(said.find("--backend=virtual"), std::string::npos) << said;
}

// The help says what a start without an X server does: it ends with status 1, it does not fall
// back to the virtual desktop.
TEST(FenroProcess, TheHelpSaysWhatTheDefaultDoesWithoutAnXServer) {
    std::unique_ptr<FILE, int (*)(FILE*)> help(::popen(FENRO_BINARY " --help", "r"), ::pclose);
    ASSERT_TRUE(help);
    std::string text;
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, help.get())) text.append(buffer, n);
    // The usage wraps its lines: read it as one line of words.
    std::string words;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!words.empty() && words.back() != ' ') words += ' ';
        } else {
            words += c;
        }
    }
    EXPECT_NE(words.find("auto (the default)"), std::string::npos) << text;
    EXPECT_NE(words.find("exits with status 1"), std::string::npos) << text;
    EXPECT_EQ(words.find("else virtual"), std::string::npos) << text;
}

// Whether the process has a handler of its own for `signalNumber`, from /proc.
bool catches(pid_t pid, int signalNumber) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("SigCgt:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

// `text` with each `display` in it named "<display>".
std::string withoutDisplay(std::string text, const std::string& display) {
    for (auto at = text.find(display); at != std::string::npos; at = text.find(display, at)) text.replace(at, display.size(), "<display>");
    return text;
}

// The program's own lines on standard error (a sanitizer's report of threads not joined at the
// exit may follow them) without its start's notices (its last words when the start goes well:
// the Secret Service and the session bus it did not find).
std::string withoutNotices(const std::string& said) {
    std::string rest;
    std::size_t from = 0;
    while (from < said.size()) {
        const auto end = std::min(said.find('\n', from), said.size());
        const std::string line = said.substr(from, end + 1 - from);
        if (line.starts_with("fenro: ") && line.find("Secret Service is reachable") == std::string::npos &&
            line.find("took the connection but did not answer") == std::string::npos)
            rest += line;
        from = end + 1;
    }
    return rest;
}

// The words of a program whose X server went while it ran.
std::string endedWords() { return "fenro: the X server at <display> went away, so Fenro has ended\n"; }

// Whether the crash guard left a report (which the next start would ask to send).
bool leftACrashReport(const std::filesystem::path& home) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
        if (entry.path().filename().string().starts_with("Fenro_Crash")) return true;
    }
    return false;
}

// The X server ends at some moment of the start (a session that ends while its autostart
// programs start): each such start ends as a start that found no server does, with status 1 and
// its words, and leaves no crash report for the next start to ask about. Qt's own setup of the
// display, after the program's check found the server, is where such a start used to abort or
// fault.
TEST(FenroProcess, AServerThatGoesDuringTheStartEndsItAsOneThatFoundNone) {
    testing::TemporaryDirectory neverHome;
    FenroProcess never(neverHome.path(), {}, ":97");
    ASSERT_EQ(never.waitForExit(10s), 1);
    const auto words = withoutNotices(withoutDisplay(stderrText(neverHome.path()), ":97"));
    ASSERT_NE(words.find("no X server answers at <display>"), std::string::npos) << words;

    const int moments[] = {0, 5, 10, 15, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
    constexpr int runsEach = 3;
    for (const int milliseconds : moments) {
        for (int run = 0; run < runsEach; ++run) {
            auto session = testing::X11TestSession::start({.windowManager = false});
            ASSERT_TRUE(session);
            testing::TemporaryDirectory home;
            const auto started = std::chrono::steady_clock::now();
            FenroProcess fenro(home.path(), {}, session->display());
            std::this_thread::sleep_until(started + std::chrono::milliseconds(milliseconds));
            session->killServer();
            const auto status = fenro.waitForExit(20s);
            const auto said = withoutDisplay(stderrText(home.path()), session->display());
            const std::string moment = "the server killed " + std::to_string(milliseconds) + " ms after the start: ";
            EXPECT_EQ(status, 1) << moment << said << fenro.threads(home.path());
            EXPECT_FALSE(leftACrashReport(home.path())) << moment << said;
            EXPECT_EQ(said.find("ThreadSanitizer"), std::string::npos) << moment << said;
            // The words, once, whatever had gone on in the start, never another reason; once the
            // start was over the server may have gone while it ran.
            const auto rest = withoutNotices(said);
            if (rest != endedWords()) {
                EXPECT_EQ(rest, words) << moment << said;
            }
        }
    }
}

// The X server ends while the program runs (the session's end): the program ends at once with
// status 1 and says so, in the same words every time, however far its threads had got, never
// through a hang, a crash report or (in a sanitizer's build) a report of threads left running at
// the exit. Qt's own end of a broken connection says none of that.
TEST(FenroProcess, AServerThatGoesWhileItRunsEndsItAtOnce) {
    for (const auto after : {0ms, 300ms, 1000ms}) {
        for (int run = 0; run < 3; ++run) {
            auto session = testing::X11TestSession::start({.windowManager = false});
            ASSERT_TRUE(session);
            testing::TemporaryDirectory home;
            FenroProcess fenro(home.path(), {}, session->display());
            // Its notices are its start's last words: it runs from the next turn of its loop.
            ASSERT_TRUE(testing::eventually([&] { return stderrText(home.path()).find("Secret Service") != std::string::npos; }, 20s))
                << stderrText(home.path());
            std::this_thread::sleep_for(200ms + after);
            session->killServer();
            const auto status = fenro.waitForExit(10s);
            const std::string moment = "the server killed " + std::to_string(after.count()) + " ms after the start's end: ";
            const auto said = withoutDisplay(stderrText(home.path()), session->display());
            EXPECT_EQ(status, 1) << moment << said << fenro.threads(home.path());
            EXPECT_FALSE(leftACrashReport(home.path())) << moment << said;
            // A sanitizer's report, which the words below pass over, would say what was left behind.
            EXPECT_EQ(said.find("ThreadSanitizer"), std::string::npos) << moment << said;
            // However it learns of it first (its own connections, Qt's, the watch), it says why.
            EXPECT_EQ(withoutNotices(said), endedWords()) << moment << said;
        }
    }
}

// A SIGTERM while it starts (a session that ends as it starts) ends it as a later one does, with
// status 0 rather than by the default action. Sent from the moment the program's own code runs
// (the crash guard's handler of SIGILL is in place: a sanitizer's runtime takes some of the
// others before that), on the X server and on the virtual desktop.
TEST(FenroProcess, ASigtermDuringTheStartEndsItWithStatusZero) {
    auto session = testing::X11TestSession::start({.windowManager = false});
    ASSERT_TRUE(session);
    for (const bool onTheServer : {true, false}) {
        for (const int milliseconds : {0, 5, 10, 20, 40}) {
            testing::TemporaryDirectory home;
            FenroProcess fenro(home.path(), {}, onTheServer ? std::optional(session->display()) : std::nullopt);
            ASSERT_TRUE(testing::eventually([&] { return catches(fenro.pid(), SIGILL); }, 10s));
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            fenro.signal(SIGTERM);
            EXPECT_EQ(fenro.waitForExit(20s), 0) << (onTheServer ? "on the X server, " : "on the virtual desktop, ") << milliseconds
                                                 << " ms into main: " << stderrText(home.path()) << fenro.threads(home.path());
        }
    }
}

TEST(FenroProcess, ChoosesTheXServerThatDisplayNames) {
    auto session = testing::X11TestSession::start();
    ASSERT_TRUE(session);
    testing::TemporaryDirectory home;
    FenroProcess fenro(home.path(), {}, session->display());
    ASSERT_TRUE(waitForLog(home.path(), "listening=true")) << logText(home.path());
    EXPECT_NE(logText(home.path()).find("desktop backend=x11"), std::string::npos);
    const auto coldStart = coldStartMilliseconds(logText(home.path()));
    ASSERT_TRUE(coldStart);
    std::printf("[ cold start ] X11 (Xvfb): %.0f ms to listening\n", *coldStart);
    // The figure to quote is measured on a quiet machine (the target is 300 ms); here the whole
    // suite runs beside it on every core, so only a start that is plainly broken fails.
    EXPECT_LT(*coldStart, 3000);
    fenro.signal(SIGTERM);
    EXPECT_EQ(fenro.waitForExit(5s), 0) << stderrText(home.path());
    EXPECT_EQ(count(logText(home.path()), "— Fenro 退出 —"), 1);
}

} // namespace
} // namespace morvane

namespace morvane {
namespace {

// The right button held at (300, 300) while the pointer moves 215 pixels right, released.
void drawRightStroke(testing::X11TestSession& session) {
    session.moveTo(300, 300);
    session.sync();
    std::this_thread::sleep_for(100ms);
    session.button(3, true);
    session.sync();
    for (int x = 305; x <= 520; x += 5) {
        std::this_thread::sleep_for(8ms);
        session.moveTo(x, 300);
        session.sync();
    }
    session.button(3, false);
    session.sync();
}

// The client's lines about the right button.
std::vector<std::string> rightButtonLines(const testing::X11TestSession::Client& client) {
    std::vector<std::string> lines;
    for (const auto& line : testing::X11TestSession::linesStartingWith(client, "button")) {
        if (line.find(" 3 ") != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// The factory rule for a stroke to the right is Forward, which a Linux desktop knows as
// Alt+Right: the client gets that chord and none of the button's events. `from`: how many right
// button lines the client had before the stroke.
void expectTheStrokeRanForward(const testing::X11TestSession::Client& client, std::size_t from, const std::filesystem::path& home) {
    const auto chord = testing::X11TestSession::waitForLine(client, [](const std::string& line) {
        return line.starts_with("key press") && line.find("sym=0xff53") != std::string::npos;
    });
    ASSERT_TRUE(chord) << "the client saw no Right key\n" << logText(home);
    // Alt held with the key (state bit Mod1, 0x8), and not Control (0x4).
    const auto state = std::stoul(chord->substr(chord->find("state=0x") + 8), nullptr, 16);
    EXPECT_TRUE(state & 0x8) << *chord;
    EXPECT_FALSE(state & 0x4) << *chord;
    const auto lines = rightButtonLines(client);
    for (std::size_t i = from; i < lines.size(); ++i) EXPECT_TRUE(false) << "the trigger reached the client: " << lines[i];
}

// fenro on an X server with a window manager, listening, over an editor's window at (100, 100),
// 800 × 500.
struct FenroOverAnEditor {
    FenroOverAnEditor() {
        if (!session) return;
        client = session->launchClient("Editor", 100, 100, 800, 500, "Document");
        fenro.emplace(home.path(), std::vector<std::string>{}, session->display());
        listening = waitForLog(home.path(), "listening=true");
    }
    // Ends the program as a logout does (SIGTERM): it quits cleanly.
    void expectCleanEnd() {
        fenro->signal(SIGTERM);
        EXPECT_EQ(fenro->waitForExit(5s), 0) << stderrText(home.path());
    }
    std::unique_ptr<testing::X11TestSession> session = testing::X11TestSession::start();
    testing::X11TestSession::Client client;
    testing::TemporaryDirectory home;
    std::optional<FenroProcess> fenro;
    bool listening = false;
};

// The road a person takes: fenro on an X server, the right button held over a window while the
// pointer moves right, released: the window under the pointer gets the rule's chord.
// Waits for the tap session to start input-window tracking (the event tap branch has it; main not
// yet): without a fresh window snapshot every press is let through unchanged.
TEST(FenroProcess, ARightButtonStrokeOnXvfbRunsItsRuleInTheClient) {
    FenroOverAnEditor at;
    ASSERT_TRUE(at.listening) << logText(at.home.path());

    drawRightStroke(*at.session);
    expectTheStrokeRanForward(at.client, 0, at.home.path());
    at.expectCleanEnd();
}

// The scheduler's state of the process: 'T' once it is stopped.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// Ctrl+Z in the terminal that runs it: while it is stopped, a right press (which its passive
// grab covers) reaches the window under the pointer and the pointer goes on moving, for nothing
// of the stopped process may hold the desktop's devices. Once it continues, the grab is back: a
// right stroke runs its rule again, none of its button events reaching the window.
TEST(FenroProcess, StoppedByCtrlZItHoldsNoGrabAndTakesItAgainWhenItContinues) {
    FenroOverAnEditor at;
    ASSERT_TRUE(at.listening) << logText(at.home.path());
    auto& session = at.session;
    auto& fenro = *at.fenro;
    const auto& client = at.client;
    const auto& home = at.home;

    fenro.signal(SIGTSTP);
    ASSERT_TRUE(testing::eventually([&] { return processState(fenro.pid()) == 'T'; }, 10s)) << "the program did not stop";
    session->moveTo(300, 300);
    session->sync();
    session->button(3, true);
    EXPECT_TRUE(session->moveOnceThePointerIsLetGo(330, 300, 3s)) << "a right press froze the pointer of the whole desktop";
    session->button(3, false);
    EXPECT_TRUE(testing::X11TestSession::waitForLine(client, [](const std::string& line) {
        return line.starts_with("button release 3");
    })) << "the click never reached the window under the pointer";
    EXPECT_EQ(processState(fenro.pid()), 'T');

    fenro.signal(SIGCONT);
    ASSERT_TRUE(waitForLog(home.path(), "the input grabs are in place again")) << logText(home.path());
    const auto before = rightButtonLines(client).size();
    drawRightStroke(*session);
    expectTheStrokeRanForward(client, before, home.path());
    at.expectCleanEnd();
}

// How many of the log's own lines hold `needle` (a flight recorder's dump repeats earlier lines,
// indented).
int countLogLines(const std::string& log, const std::string& needle) {
    int n = 0;
    std::size_t from = 0;
    while (from < log.size()) {
        const auto end = std::min(log.find('\n', from), log.size());
        if (log[from] != ' ' && log.substr(from, end - from).find(needle) != std::string::npos) ++n;
        from = end + 1;
    }
    return n;
}

// Ctrl+Z to the program over the editor, seen to stop it (`when` says which try failed), then a
// moment in which anything it still had under way would show: stopped, nothing more of it comes.
void stopWithCtrlZ(FenroOverAnEditor& at, const std::string& when) {
    at.fenro->signal(SIGTSTP);
    ASSERT_TRUE(testing::eventually([&] { return processState(at.fenro->pid()) == 'T'; }, 10s))
        << "the program did not stop, " << when << "\n" << logText(at.home.path());
    std::this_thread::sleep_for(50ms);
}

// fg for the program stopped `stops` times so far: it runs again with its input grabs in place
// once more, and anything of the last input still to come is out before the next.
void continueAfterStop(FenroOverAnEditor& at, int stops) {
    at.fenro->signal(SIGCONT);
    ASSERT_TRUE(testing::eventually([&] { return processState(at.fenro->pid()) != 'T'; }, 10s));
    ASSERT_TRUE(testing::eventually([&] { return countLogLines(logText(at.home.path()), "the input grabs are in place again") == stops; }, 10s))
        << logText(at.home.path()) << at.fenro->threads(at.home.path());
    std::this_thread::sleep_for(100ms);
}

// Whether the X server has the right button down (the core state of the pointer).
bool rightButtonHeld(testing::X11TestSession& session) {
    xcb_connection_t* c = session.user();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const bool held = reply && (reply->mask & XCB_BUTTON_MASK_3);
    std::free(reply);
    return held;
}

// Ctrl+Z a moment after a right click, while the program hands the click back to the window (its
// press is out, its release due after the hold): the program is stopped only once the release is
// out too. A button of its own held through the stop would send every click of the desktop to the
// window that got the press.
TEST(FenroProcess, CtrlZRightAfterARightClickStopsItWithNoButtonHeld) {
    FenroOverAnEditor at;
    ASSERT_TRUE(at.listening) << logText(at.home.path());
    auto& session = *at.session;
    for (int run = 0; run < 12; ++run) {
        const auto gap = std::chrono::microseconds(run % 4 * 1000);
        session.moveTo(300 + run * 20, 300);
        session.sync();
        std::this_thread::sleep_for(100ms);
        session.button(3, true);
        session.sync();
        session.button(3, false);
        session.sync();
        std::this_thread::sleep_for(gap);
        // Its hold is 12 ms from the press.
        ASSERT_NO_FATAL_FAILURE(stopWithCtrlZ(at, "click " + std::to_string(run)));
        EXPECT_FALSE(rightButtonHeld(session)) << "the right button is held down through the stop, " << gap.count() << " us after the click";
        ASSERT_NO_FATAL_FAILURE(continueAfterStop(at, run + 1));
    }
    at.expectCleanEnd();
}

// Ctrl+Z a moment after a stroke's shortcut began to go out (the forward rule's Alt+Right; its
// keys are down for about 10 ms): the program stops only once they are up. A key of its own held
// through the stop would come with every key the person types anywhere, "q" arriving as Alt+Q.
TEST(FenroProcess, CtrlZWhileAShortcutGoesOutStopsItWithNoKeyHeld) {
    FenroOverAnEditor at;
    ASSERT_TRUE(at.listening) << logText(at.home.path());
    auto& session = *at.session;
    const auto q = session.keycodeOf(0x71);
    ASSERT_TRUE(q);
    constexpr unsigned modifierBits = 0x1 | 0x4 | 0x8 | 0x40; // Shift, Control, Mod1 (Alt), Mod4 (Super)
    int caught = 0;
    for (int run = 0; run < 12; ++run) {
        const auto gap = std::chrono::microseconds(run % 6 * 1000);
        drawRightStroke(session);
        // The shortcut's first press, seen at the server.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (session.keysHeld().empty() && std::chrono::steady_clock::now() < deadline) {
        }
        ASSERT_FALSE(session.keysHeld().empty() && std::chrono::steady_clock::now() >= deadline)
            << "the stroke's shortcut never went out, run " << run << "\n" << logText(at.home.path());
        std::this_thread::sleep_for(gap);
        ASSERT_NO_FATAL_FAILURE(stopWithCtrlZ(at, "run " + std::to_string(run)));
        const auto held = session.keysHeld();
        caught += !held.empty();
        EXPECT_TRUE(held.empty()) << held.size() << " keys held down through the stop, " << gap.count() << " us after the first press";
        // The person's next key, while it is stopped, comes as they typed it.
        const auto from = testing::X11TestSession::linesStartingWith(at.client, "key press ").size();
        session.key(*q, true);
        session.key(*q, false);
        session.sync();
        std::optional<std::string> line;
        ASSERT_TRUE(testing::eventually([&] {
            const auto lines = testing::X11TestSession::linesStartingWith(at.client, "key press ");
            for (std::size_t i = from; i < lines.size(); ++i) {
                if (lines[i].find(" sym=0x71 ") != std::string::npos) line = lines[i];
            }
            return line.has_value();
        }, 3s)) << "the q never reached the window";
        const auto state = std::stoul(line->substr(line->find("state=0x") + 8), nullptr, 16);
        EXPECT_EQ(state & modifierBits, 0u) << "the person's q came with a modifier of ours: " << *line;
        ASSERT_NO_FATAL_FAILURE(continueAfterStop(at, run + 1));
    }
    EXPECT_EQ(caught, 0);
    at.expectCleanEnd();
}

// Ctrl+Z and fg in quick turns (a person who changes their mind, a shell's job control): however
// close together they come, the last one counts. An older stop still letting go of its grabs must
// not land after a continue, and a stop that comes while an earlier one is under way is not lost.
TEST(FenroProcess, StopsAndContinuesInQuickTurnsEndAsTheLastOneSays) {
    FenroOverAnEditor at;
    ASSERT_TRUE(at.listening) << logText(at.home.path());
    auto& fenro = *at.fenro;
    const auto stopped = [&] { return processState(fenro.pid()) == 'T'; };
    // The program shares one CPU with a busy loop, as on a loaded machine: its threads then take
    // turns, and a stop on its way lands late.
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(fenro.pid()) + "/task", error))
        (void)sched_setaffinity(std::stoi(task.path().filename().string()), sizeof one, &one);
    std::atomic<bool> busy{true};
    std::thread hog([&] {
        (void)sched_setaffinity(0, sizeof one, &one);
        while (busy.load(std::memory_order_relaxed)) {
        }
    });
    for (int round = 0; round < 32; ++round) {
        // 2 to 5 signals, each 0 to 1.5 ms after the one before, ending with a continue or a stop.
        const int turns = 2 + round % 4;
        const bool endsStopped = round % 2 == 1;
        for (int turn = 0; turn < turns; ++turn) {
            const bool stop = (turns - turn) % 2 == (endsStopped ? 1 : 0);
            fenro.signal(stop ? SIGTSTP : SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds((round + turn) % 4 * 500));
        }
        const std::string what = "round " + std::to_string(round) + " of " + std::to_string(turns) + " signals ending with a " +
                                 (endsStopped ? "stop" : "continue");
        if (endsStopped) {
            EXPECT_TRUE(testing::eventually(stopped, 10s)) << what << ": the program did not stop";
            fenro.signal(SIGCONT);
            ASSERT_TRUE(testing::eventually([&] { return !stopped(); }, 10s)) << what;
        } else {
            // A stop carried out after the continue would show within this long.
            const auto until = std::chrono::steady_clock::now() + 500ms;
            bool wasStopped = false;
            while (!wasStopped && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(10ms);
                wasStopped = stopped();
            }
            EXPECT_FALSE(wasStopped) << what << ": the program stopped after the continue";
            if (wasStopped) fenro.signal(SIGCONT);
        }
    }
    busy = false;
    hog.join();
    // The last word was a continue: the grabs are back, and a stroke runs its rule.
    ASSERT_TRUE(testing::eventually([&] { return !stopped(); }, 10s));
    std::this_thread::sleep_for(300ms);
    const auto before = rightButtonLines(at.client).size();
    drawRightStroke(*at.session);
    expectTheStrokeRanForward(at.client, before, at.home.path());
    at.expectCleanEnd();
}

// The update check's child: the program started with the switch fetches only from the build's
// update hosts (a server elsewhere is never asked, and that is a refusal, not a network fault);
// a child that cannot start or answers something else is a transport failure.
TEST(FenroProcess, TheManifestFetchingChildKeepsToTheUpdateHosts) {
    testing::UpdateTestServer server;
    server.setHandler([](const testing::UpdateTestServer::Request&) {
        testing::UpdateTestServer::Reply reply;
        reply.body = "{}";
        return reply;
    });
    const auto refused = app::UpdateManifestFetcher::fetchInChild(FENRO_BINARY, server.url("/update.json"));
    EXPECT_FALSE(refused.transportFailed);
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.body.empty());
    EXPECT_TRUE(server.requests().empty());

    EXPECT_TRUE(app::UpdateManifestFetcher::fetchInChild("/nonexistent/fenro", server.url("/update.json")).transportFailed);
    EXPECT_TRUE(app::UpdateManifestFetcher::fetchInChild("/bin/echo", server.url("/update.json")).transportFailed);
}

} // namespace
} // namespace morvane
