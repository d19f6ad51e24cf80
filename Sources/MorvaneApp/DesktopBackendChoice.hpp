#pragma once

#include "Platform/Platform.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::app {

// Which desktop the process drives. `automatic` takes the X server that DISPLAY names when one
// answers there; without one the program does not start (the virtual desktop only when asked for).
enum class DesktopBackendKind { automatic, x11, virtualDesktop };

std::string_view toString(DesktopBackendKind kind);
// "auto", "x11", "virtual"; nothing for any other text.
std::optional<DesktopBackendKind> desktopBackendKindFromString(std::string_view text);

struct DesktopBackendEnvironment {
    std::function<std::optional<std::string>()> display;
    std::function<bool(const std::string& display)> isX11Reachable;
    std::function<std::expected<platform::Services, std::string>(const std::string& display)> openX11;
    // Whether the session is a Wayland one (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland").
    std::function<bool()> waylandSession;
    // Whether the server found at the start has gone since (DesktopLossAtStart's witness hung up):
    // an open that failed then says what a start that found no server says.
    std::function<bool()> serverGone;
    // `onDesktopLost` is told, on a thread of the backend, when the X server goes away.
    static DesktopBackendEnvironment live(std::function<void(const std::string& reason)> onDesktopLost = {});
};

// The backend chosen and installed.
struct InstalledDesktopBackend {
    DesktopBackendKind kind = DesktopBackendKind::virtualDesktop;
    // Why it was chosen, for the log.
    std::string reason;
    // What a person starting the program must know about the desktop it found, one sentence
    // each, for standard error and the log: a Wayland session reached through XWayland, a session
    // without a Secret Service.
    std::vector<std::string> notices;
};

// What the start says when no X server answers at `display`, with `requested` the backend asked
// for (automatic or x11): as installDesktopBackend says it, for a server that never answered and
// for one that went during the start alike.
std::string noXServerError(DesktopBackendKind requested, const std::string& display);

// Decides without opening anything: x11 when asked for or when DISPLAY answers; virtual when
// asked for, or when DISPLAY is unset or does not answer.
DesktopBackendKind resolveDesktopBackend(DesktopBackendKind requested, const DesktopBackendEnvironment& environment);

// Resolves and installs the backend (platform::install). Fails with a readable reason when no X
// server can be used, unless the virtual desktop was asked for: the automatic choice never falls
// back to it.
std::expected<InstalledDesktopBackend, std::string> installDesktopBackend(
    DesktopBackendKind requested, const DesktopBackendEnvironment& environment = DesktopBackendEnvironment::live());

// The virtual desktop `fenro` runs on without a real desktop: one 1920 × 1080 display, every
// grant given, the own process as its only application.
void installStandaloneVirtualDesktop();

} // namespace morvane::app
