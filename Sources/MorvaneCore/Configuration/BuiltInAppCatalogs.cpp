#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"

#include "MorvaneCore/Foundation/Text/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"
#include "MorvaneCore/Foundation/Support/RecentAnswers.hpp"

#include <algorithm>
#include <unordered_map>

namespace morvane {

namespace BuiltInProtectedAppsCatalog {

const std::vector<Application>& applications() {
    using G = Group;
    static const std::vector<Application> catalog{
        // Games: the launchers and what they start. Steam names each game's window after its
        // application number; a Wine or Proton program's window and process keep its ".exe" name.
        {"Steam", G::games, {"steam", "com.valvesoftware.steam", "steamwebhelper"}, {}, {}},
        {"Steam games", G::games, {}, {"steam_app_", "steam_proton"}, {}},
        {"Lutris", G::games, {"lutris", "net.lutris.lutris"}, {}, {}},
        {"Heroic", G::games, {"heroic", "com.heroicgameslauncher.hgl", "heroic games launcher"}, {}, {}},
        {"Wine", G::games, {"wine", "wine64", "wine-preloader", "wine64-preloader", "explorer.exe", "proton"}, {}, {".exe"}},
        // Virtual machines and remote desktops: their windows hand the pointer to another system.
        {"VirtualBox", G::virtualMachines,
         {"virtualbox", "virtualbox machine", "virtualbox manager", "virtualboxvm", "org.virtualbox.virtualbox"}, {}, {}},
        {"virt-manager", G::virtualMachines, {"virt-manager", "virt-viewer", "remote-viewer", "org.virt_manager.virt-manager"}, {}, {}},
        {"GNOME Boxes", G::virtualMachines, {"gnome-boxes", "org.gnome.boxes"}, {}, {}},
        {"VMware", G::virtualMachines, {"vmware", "vmplayer", "vmware-vmx", "vmware-view", "vmware-workstation", "vmware-player"}, {}, {}},
        {"QEMU", G::virtualMachines, {"qemu", "qemu-kvm"}, {"qemu-system-"}, {}},
        {"Remmina", G::virtualMachines, {"remmina", "org.remmina.remmina"}, {}, {}},
        {"Moonlight", G::virtualMachines, {"moonlight", "com.moonlight_stream.moonlight", "com.moonlight-stream.moonlight"}, {}, {}},
        {"VNC viewers", G::virtualMachines,
         {"vncviewer", "xtigervncviewer", "tigervnc", "realvnc-vncviewer", "com.realvnc.vncviewer", "ssvncviewer", "gvncviewer",
          "xvnc4viewer", "org.tigervnc.vncviewer"},
         {},
         {}},
        // 3D and CAD: a right-button drag turns the camera.
        {"Blender", G::design, {"blender", "org.blender.blender", "org.blenderfoundation.blender"}, {}, {}},
        {"FreeCAD", G::design, {"freecad", "org.freecad.freecad", "freecad-daily"}, {}, {}},
        {"KiCad", G::design, {"kicad", "org.kicad.kicad", "pcbnew", "eeschema", "gerbview", "kicad-pcb"}, {}, {}},
        {"OpenSCAD", G::design, {"openscad", "org.openscad.openscad"}, {}, {}},
    };
    return catalog;
}

const std::unordered_set<std::string>& defaultBundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers = [] {
        std::unordered_set<std::string> all;
        for (const Application& app : applications()) {
            for (std::string_view name : app.names) all.emplace(name);
        }
        return all;
    }();
    return identifiers;
}

namespace {

const Application* lookUp(std::string_view candidate) {
    std::string name = ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(std::string(candidate)));
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (name.empty()) return nullptr;
    for (const Application& app : applications()) {
        if (std::ranges::find(app.names, name) != app.names.end()) return &app;
        for (std::string_view prefix : app.prefixes) {
            if (name.size() > prefix.size() && name.starts_with(prefix)) return &app;
        }
        for (std::string_view suffix : app.suffixes) {
            if (name.size() > suffix.size() && name.ends_with(suffix)) return &app;
        }
    }
    return nullptr;
}

} // namespace

