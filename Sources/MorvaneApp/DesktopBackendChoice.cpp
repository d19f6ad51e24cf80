#include "MorvaneApp/DesktopBackendChoice.hpp"

#include "Platform/Virtual/VirtualDesktop.hpp"
#include "Platform/Virtual/VirtualPermissions.hpp"
#include "Platform/X11/X11Desktop.hpp"

#include <cstdlib>
#include <unistd.h>

namespace morvane::app {

std::string_view toString(DesktopBackendKind kind) {
    switch (kind) {
    case DesktopBackendKind::automatic: return "auto";
    case DesktopBackendKind::x11: return "x11";
    case DesktopBackendKind::virtualDesktop: return "virtual";
    }
    return "auto";
}

std::optional<DesktopBackendKind> desktopBackendKindFromString(std::string_view text) {
    for (auto kind : {DesktopBackendKind::automatic, DesktopBackendKind::x11, DesktopBackendKind::virtualDesktop}) {
        if (text == toString(kind)) return kind;
    }
    return std::nullopt;
}

DesktopBackendEnvironment DesktopBackendEnvironment::live(std::function<void(const std::string& reason)> onDesktopLost) {
    return {
        .display = []() -> std::optional<std::string> {
            const char* value = std::getenv("DISPLAY");
            if (!value || !*value) return std::nullopt;
            return std::string(value);
        },
        .isX11Reachable = [](const std::string& display) { return platform::x11::isX11Reachable(display); },
        .openX11 = [onDesktopLost = std::move(onDesktopLost)](const std::string& display) {
            return platform::x11::openX11Desktop(display, onDesktopLost);
        },
    };
}

DesktopBackendKind resolveDesktopBackend(DesktopBackendKind requested, const DesktopBackendEnvironment& environment) {
    if (requested != DesktopBackendKind::automatic) return requested;
    const auto display = environment.display ? environment.display() : std::nullopt;
    if (display && environment.isX11Reachable && environment.isX11Reachable(*display)) return DesktopBackendKind::x11;
    return DesktopBackendKind::virtualDesktop;
}

void installStandaloneVirtualDesktop() {
    auto desktop = platform::VirtualDesktop::create(static_cast<platform::ProcessID>(::getpid()));
    desktop->addDisplay({.bounds = {{0, 0}, {1920, 1080}}, .backingScale = 1.0, .isBuiltIn = true, .name = "Virtual Display"});
    desktop->virtualPermissions()->grantAll();
    desktop->install();
}

std::expected<InstalledDesktopBackend, std::string> installDesktopBackend(DesktopBackendKind requested,
                                                                          const DesktopBackendEnvironment& environment) {
    const auto kind = resolveDesktopBackend(requested, environment);
    const auto display = environment.display ? environment.display().value_or("") : std::string();
    if (kind == DesktopBackendKind::x11) {
        auto services = environment.openX11 ? environment.openX11(display)
                                            : std::expected<platform::Services, std::string>(std::unexpected("no X11 backend"));
        if (services) {
            platform::install(std::move(*services));
            return InstalledDesktopBackend{DesktopBackendKind::x11, "X server at " + (display.empty() ? "$DISPLAY" : display)};
        }
        if (requested == DesktopBackendKind::x11) {
            return std::unexpected("cannot use the X11 desktop" + (display.empty() ? std::string() : " at " + display) +
                                   ": " + services.error());
        }
        installStandaloneVirtualDesktop();
        return InstalledDesktopBackend{DesktopBackendKind::virtualDesktop,
                                       "the X server at " + display + " could not be used (" + services.error() + ")"};
    }
    installStandaloneVirtualDesktop();
    std::string reason = requested == DesktopBackendKind::virtualDesktop ? "asked for"
                         : display.empty()                                 ? "DISPLAY is not set"
                                                                           : "no X server answers at " + display;
    return InstalledDesktopBackend{DesktopBackendKind::virtualDesktop, std::move(reason)};
}

} // namespace morvane::app
