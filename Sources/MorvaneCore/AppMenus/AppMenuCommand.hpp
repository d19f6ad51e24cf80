#pragma once

#include "MorvaneCore/AppMenus/CanonicalShortcutKey.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One command of an application's menu bar that carries a keyboard shortcut.
struct AppMenuCommand {
    // "cmd_" and 24 lower-case hexadecimal digits of a SHA-256 digest over the lower-cased
    // application identifier, the lower-cased menu path and the key: stable across runs.
    std::string commandID;
    std::string appBundleId;
    std::string canonicalHostBundleId; // the identifier folded to its host application
    std::string appName;
    std::string appVersion;
    std::vector<std::string> menuPath; // top-level menu first, the item itself last
    std::string title;
    CanonicalShortcutKey canonicalKey;
    std::string shortcutDisplay;
    bool isEnabled = true;
    std::string keyboardLayoutID;
    bool operator==(const AppMenuCommand&) const = default;

    // Trims the texts, drops empty path components, derives the host and the identifier, and
    // fills a missing display text from the key.
    static AppMenuCommand make(std::string_view appBundleId, std::string_view appName, std::string_view appVersion,
                               const std::vector<std::string>& menuPath, std::string_view title, CanonicalShortcutKey canonicalKey,
                               std::optional<std::string> shortcutDisplay, bool isEnabled, std::string_view keyboardLayoutID);
    static std::string stableCommandID(std::string_view appBundleId, const std::vector<std::string>& menuPath,
                                       CanonicalShortcutKey key);
};

// The display text of a key and modifier mask ("⌃⌥⇧⌘S" order: control, option, shift, command).
std::string shortcutDisplayText(CanonicalShortcutKey key);

} // namespace morvane