const Application* application(std::string_view candidate) {
    // The same few names (the front application's, the one under the pointer) are asked about on
    // every pointer note of the event tap and the input windows: each thread keeps its answers,
    // so a name is trimmed, lower-cased and looked up once, not once a note.
    constexpr std::size_t kept = 64;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    thread_local std::unordered_map<std::string, const Application*, Hash, std::equal_to<>> answers;
    if (const auto it = answers.find(candidate); it != answers.end()) return it->second;
    const Application* found = lookUp(candidate);
    if (answers.size() >= kept) answers.clear();
    answers.emplace(std::string(candidate), found);
    return found;
}

bool matches(std::span<const std::string_view> candidates) {
    return std::ranges::any_of(candidates, [](std::string_view candidate) { return application(candidate) != nullptr; });
}

} // namespace BuiltInProtectedAppsCatalog

namespace WebCanvasBypassCatalog {

const std::unordered_set<std::string>& browserBundleIdentifiers() {
    // The browsers of a Linux desktop: by the identifiers the application identity table gives
    // them, and, for those it does not know, by their desktop entry ids.
    static const std::unordered_set<std::string> identifiers{
        "com.google.chrome",   "org.chromium.chromium", "com.microsoft.edgemac",
        "com.brave.browser",   "com.vivaldi.vivaldi",   "com.operasoftware.opera",
        "org.mozilla.firefox", "org.mozilla.nightly",   "org.mozilla.firefoxdeveloperedition",
        "app.zen-browser.zen", "org.gnome.epiphany",    "org.kde.falkon",
        "librewolf",           "io.gitlab.librewolf-community", "one.ablaze.floorp",
        "waterfox"};
    return identifiers;
}

const std::vector<std::string>& defaultKeywords() {
    static const std::vector<std::string> keywords{"Figma",    "Miro",      "Excalidraw", "ComfyUI", "Onshape",
                                                   "Photopea", "Tinkercad", "Spline",     "MasterGo", "Pixso",
                                                   "即时设计", "noVNC",     "Proxmox",    "AutoDL"};
    return keywords;
}

namespace {

bool isBrowserBundleIdentifier(std::string_view bundleId) {
    const auto& browsers = browserBundleIdentifiers();
    return browsers.contains(ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(bundleId))) ||
           browsers.contains(ExclusionText::lowercased(bundleId));
}

} // namespace

bool isBrowserBundle(const std::optional<std::string>& bundleId) {
    if (!bundleId || bundleId->empty()) return false;
    // Asked at every press about the application under it; the answer depends on the identifier
    // alone, so each thread keeps its last few.
    thread_local RecentAnswers<std::string, bool> kept;
    if (const bool* browser = kept.find(*bundleId)) return *browser;
    const bool browser = isBrowserBundleIdentifier(*bundleId);
    kept.remember(*bundleId, browser);
    return browser;
}

bool shouldBypassRightClickGesture(const std::optional<std::string>& bundleId, const std::optional<std::string>& windowTitle,
                                   bool enabled, const std::vector<std::string>& keywords) {
    if (!enabled || !bundleId || bundleId->empty()) return false;
    if (!isBrowserBundle(bundleId)) return false;
    if (!windowTitle) return false;
    const std::string title = PatternText::trimmingWhitespaceAndNewlines(*windowTitle);
    if (title.empty()) return false;
    for (const std::string& keyword : keywords) {
        const std::string trimmed = PatternText::trimmingWhitespaceAndNewlines(keyword);
        if (trimmed.empty()) continue;
        if (ExclusionText::containsIgnoringCaseAndDiacritics(title, trimmed)) return true;
    }
    return false;
}

} // namespace WebCanvasBypassCatalog

} // namespace morvane
