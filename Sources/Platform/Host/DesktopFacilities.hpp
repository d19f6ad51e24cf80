#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morvane::platform {

// What a desktop may offer beyond the window manager's standard hints: a view of all windows and
// desktops, its application launcher, and a screenshot of an area the person chooses.
enum class DesktopFacility { overview, applicationLauncher, areaScreenshot };

// One way of reaching a facility: over the session bus, or by starting one of the desktop's
// programs (its absolute path and fixed arguments; never through a shell).
struct DesktopRoute {
    enum class Kind {
        none,
        // Flips a boolean property (read, then written negated; written true when unreadable).
        toggleProperty,
        // Calls a method with no argument, or with the one text argument.
        busCall,
        // The desktop portal's interactive Screenshot request.
        portalScreenshot,
        program,
    };
    Kind kind = Kind::none;
    std::string service, path, interface, member;
    std::optional<std::string> argument;
    std::vector<std::string> argv;
    bool operator==(const DesktopRoute&) const = default;
};

// What was seen of the session: the desktop's names, the names on the session bus, and the answers
// of the few services asked.
struct DesktopObservation {
    // XDG_CURRENT_DESKTOP's names in lower case ("ubuntu:GNOME" gives "ubuntu" and "gnome").
    std::vector<std::string> desktops;
    // Owned or activatable on the session bus.
    std::set<std::string> busNames;
    // The portal's Screenshot interface answered.
    bool portalScreenshot = false;
    // The shortcuts KWin's component lists; empty when it was not asked or did not answer.
    std::vector<std::string> kwinShortcuts;
    // A program's absolute path on PATH.
    std::function<std::optional<std::string>(const std::string& name)> findProgram;
};

struct DesktopPlan {
    DesktopRoute overview, launcher, screenshot;
    // The screenshot programs that would serve this desktop, for a person to install.
    std::vector<std::string> screenshotTools;
    const DesktopRoute& route(DesktopFacility facility) const;
    bool operator==(const DesktopPlan&) const = default;
};

// A desktop names itself with one to three short names ("ubuntu:GNOME"); a value of thousands of
// names (any process's environment can hold one) must not cost every lookup that uses them.
inline constexpr std::size_t maxCurrentDesktopNames = 8;
inline constexpr std::size_t maxCurrentDesktopNameBytes = 64;
// The names of XDG_CURRENT_DESKTOP, lower case, each once, empty ones and ones longer than
// maxCurrentDesktopNameBytes left out, the first maxCurrentDesktopNames of them.
std::vector<std::string> currentDesktopNames(std::string_view value);
// How each facility is reached on what was seen (pure). A desktop's own way is used only where its
// names say it is that desktop (or say nothing) and its service answers on the bus.
DesktopPlan planDesktopFacilities(const DesktopObservation& seen);

// The desktop's own overview, launcher and screenshot. It looks at the session once, on a thread
// of its own, as soon as it is made, and looks again before performing when its last look is
// older than 30 s (services come and go with the session). A facility the last look did not find
// is looked for again when it is next asked about, once its look is `Options::missingRetry` old: a
// desktop's shell may take its bus name after this program started. Asking what it offers waits
// for the first look at most 1 s and never for a later one on the main thread (that look runs on a
// thread of its own, and the answer after it tells); elsewhere it waits for that look, which is
// bounded by the bus calls' time-outs. Performing blocks for a bus call of at most 2 s or a
// program's start: never on the main thread or the event-tap thread.
class DesktopFacilities {
public:
    struct Options {
        // "" the session bus; else a bus of a test's own.
        std::string busAddress;
        // XDG_CURRENT_DESKTOP's value.
        std::string currentDesktop;
        // Starts a program detached; whether it started.
        std::function<bool(const std::vector<std::string>& argv)> launch;
        std::function<std::optional<std::string>(const std::string& name)> findProgram;
        // How old a look that missed a facility must be before the facility is looked for again.
        std::chrono::milliseconds missingRetry{3000};
    };
    // Over this process's session bus, XDG_CURRENT_DESKTOP and PATH.
    static std::shared_ptr<DesktopFacilities> startLive();
    static std::shared_ptr<DesktopFacilities> start(Options options);
    ~DesktopFacilities();
    DesktopFacilities(const DesktopFacilities&) = delete;
    DesktopFacilities& operator=(const DesktopFacilities&) = delete;

    bool offers(DesktopFacility facility);
    DesktopPlan plan() const;
    // Reaches the facility; whether the desktop took the request.
    bool perform(DesktopFacility facility);
    // Looks at the session again now (blocks like perform).
    void refresh();

    static constexpr std::chrono::seconds refreshAge{30};

private:
    explicit DesktopFacilities(Options options);
    DesktopObservation observe() const;
    bool reach(const DesktopRoute& route) const;
    // Observes and plans; the caller holds `looking_`.
    void look();
    // Looks unless another look ended less than `missingRetry` ago.
    void lookAgainIfDue();
    // Whether a facility the plan lacks may be looked for again now.
    bool dueForAnotherLook() const;
    // Starts a look on a thread of its own unless one is running.
    void lookInBackground();

    const Options options_;
    mutable std::mutex mutex_;
    mutable std::condition_variable looked_;
    bool hasLooked_ = false;
    DesktopPlan plan_;
    std::chrono::steady_clock::time_point lookedAt_{};
    std::thread firstLook_;
    // One look at a time; a second asker waits for it and then looks itself.
    std::mutex looking_;
    std::mutex backgroundMutex_;
    bool backgroundRunning_ = false;
    std::thread backgroundLook_;
};

} // namespace morvane::platform
