#pragma once

#include <memory>

namespace morvane::platform {

class Displays;
class Workspace;
class WindowServer;
class InputEvents;
class Permissions;
class Accessibility;
class PreferenceDomains;
class Pasteboard;
class ScreenCapture;
class AudioOutput;
class Brightness;
class PointerDevices;
class SystemControl;
class SecretStoreBackend;
class Session;
class WindowSwitching;
class KeyboardLayout;

// The desktop services of one backend. The process installs one set at start (a test installs a
// fresh virtual desktop); the live environments of the engine reach the desktop only through the
// installed set. A member left empty is a service the backend does not offer: callers treat it as
// their ordinary failure (an empty list, `false`, an "unsupported" code).
struct Services {
    std::shared_ptr<Displays> displays;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<WindowServer> windowServer;
    std::shared_ptr<InputEvents> inputEvents;
    std::shared_ptr<Permissions> permissions;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<PreferenceDomains> preferenceDomains;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<ScreenCapture> screenCapture;
    std::shared_ptr<AudioOutput> audioOutput;
    std::shared_ptr<Brightness> brightness;
    std::shared_ptr<PointerDevices> pointerDevices;
    std::shared_ptr<SystemControl> systemControl;
    // The secret-store back-end the process selected (the system's store when reachable, else one
    // that refuses; the virtual desktop installs an in-memory one).
    std::shared_ptr<SecretStoreBackend> secretStore;
    // Sleep, wake, lock and the session's active flag.
    std::shared_ptr<Session> session;
    // Spaces, cross-space activation and window pictures for the window switcher.
    std::shared_ptr<WindowSwitching> windowSwitching;
    // The keyboard layout in effect and the notices of its changes.
    std::shared_ptr<KeyboardLayout> keyboardLayout;
    // Keeps the backend that owns these services alive while they are installed.
    std::shared_ptr<const void> owner;

    bool operator==(const Services&) const = default;
};

// Thread-safe. Installing replaces the previous set; readers that still hold the old snapshot keep
// its services alive until they drop it.
void install(Services services);
// Thread-safe and cheap (one reference count): the installed set, or an empty set when nothing was
// installed. Never null.
std::shared_ptr<const Services> services();

} // namespace morvane::platform
