/*
 * Decides whether two processes belong to one application, from evidence tried in turn: equal
 * pids, equal canonical bundle identifiers, one bundle path inside the other, then parent chains.
 * The first match settles it, and the parent chains are walked even when the workspace does not
 * know one of the two. canonicalBundleId reduces helper, web-app and variant identifiers to a
 * shared key by rules of which the first that fits returns. No state is kept between calls.
 */
#include "MorvaneCore/Windows/ProcessRelationship.hpp"

#include "Platform/Platform.hpp"
#include "Platform/Workspace.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace morvane::ProcessRelationship {
namespace {

// The slash test keeps to whole path components: "/A/X.app/Contents/Y.app" is nested in
// "/A/X.app", but "/A/X.app2" is not. Equal paths are not nested.
bool isNested(const std::string& inner, const std::string& outer) {
    return !outer.empty() && inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

bool descends(const platform::Workspace& workspace, platform::ProcessID child, platform::ProcessID ancestor) {
    // Bounded walk: a parent chain is short, and a loop in a broken table must not hang us.
    platform::ProcessID current = child;
    // The parent is compared before it is looked up, so the ancestor itself may be unknown to the
    // workspace, while an unknown process below it ends the walk.
    for (int depth = 0; depth < 64 && current > 1; ++depth) {
        const auto app = workspace.application(current);
        if (!app) return false;
        current = app->parentPid;
        if (current == ancestor) return true;
    }
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Bundle identifiers are ASCII; only ASCII letters change.
std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The dot marks a family boundary: "com.electron.lark.x" belongs to "com.electron.lark",
// "com.electron.larky" does not.
bool isOrStartsWithFamily(std::string_view id, std::string_view family) {
    return id == family || (id.size() > family.size() && startsWith(id, family) && id[family.size()] == '.');
}

} // namespace

std::string canonicalBundleId(std::string_view id) {
    struct WebAppShim {
        std::string_view prefix;
        std::string_view parent;
    };
    static constexpr std::array<WebAppShim, 5> webAppShims{{
        {"com.google.Chrome.app.", "com.google.Chrome"},
        {"com.microsoft.edgemac.app.", "com.microsoft.edgemac"},
        {"com.brave.Browser.app.", "com.brave.Browser"},
        {"com.vivaldi.Vivaldi.app.", "com.vivaldi.Vivaldi"},
        {"org.chromium.Chromium.app.", "org.chromium.Chromium"},
    }};
    for (const WebAppShim& shim : webAppShims) {
        if (startsWith(id, shim.prefix)) return std::string(shim.parent);
    }
    if (startsWith(id, "com.apple.Safari.WebApp")) return "com.apple.Safari";
    if (id == "com.tencent.qq" || startsWith(id, "com.tencent.qq.") || startsWith(id, "com.tencent.qq-")) return "com.tencent.qq";
    if ((startsWith(id, "com.tencent.") && (contains(id, "WeChat") || contains(id, "flue"))) || id == "com.tencent.WeApp" ||
        startsWith(id, "com.tencent.WeApp.")) {
        return "com.tencent.xinWeChat";
    }
    for (const std::string_view family : {std::string_view("com.electron.lark"), std::string_view("com.bytedance.lark"),
                                          std::string_view("com.bytedance.feishu")}) {
        if (isOrStartsWithFamily(id, family)) return std::string(family);
    }
    const std::string lower = asciiLowercased(id);
    if (isOrStartsWithFamily(lower, "com.google.antigravity-ide")) return "com.google.antigravity-ide";
    // "antigravity2" needs its own test because the character after "antigravity" is not a dot
    // there.
    if (isOrStartsWithFamily(lower, "com.google.antigravity") || isOrStartsWithFamily(lower, "com.google.antigravity2")) {
        return "com.google.antigravity";
    }
    // A bare prefix without a dot boundary, so "com.microsoft.VSCodeInsiders" maps here as well.
    if (startsWith(id, "com.microsoft.VSCode") || id == "com.visualstudio.code.oss") return "com.microsoft.VSCode";
    for (const std::string_view marker : {std::string_view(".helper."), std::string_view(".Helper.")}) {
        const std::size_t at = id.find(marker);
        // Cuts at the marker's first occurrence: "com.example.app.helper.gpu" gives
        // "com.example.app". Requiring a position above 0 avoids an empty result.
        if (at != std::string_view::npos && at > 0) return std::string(id.substr(0, at));
    }
    for (const std::string_view ending : {std::string_view(".helper"), std::string_view(".Helper"), std::string_view(".iron")}) {
        if (id.size() > ending.size() && id.ends_with(ending)) {
            const std::string_view head = id.substr(0, id.size() - ending.size());
            // The head must still contain a dot: "com.example.helper" becomes "com.example", while
            // "example.helper" stays whole.
            if (contains(head, ".")) return std::string(head);
        }
    }
    return std::string(id);
}

bool isRelated(platform::ProcessID a, platform::ProcessID b) {
    if (a == b) return true;
    const auto services = platform::services();
    if (!services->workspace) return false;
    const platform::Workspace& workspace = *services->workspace;
    const auto appA = workspace.application(a);
    const auto appB = workspace.application(b);
    if (appA && appB) {
        // Without the emptiness test, two applications with empty identifiers would match; testing
        // one side is enough, since a non-empty identifier never canonicalizes to an empty one.
        if (appA->bundleIdentifier && appB->bundleIdentifier && !appA->bundleIdentifier->empty() &&
            canonicalBundleId(*appA->bundleIdentifier) == canonicalBundleId(*appB->bundleIdentifier)) {
            return true;
        }
        if (appA->bundlePath && appB->bundlePath &&
            (isNested(*appA->bundlePath, *appB->bundlePath) || isNested(*appB->bundlePath, *appA->bundlePath))) {
            return true;
        }
    }
    // Both directions are walked, so the order of the arguments does not matter; siblings that
    // merely share a parent do not match here.
    return descends(workspace, a, b) || descends(workspace, b, a);
}

} // namespace morvane::ProcessRelationship
