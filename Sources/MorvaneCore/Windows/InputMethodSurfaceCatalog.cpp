#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace morvane::InputMethodSurfaceCatalog {

namespace {

constexpr std::array<std::string_view, 8> bundlePrefixes{
    "com.apple.inputmethod", "com.apple.textinput", "com.sogou.inputmethod", "com.baidu.inputmethod",
    "com.tencent.inputmethod", "com.iflytek.inputmethod", "im.rime", "org.fcitx",
};

constexpr std::array<std::string_view, 4> ownerNames{"fcitx5", "ibus-daemon", "squirrel", "rime"};

std::string folded(std::string_view text) { return ConflictText::normalized(text); }

} // namespace

bool isInputMethod(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName) {
    if (bundleIdentifier) {
        const std::string id = folded(*bundleIdentifier);
        if (!id.empty()) {
            if (id.find(".inputmethod.") != std::string::npos || id.ends_with(".inputmethod")) return true;
            if (std::ranges::any_of(bundlePrefixes, [&](std::string_view p) { return id.starts_with(p); })) return true;
        }
    }
    if (ownerName) {
        const std::string name = folded(*ownerName);
        if (!name.empty()) {
            if (std::ranges::find(ownerNames, name) != ownerNames.end()) return true;
            if (name.ends_with("inputmethod")) return true;
        }
    }
    return false;
}

} // namespace morvane::InputMethodSurfaceCatalog
