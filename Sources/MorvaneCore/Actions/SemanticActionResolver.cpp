#include "MorvaneCore/Actions/SemanticActionResolver.hpp"

#include "MorvaneCore/Actions/FactoryChordTable.hpp"
#include "MorvaneCore/Actions/VirtualKeyCode.hpp"
#include "MorvaneCore/Foundation/Identity/ProcessRelationship.hpp"

#include <set>
#include <string>

namespace morvane::SemanticActionResolver {
namespace {

enum class Family { fileManager, codeEditor, developerTools, other };

const std::set<std::string, std::less<>>& codeEditors() {
    static const std::set<std::string, std::less<>> editors{
        "com.microsoft.VSCode", "com.google.antigravity-ide",  "com.google.antigravity", "com.todesktop.230313mzl4w4u92",
        "com.exafunction.windsurf", "com.trae.app", "com.vscodium"};
    return editors;
}

Family familyOf(std::string_view bundleIdentifier) {
    const std::string canonical = ProcessRelationship::canonicalBundleId(bundleIdentifier);
    if (canonical == "com.apple.finder") return Family::fileManager;
    if (codeEditors().contains(canonical)) return Family::codeEditor;
    if (canonical == "com.apple.dt.Xcode") return Family::developerTools;
    return Family::other;
}

ActionModel chord(std::vector<KeyModifier> modifiers, std::uint16_t keyCode, std::string display) {
    return ActionModel::shortcut({std::move(modifiers), keyCode, std::move(display)});
}

// The chord table names one application of each family; its rows hold for the whole family.
std::string_view tableApplication(Family family) {
    switch (family) {
    case Family::fileManager: return "com.apple.finder";
    case Family::codeEditor: return "com.microsoft.VSCode";
    case Family::developerTools: return "com.apple.dt.Xcode";
    case Family::other: return "*";
    }
    return "*";
}

// Back and forward in this desktop's own chords (Alt+Left, a file manager's Alt+Up, the code
// editors' Ctrl+Alt+-), the same table the factory rules and presets are written with.
ActionModel navigation(ActionModel chord, Family family) {
    return FactoryChordTable::shared().linuxForm(chord, tableApplication(family));
}

} // namespace

ActionModel resolve(SemanticActionType action, std::string_view bundleIdentifier) {
    using K = KeyModifier;
    namespace V = VirtualKeyCode;
    switch (action) {
    case SemanticActionType::navigateBack: {
        const Family family = familyOf(bundleIdentifier);
        switch (family) {
        case Family::fileManager: return navigation(chord({K::command}, V::upArrow, "\u2191"), family);
        case Family::codeEditor: return navigation(chord({K::control}, V::minus, "-"), family);
        case Family::developerTools: return navigation(chord({K::control, K::command}, V::leftArrow, "\u2190"), family);
        case Family::other: return navigation(chord({K::command}, V::leftBracket, "["), family);
        }
        break;
    }
    case SemanticActionType::navigateForward: {
        const Family family = familyOf(bundleIdentifier);
        switch (family) {
        case Family::fileManager: return navigation(chord({K::command}, V::downArrow, "\u2193"), family);
        case Family::codeEditor: return navigation(chord({K::control, K::shift}, V::minus, "-"), family);
        case Family::developerTools: return navigation(chord({K::control, K::command}, V::rightArrow, "\u2192"), family);
        case Family::other: return navigation(chord({K::command}, V::rightBracket, "]"), family);
        }
        break;
    }
    case SemanticActionType::search: return chord({K::command}, V::f, "f");
    case SemanticActionType::closeTabOrWindow:
    case SemanticActionType::closeTab: return chord({K::command}, V::w, "w");
    case SemanticActionType::closeWindow: return ActionModel::window(WindowActionType::closeWindow);
    case SemanticActionType::closeAllAppWindows: return ActionModel::window(WindowActionType::closeAll);
    case SemanticActionType::quitApp: return ActionModel::system(SystemActionType::quitActiveApp);
    }
    return ActionModel::system(SystemActionType::quitActiveApp); // not reached: every case returns
}

} // namespace morvane::SemanticActionResolver
