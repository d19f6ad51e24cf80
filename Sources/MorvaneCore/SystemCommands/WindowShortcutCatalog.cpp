#include "MorvaneCore/SystemCommands/WindowShortcutCatalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace morvane::WindowShortcutCatalog {

namespace {

constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t optionFlag = 0x80000;
constexpr std::uint64_t commandFlag = 0x100000;

constexpr std::array<std::string_view, 16> idePrefixes{
    "com.jetbrains.",      "com.google.android.studio",     "com.apple.dt.xcode",        "com.microsoft.vscode",
    "com.visualstudio.code", "com.todesktop.230313mzl4w4u92", "com.google.antigravity-ide", "com.exafunction.windsurf",
    "com.trae.app",        "dev.zed.zed",                   "org.gnu.emacs",             "org.vim.",
    "com.qvacua.vimr",     "com.sublimetext.",              "com.panic.nova",            "abnerworks.typora"};

} // namespace

std::optional<WindowActionType> action(std::uint16_t keyCode, std::uint64_t flags, std::string_view preset) {
    using W = WindowActionType;
    const auto mods = flags & (shiftFlag | controlFlag | optionFlag | commandFlag);
    if (mods == (controlFlag | optionFlag | commandFlag)) {
        if (keyCode == 123) return W::prevDisplay;
        if (keyCode == 124) return W::nextDisplay;
        return std::nullopt;
    }
    if (mods != (controlFlag | optionFlag)) return std::nullopt;
    const bool magnet = preset == "Magnet";
    const bool rectangle = preset == "Rectangle";
    switch (keyCode) {
    case 36: return W::maximize;
    case 123: return W::leftHalf;
    case 124: return W::rightHalf;
    case 126: return W::topHalf;
    case 125: return W::bottomHalf;
    case 32: return W::topLeftQuarter;
    case 34: return W::topRightQuarter;
    case 38: return W::bottomLeftQuarter;
    case 40: return W::bottomRightQuarter;
    case 8: return W::center;
    case 2: return (magnet || rectangle) ? std::optional(W::leftThird) : std::nullopt;
    case 3: return magnet ? std::optional(W::centerThird) : rectangle ? std::optional(W::maximize) : std::nullopt;
    case 5: return W::rightThird;
    case 14: return W::leftTwoThirds;
    case 17: return W::rightTwoThirds;
    case 15: return W::restore;
    case 51: return W::minimize;
    default: return std::nullopt;
    }
}

bool isIDEOrCodeEditorBundle(std::optional<std::string_view> bundleId) {
    if (!bundleId || bundleId->empty()) return false;
    std::string lower(*bundleId);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(idePrefixes.begin(), idePrefixes.end(), [&](std::string_view p) { return lower.starts_with(p); });
}

bool isArrowOrControlKey(std::uint16_t keyCode) {
    return keyCode == 36 || keyCode == 51 || (keyCode >= 123 && keyCode <= 126);
}

} // namespace morvane::WindowShortcutCatalog
