#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace morvane::platform {

// The desktop's settings as the Settings portal on the session bus gives them: the icon theme
// (org.gnome.desktop.interface "icon-theme", the key under which a desktop's portal tells its
// sandboxed clients the theme; the freedesktop appearance namespace has none). Read once on a
// thread of its own and kept current from the portal's SettingChanged signal; asking never waits
// for the bus. Without a session bus or a portal there is nothing to answer, and the thread ends.
class DesktopSettingsPortal {
public:
    // On the session bus of DBUS_SESSION_BUS_ADDRESS, for the process; its reading starts with the
    // first question (see feedSharedFromWatcher).
    static DesktopSettingsPortal& shared();
    // On the bus at `address` (a test's own); empty: the session bus.
    explicit DesktopSettingsPortal(std::string address);
    ~DesktopSettingsPortal();
    DesktopSettingsPortal(const DesktopSettingsPortal&) = delete;
    DesktopSettingsPortal& operator=(const DesktopSettingsPortal&) = delete;

    // The theme's name once the portal said one (an empty answer counts as none).
    std::optional<std::string> iconThemeName() const;
    // `changed` runs on the portal's thread whenever the answer changes, the first reading too.
    std::uint64_t observeIconTheme(std::function<void()> changed);
    void removeObserver(std::uint64_t token);
    // Waits until the first reading answered or failed, at most `timeout`; whether it has.
    bool waitUntilRead(std::chrono::milliseconds timeout) const;

    // The process's reader takes its readings from a watcher the caller already keeps on the
    // portal (one watcher of the portal for the process), with no bus or thread of its own.
    // False when the reader had been asked, and started its own thread, already (it then goes on).
    static bool feedSharedFromWatcher();
    // For a fed reader: what the portal answered for the icon theme (nothing: no theme, or the
    // reading failed), first and at each change.
    void publishIconTheme(std::optional<std::string> name);

    // The portal's names, for the tests' stand-in.
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* iconThemeNamespace = "org.gnome.desktop.interface";
    static constexpr const char* iconThemeKey = "icon-theme";

    // What the reading thread and the askers share (defined with the reader).
    struct State;

private:
    struct Fed {};
    explicit DesktopSettingsPortal(Fed);
    void startSharedIfUnfed() const;
    static void run(std::shared_ptr<State> state, std::string address);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace morvane::platform
