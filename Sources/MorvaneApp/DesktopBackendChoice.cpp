/*
 * Chooses the desktop the program works on, opens it and installs its platform services, or
 * returns an error text for the person who started it. A requested kind is first resolved to a
 * concrete one by looking at the display, then that one is opened and installed. The display, the
 * X server and the session type are asked through the callbacks of the environment, and an absent
 * callback counts as a negative answer. An automatic request that finds no X server ends in an
 * error: the virtual desktop is installed only when asked for by name.
 */
#include "MorvaneApp/DesktopBackendChoice.hpp"

#include "MorvaneApp/DesktopLossAtStart.hpp"

#include "MorvaneCore/Foundation/Native/CrashGuardNative.hpp"

#include "Platform/Logind/LogindBus.hpp"
#include "Platform/SecretStoreBackend.hpp"
#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/X11/X11Desktop.hpp"
#include "Platform/X11/X11SignalSafeRelease.hpp"

#include <cstdlib>
#include <unistd.h>

namespace morvane::app {

// These words are also the ones desktopBackendKindFromString compares with, so changing one
// changes what is accepted as input.
std::string_view toString(DesktopBackendKind kind) {
    switch (kind) {
    case DesktopBackendKind::automatic: return "auto";
    case DesktopBackendKind::x11: return "x11";
    case DesktopBackendKind::virtualDesktop: return "virtual";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind is left out of the switch.
    return "auto";
}

// The match is exact and case-sensitive: "x11" is read, "X11" and an empty text give nullopt. A
// new kind has to join this list as well as toString, or its word is not read back.
std::optional<DesktopBackendKind> desktopBackendKindFromString(std::string_view text) {
    for (auto kind : {DesktopBackendKind::automatic, DesktopBackendKind::x11, DesktopBackendKind::virtualDesktop}) {
        if (text == toString(kind)) return kind;
    }
    return std::nullopt;
}

DesktopBackendEnvironment DesktopBackendEnvironment::live(std::function<void(const std::string& reason)> onDesktopLost) {
    return {
        .display = []() -> std::optional<std::string> {
            // An empty DISPLAY counts as unset, so later code can take a present value as a usable
            // name.
            const char* value = std::getenv("DISPLAY");
            if (!value || !*value) return std::nullopt;
            return std::string(value);
        },
        // The start's witness answers it without a connection of its own, while it watches.
        .isX11Reachable = [](const std::string& display) {
            return DesktopLossAtStart::isWatching() ? !DesktopLossAtStart::serverGone() : platform::x11::isX11Reachable(display);
        },
        .openX11 = [onDesktopLost = std::move(onDesktopLost)](const std::string& display) {
            auto desktop = platform::x11::openX11Desktop(display, onDesktopLost);
            // A crash lets go of what the program's posts hold down at this server.
            if (desktop) MVCrashGuardSetLetGo(&platform::x11::SignalSafeRelease::releaseAll);
            return desktop;
        },
        .waylandSession = [] {
            // Either variable is enough: XDG_SESSION_TYPE=wayland counts even with WAYLAND_DISPLAY
            // unset.
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            const char* type = std::getenv("XDG_SESSION_TYPE");
            return (wayland && *wayland) || (type && std::string_view(type) == "wayland");
        },
        .serverGone = [] { return DesktopLossAtStart::serverGone(); },
    };
}

// A kind asked for by name comes back untested, so x11 may be returned with no server there and
// the failure shows up on opening. For an automatic request, virtualDesktop only means that no
// reachable X server was found.
DesktopBackendKind resolveDesktopBackend(DesktopBackendKind requested, const DesktopBackendEnvironment& environment) {
    if (requested != DesktopBackendKind::automatic) return requested;
    const auto display = environment.display ? environment.display() : std::nullopt;
    if (display && environment.isX11Reachable && environment.isX11Reachable(*display)) return DesktopBackendKind::x11;
    return DesktopBackendKind::virtualDesktop;
}

// The display and the permissions are set up before install, so the desktop is complete when its
// services are handed over.
void installStandaloneVirtualDesktop() {
    auto desktop = platform::VirtualDesktop::create(static_cast<platform::ProcessID>(::getpid()));
    desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}, .backingScale = 1.0, .isBuiltIn = true, .name = "Virtual Display"});
    desktop->virtualPermissions()->grantAll();
    desktop->install();
}

