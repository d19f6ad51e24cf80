/*
 * Looks at the session, turns what it saw into a plan with one route per facility, and reaches a
 * facility through its route. A look runs observe(), then the pure planDesktopFacilities(), and
 * stores the result under mutex_ with the time, waking whoever waits in plan(). offers() and
 * perform() read copies of that plan and ask for another look when it is old or lacks the
 * facility. looking_ serializes looks and is taken before mutex_, never after it. Without sd-bus
 * only program routes can come about.
 */
#include "Platform/Host/DesktopFacilities.hpp"

#include "Platform/Host/MainLoop.hpp"
#include "Platform/Host/ProcessRunner.hpp"

#if defined(FENRO_HAVE_SDBUS)
#include "Platform/Logind/LogindBus.hpp"

#include <systemd/sd-bus.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace morvane::platform {

namespace {

using Kind = DesktopRoute::Kind;

// The GNOME and Cinnamon names serve twice below, as the bus name and as the interface called on
// it.
constexpr const char* gnomeShell = "org.gnome.Shell";
constexpr const char* cinnamon = "org.Cinnamon";
constexpr const char* globalShortcuts = "org.kde.kglobalaccel";
constexpr const char* plasmaShell = "org.kde.plasmashell";
constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalScreenshot = "org.freedesktop.portal.Screenshot";

// The screenshot programs in area mode, each with the desktops it belongs to.
struct ScreenshotTool {
    const char* program;
    // Unused places are null and skipped when the command line is built.
    std::array<const char*, 2> arguments;
    // Compared exactly with names that currentDesktopNames() has lowered, so these must be lower
    // case too. Unused places are null.
    std::array<const char*, 6> desktops;
};
// The order is a preference: planning takes the first match, and the first three entries are also
// the suggestions for a desktop that none of them lists. flameshot belongs to no desktop, so only
// the search over all tools can choose it.
constexpr std::array<ScreenshotTool, 5> screenshotTools{{
    {"gnome-screenshot", {"-a", nullptr}, {"gnome", "x-cinnamon", "cinnamon", "budgie", "unity", "pantheon"}},
    {"spectacle", {"-r", nullptr}, {"kde", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"xfce4-screenshooter", {"-r", nullptr}, {"xfce", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"mate-screenshot", {"-a", nullptr}, {"mate", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"flameshot", {"gui", nullptr}, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
}};

// KWin's overview effect under the names it had over the years.
constexpr std::array<const char*, 2> kwinOverviewShortcuts{"Overview", "Expose"};

DesktopRoute busRoute(Kind kind, std::string service, std::string path, std::string interface, std::string member,
                      std::optional<std::string> argument = std::nullopt) {
    DesktopRoute route;
    route.kind = kind;
    route.service = std::move(service);
    route.path = std::move(path);
    route.interface = std::move(interface);
    route.member = std::move(member);
    route.argument = std::move(argument);
    return route;
}

// False for every tool when the desktop gave no names; unlike the planner's `is`, an empty list
// matches nothing here.
bool belongs(const ScreenshotTool& tool, const std::vector<std::string>& desktops) {
    return std::ranges::any_of(tool.desktops, [&](const char* d) { return d && std::ranges::find(desktops, d) != desktops.end(); });
}

std::optional<DesktopRoute> programRoute(const DesktopObservation& seen, const ScreenshotTool& tool) {
    if (!seen.findProgram) return std::nullopt;
    const auto path = seen.findProgram(tool.program);
    // Only an absolute path is accepted, whatever findProgram returns, so the program started
    // later does not depend on the working directory or another PATH search.
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    DesktopRoute route;
    route.kind = Kind::program;
    route.argv.push_back(*path);
    for (const char* a : tool.arguments)
        if (a) route.argv.emplace_back(a);
    return route;
}

// Tries the names in order and borrows programRoute() through a temporary tool without desktops. A
// null `argument` gives a command line of the program alone.
std::optional<DesktopRoute> firstProgram(const DesktopObservation& seen, std::initializer_list<const char*> names,
                                         const char* argument = nullptr) {
    for (const char* name : names) {
        if (auto route = programRoute(seen, ScreenshotTool{name, {argument, nullptr}, {}})) return route;
    }
    return std::nullopt;
}

} // namespace

const DesktopRoute& DesktopPlan::route(DesktopFacility facility) const {
    switch (facility) {
    case DesktopFacility::overview: return overview;
    case DesktopFacility::applicationLauncher: return launcher;
    case DesktopFacility::areaScreenshot: return screenshot;
    }
    // Reached only by a value outside the enumeration; the reference returned must still refer to
    // something.
    return overview;
}

// Cuts the value at its colons. For "ubuntu:GNOME" the first colon is at 6, giving "ubuntu"; the
// search goes on from 7 to the end at 12, giving "gnome".
std::vector<std::string> currentDesktopNames(std::string_view value) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // `start` can equal the size after a trailing colon: "kde:" leads to start 4 of 4, an empty
    // piece that is dropped. It can't go past the size, which substr() would answer with an
    // exception.
    while (start <= value.size() && names.size() < maxCurrentDesktopNames) {
        const auto colon = value.find(':', start);
        const auto end = colon == std::string_view::npos ? value.size() : colon;
        // The length is checked before the piece is copied, so an overlong one costs no
        // allocation. A skipped piece doesn't count towards the limit on names.
        if (end - start <= maxCurrentDesktopNameBytes) {
            std::string name(value.substr(start, end - start));
            // The parameter is unsigned because std::tolower is undefined for negative values,
            // which a plain char may hold for bytes above 127.
            std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!name.empty() && std::ranges::find(names, name) == names.end()) names.push_back(std::move(name));
        }
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return names;
}

DesktopPlan planDesktopFacilities(const DesktopObservation& seen) {
    const auto& d = seen.desktops;
    // A desktop's names decide whose calls are tried; without names, what answers decides.
    const auto is = [&](std::initializer_list<const char*> names) {
        // With no names each desktop matches, and the order of the branches below decides: GNOME,
        // then KDE, then Cinnamon, whichever is first on the bus.
        return d.empty() || std::ranges::any_of(names, [&](const char* n) { return std::ranges::find(d, n) != d.end(); });
    };
    const auto onBus = [&](const char* name) { return seen.busNames.contains(name); };
    DesktopPlan plan;

    // The bus test is part of the condition, so a named desktop whose service is absent falls
    // through to the later branches. A session naming several desktops can still be served by
    // another of them.
    if (is({"gnome"}) && onBus(gnomeShell)) {
        plan.overview = busRoute(Kind::toggleProperty, gnomeShell, "/org/gnome/Shell", gnomeShell, "OverviewActive");
        plan.launcher = busRoute(Kind::busCall, gnomeShell, "/org/gnome/Shell", gnomeShell, "ShowApplications");
    } else if (is({"kde"}) && (onBus(globalShortcuts) || onBus(plasmaShell))) {
        if (onBus(globalShortcuts)) {
            // Asked which it has; when the list could not be read, the name of today's KWin.
            std::optional<std::string> shortcut;
            // An empty list means unknown, not none. A list that was read is trusted: {"Expose"}
            // gives "Expose", both names give "Overview", and a list with neither leaves the
            // overview without a route.
            if (seen.kwinShortcuts.empty()) shortcut = kwinOverviewShortcuts[0];
            for (const char* name : kwinOverviewShortcuts) {
                if (!shortcut && std::ranges::find(seen.kwinShortcuts, name) != seen.kwinShortcuts.end()) shortcut = name;
            }
            if (shortcut) {
                plan.overview = busRoute(Kind::busCall, globalShortcuts, "/component/kwin", "org.kde.kglobalaccel.Component",
                                         "invokeShortcut", shortcut);
            }
        }
        // Independent of the overview: either service may be there alone, and each fills only its
        // own route.
        if (onBus(plasmaShell)) plan.launcher = busRoute(Kind::busCall, plasmaShell, "/PlasmaShell", "org.kde.PlasmaShell", "activateLauncherMenu");
    } else if (is({"x-cinnamon", "cinnamon"}) && onBus(cinnamon)) {
        // Cinnamon's overview of windows and workspaces is its Expo; its menu has no call.
        plan.overview = busRoute(Kind::toggleProperty, cinnamon, "/org/Cinnamon", cinnamon, "ExpoActive");
    } else if (!d.empty() && is({"xfce"})) {
        // The explicit test for names is needed because `is` accepts everything when there are
        // none; an unnamed session would otherwise be taken for Xfce here and never reach the LXDE
        // branch.
        if (auto route = firstProgram(seen, {"xfce4-popup-whiskermenu", "xfce4-popup-applicationsmenu"})) plan.launcher = std::move(*route);
    } else if (!d.empty() && is({"lxde"})) {
        // The panel's main menu, asked of the running panel.
        if (auto route = firstProgram(seen, {"lxpanelctl"}, "menu")) plan.launcher = std::move(*route);
    }

    // The portal wins over any program. The loops below then keep its route, but the first still
    // collects the tool names for the desktop.
    if (seen.portalScreenshot) {
        plan.screenshot = busRoute(Kind::portalScreenshot, portal, portalPath, portalScreenshot, "Screenshot");
    }
    // The desktop's own program first, then any other that is installed.
    for (const auto& tool : screenshotTools) {
        if (!belongs(tool, d)) continue;
        plan.screenshotTools.emplace_back(tool.program);
        // The name is listed above whether or not the program is installed; only the route needs
        // it to be found. The first installed match stays.
        if (plan.screenshot.kind == Kind::none) {
            if (auto route = programRoute(seen, tool)) plan.screenshot = std::move(*route);
        }
    }
    // Runs to a result only when neither the portal nor the desktop's own tool was found. On KDE
    // without spectacle, for example, an installed flameshot is taken, provided no tool earlier in
    // the table is there.
    for (const auto& tool : screenshotTools) {
        if (plan.screenshot.kind != Kind::none) break;
        if (auto route = programRoute(seen, tool)) plan.screenshot = std::move(*route);
    }
    // No tool lists this desktop, or it gave no names: suggest the first three of the table, so
    // the list is never empty.
    if (plan.screenshotTools.empty()) {
        for (std::size_t i = 0; i < 3; ++i) plan.screenshotTools.emplace_back(screenshotTools[i].program);
    }
    return plan;
}

// ---- the live desktop -----------------------------------------------------------------------------

std::shared_ptr<DesktopFacilities> DesktopFacilities::startLive() {
    Options options;
    // getenv() returns null for an unset variable, which must not be assigned to a string; the
    // option then stays empty and counts as a desktop without names.
    if (const char* value = std::getenv("XDG_CURRENT_DESKTOP")) options.currentDesktop = value;
    return start(std::move(options));
}

// Fills in the launcher and program search the caller left out, then starts the first look without
// waiting for it.
std::shared_ptr<DesktopFacilities> DesktopFacilities::start(Options options) {
    if (!options.launch) {
        options.launch = [](const std::vector<std::string>& argv) { return launchDetached(argv).has_value(); };
    }
    if (!options.findProgram) {
        options.findProgram = [](const std::string& name) -> std::optional<std::string> {
            const auto path = ProcessRunner::which(name);
            if (!path || !path->is_absolute()) return std::nullopt;
            return path->string();
        };
    }
    // The constructor is private, so std::make_shared can't be used here.
    std::shared_ptr<DesktopFacilities> facilities(new DesktopFacilities(std::move(options)));
    // The thread gets a plain pointer on purpose: a shared one could make the thread the last
    // owner, and the destructor would then join its own thread. The destructor's join keeps the
    // pointer valid.
    facilities->firstLook_ = std::thread([raw = facilities.get()] { raw->refresh(); });
    return facilities;
}

DesktopFacilities::DesktopFacilities(Options options) : options_(std::move(options)) {}

// Waits for both threads, since they use the members. The background thread is moved out under the
// lock but joined outside it: its last step takes backgroundMutex_, and joining while holding that
// would deadlock.
DesktopFacilities::~DesktopFacilities() {
    if (firstLook_.joinable()) firstLook_.join();
    std::thread background;
    {
        std::lock_guard lock(backgroundMutex_);
        background = std::move(backgroundLook_);
    }
    if (background.joinable()) background.join();
}

// Looks unconditionally; a caller that waited for another look still makes its own, so the result
// is newer than the call.
void DesktopFacilities::refresh() {
    std::lock_guard serial(looking_);
    look();
}

void DesktopFacilities::lookAgainIfDue() {
    std::lock_guard serial(looking_);
    // Another asker may have looked while this one waited for its turn.
    if (dueForAnotherLook()) look();
}

void DesktopFacilities::look() {
    // Observing may block on the bus, so it happens before mutex_ is taken; readers keep getting
    // the previous plan meanwhile.
    auto plan = planDesktopFacilities(observe());
    {
        std::lock_guard lock(mutex_);
        plan_ = std::move(plan);
        hasLooked_ = true;
        // Stamped at the end of the look, so a slow look does not come out already old.
        lookedAt_ = std::chrono::steady_clock::now();
    }
    looked_.notify_all();
}

bool DesktopFacilities::dueForAnotherLook() const {
    std::lock_guard lock(mutex_);
    // False until the first look has finished, so a question asked during it does not queue a
    // second one.
    return hasLooked_ && std::chrono::steady_clock::now() - lookedAt_ >= options_.missingRetry;
}

// backgroundMutex_ guards both the flag and the thread object. It is held only briefly, since the
// look itself runs without it, which lets the main thread call this.
void DesktopFacilities::lookInBackground() {
    std::lock_guard lock(backgroundMutex_);
    if (backgroundRunning_) return;
    // The last background look has ended (it cleared the flag as its last step).
    if (backgroundLook_.joinable()) backgroundLook_.join();
    // Set before the thread starts. The thread can clear it only after this function has released
    // the lock, so the assignment of backgroundLook_ is complete by then.
    backgroundRunning_ = true;
    backgroundLook_ = std::thread([this] {
        lookAgainIfDue();
        std::lock_guard done(backgroundMutex_);
        backgroundRunning_ = false;
    });
}

// Returns a copy, so callers hold no lock while using it. If the first look takes longer than the
// second allowed, the copy is the default plan, in which every route is none.
DesktopPlan DesktopFacilities::plan() const {
    std::unique_lock lock(mutex_);
    looked_.wait_for(lock, std::chrono::seconds(1), [&] { return hasLooked_; });
    return plan_;
}

// Answers from the present plan when it can. A miss leads to another look only when the last is at
// least missingRetry old: with the default 3000 ms, a miss 1 s after a look is simply false.
bool DesktopFacilities::offers(DesktopFacility facility) {
    if (plan().route(facility).kind != Kind::none) return true;
    if (!dueForAnotherLook()) return false;
    // The main thread never waits for the bus: the look runs aside and a later question sees it.
    if (MainLoop::isMainThread()) {
        lookInBackground();
        return false;
    }
    lookAgainIfDue();
    return plan().route(facility).kind != Kind::none;
}

bool DesktopFacilities::perform(DesktopFacility facility) {
    bool stale = false;
    {
        std::lock_guard lock(mutex_);
        // Read under the lock, which is released before refresh(), because look() takes the same
        // mutex.
        stale = hasLooked_ && std::chrono::steady_clock::now() - lookedAt_ > refreshAge;
    }
    if (stale) refresh();
    // Must be a copy: plan() returns a temporary, and a reference into it would dangle after this
    // statement.
    const auto route = plan().route(facility);
    if (route.kind == Kind::none) {
        // Missing at the last look: the desktop's service may have come since.
        lookAgainIfDue();
        const auto found = plan().route(facility);
        return found.kind != Kind::none && reach(found);
    }
    // A program that failed to start is not tried again, but a bus route gets one fresh look and
    // one more attempt with whatever route that look finds.
    if (reach(route)) return true;
    // The service may have gone or come back under another owner since the last look.
    if (route.kind == Kind::program) return false;
    refresh();
    const auto again = plan().route(facility);
    return again.kind != Kind::none && reach(again);
}

#if defined(FENRO_HAVE_SDBUS)

namespace {

constexpr std::uint64_t callTimeout = 2'000'000; // microseconds

// Takes over a null-terminated list from sd-bus, which the caller must free string by string and
// then as a whole. A null list, which sd-bus uses for an empty array, gives an empty vector.
std::vector<std::string> takeStrings(char** list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (char** s = list; *s; ++s) {
        out.emplace_back(*s);
        std::free(*s);
    }
    std::free(list);
    return out;
}

// Frees the error's strings on every way out of a scope, including the early returns in reach().
struct ErrorGuard {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~ErrorGuard() { sd_bus_error_free(&error); }
};

} // namespace

// Each failure leaves its part at the default and returns the rest. Without a bus the desktop
// names and program search are still there, so program routes can be planned.
DesktopObservation DesktopFacilities::observe() const {
    DesktopObservation seen;
    seen.desktops = currentDesktopNames(options_.currentDesktop);
    seen.findProgram = options_.findProgram;
    // A look runs off the main thread, so it may wait for a bus that was silent at the start.
    const auto bus = logind::openSessionBus(options_.busAddress, logind::RecentSilence::waits);
    if (!bus) return seen;
    (void)sd_bus_set_method_call_timeout(bus.get(), callTimeout);
    char** acquired = nullptr;
    char** activatable = nullptr;
    if (sd_bus_list_names(bus.get(), &acquired, &activatable) < 0) return seen;
    // Running and activatable names go into one set: a service that is not started yet counts as
    // present, since a call can start it.
    for (auto& name : takeStrings(acquired)) seen.busNames.insert(std::move(name));
    for (auto& name : takeStrings(activatable)) seen.busNames.insert(std::move(name));
    if (seen.busNames.contains(globalShortcuts)) {
        ErrorGuard e;
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(bus.get(), globalShortcuts, "/component/kwin", "org.kde.kglobalaccel.Component", "shortcutNames", &e.error,
                               &reply, "") >= 0) {
            // Stays empty when the call or the read fails, which the planner takes as unknown.
            char** names = nullptr;
            if (sd_bus_message_read_strv(reply, &names) >= 0) seen.kwinShortcuts = takeStrings(names);
            sd_bus_message_unref(reply);
        }
    }
    if (seen.busNames.contains(portal)) {
        // The interface is there only when a backend of the portal serves it (asking starts an
        // activatable portal).
        ErrorGuard e;
        std::uint32_t version = 0;
        // Only the success of the read counts; the version number itself is not used.
        seen.portalScreenshot = sd_bus_get_property_trivial(bus.get(), portal, portalPath, portalScreenshot, "version", &e.error, 'u', &version) >= 0;
    }
    return seen;
}

bool DesktopFacilities::reach(const DesktopRoute& route) const {
    if (route.kind == Kind::none) return false;
    // Handled before a bus is opened, so programs start even in a session without one.
    if (route.kind == Kind::program) return !route.argv.empty() && options_.launch && options_.launch(route.argv);
    const auto bus = logind::openSessionBus(options_.busAddress);
    if (!bus) return false;
    (void)sd_bus_set_method_call_timeout(bus.get(), callTimeout);
    const char* service = route.service.c_str();
    const char* path = route.path.c_str();
    const char* interface = route.interface.c_str();
    const char* member = route.member.c_str();
    ErrorGuard e;
    switch (route.kind) {
    case Kind::toggleProperty: {
        // An int, not a bool: sd-bus stores a 'b' value as an int and would write past a smaller
        // variable.
        int shown = 0;
        if (sd_bus_get_property_trivial(bus.get(), service, path, interface, member, &e.error, 'b', &shown) < 0) {
            // The failed read may have filled the error, and sd-bus wants an unset one for the
            // next call; freeing also resets it. With `shown` at 0 the write below sends true.
            sd_bus_error_free(&e.error);
            shown = 0;
        }
        return sd_bus_set_property(bus.get(), service, path, interface, member, &e.error, "b", shown ? 0 : 1) >= 0;
    }
    case Kind::busCall: {
        sd_bus_message* reply = nullptr;
        // Success means the method answered without an error; the answer's contents are dropped.
        const int r = route.argument
                          ? sd_bus_call_method(bus.get(), service, path, interface, member, &e.error, &reply, "s", route.argument->c_str())
                          : sd_bus_call_method(bus.get(), service, path, interface, member, &e.error, &reply, "");
        sd_bus_message_unref(reply);
        return r >= 0;
    }
    case Kind::portalScreenshot: {
        // The portal answers with its request at once and shows its own area chooser; where the
        // picture goes is the desktop's setting.
        static std::atomic<unsigned> serial{0};
        // Counted across all instances in the process, so no two requests share a token: "fenro1",
        // then "fenro2".
        const std::string token = "fenro" + std::to_string(++serial);
        sd_bus_message* reply = nullptr;
        // The 2 is the number of dictionary entries that follow, each a key, a type and a value;
        // it must change with them. True here means the request was accepted, not that a picture
        // was taken.
        const int r = sd_bus_call_method(bus.get(), service, path, interface, member, &e.error, &reply, "sa{sv}", "", 2, "handle_token", "s",
                                         token.c_str(), "interactive", "b", 1);
        sd_bus_message_unref(reply);
        return r >= 0;
    }
    case Kind::none:
    case Kind::program: break;
    }
    return false;
}

#else

// Without sd-bus no bus names are seen, so the planner yields only program routes, the one kind
// the reach() below accepts.
DesktopObservation DesktopFacilities::observe() const {
    DesktopObservation seen;
    seen.desktops = currentDesktopNames(options_.currentDesktop);
    seen.findProgram = options_.findProgram;
    return seen;
}

bool DesktopFacilities::reach(const DesktopRoute& route) const {
    return route.kind == Kind::program && !route.argv.empty() && options_.launch && options_.launch(route.argv);
}

#endif

} // namespace morvane::platform
