#include "MorvaneCore/Windows/InputMethodSurfaceCatalog.hpp"

#include "MorvaneCore/Foundation/Conflicts/ConflictText.hpp"

#include <algorithm>

namespace morvane::InputMethodSurfaceCatalog {

const std::vector<std::string>& bundlePrefixes() {
    // "com.apple.textinput" has no trailing dot: the text-input agents' identifiers go on with
    // more letters ("com.apple.textinputmenuagent").
    static const std::vector<std::string> prefixes{
        "com.tencent.inputmethod.", "com.sogou.inputmethod.", "com.baidu.inputmethod.", "com.iflytek.inputmethod.",
        "im.rime.",                 "org.fcitx.inputmethod.", "com.apple.inputmethod.", "com.apple.textinput",
    };
    return prefixes;
}

const std::set<std::string, std::less<>>& ownerNames() {
    static const std::set<std::string, std::less<>> names{
        "wetype", "微信输入法", "wetype_renderer", "sogouinput", "搜狗输入法", "baiduim", "百度输入法",
        "iflyinput", "讯飞输入法", "squirrel", "鼠须管", "fcitx5", "scim", "tcim", "japaneseim", "kim",
        "textinputmenuagent", "textinputswitcher", "cursoruiviewservice",
        // The input-method daemon of Linux desktops (fcitx5 is named above).
        "ibus-daemon",
    };
    return names;
}

bool isInputMethod(std::optional<std::string_view> bundleIdentifier, std::optional<std::string_view> ownerName) {
    // Asked at every click: the forms are lowered on the stack.
    ConflictText::NormalizedRoom room;
    if (bundleIdentifier) {
        const std::string_view id = ConflictText::normalizedInto(*bundleIdentifier, room);
        if (!id.empty()) {
            if (id.find(".inputmethod.") != std::string_view::npos || id.ends_with(".inputmethod")) return true;
            if (std::ranges::any_of(bundlePrefixes(), [&](const std::string& p) { return id.starts_with(p); })) return true;
        }
    }
    if (ownerName) {
        const std::string_view name = ConflictText::normalizedInto(*ownerName, room);
        if (!name.empty() && (ownerNames().contains(name) || name.ends_with("inputmethod"))) return true;
    }
    return false;
}

} // namespace morvane::InputMethodSurfaceCatalog