namespace {

// The reason is a clause without a final full stop, since the sentence is closed here.
std::string noDesktopError(const std::string& why) {
    return "no X11 desktop to work on: " + why + ". Start Fenro in an X11 session, or with --backend=virtual for the virtual desktop";
}

} // namespace

std::string noXServerError(DesktopBackendKind requested, const std::string& display) {
    // The x11 backend's words when its connection is refused, as a start asked for x11 meets them.
    if (requested == DesktopBackendKind::x11) {
        return "cannot use the X11 desktop at " + display + ": no X server answers at display \"" + display + "\"";
    }
    return noDesktopError("no X server answers at " + display);
}

// On success the services are installed and the result carries the kind, why it was taken and
// notices to show; on an error platform::install has not been reached.
std::expected<InstalledDesktopBackend, std::string> installDesktopBackend(DesktopBackendKind requested,
                                                                          const DesktopBackendEnvironment& environment) {
    const auto kind = resolveDesktopBackend(requested, environment);
    const auto display = environment.display ? environment.display().value_or("") : std::string();
    const bool wayland = environment.waylandSession && environment.waylandSession();
    if (kind == DesktopBackendKind::x11) {
        // A missing opener becomes the same kind of error as a failed opening, so both take the
        // failure path below.
        auto services = environment.openX11 ? environment.openX11(display)
                                            : std::expected<platform::Services, std::string>(std::unexpected("no X11 backend"));
        if (services) {
            // The display is empty here when x11 was asked for by name with DISPLAY unset; the
            // text then shows the literal $DISPLAY.
            InstalledDesktopBackend installed{DesktopBackendKind::x11, "X server at " + (display.empty() ? "$DISPLAY" : display), {}};
            if (wayland) {
                installed.notices.push_back("this is a Wayland session, reached through XWayland at " + display +
                                            ": only X11 applications get strokes, chords and window actions; Wayland applications are not reached");
            }
            for (const auto& bus : platform::logind::unansweredBuses()) {
                installed.notices.push_back("the D-Bus bus at " + bus + " took the connection but did not answer: the start goes on "
                                            "without it and what is reached through it (on the session bus the Secret Service, "
                                            "desktop notifications and the desktop's overview)");
            }
            if (!services->secretStore || !services->secretStore->isReachable()) {
                installed.notices.push_back("no Secret Service is reachable on the session bus yet: AI keys and proxy passwords "
                                            "cannot be saved or read until one answers (it is asked again when one is needed)");
            }
            // This comes after the secret store check because the services are moved from here.
            platform::install(std::move(*services));
            return installed;
        }
        // A server that went while it was opened fails it with whatever reply did not come ("lacks
        // the XInputExtension"): that start found no server.
        if (environment.serverGone && environment.serverGone() && !display.empty()) {
            return std::unexpected(noXServerError(requested, display));
        }
        if (requested == DesktopBackendKind::x11) {
            return std::unexpected("cannot use the X11 desktop" + (display.empty() ? std::string() : " at " + display) +
                                   ": " + services.error());
        }
        return std::unexpected(noDesktopError("the X server at " + display + " could not be used (" + services.error() + ")"));
    }
    // Tests the request, not the resolved kind: an automatic start without an X server also
    // resolves to virtualDesktop and must go on to the errors below.
    if (requested == DesktopBackendKind::virtualDesktop) {
        installStandaloneVirtualDesktop();
        return InstalledDesktopBackend{DesktopBackendKind::virtualDesktop, "asked for", {}};
    }
    // A person who starts the program without a desktop it can drive is told so, rather than
    // given a program that answers nothing they do.
    if (!display.empty()) return std::unexpected(noXServerError(requested, display));
    return std::unexpected(noDesktopError(wayland ? "this is a Wayland session without XWayland (DISPLAY is not set); Wayland is not supported yet"
                                                  : "DISPLAY is not set"));
}

} // namespace morvane::app
