#include "MorvaneCore/Foundation/Permissions/DesktopSettingsPanels.hpp"

namespace morvane::DesktopSettingsPanels {

bool hasDesktop(std::string_view desktops, std::string_view name) {
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const auto end = desktops.find(':', start);
        if (desktops.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == name) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

std::vector<Command> candidates(Panel panel, std::string_view desktop) {
    const bool gnome = hasDesktop(desktop, "GNOME") || hasDesktop(desktop, "Unity");
    const bool kde = hasDesktop(desktop, "KDE");
    const bool xfce = hasDesktop(desktop, "XFCE");
    const bool mate = hasDesktop(desktop, "MATE");
    std::vector<Command> out;
    switch (panel) {
    case Panel::accessibility:
        // GNOME 46 renamed its panel; the older name comes second, as an unknown one opens the
        // overview instead of failing.
        if (gnome) out.push_back({"gnome-control-center", {"universal-access"}});
        // Plasma 6 names its modules with the prefix, Plasma 5 without.
        if (kde) out.insert(out.end(), {{"systemsettings", {"kcm_access"}}, {"systemsettings5", {"access"}}});
        if (xfce) out.push_back({"xfce4-accessibility-settings", {}});
        if (mate) out.push_back({"mate-at-properties", {}});
        break;
    case Panel::inputMonitoring:
    case Panel::screenRecording:
        // An X11 session grants input and the screen to every client; GNOME still keeps its
        // privacy switches (screen sharing, location) in one panel.
        if (gnome) out.push_back({"gnome-control-center", {"privacy"}});
        break;
    case Panel::microphone:
        if (gnome) out.push_back({"gnome-control-center", {"sound"}});
        if (kde) out.insert(out.end(), {{"systemsettings", {"kcm_pulseaudio"}}, {"systemsettings5", {"pulseaudio"}}});
        if (mate) out.push_back({"mate-volume-control", {"--page=input"}});
        // The sound server's own mixer, on any desktop (Xfce's panel plug-in opens it too).
        out.push_back({"pavucontrol", {"--tab=4"}});
        break;
    case Panel::speechRecognition:
        // Speech is heard by the program's own engine: no desktop panel holds it.
        break;
    }
    return out;
}

std::optional<Command> choose(Panel panel, std::string_view currentDesktop, const std::function<bool(const std::string&)>& installed) {
    for (auto& command : candidates(panel, currentDesktop)) {
        if (installed && installed(command.executable)) return std::move(command);
    }
    return std::nullopt;
}

std::string_view guidanceTitleKey(Panel panel) {
    switch (panel) {
    case Panel::accessibility: return "permission.guidance.accessibility.title";
    case Panel::inputMonitoring:
    case Panel::screenRecording: return "permission.guidance.x11.title";
    case Panel::microphone: return "permission.guidance.microphone.title";
    case Panel::speechRecognition: return "permission.guidance.speech.title";
    }
    return "permission.guidance.x11.title";
}

std::string_view guidanceKey(Panel panel) {
    switch (panel) {
    case Panel::accessibility: return "permission.guidance.accessibility";
    case Panel::inputMonitoring:
    case Panel::screenRecording: return "permission.guidance.x11";
    case Panel::microphone: return "permission.guidance.microphone";
    case Panel::speechRecognition: return "permission.guidance.speech";
    }
    return "permission.guidance.x11";
}

} // namespace morvane::DesktopSettingsPanels
