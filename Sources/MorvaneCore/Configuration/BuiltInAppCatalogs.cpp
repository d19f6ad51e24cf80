#include "MorvaneCore/Configuration/BuiltInAppCatalogs.hpp"

#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Windows/ProcessRelationship.hpp"

namespace morvane {

namespace BuiltInProtectedAppsCatalog {

const std::unordered_set<std::string>& defaultBundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers{
        // Design, CAD and 3D
        "com.figma.desktop", "org.blenderfoundation.blender", "com.autodesk.mas.fusion360", "com.autodesk.autocad",
        "com.mcneel.rhinoceros", "com.shapr3d.shapr", "net.maxon.cinema4d", "com.sidefx.houdini", "org.freecad.freecad",
        "com.sketchup.sketchup", "com.epicgames.ue4editor",
        // Virtual machines and remote desktops
        "com.parallels.desktop.console", "com.vmware.fusion", "com.utmapp.utm", "com.microsoft.rdc.macos", "tv.parsec.www",
        "com.moonlight-stream.moonlight", "com.teamviewer.teamviewer", "com.philandro.anydesk", "com.realvnc.vncviewer",
        "com.citrix.xenappviewer",
        // Games
        "com.blizzard.worldofwarcraft", "com.riotgames.leagueoflegends.leagueclientux", "com.valvesoftware.dota2",
        "com.valvesoftware.csgo", "com.larian.bg3", "com.mojang.minecraftlauncher", "com.wube.factorio",
        "com.hoyoverse.hkrpgoversea", "com.unknownworlds.subnautica", "com.kleientertainment.dontstarvetogether"};
    return identifiers;
}

bool matches(const std::vector<std::string>& candidates) {
    const auto& catalog = defaultBundleIdentifiers();
    for (const std::string& candidate : candidates) {
        if (catalog.contains(ExclusionText::lowercased(PatternText::trimmingWhitespaceAndNewlines(candidate)))) return true;
    }
    return false;
}

} // namespace BuiltInProtectedAppsCatalog

namespace WebCanvasBypassCatalog {

const std::unordered_set<std::string>& browserBundleIdentifiers() {
    static const std::unordered_set<std::string> identifiers{
        "com.apple.safari",      "com.apple.safaritechnologypreview", "com.google.chrome",   "com.google.chrome.canary",
        "company.thebrowser.browser", "company.thebrowser.dia",      "com.microsoft.edgemac", "com.brave.browser",
        "org.mozilla.firefox",   "org.mozilla.nightly",               "app.zen-browser.zen", "com.vivaldi.vivaldi",
        "com.operasoftware.opera", "com.kagi.kagimacos",              "org.chromium.chromium"};
    return identifiers;
}

const std::vector<std::string>& defaultKeywords() {
    static const std::vector<std::string> keywords{"Figma",    "Miro",      "Excalidraw", "ComfyUI", "Onshape",
                                                   "Photopea", "Tinkercad", "Spline",     "MasterGo", "Pixso",
                                                   "即时设计", "noVNC",     "Proxmox",    "AutoDL"};
    return keywords;
}

bool isBrowserBundle(const std::optional<std::string>& bundleId) {
    if (!bundleId || bundleId->empty()) return false;
    const auto& browsers = browserBundleIdentifiers();
    return browsers.contains(ExclusionText::lowercased(ProcessRelationship::canonicalBundleId(*bundleId))) ||
           browsers.contains(ExclusionText::lowercased(*bundleId));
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
