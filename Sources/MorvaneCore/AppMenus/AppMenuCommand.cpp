#include "MorvaneCore/AppMenus/AppMenuCommandCatalog.hpp"

#include "MorvaneCore/Foundation/Text/PatternText.hpp"
#include "MorvaneCore/Configuration/ExclusionText.hpp"
#include "MorvaneCore/SystemCommands/ShortcutParser.hpp"
#include "MorvaneCore/Windows/ProcessRelationship.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

namespace morvane {
namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string shortcutDisplayText(CanonicalShortcutKey key) {
    if (auto action = key.shortcutAction()) return action->displayString();
    return fmt::format("#{}", key.keyCode);
}

std::string AppMenuCommand::stableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                            CanonicalShortcutKey key) {
    // The path's components are joined with a character no title holds.
    std::string material = lowercased(appBundleId) + '\x1f';
    for (const auto& component : menuPath) material += ExclusionText::lowercased(component) + '\x1e';
    material += fmt::format("\x1f{}:{}", key.keyCode, key.modifierMask);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(material.data(), material.size(), digest, &length, EVP_sha256(), nullptr);
    std::string out = "cmd_";
    for (unsigned int i = 0; i < 12 && i < length; ++i) out += fmt::format("{:02x}", digest[i]);
    return out;
}

AppMenuCommand AppMenuCommand::make(std::string_view appBundleId, std::string_view appName, std::string_view appVersion,
                                    const std::vector<std::string>& menuPath, std::string_view title, CanonicalShortcutKey canonicalKey,
                                    std::optional<std::string> shortcutDisplay, bool isEnabled, std::string_view keyboardLayoutID) {
    AppMenuCommand command;
    command.appBundleId = PatternText::trimmingWhitespaceAndNewlines(appBundleId);
    command.canonicalHostBundleId = ProcessRelationship::canonicalBundleId(command.appBundleId);
    command.appName = PatternText::trimmingWhitespaceAndNewlines(appName);
    command.appVersion = PatternText::trimmingWhitespaceAndNewlines(appVersion);
    for (const auto& component : menuPath) {
        auto trimmed = PatternText::trimmingWhitespaceAndNewlines(component);
        if (!trimmed.empty()) command.menuPath.push_back(std::move(trimmed));
    }
    command.title = PatternText::trimmingWhitespaceAndNewlines(title);
    command.canonicalKey = canonicalKey;
    auto display = shortcutDisplay ? PatternText::trimmingWhitespaceAndNewlines(*shortcutDisplay) : std::string();
    command.shortcutDisplay = display.empty() ? shortcutDisplayText(canonicalKey) : display;
    command.isEnabled = isEnabled;
    command.keyboardLayoutID = PatternText::trimmingWhitespaceAndNewlines(keyboardLayoutID);
    command.commandID = stableCommandID(command.appBundleId, command.menuPath, canonicalKey);
    return command;
}

} // namespace morvane
